/*
 * Checks how the bundled Faust libraries are written to a folder on disk, repaired there, and
 * reported on by builds when writing fails. Most tests install into a new temporary folder and
 * compare the files with the built-in resources after rewriteLibraryPaths, since the installed
 * texts hold absolute paths into their own folder. Two tests depend on the environment instead:
 * they need HOME or XDG_CONFIG_HOME to be set beforehand, and the one that changes these
 * process-wide variables puts them back for the others.
 */
#include "pipeline/FaustCompiler.h"
#include "pipeline/LibraryFolder.h"
#include "pipeline/LibraryReferences.h"
#include "pipeline/LibraryResources.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace zelvorin
{
namespace
{
namespace fs = std::filesystem;

// Binary mode keeps the line endings as they are on disk, which the byte comparisons need. A file
// that cannot be opened reads as an empty string.
std::string readFile(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so a later
// read sees the full text. The parent folder must exist, and a failed write goes unreported.
void writeFile(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

// Looks at one level only and skips directories, so a subfolder and its contents do not disturb a
// comparison with the bundled names.
std::set<std::string> regularFileNames(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            names.insert(entry.path().filename().string());
    return names;
}

// Built from the resource table, so the comparisons follow the table when a library is added or
// removed. As a set it makes the order of the directory listing irrelevant.
std::set<std::string> bundledFileNames()
{
    return {std::begin(libraryResourceFileNames), std::end(libraryResourceFileNames)};
}

// The bytes a library file must hold in the folder.
std::string expectedContent(const std::string& resourceName, const std::string& folder)
{
    // Set by the lookup below. The resource is a pointer with a length, so the view has to be
    // given both.
    std::size_t size = 0;
    const char* data = findLibraryResource(resourceName, size);
    return rewriteLibraryPaths(std::string_view(data, size), folder);
}

// Sets up a folder named for another version, with a nested file and a link that leads out of it.
// A removal that followed the link would delete keep.txt.
TEST(LibraryFolder, FreshInstallWritesTheFiftyFilesAndRemovesTheOldFolder)
{
    const fs::path appData = test::makeTempFolder("fresh-install");
    const fs::path outside = test::makeTempFolder("outside-target");
    writeFile(outside / "keep.txt", "not ours");
    fs::create_directories(appData / "Zelvorin" / "faust-2.88.0" / "nested");
    writeFile(appData / "Zelvorin" / "faust-2.88.0" / "nested" / "stdfaust.lib", "old");
    fs::create_directory_symlink(outside, appData / "Zelvorin" / "faust-2.88.0" / "link");

    const auto folder = installFaustLibrariesIn(appData.string());

    EXPECT_EQ(folder, (appData / "Zelvorin" / "faust-libraries").string());
    EXPECT_FALSE(fs::exists(appData / "Zelvorin" / "faust-2.88.0"));
    EXPECT_TRUE(fs::exists(outside / "keep.txt")) << "the link's target must survive";
    EXPECT_EQ(regularFileNames(folder), bundledFileNames());
    // The two resource tables run in parallel: entry i of one gives the file name, and entry i of
    // the other gives the resource holding its text.
    for (std::size_t i = 0; i < libraryResourceCount; ++i)
    {
        SCOPED_TRACE(libraryResourceFileNames[i]);
        EXPECT_EQ(readFile(fs::path(folder) / libraryResourceFileNames[i]),
                  expectedContent(libraryResourceNames[i], folder));
    }
}

TEST(LibraryFolder, EnvironmentLinesPointIntoTheFolder)
{
    const auto folder = installFaustLibrariesIn(test::makeTempFolder("references"));
    const auto stdfaust = readFile(fs::path(folder) / "stdfaust.lib");
    // The \r\n in the expected line shows that Windows line endings survive both the rewrite and
    // the write to disk.
    EXPECT_NE(stdfaust.find("fi = library(\"" + folder + "/filters.lib\");\r\n"), std::string::npos);
    EXPECT_NE(stdfaust.find("zvn = library(\"" + folder + "/zelvorin.lib\");"), std::string::npos);

    // Every reference in every written file is absolute and inside the folder.
    for (const auto* fileName : libraryResourceFileNames)
    {
        const auto text = readFile(fs::path(folder) / fileName);
        std::size_t position = 0;
        while (const auto reference = findLibraryReference(text, position))
        {
            EXPECT_EQ(text.substr(reference->directory, reference->name - reference->directory), folder + "/")
                << fileName;
            // Continues after the reference just checked. Without this step the search would find
            // the same one for ever.
            position = reference->end;
        }
    }
}

TEST(LibraryFolder, RepairsChangedFilesAndLeavesIdenticalOnesUntouched)
{
    const auto folder = fs::path(installFaustLibrariesIn(test::makeTempFolder("repair")));
    // With every file set back an hour, one that is written again shows the current time. An
    // unchanged time therefore proves that the file was left alone, however coarse the file
    // system's clock is.
    const auto anHourAgo = fs::last_write_time(folder / "filters.lib") - std::chrono::hours(1);
    for (const auto* fileName : libraryResourceFileNames)
        fs::last_write_time(folder / fileName, anHourAgo);

    // One way to spoil an installed file. When deleted is set, the content is ignored.
    struct Damage
    {
        const char* what;
        std::string fileName;
        std::string content;
        bool deleted = false;
    };
    // The maths.lib entry has the installed file's exact length but other bytes, so a repair that
    // compared only sizes would miss it.
    const Damage damages[] = {
        {"edited by hand", "filters.lib", "process = _;"},
        {"same size, other bytes", "maths.lib", std::string(readFile(folder / "maths.lib").size(), 'x')},
        {"truncated to nothing", "reverbs.lib", ""},
        {"deleted", "stdfaust.lib", "", true},
    };
    for (const auto& damage : damages)
    {
        if (damage.deleted)
            fs::remove(folder / damage.fileName);
        else
            writeFile(folder / damage.fileName, damage.content);
    }
    writeFile(folder / "notes.txt", "stray");
    writeFile(folder / ".hidden", "stray");
    writeFile(folder / "stdfaust.lib.123.tmp", "left by a crash");
    fs::create_directory(folder / "subfolder");
    writeFile(folder / "subfolder" / "inner.txt", "kept");

    // The folder is Zelvorin/faust-libraries below the data folder, so going up two levels gives
    // the argument of the first install again.
    EXPECT_EQ(installFaustLibrariesIn(folder.parent_path().parent_path().string()), folder.string());

    for (const auto& damage : damages)
    {
        SCOPED_TRACE(damage.what);
        // Turns a file name into its resource name: filters.lib loses its last four characters and
        // becomes filters_lib.
        const auto resourceName = damage.fileName.substr(0, damage.fileName.size() - 4) + "_lib";
        EXPECT_EQ(readFile(folder / damage.fileName), expectedContent(resourceName, folder.string()));
    }
    for (const char* untouched : {"basics.lib", "zelvorin.lib", "version.lib", "demos.lib"})
        EXPECT_EQ(fs::last_write_time(folder / untouched), anHourAgo) << untouched;
    EXPECT_EQ(regularFileNames(folder), bundledFileNames()) << "stray files are deleted";
    EXPECT_TRUE(fs::exists(folder / "subfolder" / "inner.txt")) << "subfolders stay";
}

TEST(LibraryFolder, InstallsOncePerProcessUnderTheUsersConfigFolder)
{
    const auto folder = installFaustLibraries();
    // The variable must be set, since a std::string cannot be made from null. It must also have
    // the value it had at the first install in this process, which fixed the cached path.
    const auto config = std::string(std::getenv("XDG_CONFIG_HOME"));
    EXPECT_EQ(folder, (fs::path(config) / "Zelvorin" / "faust-libraries").string());
    EXPECT_EQ(regularFileNames(folder), bundledFileNames());

    // A second call returns the cached path without looking at the disk: the
    // stray file that a real install would delete survives it.
    writeFile(fs::path(folder) / "stray.txt", "stray");
    EXPECT_EQ(installFaustLibraries(), folder);
    EXPECT_TRUE(fs::exists(fs::path(folder) / "stray.txt"));
    // Removed by hand because no later call in this process would do it, and the comparison of
    // file names would fail on it in a later test.
    fs::remove(fs::path(folder) / "stray.txt");
}

struct ApplicationDataCase
{
    const char* what;
    const char* home;
    const char* xdgConfigHome; // null: unset
    std::string expected;
};

#if !defined(_WIN32) && !defined(__APPLE__)
// The cases change the environment of the whole process, so both variables are copied first and
// restored at the end.
TEST(LibraryFolder, ApplicationDataFolderFollowsXdgRules)
{
    const std::string savedHome = std::getenv("HOME");
    const std::string savedConfig = std::getenv("XDG_CONFIG_HOME");
    const ApplicationDataCase cases[] = {
        {"XDG_CONFIG_HOME wins", "/home/a", "/cfg/x", "/cfg/x"},
        {"unset falls back to ~/.config", "/home/a", nullptr, "/home/a/.config"},
        {"empty falls back", "/home/a", "", "/home/a/.config"},
        {"relative is ignored", "/home/a", "rel/cfg", "/home/a/.config"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ::setenv("HOME", c.home, 1);
        // Unset and empty are different states to the code under test, so null removes the
        // variable while an empty string sets it to nothing.
        if (c.xdgConfigHome != nullptr)
            ::setenv("XDG_CONFIG_HOME", c.xdgConfigHome, 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        // Must stay an EXPECT: an ASSERT would leave the test before the variables are restored.
        EXPECT_EQ(applicationDataFolder(), c.expected);
    }
    ::setenv("HOME", savedHome.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}
#endif

TEST(LibraryFolder, UnwritableLocationStillGivesThePath)
{
    // No folder can be made below a regular file. This holds for root as well, who would get past
    // a folder that is merely write-protected.
    const fs::path blocker = fs::path(test::makeTempFolder("blocked")) / "file";
    writeFile(blocker, "a file where a folder should be");
    const auto folder = installFaustLibrariesIn(blocker.string());
    EXPECT_EQ(folder, (blocker / "Zelvorin" / "faust-libraries").string());
    EXPECT_FALSE(fs::exists(folder));
}

// A home that cannot be written (read-only, or no home at all) leaves the
// folder without its libraries: a build says so, with the folder and the
// reason, instead of calling a shipped library unknown.
TEST(LibraryFolder, BuildsNameTheFolderThatCouldNotBeWritten)
{
    const fs::path blocker = fs::path(test::makeTempFolder("unwritable-home")) / "home";
    writeFile(blocker, "a file where a folder should be");
    // One failed and one good install, in this order, show that the reason is kept for each
    // folder: the later success must not clear the earlier problem.
    const auto unwritable = installFaustLibrariesIn(blocker.string());
    const auto writable = installFaustLibrariesIn(test::makeTempFolder("writable-home"));

    // The escapes are the UTF-8 bytes of curly quotation marks. A hex escape swallows every hex
    // digit that follows it, so the text right after one must not begin with such a digit.
    const std::string cannotWrite = "Zelvorin couldn't write its Faust libraries to the folder \xe2\x80\x9c" +
                                    unwritable + "\xe2\x80\x9d: not a directory.";
    EXPECT_EQ(libraryFolderProblem(unwritable), cannotWrite);
    EXPECT_EQ(libraryFolderProblem(writable), "");

    // The folder is held by reference, so the two path strings above must outlive the cases.
    struct Case
    {
        const char* source;
        const std::string& folder;
        std::string expectedError;
    };
    // A library that is not bundled gets the same message in both folders: the folder's problem is
    // reported only for names that should have been there.
    const Case cases[] = {
        {"import(\"stdfaust.lib\");\nprocess = _, _;", unwritable, cannotWrite},
        {"process = library(\"filters.lib\").lowpass(1, 1000);", unwritable, cannotWrite},
        {"import(\"nosuch.lib\");\nprocess = _, _;", unwritable,
         "nosuch.lib is not one of the libraries bundled with Zelvorin."},
        {"import(\"nosuch.lib\");\nprocess = _, _;", writable,
         "nosuch.lib is not one of the libraries bundled with Zelvorin."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compileEffect(c.source, engineAuto, c.folder).error, c.expectedError) << c.source;

    // Once the folder can be written, the reason goes with the next install.
    fs::remove(blocker);
    // Works now that the blocking file is gone and a folder can take its place. The path is the
    // same as before, so the checks below ask about the very folder that failed.
    EXPECT_EQ(installFaustLibrariesIn(blocker.string()), unwritable);
    EXPECT_EQ(libraryFolderProblem(unwritable), "");
    EXPECT_EQ(compileEffect("import(\"stdfaust.lib\");\nprocess = _, _;", engineAuto, unwritable).error, "");
}
} // namespace
} // namespace zelvorin
