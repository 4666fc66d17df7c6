// The presets folder is shared by every instance of the plug-in: saves and
// renames from several instances at once, presets that another instance moves
// away, and names as long as the library allows in every script.
#include "core/JsonReader.h"
#include "core/PresetLibrary.h"
#include "LibraryTestSupport.h"
#include "PresetDriverSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using zelvorin::test::fileBytes;
using zelvorin::test::LibraryFolders;

namespace
{
using PresetLibrarySharingTest = LibraryFolders;

// A preset whose source says who saved it, so that every file can be traced
// back to the one save that made it.
juce::var markedPreset(const juce::String& marker)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("schemaVersion", 2);
    object->setProperty("name", "ignored");
    object->setProperty("source", "process = _, _; // " + marker);
    return juce::var(object);
}

// Sets or clears a file's immutable attribute (which also keeps it from being
// renamed); false where the file system or the process's privileges do not allow it.
bool setImmutable(const juce::File& file, bool immutable)
{
    const int descriptor = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (descriptor < 0)
        return false;

    int flags = 0;
    bool set = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    set = set && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(descriptor);
    return set;
}

juce::Array<juce::File> presetFiles(const juce::File& folder)
{
    return folder.findChildFiles(juce::File::findFiles, false, "*.zelvorin");
}
} // namespace

TEST_F(PresetLibrarySharingTest, InstancesSavingAndRenamingAtOnceKeepEveryPreset)
{
    struct Case
    {
        const char* what;
        int instances;
        int savesEach;
        bool rename;
    };

    const Case cases[] = {
        {"two instances save one name", 2, 20, false},
        {"four instances save one name", 4, 40, false},
        {"two instances save one name and rename to another", 2, 30, true},
    };

    for (const auto& c : cases)
    {
        presets.deleteRecursively();
        std::mutex lock;
        std::set<juce::String> savedMarkers, ids;
        juce::StringArray failures;

        std::vector<std::thread> instances;

        for (int instance = 0; instance < c.instances; ++instance)
            instances.emplace_back(
                [&, instance]
                {
                    // Each instance has its own library, as each plug-in does.
                    PresetLibrary library;

                    for (int save = 0; save < c.savesEach; ++save)
                    {
                        const auto marker = juce::String(instance) + "-" + juce::String(save);
                        juce::String error, finalName;
                        const auto id = library.saveUserPreset(markedPreset(marker), "Warm Glue", error);
                        const bool renamed =
                            id.isNotEmpty() &&
                            (!c.rename || library.renameUserPreset(id, "Hot Glue", finalName, error));

                        std::lock_guard<std::mutex> guard(lock);

                        if (id.isEmpty() || !renamed)
                            failures.add(marker + ": " + error);

                        if (id.isNotEmpty())
                            savedMarkers.insert(marker);

                        // A renamed preset's file name is free again for the next save.
                        if (id.isNotEmpty() && !c.rename)
                            ids.insert(id);
                    }
                });

        for (auto& instance : instances)
            instance.join();

        EXPECT_TRUE(failures.isEmpty()) << c.what << ": " << failures.joinIntoString("; ");
        if (!c.rename)
        {
            EXPECT_EQ(ids.size(), savedMarkers.size()) << c.what << ": every save has its own id";
        }

        // As many files as saves, each readable, each holding one save's preset
        // under a name of its own.
        const auto files = presetFiles(presets);
        EXPECT_EQ((size_t)files.size(), savedMarkers.size()) << c.what;
        std::set<juce::String> foundMarkers, names;

        for (const auto& file : files)
        {
            const auto json = readJsonFile(file);
            ASSERT_NE(json.getDynamicObject(), nullptr) << c.what << ": " << file.getFileName();
            foundMarkers.insert(json["source"].toString().fromLastOccurrenceOf("// ", false, false));
            names.insert(json["name"].toString().toLowerCase());
            EXPECT_TRUE(json["name"].toString().startsWith(c.rename ? "Hot Glue" : "Warm Glue")) << c.what;
        }

        EXPECT_EQ(foundMarkers, savedMarkers) << c.what;
        EXPECT_EQ(names.size(), (size_t)files.size()) << c.what << ": no two presets share a name";
        EXPECT_EQ(presets.getNumberOfChildFiles(juce::File::findFiles), files.size())
            << c.what << ": no temporary file is left behind";
    }
}

TEST_F(PresetLibrarySharingTest, APresetAnotherInstanceMovedOrDeletedIsSaidToBeGone)
{
    struct Case
    {
        const char* what;
        std::function<void(PresetLibrary& other, const juce::File& file)> otherInstance;
        juce::String expectedError;
        int filesAfter;
    };

    const Case cases[] = {
        {"renamed by another instance",
         [](PresetLibrary& other, const juce::File&)
         {
             juce::String finalName, error;
             ASSERT_TRUE(other.renameUserPreset("user:Warm Glue.zelvorin", "Cold Glue", finalName, error));
         },
         PresetErrors::noLongerInFolder, 1},
        {"deleted by another instance",
         [](PresetLibrary& other, const juce::File&)
         {
             juce::String error;
             ASSERT_TRUE(other.deleteUserPreset("user:Warm Glue.zelvorin", error));
         },
         PresetErrors::noLongerInFolder, 0},
        {"damaged by another program",
         [](PresetLibrary&, const juce::File& file) { ASSERT_TRUE(file.replaceWithText("{\"name\": ")); },
         PresetErrors::damagedFile, 1},
    };

    for (const auto& c : cases)
    {
        presets.deleteRecursively();
        const auto file =
            writePresetFile("Warm Glue.zelvorin", "{\"name\": \"Warm Glue\", \"source\": \"s\"}");
        PresetLibrary mine, other;
        c.otherInstance(other, file);

        juce::String finalName, error;
        EXPECT_FALSE(mine.renameUserPreset("user:Warm Glue.zelvorin", "Hot Glue", finalName, error))
            << c.what;
        EXPECT_EQ(error, c.expectedError) << c.what;
        EXPECT_EQ(presets.getNumberOfChildFiles(juce::File::findFiles), c.filesAfter)
            << c.what << ": nothing is brought back or left behind";
        EXPECT_FALSE(presets.getChildFile("Hot Glue.zelvorin").exists()) << c.what;
    }
}

TEST_F(PresetLibrarySharingTest, NamesOfEightyCharactersInEveryScriptSaveAndRename)
{
    struct Case
    {
        const char* what;
        juce::String character; // repeated to 80 characters
    };

    const Case cases[] = {
        {"ASCII", "a"},
        {"accented", juce::String::fromUTF8("\xc3\xa9")},
        {"CJK", juce::String::fromUTF8("\xe6\xb8\xa9")},
        {"emoji", juce::String::fromUTF8("\xf0\x9f\x8e\xb8")},
    };

    for (const auto& c : cases)
    {
        presets.deleteRecursively();
        const auto name = juce::String::repeatedString(c.character, PresetLibrary::maxNameLength);
        const auto other = name.dropLastCharacters(1) + "x";
        ASSERT_EQ(name.length(), 80);
        PresetLibrary library;
        juce::String error, finalName;

        // Two presets whose names differ only where their file names are cut.
        const auto first = library.saveUserPreset(markedPreset("first"), name, error);
        ASSERT_TRUE(first.isNotEmpty()) << c.what << ": " << error;
        const auto second = library.saveUserPreset(markedPreset("second"), other, error);
        ASSERT_TRUE(second.isNotEmpty()) << c.what << ": " << error;
        EXPECT_NE(first, second) << c.what;

        EXPECT_TRUE(library.renameUserPreset(second, name, finalName, error)) << c.what << ": " << error;
        EXPECT_EQ(finalName, name.substring(0, 78) + " 2") << c.what;
        EXPECT_TRUE(library.renameUserPreset(first, other, finalName, error)) << c.what << ": " << error;
        EXPECT_EQ(finalName, other) << c.what;

        // The names inside the files stay whole; the file names fit with their temporary files.
        juce::StringArray namesInFiles;

        for (const auto& file : presetFiles(presets))
        {
            namesInFiles.add(readJsonFile(file)["name"].toString());
            EXPECT_LE(file.getFileName().getNumBytesAsUTF8(), 255u - temporaryNameExtraBytes) << c.what;
        }

        juce::StringArray expected(name.substring(0, 78) + " 2", other);
        namesInFiles.sort(false);
        expected.sort(false);
        EXPECT_EQ(namesInFiles, expected) << c.what << ": " << namesInFiles.joinIntoString(" | ");
    }
}

// Each instance checks names against its own scan; one at a time takes them,
// so names that differ only in letter case, which are different file names,
// never both stand.
TEST_F(PresetLibrarySharingTest, ProcessesSavingANameInDifferentLetterCaseLeaveNoTwins)
{
    const juce::StringArray spellings("Warm Glue", "WARM GLUE", "warm glue", "Warm glue");
    constexpr int savesEach = 40;
    std::vector<juce::StringArray> scripts;

    for (int process = 0; process < spellings.size(); ++process)
    {
        juce::StringArray script;

        for (int save = 0; save < savesEach; ++save)
            script.add("save\t" + spellings[process] + "\t" + juce::String(process) + "-" +
                       juce::String(save));

        scripts.push_back(script);
    }

    const auto outputs = zelvorin::test::runPresetDrivers(scripts, root.getChildFile("drivers"));
    std::set<juce::String> ids;

    for (const auto& lines : outputs)
    {
        ASSERT_EQ(lines.size(), savesEach);

        for (const auto& line : lines)
        {
            EXPECT_TRUE(line.startsWith("ok\t")) << line;
            ids.insert(line.fromFirstOccurrenceOf("\t", false, false));
        }
    }

    EXPECT_EQ(ids.size(), (size_t)(spellings.size() * savesEach));
    const auto files = presetFiles(presets);
    EXPECT_EQ(files.size(), spellings.size() * savesEach);
    std::set<juce::String> names;

    for (const auto& file : files)
        names.insert(readJsonFile(file)["name"].toString().toLowerCase());

    EXPECT_EQ(names.size(), (size_t)files.size()) << "no two presets share a name, ignoring letter case";
}

// Another instance, or another program, may change the old file while a rename
// takes it away: whatever they put under its name stays.
TEST_F(PresetLibrarySharingTest, RenameTakesTheOldFileAwayOnlyWhileItHoldsWhatWasRead)
{
    const juce::String theirs = "{\"name\": \"Warm Glue\", \"source\": \"theirs\"}";

    struct Case
    {
        const char* what;
        PresetLibrary::Step step;
        bool renamed;
    };

    const Case cases[] = {
        {"saved over before the old file is taken away", PresetLibrary::Step::renameNewFilePlaced, false},
        {"saved anew once the old file is set aside", PresetLibrary::Step::renameOldFileSetAside, true},
    };

    for (const auto& c : cases)
    {
        presets.deleteRecursively();
        const auto old =
            writePresetFile("Warm Glue.zelvorin", "{\"name\": \"Warm Glue\", \"source\": \"mine\"}");
        PresetLibrary library;
        library.onStep = [&](PresetLibrary::Step step)
        {
            if (step == c.step)
                ASSERT_TRUE(old.replaceWithText(theirs));
        };

        juce::String finalName, error;
        EXPECT_EQ(library.renameUserPreset("user:Warm Glue.zelvorin", "Hot Glue", finalName, error),
                  c.renamed)
            << c.what;
        EXPECT_EQ(fileBytes(old), theirs.toStdString()) << c.what;
        const auto renamed = presets.getChildFile("Hot Glue.zelvorin");

        if (c.renamed)
        {
            EXPECT_EQ(readJsonFile(renamed)["source"].toString(), "mine") << c.what;
        }
        else
        {
            EXPECT_EQ(error, PresetErrors::noLongerInFolder) << c.what;
            EXPECT_FALSE(renamed.exists()) << c.what;
        }

        EXPECT_EQ(presets.getNumberOfChildFiles(juce::File::findFiles), c.renamed ? 2 : 1)
            << c.what << ": nothing is left behind";
    }
}

TEST_F(PresetLibrarySharingTest, ADeleteThatWorkedSaysSoThoughAnotherInstanceTakesTheNameAtOnce)
{
    for (const bool intoTheTrash : {false, true})
    {
        if (intoTheTrash)
            ::unsetenv("ZELVORIN_PRESET_DIR");

        const auto folder = getPresetsFolder();
        folder.deleteRecursively();
        ASSERT_TRUE(folder.createDirectory());
        const auto file = folder.getChildFile("Warm Glue.zelvorin");
        ASSERT_TRUE(file.replaceWithText("{\"name\": \"Warm Glue\", \"source\": \"mine\"}"));

        PresetLibrary mine, other;
        juce::String otherId, otherError;
        mine.onStep = [&](PresetLibrary::Step step)
        {
            if (step == PresetLibrary::Step::deleteFileRemoved)
                otherId = other.saveUserPreset(markedPreset("theirs"), "Warm Glue", otherError);
        };

        juce::String error;
        EXPECT_TRUE(mine.deleteUserPreset("user:Warm Glue.zelvorin", error)) << intoTheTrash << ": " << error;
        EXPECT_TRUE(error.isEmpty()) << intoTheTrash;
        EXPECT_EQ(otherId, "user:Warm Glue.zelvorin") << intoTheTrash << ": " << otherError;
        EXPECT_TRUE(readJsonFile(file)["source"].toString().endsWith("theirs")) << intoTheTrash;
        EXPECT_NE(mine.findPreset("user:Warm Glue.zelvorin"), nullptr) << intoTheTrash;
    }
}

// Another program rewrote the old file while the rename had it set aside, and
// the rewritten file cannot be moved back (here it is made immutable, which
// only a privileged process can do): the rename reports it, and their version
// is left under a name the library lists, never hidden.
TEST_F(PresetLibrarySharingTest, ARewrittenOldFileThatCannotBeMovedBackStaysListed)
{
    const auto old = writePresetFile("Warm Glue.zelvorin", "{\"name\": \"Warm Glue\", \"source\": \"mine\"}");
    const std::string theirs = "{\"name\": \"Warm Glue\", \"source\": \"theirs\"}";
    juce::File aside;
    bool immutable = false;

    PresetLibrary library;
    library.onStep = [&](PresetLibrary::Step step)
    {
        if (step != PresetLibrary::Step::renameOldFileSetAside)
            return;

        const auto hidden = presets.findChildFiles(juce::File::findFiles, false, ".Warm Glue.zelvorin-*.tmp");
        ASSERT_EQ(hidden.size(), 1);
        aside = hidden[0];
        ASSERT_TRUE(aside.replaceWithText(theirs));
        immutable = setImmutable(aside, true);
    };

    juce::String finalName, error;
    const bool renamed = library.renameUserPreset("user:Warm Glue.zelvorin", "Hot Glue", finalName, error);

    if (!immutable)
        GTEST_SKIP() << "this process cannot make a file immutable here";

    setImmutable(aside, false);
    EXPECT_FALSE(renamed);
    EXPECT_EQ(error, PresetErrors::noLongerInFolder);
    EXPECT_EQ(fileBytes(old), theirs) << "their version is listed under the old name";
    EXPECT_FALSE(presets.getChildFile("Hot Glue.zelvorin").exists());
    library.scanUserPresets();
    const auto* listed = library.findPreset("user:Warm Glue.zelvorin");
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(library.getPresetJson(*listed)["source"].toString(), "theirs");
}

// The same, while their writer is still at the set-aside file: a read that
// gets only part of it, or a file that grows after the read, is never copied
// in place of theirs. Their file stays whole where it is, nothing listed holds
// a part of it, and the rename reports that it could not finish.
TEST_F(PresetLibrarySharingTest, ARewrittenOldFileNotReadWholeIsKept)
{
    const std::string theirs = "{\"name\": \"Warm Glue\", \"source\": \"theirs, written in two goes\"}";

    struct Case
    {
        const char* what;
        bool firstReadWhole;   // the read that would be copied
        bool grewAfterTheRead; // their writer added to it before the copy replaced it
    };

    const Case cases[] = {
        {"cut short", false, false},
        {"grown after the read", true, true},
    };

    for (const auto& c : cases)
    {
        presets.deleteRecursively();
        const auto old =
            writePresetFile("Warm Glue.zelvorin", "{\"name\": \"Warm Glue\", \"source\": \"mine\"}");
        const auto half = theirs.substr(0, theirs.size() / 2);
        juce::File aside;
        bool immutable = false;
        int reads = 0;
        bool partListed = false; // a part of theirs under a listed name, if only for a moment

        PresetLibrary library;
        library.onStep = [&](PresetLibrary::Step step)
        {
            if (step != PresetLibrary::Step::renameOldFileSetAside)
                return;

            const auto hidden =
                presets.findChildFiles(juce::File::findFiles, false, ".Warm Glue.zelvorin-*.tmp");
            ASSERT_EQ(hidden.size(), 1);
            aside = hidden[0];
            ASSERT_TRUE(aside.replaceWithText(c.grewAfterTheRead ? half : theirs));
            immutable = setImmutable(aside, true);
        };
        // Their writer's first go is on disk when the rename reads; a read cut
        // short returns false with what it got, as a file read does.
        library.readSetAsideFile = [&](const juce::File& file, juce::MemoryBlock& bytes)
        {
            ++reads;
            partListed = partListed || (old.exists() && fileBytes(old) != theirs);
            if (reads > 1 && c.grewAfterTheRead)
            {
                bytes.replaceAll(theirs.data(), theirs.size());
                return true;
            }
            const bool whole = file.loadFileAsData(bytes);
            if (!c.firstReadWhole)
            {
                bytes.setSize(bytes.getSize() / 2);
                return false;
            }
            return whole;
        };

        juce::String finalName, error;
        const bool renamed =
            library.renameUserPreset("user:Warm Glue.zelvorin", "Hot Glue", finalName, error);

        if (!immutable)
            GTEST_SKIP() << "this process cannot make a file immutable here";

        setImmutable(aside, false);
        if (c.grewAfterTheRead)
            ASSERT_TRUE(aside.replaceWithText(theirs)) << c.what << ": their writer's second go";

        EXPECT_FALSE(renamed) << c.what;
        EXPECT_EQ(error, PresetErrors::cannotRename) << c.what;
        EXPECT_TRUE(aside.existsAsFile()) << c.what << ": their file was deleted";
        EXPECT_EQ(fileBytes(aside), theirs) << c.what;
        EXPECT_FALSE(old.exists()) << c.what << ": a part of theirs is listed under the old name";
        if (!c.grewAfterTheRead)
        {
            EXPECT_FALSE(partListed) << c.what << ": a part of theirs was listed for a moment";
        }
        const auto listed = presetFiles(presets);
        ASSERT_EQ(listed.size(), 1) << c.what;
        EXPECT_EQ(listed[0].getFileName(), "Hot Glue.zelvorin") << c.what;
        EXPECT_EQ(readJsonFile(listed[0])["source"].toString(), "mine") << c.what;
    }
}
