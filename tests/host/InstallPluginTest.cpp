// The install script puts the built bundle where Linux hosts look for it; the
// project's host then loads it from there and builds an effect with the compiler
// helper that travelled inside it. Uninstall takes away exactly that bundle.
#include "support/HostRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sys/stat.h>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using zelvorin::test::HostRun;
using zelvorin::test::makeTempFolder;
using zelvorin::test::shellQuote;

// Relative names, so the same constants are joined onto the built bundle and onto wherever a test
// installed it, and the two can be compared file by file.
const std::string bundleName = "Zelvorin.vst3";
const std::string libraryPath = "Contents/x86_64-linux/Zelvorin.so";
const std::string helperPath = "Contents/x86_64-linux/zelvorin-faustc";

// Runs tools/install-plugin.sh on this build with the given home (and DESTDIR when
// not empty); the rest of the environment is the test's own.
HostRun runInstaller(const std::vector<std::string>& args, const std::string& home,
                     const std::string& destdir = {})
{
    // A DESTDIR inherited from the test's own environment would redirect the install, so env drops
    // it first; assignments after that option put a wanted one back. HOME is quoted together with
    // its value, which keeps a home with spaces in one word and lets an empty one be passed as set
    // but empty.
    std::string command = "env -u DESTDIR " + shellQuote("HOME=" + home);
    if (!destdir.empty())
        command += " " + shellQuote("DESTDIR=" + destdir);
    command += " " + shellQuote(ZELVORIN_SOURCE_DIR "/tools/install-plugin.sh") + " --build " +
               shellQuote(ZELVORIN_BINARY_DIR);
    // The caller's arguments come last and are quoted one by one: the refusal cases need an empty
    // prefix to arrive as an argument, and a bare --prefix to end the command line.
    for (const auto& arg : args)
        command += " " + shellQuote(arg);
    return zelvorin::test::runCommand(command);
}

// Every path under a folder with what it is: a file's size, a link's target, or "dir".
using Tree = std::map<std::string, std::string>;

// Throws if the folder does not exist. Files are told apart by size, so a change of contents at
// equal length does not show in a comparison of two trees.
Tree treeOf(const fs::path& folder)
{
    Tree tree;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
    {
        const auto& entry = *it;
        const auto name = fs::relative(entry.path(), folder).generic_string();
        // The link check has to come first: is_directory() follows links, so a link to a bundle
        // would otherwise be noted as a plain "dir". The iterator does not descend into linked
        // folders by default, so the target's files stay out of the tree.
        if (entry.is_symlink())
            tree[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            tree[name] = "dir";
        else
            tree[name] = std::to_string(entry.file_size());
    }
    return tree;
}

// The paths in `after` that `before` does not have.
std::vector<std::string> added(const Tree& before, const Tree& after)
{
    // Goes by name alone: a path in both trees with another size is not reported. The map hands
    // the paths over sorted, so the result is in byte order, capitals before small letters.
    std::vector<std::string> paths;
    for (const auto& [path, what] : after)
        if (before.count(path) == 0)
            paths.push_back(path);
    return paths;
}

std::string builtBundle()
{
    return fs::weakly_canonical(ZELVORIN_VST3_PATH).string();
}

// What a host's scan finds under a folder: like JUCE's, it takes every name ending in
// .vst3 and looks into every other folder, hidden ones too.
void scanForBundles(const fs::path& folder, std::vector<std::string>& found)
{
    // The reinstall test calls this from a second thread while folders are being moved, so one may
    // vanish between being listed and being opened. The error_code overloads end the walk of that
    // folder quietly; an exception leaving the thread would end the whole test program.
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        const auto path = it->path();
        // The name alone decides, file or folder, and a match is not searched further. A half-made
        // copy with this ending, even one inside a hidden folder, would therefore count as a
        // second plug-in.
        if (path.extension() == ".vst3")
            found.push_back(path.string());
        else if (it->is_directory(error))
            scanForBundles(path, found);
    }
}

// Reads the number zvhost prints after a render, for example 0.42 from "max difference from input:
// 0.42". Without such a line the result is -1, which fails a check for a difference above 0.1.
double maxDifference(const std::string& output)
{
    std::smatch match;
    if (!std::regex_search(output, match, std::regex(R"(max difference from input: ([0-9.e+-]+))")))
        return -1.0;
    return std::stod(match[1]);
}

TEST(InstallPlugin, InstalledBundleBuildsEffectsAndUninstallTakesAwayExactlyIt)
{
    // Spaces and wildcard characters in the home folder must reach the script as one path.
    const fs::path home = makeTempFolder("a home [with] * spaces");
    // A neighbour that is there beforehand: it must survive the uninstall, and because .vst3
    // already exists that folder is not among the added paths.
    fs::create_directories(home / ".vst3" / "Other.vst3" / "Contents");
    std::ofstream(home / ".vst3" / "Other.vst3" / "Contents" / "other.so") << "another plug-in";
    const auto before = treeOf(home);

    const auto install = runInstaller({}, home.string());
    ASSERT_EQ(install.exitCode, 0) << install.output;
    const auto installed = treeOf(home);
    // Listed in the sorted order that added() returns, since the vectors are compared element by
    // element: "Resources" before "x86_64-linux", "Zelvorin.so" before "zelvorin-faustc". One file
    // more or less in the install fails the test.
    const std::vector<std::string> expected = {
        ".vst3/Zelvorin.vst3",
        ".vst3/Zelvorin.vst3/Contents",
        ".vst3/Zelvorin.vst3/Contents/Resources",
        ".vst3/Zelvorin.vst3/Contents/Resources/installed-files.sha256",
        ".vst3/Zelvorin.vst3/Contents/x86_64-linux",
        ".vst3/Zelvorin.vst3/Contents/x86_64-linux/Zelvorin.so",
        ".vst3/Zelvorin.vst3/Contents/x86_64-linux/zelvorin-faustc",
    };
    EXPECT_EQ(added(before, installed), expected);
    for (const auto& file : {libraryPath, helperPath})
        EXPECT_EQ(fs::file_size(home / ".vst3" / bundleName / file),
                  fs::file_size(fs::path(builtBundle()) / file))
            << file;

    // Only the helper beside the loaded library can build the effect.
    ::unsetenv("ZELVORIN_FAUSTC");
    const auto bundle = (home / ".vst3" / bundleName).string();
    const auto run = zelvorin::test::runHost(
        {"--source", ZELVORIN_SOURCE_DIR "/resources/presets/tape_echo.dsp", "--status", "--render",
         zelvorin::test::hostScratchFile("installed-tape-echo.wav")},
        bundle);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The line break after the path makes it match to its end, so the host must have loaded
    // exactly this installed copy and not the one in the build folder.
    EXPECT_NE(run.output.find("loaded: Zelvorin from " + bundle + "\n"), std::string::npos) << run.output;
    EXPECT_GT(maxDifference(run.output), 0.1) << run.output;

    const auto uninstall = runInstaller({"--uninstall"}, home.string());
    ASSERT_EQ(uninstall.exitCode, 0) << uninstall.output;
    // The host's folder stays for the other plug-ins in it; nothing else of the install does.
    auto left = before;
    left[".vst3"] = "dir";
    EXPECT_EQ(treeOf(home), left);

    // Having nothing to remove counts as success, unlike finding something that must be left
    // alone, where a non-zero exit code is expected.
    const auto again = runInstaller({"--uninstall"}, home.string());
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("Nothing to uninstall"), std::string::npos) << again.output;
}

// Another install over a running host's bundle: whoever looks at the bundle's files
// finds them whole at every moment, a scan finds that one bundle and nothing half
// copied, and the old files are replaced, not rewritten.
TEST(InstallPlugin, ReinstallingSwapsTheWholeBundleAtOnce)
{
    const fs::path home = makeTempFolder("reinstall-home");
    const auto bundle = home / ".vst3" / bundleName;
    // The first install is finished before the watching thread starts, so the bundle has to be
    // there from the first look on.
    ASSERT_EQ(runInstaller({}, home.string()).exitCode, 0);
    struct stat first = {};
    ASSERT_EQ(::stat((bundle / libraryPath).c_str(), &first), 0);

    std::map<std::string, std::uintmax_t> sizes;
    // Old and new installs come from the same build, so one expected size per file holds before,
    // during and after a swap.
    for (const auto& file : {libraryPath, helperPath})
        sizes[file] = fs::file_size(fs::path(builtBundle()) / file);

    std::atomic<bool> installing{true};
    std::atomic<int> looks{0}, partial{0}, otherScanResults{0};
    auto look = [&]
    {
        for (const auto& [file, size] : sizes)
        {
            std::error_code error;
            // file_size() does not throw here: for a missing file it sets the error and returns
            // the largest possible value. A gap between removing the old bundle and placing the
            // new one is thus counted just like a file cut short.
            if (fs::file_size(bundle / file, error) != size || error)
                ++partial;
        }
        std::vector<std::string> found;
        scanForBundles(home / ".vst3", found);
        if (found != std::vector<std::string>{bundle.string()})
            ++otherScanResults;
        ++looks;
    };
    // The do-while gives at least one look even if the installs are over before this thread gets
    // to run. The counters are atomic because both threads use them.
    std::thread host(
        [&]
        {
            do
                look();
            while (installing);
        });
    std::vector<HostRun> runs;
    // The results are collected and checked after the join. An ASSERT that returned from the test
    // here would destroy a thread still joinable, which terminates the program.
    for (int i = 0; i < 3; ++i)
        runs.push_back(runInstaller({}, home.string()));
    installing = false;
    host.join();

    for (const auto& run : runs)
        EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_GT(looks.load(), 0);
    EXPECT_EQ(partial.load(), 0) << "of " << looks.load() << " looks";
    EXPECT_EQ(otherScanResults.load(), 0) << "of " << looks.load() << " looks";
    struct stat last = {};
    ASSERT_EQ(::stat((bundle / libraryPath).c_str(), &last), 0);
    // A file written over in place keeps its inode number, and a host that has it mapped could see
    // its code change; a different number shows that a new file took the name.
    EXPECT_NE(last.st_ino, first.st_ino);
    // No copy in progress is left beside the bundle.
    EXPECT_EQ(std::distance(fs::directory_iterator(home / ".vst3"), fs::directory_iterator()), 1);
}

// What is at the bundle's name but is not this script's unchanged install stays as it is.
TEST(InstallPlugin, UninstallLeavesAloneWhatItDidNotInstallOrWhatChanged)
{
    struct Case
    {
        const char* name;
        std::function<void(const fs::path& home)> prepare;
        bool installReplacesIt; // an earlier install of ours, however changed
    };
    // ASSERT_EQ needs a function returning void and leaves just this lambda: a failed install is
    // recorded, but the case goes on.
    auto installOurs = [](const fs::path& home) { ASSERT_EQ(runInstaller({}, home.string()).exitCode, 0); };
    const Case cases[] = {
        {"a copy made by hand",
         [](const fs::path& home)
         {
             fs::create_directories(home / ".vst3");
             fs::copy(builtBundle(), home / ".vst3" / bundleName, fs::copy_options::recursive);
         },
         false},
        {"a link to the build's bundle",
         [](const fs::path& home)
         {
             fs::create_directories(home / ".vst3");
             // Following this link while removing files would destroy the build's own bundle; the
             // check after the loop looks for its helper.
             fs::create_directory_symlink(builtBundle(), home / ".vst3" / bundleName);
         },
         false},
        {"a plain file",
         [](const fs::path& home)
         {
             fs::create_directories(home / ".vst3");
             std::ofstream(home / ".vst3" / bundleName) << "not a bundle";
         },
         false},
        {"an install with a file added",
         [&](const fs::path& home)
         {
             installOurs(home);
             std::ofstream(home / ".vst3" / bundleName / "Contents" / "notes.txt") << "mine";
         },
         true},
        {"an install with a file changed",
         [&](const fs::path& home)
         {
             installOurs(home);
             std::ofstream(home / ".vst3" / bundleName / helperPath, std::ios::app) << "patched";
         },
         true},
        {"an install with a file missing",
         [&](const fs::path& home)
         {
             installOurs(home);
             fs::remove(home / ".vst3" / bundleName / helperPath);
         },
         true},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        const fs::path home = makeTempFolder("foreign-" + std::to_string(index++));
        c.prepare(home);
        // Taken after prepare(), so the refused uninstall is measured against the altered state,
        // including the added, changed or missing file.
        const auto before = treeOf(home);

        const auto uninstall = runInstaller({"--uninstall"}, home.string());
        EXPECT_NE(uninstall.exitCode, 0) << c.name << "\n" << uninstall.output;
        EXPECT_NE(uninstall.output.find("left as it is"), std::string::npos) << c.name << "\n"
                                                                             << uninstall.output;
        EXPECT_EQ(treeOf(home), before) << c.name;

        const auto install = runInstaller({}, home.string());
        // Compares two truth values: the install must succeed where the flag is true and fail
        // where it is false, so a foreign bundle wrongly replaced is caught as well.
        EXPECT_EQ(install.exitCode == 0, c.installReplacesIt) << c.name << "\n" << install.output;
        if (!c.installReplacesIt)
        {
            EXPECT_EQ(treeOf(home), before) << c.name;
        }
    }
    EXPECT_TRUE(fs::exists(fs::path(builtBundle()) / helperPath));
}

TEST(InstallPlugin, RefusesEmptyRootAndRelativeDestinations)
{
    struct Case
    {
        const char* name;
        std::string home;
        std::vector<std::string> args;
        std::string destdir;
    };
    const std::string home = makeTempFolder("refusals-home");
    const Case cases[] = {
        {"empty home", "", {}, ""},
        {"home at the root", "/", {}, ""},
        {"home at the root, spelled twice", "//", {}, ""},
        {"relative home", "relative/home", {}, ""},
        {"empty prefix", home, {"--prefix", ""}, ""},
        {"prefix at the root", home, {"--prefix", "/"}, ""},
        {"relative prefix", home, {"--prefix", "usr/local"}, ""},
        {"prefix without a folder", home, {"--prefix"}, ""},
        {"relative DESTDIR", home, {"--prefix", "/usr/local"}, "stage"},
    };
    // Nine cases, each installing and uninstalling, make 18 runs.
    for (const auto& c : cases)
        for (const bool uninstall : {false, true})
        {
            auto args = c.args;
            // Put in front, because after a bare --prefix it would stand where the folder is
            // expected, and the case would no longer be one of a missing value.
            if (uninstall)
                args.insert(args.begin(), "--uninstall");
            const auto run = runInstaller(args, c.home, c.destdir);
            // Exactly 1, not just non-zero: a shell that cannot find or start the script reports
            // 127 or 126.
            EXPECT_EQ(run.exitCode, 1) << c.name << (uninstall ? ", uninstalling\n" : "\n") << run.output;
            // Searching backwards from position 0 can match at the very start only, so the
            // script's own message must be the first thing printed.
            EXPECT_EQ(run.output.rfind("install-plugin: ", 0), 0u) << c.name << "\n" << run.output;
        }
    EXPECT_TRUE(treeOf(home).empty());
}

TEST(InstallPlugin, SystemWideCopyGoesUnderThePrefixInsideDestdir)
{
    const fs::path home = makeTempFolder("system-home");
    const fs::path stage = makeTempFolder("system-stage");
    const auto install = runInstaller({"--prefix", "/usr/local"}, home.string(), stage.string());
    ASSERT_EQ(install.exitCode, 0) << install.output;
    // The prefix is written without its leading slash here: joining an absolute path with / would
    // discard the stage folder and look at the real /usr/local.
    const auto bundle = stage / "usr/local/lib/vst3" / bundleName;
    EXPECT_TRUE(fs::is_regular_file(bundle / libraryPath));
    EXPECT_TRUE(fs::is_regular_file(bundle / helperPath));
    EXPECT_TRUE(treeOf(home).empty());

    // The same prefix and DESTDIR have to be given again for the uninstall to look in the stage.
    // The bundle goes, while the lib/vst3 folder around it stays.
    const auto uninstall =
        runInstaller({"--uninstall", "--prefix", "/usr/local"}, home.string(), stage.string());
    ASSERT_EQ(uninstall.exitCode, 0) << uninstall.output;
    EXPECT_FALSE(fs::exists(bundle));
    EXPECT_TRUE(fs::is_directory(bundle.parent_path()));
}
} // namespace
