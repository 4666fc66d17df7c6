#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    zelvorin::test::isolateUserFolders();
    const int result = RUN_ALL_TESTS();
    // Every test process has its own folder; a whole run would otherwise leave about a gigabyte behind.
    std::error_code ignored;
    std::filesystem::remove_all(zelvorin::test::testRootFolder(), ignored);
    return result;
}
