/*
 * Checks which folders the getters return for given environment variables, and what the file
 * operations report and leave on disk. The folder tests change the process environment through a
 * scope guard, so a getter must be called while its guard is alive. The file tests work in
 * temporary folders and compare the returned FileChange or bool with the files found afterwards.
 * Two of them run a table of cases through one loop, which sets up the files, makes the change and
 * then looks at the result.
 */
#include "core/UserFolders.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace
{
// Sets or unsets an environment variable for one scope.
class ScopedVariable
{
public:
    ScopedVariable(const char* variableName, const char* value) : name(variableName)
    {
        // The old value is copied before the change, because setenv and unsetenv may invalidate
        // the pointer that getenv returned.
        if (const char* old = std::getenv(name))
            previous = old, hadValue = true;

        // nullptr removes the variable, while an empty string sets it to nothing; getenv tells the
        // two apart, and the tests use both.
        if (value == nullptr)
            ::unsetenv(name);
        else
            ::setenv(name, value, 1);
    }

    ~ScopedVariable()
    {
        if (hadValue)
            ::setenv(name, previous.c_str(), 1);
        else
            ::unsetenv(name);
    }

private:
    const char* name;
    std::string previous;
    // Tells a variable that was set to an empty string from one that was not set: previous is
    // empty in both cases.
    bool hadValue = false;
};

juce::File testHome()
{
    return juce::File(zelvorin::test::testRootFolder()).getChildFile("home");
}
} // namespace

TEST(UserFolders, DefaultsFollowTheDesktopFolders)
{
    // One variable is unset and the other empty: neither counts as an override.
    ScopedVariable settings("ZELVORIN_SETTINGS_DIR", nullptr);
    ScopedVariable presets("ZELVORIN_PRESET_DIR", "");

    EXPECT_EQ(getSettingsFolder(), testHome().getChildFile(".config/Zelvorin"));
    EXPECT_EQ(getPresetsFolder(), testHome().getChildFile("Documents/Zelvorin/Presets"));
    EXPECT_FALSE(isPresetsFolderOverridden());
}

TEST(UserFolders, VariablesMoveTheFolders)
{
    const auto root = juce::File(zelvorin::test::makeTempFolder("folder-variables"));
    // The UTF-8 pointer belongs to a temporary string that dies at the end of the statement. That
    // is long enough, since setenv copies the value inside the constructor.
    ScopedVariable settings("ZELVORIN_SETTINGS_DIR", root.getChildFile("s").getFullPathName().toRawUTF8());
    ScopedVariable presets("ZELVORIN_PRESET_DIR", root.getChildFile("p").getFullPathName().toRawUTF8());

    EXPECT_EQ(getSettingsFolder(), root.getChildFile("s"));
    EXPECT_EQ(getPresetsFolder(), root.getChildFile("p"));
    EXPECT_TRUE(isPresetsFolderOverridden());
}

TEST(UserFolders, RelativeVariablesAreTakenFromTheWorkingDirectory)
{
    ScopedVariable settings("ZELVORIN_SETTINGS_DIR", "relative/settings");
    ScopedVariable presets("ZELVORIN_PRESET_DIR", "./presets");
    const auto here = juce::File::getCurrentWorkingDirectory();

    EXPECT_EQ(getSettingsFolder(), here.getChildFile("relative/settings"));
    EXPECT_EQ(getPresetsFolder(), here.getChildFile("presets"));
}

TEST(UserFolders, ConfigHomeFallsBackToDotConfig)
{
    {
        ScopedVariable config("XDG_CONFIG_HOME", "/somewhere/config");
        EXPECT_EQ(getApplicationDataFolder(), juce::File("/somewhere/config"));
    }

    // Unset, empty and relative values must all give the same fallback. The cast gives the braced
    // list one element type, which a bare nullptr beside string literals would not.
    for (const char* ignored : {(const char*)nullptr, "", "relative/config"})
    {
        ScopedVariable config("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(getApplicationDataFolder(), testHome().getChildFile(".config"));
    }
}

TEST(UserFolders, DocumentsComeFromTheVariableTheUserDirsFileOrHome)
{
    const auto configHome = juce::File(zelvorin::test::makeTempFolder("user-dirs"));
    // The config folder is a fresh temporary one, so the user-dirs.dirs looked up there is the one
    // this test writes further down.
    ScopedVariable config("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8());

    {
        ScopedVariable documents("XDG_DOCUMENTS_DIR", "/elsewhere/Docs");
        EXPECT_EQ(getDocumentsFolder(), juce::File("/elsewhere/Docs"));
    }

    ScopedVariable documents("XDG_DOCUMENTS_DIR", nullptr);
    EXPECT_EQ(getDocumentsFolder(), testHome().getChildFile("Documents"));

    ASSERT_TRUE(configHome.getChildFile("user-dirs.dirs")
                    .replaceWithText("# written by xdg-user-dirs-update\n"
                                     "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                     "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n"));
    // $HOME in the file is replaced by the home folder, and the desktop line before it is passed
    // over. The same call returned Documents before the file was written, so an answer may not be
    // cached from one call to the next.
    EXPECT_EQ(getDocumentsFolder(), testHome().getChildFile("Papiere"));
    EXPECT_EQ(getPresetsFolder(), testHome().getChildFile("Papiere/Zelvorin/Presets"));

    ASSERT_TRUE(
        configHome.getChildFile("user-dirs.dirs").replaceWithText("XDG_DOCUMENTS_DIR=\"/mnt/docs\"\n"));
    EXPECT_EQ(getDocumentsFolder(), juce::File("/mnt/docs"));
}

TEST(UserFolders, MovingWithoutReplacingLeavesAnExistingFileAlone)
{
    const auto folder = juce::File(zelvorin::test::makeTempFolder("move-no-replace"));
    const auto from = folder.getChildFile("from.txt");
    const auto to = folder.getChildFile("to.txt");
    ASSERT_TRUE(from.replaceWithText("from"));
    ASSERT_TRUE(to.replaceWithText("to"));

    EXPECT_EQ(moveFileWithoutReplacing(from, to), FileChange::nameTaken);
    EXPECT_EQ(to.loadFileAsString(), "to");
    EXPECT_EQ(from.loadFileAsString(), "from");

    ASSERT_TRUE(to.deleteFile());
    EXPECT_EQ(moveFileWithoutReplacing(from, to), FileChange::done);
    EXPECT_EQ(to.loadFileAsString(), "from");
    EXPECT_FALSE(from.exists());

    // from.txt went away with the move above, so a missing source is reported although the new
    // name is free.
    EXPECT_EQ(moveFileWithoutReplacing(from, folder.getChildFile("other.txt")), FileChange::fileMissing);
}

// Each change on a file that is there, and on one someone else took away.
TEST(UserFolders, FileChangesSayWhenAFileHasGone)
{
    const auto folder = juce::File(zelvorin::test::makeTempFolder("file-changes"));
    const auto from = folder.getChildFile("new.txt");
    const auto to = folder.getChildFile("old.txt");

    struct Case
    {
        const char* what;
        bool targetThere;
        std::function<FileChange()> change;
        FileChange expected;
        const char* targetAfter; // nullptr: no file
        bool fromAfter;
    };

    const Case cases[] = {
        {"replace an existing file", true, [&] { return replaceExistingFile(from, to); }, FileChange::done,
         "new", false},
        {"replace a file that went", false, [&] { return replaceExistingFile(from, to); },
         FileChange::fileMissing, nullptr, true},
        {"remove an existing file", true, [&] { return removeExistingFile(to); }, FileChange::done, nullptr,
         true},
        {"remove a file that went", false, [&] { return removeExistingFile(to); }, FileChange::fileMissing,
         nullptr, true},
    };

    for (const auto& c : cases)
    {
        // Every round starts afresh: a target left by the case before is deleted, and the source
        // is written again because a successful replace uses it up.
        to.deleteFile();
        ASSERT_TRUE(from.replaceWithText("new"));

        if (c.targetThere)
        {
            ASSERT_TRUE(to.replaceWithText("old"));
        }

        EXPECT_EQ(c.change(), c.expected) << c.what;
        EXPECT_EQ(to.existsAsFile(), c.targetAfter != nullptr) << c.what;

        if (c.targetAfter != nullptr)
        {
            EXPECT_EQ(to.loadFileAsString(), c.targetAfter) << c.what;
        }

        EXPECT_EQ(from.existsAsFile(), c.fromAfter) << c.what;
        // The sum is 1 in all four cases, for example 0 + 1 after a replace that worked and 1 + 0
        // after a removal. A leftover temporary file would raise the count.
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles),
                  (int)c.fromAfter + (int)to.existsAsFile())
            << c.what << ": nothing else is left behind";
    }
}

// A new file is only ever made where nothing has the name: an existing file
// keeps its bytes (nothing is appended), and a failure leaves no file.
TEST(UserFolders, NewFilesAreWrittenOnlyWhereNoFileExists)
{
    const auto folder = juce::File(zelvorin::test::makeTempFolder("new-files"));
    // The text has CRLF line ends, so a write that translated them would fail the comparison
    // below.
    const std::string bytes = "{\r\n  \"name\": \"new\"\r\n}";

    struct Case
    {
        const char* what;
        juce::File file;
        std::function<void(const juce::File&)> before;
        FileChange expected;
        const char* contentAfter; // nullptr: no file
    };

    const Case cases[] = {
        {"a free name", folder.getChildFile("free.json"), [](const juce::File&) {}, FileChange::done,
         "{\r\n  \"name\": \"new\"\r\n}"},
        {"a name an existing file has", folder.getChildFile("taken.json"),
         [](const juce::File& file) { ASSERT_TRUE(file.replaceWithText("old")); }, FileChange::nameTaken,
         "old"},
        {"a name a folder has", folder.getChildFile("folder.json"),
         [](const juce::File& file) { ASSERT_TRUE(file.createDirectory()); }, FileChange::nameTaken, nullptr},
        {"a folder that is missing", folder.getChildFile("missing/file.json"), [](const juce::File&) {},
         FileChange::fileMissing, nullptr},
    };

    for (const auto& c : cases)
    {
        c.before(c.file);
        EXPECT_EQ(writeNewFile(c.file, bytes.data(), bytes.size()), c.expected) << c.what;
        // existsAsFile is false for a folder, so the case where a folder has the name expects no
        // file although the name is taken.
        EXPECT_EQ(c.file.existsAsFile(), c.contentAfter != nullptr) << c.what;

        if (c.contentAfter != nullptr)
        {
            EXPECT_EQ(c.file.loadFileAsString(), c.contentAfter) << c.what;
        }
    }
}

TEST(UserFolders, TrashRecordsEncodeThePath)
{
    const auto root = juce::File(zelvorin::test::makeTempFolder("trash-encoding"));
    // Points the trash at the temporary folder, so the file lands in data/Trash there rather than
    // in the user's own trash.
    ScopedVariable dataHome("XDG_DATA_HOME", root.getChildFile("data").getFullPathName().toRawUTF8());
    const auto file = root.getChildFile(juce::String::fromUTF8("Caf\xc3\xa9 50% #1.zelvorin"));
    ASSERT_TRUE(file.replaceWithText("x"));

    ASSERT_TRUE(moveFileToTrash(file));
    EXPECT_FALSE(file.exists());

    const auto trash = root.getChildFile("data/Trash");
    const auto info =
        trash.getChildFile(juce::String::fromUTF8("info/Caf\xc3\xa9 50% #1.zelvorin.trashinfo"));
    // Path holds percent-encoded UTF-8 bytes: c3 a9 becomes %C3%A9, a space %20, the percent sign
    // %25 and # %23, while slashes stay. The newlines on both sides make it a whole line. The root
    // folder's path is compared as it is, so it may not contain characters that get encoded.
    EXPECT_TRUE(info.loadFileAsString().contains("\nPath=" + root.getFullPathName() +
                                                 "/Caf%C3%A9%2050%25%20%231.zelvorin\n"));
    EXPECT_TRUE(
        trash.getChildFile(juce::String::fromUTF8("files/Caf\xc3\xa9 50% #1.zelvorin")).existsAsFile());
    EXPECT_TRUE(moveFileToTrash(root.getChildFile("missing.zelvorin")));
}
