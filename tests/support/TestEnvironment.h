#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace zelvorin::test
{
inline std::string& testRootFolderStorage()
{
    static std::string root;
    return root;
}

// The temporary folder that isolateUserFolders created for this process.
inline const std::string& testRootFolder() { return testRootFolderStorage(); }

// Points HOME and the XDG folders at a fresh temporary
// folder, so no test ever reads or writes a real user's files.
inline void isolateUserFolders()
{
    namespace fs = std::filesystem;
    // A test program that a test runs again (a death test's child) may end
    // without cleaning up: its folder goes inside the folder of the process
    // that ran it, which removes everything in it at its end.
    const auto name = "zelvorin-test-" + std::to_string(::getpid());
    const char* const parentRoot = std::getenv("ZELVORIN_TEST_ROOT");
    std::error_code error;
    auto root = parentRoot != nullptr && fs::is_directory(parentRoot, error)
                    ? fs::path(parentRoot) / name
                    : fs::temp_directory_path() / name;
    fs::remove_all(root);
    fs::create_directories(root / "home" / ".config");
    fs::create_directories(root / "home" / "Documents");
    fs::create_directories(root / "home" / ".local" / "share");
    testRootFolderStorage() = root.string();
    ::setenv("ZELVORIN_TEST_ROOT", root.c_str(), 1);
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "home" / ".config").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (root / "home" / "Documents").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "home" / ".local" / "share").c_str(), 1); // the Trash
    ::unsetenv("ZELVORIN_PRESET_DIR");
    ::unsetenv("ZELVORIN_SETTINGS_DIR");
}

// A new, empty folder inside testRootFolder().
inline std::string makeTempFolder(const std::string& name)
{
    namespace fs = std::filesystem;
    auto folder = fs::path(testRootFolder()) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}
} // namespace zelvorin::test
