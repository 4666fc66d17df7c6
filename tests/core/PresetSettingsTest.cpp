/*
 * Exercises how PresetLibrary loads, merges and saves its settings file, and how it picks effect
 * names. Each test works in the folders of the LibraryFolders fixture, writes a settings file by
 * hand, drives one or more libraries and then reads the file or a fresh library to see what was
 * stored. The drawing settings are shared by the whole process and outlive a library, so tests
 * that change them publish known values first or restore the defaults at the end. The later tests
 * set several instances against each other through the file and the folder lock.
 */
#include "core/DrawingSettings.h"
#include "core/JsonReader.h"
#include "core/PresetLibrary.h"
#include "core/SharedFiles.h"
#include "LibraryTestSupport.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

using zelvorin::test::fileBytes;
using zelvorin::test::LibraryFolders;

namespace
{
using PresetSettingsTest = LibraryFolders;

// A value that is not an array gives an empty list, so a missing key shows up as a failed
// comparison in the caller.
juce::StringArray textsOf(const juce::var& array)
{
    juce::StringArray texts;

    if (const auto* items = array.getArray())
        for (const auto& item : *items)
            texts.add(item.toString());

    return texts;
}

// Exact float comparison is fine here: the expected resolutions 0.25, 0.5 and 1.0 have exact
// binary forms.
void expectDrawing(float resolution, int fps, bool still)
{
    const auto drawing = getDrawingSettings();
    EXPECT_EQ(drawing.resolution, resolution);
    EXPECT_EQ(drawing.fps, fps);
    EXPECT_EQ(drawing.still, still);
}
} // namespace

TEST_F(PresetSettingsTest, WithoutSettingsFileEverythingTakesItsDefault)
{
    publishDrawingSettings({0.5f, 30, false});
    // The version is taken after publishing, so that an unchanged number below shows that loading
    // without a file published nothing, not even equal values.
    const auto version = getDrawingSettingsVersion();

    PresetLibrary library;
    EXPECT_EQ(library.look, "disc");
    EXPECT_TRUE(library.favourites.isEmpty());
    EXPECT_EQ(library.howItWorksShown, 0);
    EXPECT_EQ(library.getHowItWorksShown(), 0);
    expectDrawing(0.5f, 30, false);
    EXPECT_EQ(getDrawingSettingsVersion(), version);
    EXPECT_FALSE(settingsFile().exists()) << "reading never writes";
}

TEST_F(PresetSettingsTest, DamagedOrDeeplyNestedSettingsGiveDefaults)
{
    // The texts are an object cut off halfway, a root that is an array instead of an object, and
    // half a million open brackets. In the last one a good "look" comes before the damage, so a
    // reader that kept what it had parsed so far would give "halo" instead of "disc". A parser
    // that recursed once per bracket could also run out of stack.
    for (const auto& text : {juce::String("{\"look\": "), juce::String("[\"halo\"]"),
                             "{\"look\": \"halo\", \"x\": " + juce::String::repeatedString("[", 500000)})
    {
        writeSettings(text);
        PresetLibrary library;
        EXPECT_EQ(library.look, "disc");
        EXPECT_TRUE(library.favourites.isEmpty());
    }
}

TEST_F(PresetSettingsTest, SettingsAreReadFromTheFile)
{
    // Published values differ from those in the file, so the 1.0, 15 and true expected below can
    // only come from loading it.
    publishDrawingSettings({0.5f, 30, false});
    // The resolution is written as the integer 1 and has to be read as 1.0f; the unknown key
    // "other" must not disturb the rest.
    writeSettings(R"({"favourites": ["user:a.zelvorin", "factory:x"], "look": "halo", "howItWorksShown": 3,
                     "drawing": {"resolution": 1, "fps": 15, "still": true}, "other": 1})");

    PresetLibrary library;
    EXPECT_EQ(library.favourites, juce::StringArray("user:a.zelvorin", "factory:x"));
    EXPECT_EQ(library.look, "halo");
    EXPECT_EQ(library.howItWorksShown, 3);
    expectDrawing(1.0f, 15, true);
    // Puts the process-wide defaults back, as the next test would otherwise start with this file's
    // values.
    publishDrawingSettings({});
}

TEST_F(PresetSettingsTest, MissingDrawingValuesTakeTheirDefaults)
{
    // Starts from 1.0 and 60 so that the expected 0.5 and 30 show that missing members take the
    // defaults and not the values in force.
    publishDrawingSettings({1.0f, 60, false});
    writeSettings(R"({"drawing": {"still": true}})");
    PresetLibrary library;
    expectDrawing(0.5f, 30, true);

    // Without a drawing object the process-wide settings stay as they are.
    publishDrawingSettings({1.0f, 15, false});
    // A number where an object belongs counts as having no drawing object, so 1.0 and 15 stay.
    writeSettings(R"({"drawing": 7})");
    PresetLibrary second;
    expectDrawing(1.0f, 15, false);
    publishDrawingSettings({});
}

TEST_F(PresetSettingsTest, DrawingValuesAreQuantisedAndWrittenBackQuantised)
{
    // Both values lie between the supported steps and move to the nearer one: 0.6 is 0.1 from 0.5
    // but 0.4 from 1.0, and 50 is 10 from 60 but 20 from 30.
    writeSettings(R"({"drawing": {"resolution": 0.6, "fps": 50}})");
    PresetLibrary library;
    expectDrawing(0.5f, 60, false);

    library.saveSettings();
    // Looks at the raw text, since the file must hold the rounded numbers and not the 0.6 and 50
    // that were read.
    EXPECT_TRUE(fileBytes(settingsFile()).find("\"resolution\": 0.5,\r\n    \"fps\": 60,") !=
                std::string::npos);
    publishDrawingSettings({});
}

TEST_F(PresetSettingsTest, WrittenSettingsHaveTheirExactBytes)
{
    PresetLibrary library;
    // The favourites and the count are assigned directly to the members, without a setter. They
    // reach the file because a setter's write stores the whole set of settings, not just its own
    // value.
    library.favourites =
        juce::StringArray(juce::String::fromUTF8("user:Caf\xc3\xa9.zelvorin"), "factory:robot_voice");
    library.howItWorksShown = 2;
    // Rounded on the way in: 0.3 becomes 0.25 and 20 becomes 15, as the expected bytes show.
    library.setDrawing({0.3f, 20, true});
    library.setLook("droplet");

    // Fixes the key order, the two-space indent, CRLF line ends and the absence of a line end
    // after the last brace. The accented letter is written as its two UTF-8 bytes, not as an
    // escape sequence.
    EXPECT_EQ(fileBytes(settingsFile()), "{\r\n"
                                         "  \"favourites\": [\r\n"
                                         "    \"user:Caf\xc3\xa9.zelvorin\",\r\n"
                                         "    \"factory:robot_voice\"\r\n"
                                         "  ],\r\n"
                                         "  \"look\": \"droplet\",\r\n"
                                         "  \"howItWorksShown\": 2,\r\n"
                                         "  \"drawing\": {\r\n"
                                         "    \"resolution\": 0.25,\r\n"
                                         "    \"fps\": 15,\r\n"
                                         "    \"still\": true\r\n"
                                         "  }\r\n"
                                         "}");

    // Clearing the member writes nothing by itself; the setDrawing call that follows stores it. An
    // empty list stays on one line, and a whole resolution keeps its decimal, 1.0.
    library.favourites.clear();
    library.setDrawing({1.0f, 60, false});
    EXPECT_EQ(fileBytes(settingsFile()), "{\r\n"
                                         "  \"favourites\": [],\r\n"
                                         "  \"look\": \"droplet\",\r\n"
                                         "  \"howItWorksShown\": 2,\r\n"
                                         "  \"drawing\": {\r\n"
                                         "    \"resolution\": 1.0,\r\n"
                                         "    \"fps\": 60,\r\n"
                                         "    \"still\": false\r\n"
                                         "  }\r\n"
                                         "}");
    publishDrawingSettings({});
}

TEST_F(PresetSettingsTest, SettingsFolderIsCreatedWhenSaving)
{
    ::setenv("ZELVORIN_SETTINGS_DIR", root.getChildFile("deep/new/settings").getFullPathName().toRawUTF8(),
             1);
    // Made after the variable has changed, so that this library works with the new path.
    PresetLibrary library;
    library.setLook("glow");
    // A second library has only the file to go by, so "glow" shows that the write reached the new
    // folder.
    EXPECT_EQ(PresetLibrary().look, "glow");
}

// The count is the larger of the one in memory and the one in the file, both when it is asked for
// and when it is saved. In this test it runs from 2 to 5 (file), to 6 (marked), stays 6 against a
// file with 1, and ends at 9 (file).
TEST_F(PresetSettingsTest, TourCounterNeverGoesDown)
{
    writeSettings(R"({"howItWorksShown": 2})");
    PresetLibrary library;
    EXPECT_EQ(library.getHowItWorksShown(), 2);

    // Another instance raised the count in the file meanwhile.
    writeSettings(R"({"howItWorksShown": 5})");
    // The getter looks at the file again: the larger of 2 in memory and 5 on disk is 5.
    EXPECT_EQ(library.getHowItWorksShown(), 5);

    // Marking adds one to the merged count, 5 + 1 = 6, and writes it at once. Counting on from the
    // 2 that was loaded would have given 3 and lost the other instance's tours.
    library.markHowItWorksShown();
    EXPECT_EQ(library.howItWorksShown, 6);
    EXPECT_EQ(library.getHowItWorksShown(), 6);
    EXPECT_EQ((int)juce::JSON::parse(settingsFile())["howItWorksShown"], 6);

    // A file that went back does not lower the count that is written.
    writeSettings(R"({"howItWorksShown": 1})");
    EXPECT_EQ(library.getHowItWorksShown(), 6);
    library.saveSettings();
    EXPECT_EQ((int)juce::JSON::parse(settingsFile())["howItWorksShown"], 6);

    // Raised elsewhere again: saving keeps the larger value.
    writeSettings(R"({"howItWorksShown": 9})");
    library.setLook("disc");
    EXPECT_EQ((int)juce::JSON::parse(settingsFile())["howItWorksShown"], 9);
}

TEST_F(PresetSettingsTest, FreshInstallShowsTheTourTwice)
{
    PresetLibrary library;
    EXPECT_EQ(library.getHowItWorksShown(), 0);
    library.markHowItWorksShown();
    // The temporary library reads the count back from disk, so each mark must have been written
    // before it returned.
    EXPECT_EQ(PresetLibrary().getHowItWorksShown(), 1);
    library.markHowItWorksShown();
    EXPECT_EQ(PresetLibrary().getHowItWorksShown(), 2);
}

TEST_F(PresetSettingsTest, DuplicateFavouritesAreKeptUntilRemoved)
{
    writeSettings(R"({"favourites": ["factory:robot_voice", "user:x.zelvorin", "factory:robot_voice"]})");
    PresetLibrary library;
    EXPECT_EQ(library.favourites.size(), 3);

    // Neither loading nor saving removes the repeated id, so the fresh library still sees three
    // entries.
    library.saveSettings();
    EXPECT_EQ(PresetLibrary().favourites.size(), 3);

    library.setFavourite("user:x.zelvorin", true); // already there
    EXPECT_EQ(library.favourites.size(), 3);

    // Removing takes out both copies at once: 3 - 2 leaves the one user preset. Taking out only
    // the first would leave the star showing.
    library.setFavourite("factory:robot_voice", false);
    EXPECT_EQ(library.favourites, juce::StringArray("user:x.zelvorin"));
    EXPECT_EQ(PresetLibrary().favourites, juce::StringArray("user:x.zelvorin"));

    library.setFavourite("factory:ROBOT_VOICE", false); // ids are case-sensitive
    library.setFavourite("factory:cassette", true);
    EXPECT_EQ(PresetLibrary().favourites, juce::StringArray("user:x.zelvorin", "factory:cassette"));
}

TEST_F(PresetSettingsTest, EffectNamesComeFromTheWordList)
{
    PresetLibrary library;
    // Stops the test on a wrong size, because the next check reads six entries straight from the
    // start of the array.
    ASSERT_EQ(library.effectNames.size(), 1000);
    EXPECT_EQ(juce::StringArray(library.effectNames.begin(), 6),
              juce::StringArray("Liquid Boulevard", "Giant Flicker", "Ocean Radio", "Cobalt Compass",
                                "Velvet Dune", "Wobbly Fox"));

    // A pick that was numbered because of a clash, such as "Wobbly Fox 2", would not be in the
    // list, so this also shows that the names come through unaltered when no preset has them.
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(library.effectNames.contains(library.pickEffectName()));
}

TEST_F(PresetSettingsTest, PickedNamesAreUniqueAgainstPresets)
{
    // Both presets are on disk before the library is made, so their names are known to it from the
    // start.
    writePresetFile("a.zelvorin", "{\"name\": \"new effect\"}");
    writePresetFile("b.zelvorin", "{\"name\": \"Solo Name\"}");
    PresetLibrary library;

    // A list of one entry forces the pick. "SOLO NAME" clashes with the preset "Solo Name" because
    // case is ignored, so a 2 is appended while the spelling of the list is kept.
    library.effectNames = juce::StringArray("SOLO NAME");
    EXPECT_EQ(library.pickEffectName(), "SOLO NAME 2");

    // With no words to choose from the pick falls back to "New effect". The preset "new effect"
    // already has that name, hence the 2.
    library.effectNames.clear();
    EXPECT_EQ(library.pickEffectName(), "New effect 2");

    juce::File(presets.getChildFile("a.zelvorin")).deleteFile();
    // Scanning again drops the deleted preset from the known names, which frees the name without a
    // number.
    library.scanUserPresets();
    EXPECT_EQ(library.pickEffectName(), "New effect");
}

// A settings file that cannot be written (here a folder has its name) costs
// no wait: the settings live on in memory, the host's log says so once, and
// nothing is left behind in the settings folder.
TEST_F(PresetSettingsTest, SettingsThatCannotBeWrittenStayInMemoryAndAreReportedOnce)
{
    struct LogCapture : juce::Logger
    {
        void logMessage(const juce::String& message) override { lines.add(message); }
        juce::StringArray lines;
    };

    // A folder in the file's place makes each write fail, whatever rights the user running the
    // test has.
    ASSERT_TRUE(settingsFile().createDirectory());
    LogCapture log;
    juce::Logger::setCurrentLogger(&log);

    {
        // The inner scope ends the library while the capture is still installed, so that a message
        // logged during its destruction would be counted too.
        PresetLibrary library;
        library.setLook("glow");
        library.setFavourite("factory:robot_voice", true);
        library.markHowItWorksShown();
        library.markHowItWorksShown();

        EXPECT_EQ(library.look, "glow");
        EXPECT_EQ(library.favourites, juce::StringArray("factory:robot_voice"));
        EXPECT_EQ(library.getHowItWorksShown(), 2) << "the tour is counted in memory";
    }

    // JUCE keeps just a pointer to the logger and does not own it, so it has to be taken out
    // before log goes out of scope, and before an assertion can leave the test.
    juce::Logger::setCurrentLogger(nullptr);
    // Four changes were made and each had reason to write, yet the host's log gets a single line.
    ASSERT_EQ(log.lines.size(), 1) << log.lines.joinIntoString("\n");
    EXPECT_EQ(log.lines[0], "Zelvorin couldn't write its settings file " +
                                juce::String::fromUTF8("\xe2\x80\x9c") + settingsFile().getFullPathName() +
                                juce::String::fromUTF8("\xe2\x80\x9d") +
                                ". Changes to the settings last until the host closes.");
    EXPECT_TRUE(settingsFile().isDirectory());
    // The count takes in files only, so the folder standing in for settings.json does not matter.
    // A temporary file left by a failed write would make it 1 or more.
    EXPECT_EQ(settings.getNumberOfChildFiles(juce::File::findFiles, "*"), 0) << "no temporary file is left";
}

// Two instances of one host share the process's drawing settings. A choice is
// written over what the file holds only by the write that follows it, whichever
// instance of the process makes that write; another host's choice in the file
// otherwise stays, and a choice made again is a choice.
TEST_F(PresetSettingsTest, AnInstanceWritesOnlyTheLookAndDrawingChosenInItsProcess)
{
    // Differs from both the starting file and the choices made by a in each value checked, so the
    // result shows whose value won.
    const juce::String otherHost =
        R"({"look": "halo", "drawing": {"resolution": 0.25, "fps": 15, "still": true}})";

    struct Case
    {
        const char* what;
        std::function<void(PresetLibrary& a)> first;
        // When true, the file is replaced by otherHost's text between the two steps, as if another
        // process had saved.
        bool otherHostWritesAfter;
        std::function<void(PresetLibrary& b)> second;
        // This look and the drawing below are what the file must hold after the second step, and
        // again after one more write by a.
        const char* look;
        DrawingSettings drawing;
    };

    // A change that concerns neither look nor drawing, so the write it causes has to take both
    // from the file.
    const auto star = [](PresetLibrary& b) { b.setFavourite("factory:cassette", true); };

    // In the first two rows a's choice is used up by a's own write, so b's later write must leave
    // the other host's values alone. In the last two rows b picks exactly what it loaded, although
    // a has changed the file since. Skipping the write because b's own value looks unchanged would
    // leave "glow" or 60 in the file.
    const Case cases[] = {
        {"a chose a drawing, b only stars",
         [](PresetLibrary& a) {
             a.setDrawing({1.0f, 60, false});
         },
         true,
         star,
         "halo",
         {0.25f, 15, true}},
        {"a chose a look, b only stars",
         [](PresetLibrary& a) { a.setLook("glow"); },
         true,
         star,
         "halo",
         {0.25f, 15, true}},
        {"b chooses again the look it read",
         [](PresetLibrary& a) { a.setLook("glow"); },
         false,
         [](PresetLibrary& b) { b.setLook("disc"); },
         "disc",
         {0.5f, 30, false}},
        {"b chooses again the drawing it read",
         [](PresetLibrary& a) {
             a.setDrawing({1.0f, 60, false});
         },
         false,
         [](PresetLibrary& b) {
             b.setDrawing({0.5f, 30, false});
         },
         "disc",
         {0.5f, 30, false}},
    };

    for (const auto& c : cases)
    {
        // Each row begins from the defaults, since the drawing settings chosen in the row before
        // are still in force in the process.
        publishDrawingSettings({});
        writeSettings(R"({"look": "disc", "drawing": {"resolution": 0.5, "fps": 30, "still": false}})");
        // Both load the same file before either changes it, so b's copy is out of date once a has
        // written.
        PresetLibrary a, b;
        c.first(a);

        if (c.otherHostWritesAfter)
            writeSettings(otherHost);

        c.second(b);
        const auto written = readJsonFile(settingsFile());
        EXPECT_EQ(written["look"].toString(), juce::String(c.look)) << c.what;
        EXPECT_EQ((double)written["drawing"]["resolution"], (double)c.drawing.resolution) << c.what;
        EXPECT_EQ((int)written["drawing"]["fps"], c.drawing.fps) << c.what;
        EXPECT_EQ((bool)written["drawing"]["still"], c.drawing.still) << c.what;
        EXPECT_EQ(b.look, juce::String(c.look)) << c.what << ": b's look is the file's";

        // a's next write keeps what the file holds.
        a.setFavourite("factory:robot_voice", true);
        // In the rows where a chose "glow", a must not bring it back: that choice went out with
        // its first write.
        EXPECT_EQ(readJsonFile(settingsFile())["look"].toString(), juce::String(c.look)) << c.what;
        EXPECT_EQ((int)readJsonFile(settingsFile())["drawing"]["fps"], c.drawing.fps) << c.what;
    }

    publishDrawingSettings({});
}

// Another instance holding the settings folder's lock (one that hangs, say)
// costs a change no noticeable wait: the change is kept and written at the
// next change, or by the library's own timer once the lock is free.
TEST_F(PresetSettingsTest, ChangesMadeWhileAnotherInstanceHoldsTheLockAreWrittenOnceItIsFree)
{
    struct Case
    {
        const char* what;
        bool nextChange; // else the timer
    };

    const Case cases[] = {{"written at the next change", true}, {"written when the lock comes free", false}};
    // The library's timer needs JUCE's message loop, which the second case runs.
    zelvorin::test::ensureJuceInitialised();

    for (const auto& c : cases)
    {
        publishDrawingSettings({});
        writeSettings(R"({"favourites": ["factory:x"], "look": "disc", "howItWorksShown": 1})");
        PresetLibrary library;
        std::optional<FolderLock> other;
        // Taken after the library has loaded, so that only its writes meet the lock. A wait of 0
        // ms is enough, as nobody else holds it yet.
        other.emplace(settings, FolderLock::Access::exclusive, std::chrono::milliseconds(0));
        ASSERT_TRUE(other->isLocked()) << c.what;

        // Each of these waited 3 s for the lock and then wrote without it.
        // Each change's own wait is measured: the promise is 50 ms, and a
        // busy machine adds a few scheduling delays to one, not hundreds.
        const DrawingSettings stillAt60{1.0f, 60, true};
        // One change for each kind of setting, all made under the lock, so that the later write
        // has to deliver four pending changes and not just the last.
        const std::vector<std::pair<const char*, std::function<void()>>> changes{
            {"favourite", [&] { library.setFavourite("factory:cassette", true); }},
            {"look", [&] { library.setLook("glow"); }},
            {"drawing", [&] { library.setDrawing(stillAt60); }},
            {"tour", [&] { library.markHowItWorksShown(); }}};

        for (const auto& [change, make] : changes)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            make();
            EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 200.0) << c.what << ": " << change;
        }

        EXPECT_TRUE(library.hasUnwrittenSettings()) << c.what;
        EXPECT_EQ(readJsonFile(settingsFile())["look"].toString(), "disc") << c.what << ": nothing written";
        // The file's 1 plus the mark kept in memory gives 2, although the file itself still says
        // 1.
        EXPECT_EQ(library.getHowItWorksShown(), 2) << c.what;
        other.reset();

        // The next change writes the pending ones along with itself before it returns, so no
        // message loop is needed. In the other case the loop must run, or the timer would not get
        // to fire.
        if (c.nextChange)
            library.setFavourite("factory:robot_voice", true);
        else
            EXPECT_TRUE(zelvorin::test::runMessageLoopUntil([&] { return !library.hasUnwrittenSettings(); }))
                << c.what;

        EXPECT_FALSE(library.hasUnwrittenSettings()) << c.what;
        const auto written = readJsonFile(settingsFile());
        // The file's own entry comes first and the pending ones follow in the order they were
        // made, so the merge neither drops nor reorders them.
        juce::StringArray expected("factory:x", "factory:cassette");

        if (c.nextChange)
            expected.add("factory:robot_voice");

        EXPECT_EQ(textsOf(written["favourites"]), expected) << c.what;
        EXPECT_EQ(written["look"].toString(), "glow") << c.what;
        // The starting file had no drawing object, so 60 and true can only come from the pending
        // choice.
        EXPECT_EQ((int)written["drawing"]["fps"], 60) << c.what;
        EXPECT_EQ((bool)written["drawing"]["still"], true) << c.what;
        EXPECT_EQ((int)written["howItWorksShown"], 2) << c.what;
    }

    publishDrawingSettings({});
}

// Where a replace by rename is not atomic for readers (FUSE file systems),
// settings.json is missing for a moment while another instance replaces it.
// Here that instance holds the lock with the file set aside until the reader
// has found the lock taken: a reader that waited for the lock reads the file.
TEST_F(PresetSettingsTest, AReaderWaitsForAWriterHalfwayThroughAReplace)
{
    // Memory holds a count of 0, so the 2 expected below can only have been read from the file.
    PresetLibrary library; // no settings file yet: nothing counted
    writeSettings(R"({"favourites": ["factory:x"], "look": "halo", "howItWorksShown": 2})");
    const auto aside = settings.getChildFile(".settings.json-0000beef.tmp");

    std::optional<FolderLock> writer;
    writer.emplace(settings, FolderLock::Access::exclusive, std::chrono::milliseconds(0));
    ASSERT_TRUE(writer->isLocked());
    ASSERT_TRUE(settingsFile().moveFileTo(aside));

    int busySteps = 0;
    // Runs inside the getter, at the point where the reader finds the lock taken. Everything is on
    // one thread, so this hook is what lets the writer finish while the reader waits.
    library.onStep = [&](PresetLibrary::Step step)
    {
        if (step != PresetLibrary::Step::settingsLockBusy)
            return;

        ++busySteps;
        // The file must be back before the lock is released. The other way round, the reader could
        // get the lock while settings.json is still missing and return 0.
        ASSERT_TRUE(aside.moveFileTo(settingsFile()));
        writer.reset();
    };

    EXPECT_EQ(library.getHowItWorksShown(), 2) << "the tour is not shown again";
    // Shows that the reader really met the lock, and reported it once rather than at each attempt.
    EXPECT_EQ(busySteps, 1);
}
