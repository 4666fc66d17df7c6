#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    zelvorin::test::isolateUserFolders();
    return RUN_ALL_TESTS();
}
