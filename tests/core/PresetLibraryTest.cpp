/*
 * Checks PresetLibrary against real files in the folders that LibraryFolders supplies: the factory
 * catalogue, scanning, naming, saving, renaming, deleting and favourites. A test usually writes
 * preset files first and then constructs a library, because the constructor already fills the
 * lists; files changed behind a library's back show after scanUserPresets. Results are checked
 * twice where it matters, in the library's own lists and in the bytes on disk, and a second
 * library shows what was stored. User ids are "user:" plus the file name, so a rename that moves
 * the file also changes the id. The folders come from environment variables, which have to be set
 * before the library or getPresetsFolder looks at them.
 */
#include "core/PresetLibrary.h"
#include "core/PresetResources.h"
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using zelvorin::test::fileBytes;
using zelvorin::test::LibraryFolders;

namespace
{
using PresetLibraryTest = LibraryFolders;

// Keeps the order of the list, so comparing the result checks the sorting as well as the members.
std::vector<juce::String> idsOf(const std::vector<PresetInfo>& presets)
{
    std::vector<juce::String> ids;

    for (const auto& preset : presets)
        ids.push_back(preset.id);

    return ids;
}

// Leaves the factory presets out of allPresets, so that a test can state the user part of the list
// alone, still in listed order.
std::vector<juce::String> userIds(const PresetLibrary& library)
{
    std::vector<juce::String> ids;

    for (const auto& preset : library.allPresets)
        if (!preset.isFactory)
            ids.push_back(preset.id);

    return ids;
}

// The smallest preset worth saving. The order in which the properties are set is the order in
// which they reach the file, and the save test compares that byte for byte. The name given here is
// replaced by the one passed to saveUserPreset.
juce::var presetObject(const juce::String& name, const juce::String& source = "process = _, _;")
{
    // The returned var holds a counted reference to this object and frees it, so no caller deletes
    // it.
    auto* object = new juce::DynamicObject();
    object->setProperty("schemaVersion", 2);
    object->setProperty("name", name);
    object->setProperty("source", source);
    return juce::var(object);
}

// Reads the file with JUCE's own parser, not through the library, so a mistake in the library's
// reader cannot hide one in its writer. A missing or malformed file gives an empty name, which
// fails the comparison instead of stopping the test.
juce::String nameInFile(const juce::File& file)
{
    return juce::JSON::parse(file)["name"].toString();
}

// The 49 ids in the order in which the library has to list them, grouped by category. A factory
// preset added, removed or moved to another category has to be changed here too, along with the
// index used in the first test.
const std::vector<juce::String> factoryIdsInOrder{
    "factory:small_room",      "factory:concert_hall",   "factory:bright_plate",   "factory:shimmer_cloud",
    "factory:gated_snare",     "factory:underwater",     "factory:tape_echo",      "factory:ping_pong",
    "factory:slapback",        "factory:dub_spiral",     "factory:dotted_eighths", "factory:long_throw",
    "factory:classic_chorus",  "factory:jet_flanger",    "factory:slow_phaser",    "factory:auto_pan",
    "factory:vibrato",         "factory:filter_sweep",   "factory:warm_tape",      "factory:tube_push",
    "factory:fuzz_box",        "factory:crunch_pedal",   "factory:bass_grit",      "factory:broken_speaker",
    "factory:distorted_drums", "factory:old_radio",      "factory:cassette",       "factory:vinyl_dust",
    "factory:telephone",       "factory:eight_bit",      "factory:dusty_sampler",  "factory:trance_gate",
    "factory:stutter",         "factory:sidechain_pump", "factory:amp_tremolo",    "factory:swing_gate",
    "factory:quarter_chop",    "factory:drum_glue",      "factory:vocal_leveler",  "factory:punch",
    "factory:parallel_squash", "factory:soft_de_esser",  "factory:soft_limiter",   "factory:robot_voice",
    "factory:frozen_moment",   "factory:bell_drums",     "factory:octave_down",    "factory:glitch_grains",
    "factory:alien_choir"};
} // namespace

// With no user files, allPresets and factoryPresets have to hold the same ids in the same order.
TEST_F(PresetLibraryTest, WithoutUserPresetsTheListIsTheFactoryPresetsInCategoryOrder)
{
    PresetLibrary library;

    EXPECT_EQ(idsOf(library.factoryPresets), factoryIdsInOrder);
    EXPECT_EQ(idsOf(library.allPresets), factoryIdsInOrder);

    // Counted from 0, position 43 is robot_voice in factoryIdsInOrder; a preset added ahead of it
    // shifts this index.
    const auto& robot = library.factoryPresets[43];
    EXPECT_EQ(robot.name, "Robot Voice");
    EXPECT_EQ(robot.category, "Weird");
    EXPECT_EQ(robot.description, "Ring modulation that makes voices metallic and robotic.");
    EXPECT_EQ(robot.request, "make my voice sound like a robot");
    EXPECT_EQ(robot.uses, juce::StringArray("Vocals"));
    EXPECT_TRUE(robot.isFactory);
    // A factory preset has no file on disk, so its file and time keep their default values.
    EXPECT_EQ(robot.file, juce::File());
    EXPECT_EQ(robot.modified, juce::Time());
}

// The input order w, s1, x, s2, e comes out as x, s1, s2, e, w. Category names are compared with
// their letter case, so "space" counts as unknown and goes first, while s1 and s2 share a category
// and keep their input order. The ids gain the "factory:" prefix on the way.
TEST(PresetCatalogue, SortsStablyByCategoryWithUnknownCategoriesFirst)
{
    const auto presets = PresetLibrary::parseFactoryCatalogue(R"({"presets": [
        {"id": "w", "name": "W", "category": "Weird"},
        {"id": "s1", "name": "S1", "category": "Space", "uses": ["Drums", "Drums", 3], "extra": 1},
        {"id": "x", "name": "X", "category": "space"},
        {"id": "s2", "category": "Space", "uses": "Drums"},
        {"id": "e", "category": "Echo", "description": "D", "request": "R"}
    ]})");

    EXPECT_EQ(idsOf(presets),
              (std::vector<juce::String>{"factory:x", "factory:s1", "factory:s2", "factory:e", "factory:w"}));
    // Entries are taken as they come: the duplicate stays, the number 3 turns into text, and the
    // unknown key "extra" does no harm.
    EXPECT_EQ(presets[1].uses, juce::StringArray("Drums", "Drums", "3"));
    // A plain string where an array belongs gives no uses, not a list of one.
    EXPECT_TRUE(presets[2].uses.isEmpty());
    // The catalogue has no file name to fall back on, so a missing name stays empty, unlike that
    // of a user preset.
    EXPECT_TRUE(presets[2].name.isEmpty());
    EXPECT_EQ(presets[3].description, "D");
    EXPECT_EQ(presets[3].request, "R");
}

// Covers empty text, "presets" of the wrong type and a top level that is not an object. Each gives
// an empty list, with no error to handle.
TEST(PresetCatalogue, TextsThatAreNotCataloguesGiveNoPresets)
{
    EXPECT_TRUE(PresetLibrary::parseFactoryCatalogue("").empty());
    EXPECT_TRUE(PresetLibrary::parseFactoryCatalogue("{\"presets\": {}}").empty());
    EXPECT_TRUE(PresetLibrary::parseFactoryCatalogue("[1, 2]").empty());
    // A parser that calls itself for each of the 200000 open brackets would run out of stack, so
    // the depth has to be limited before that.
    EXPECT_TRUE(
        PresetLibrary::parseFactoryCatalogue("{\"presets\": " + juce::String::repeatedString("[", 200000))
            .empty());
}

// The order comes from the modification times. The files are written as Old, New, Mid, so the
// expected New, Mid, Old matches neither the order of writing nor the alphabet.
TEST_F(PresetLibraryTest, UserPresetsComeFirstNewestFirst)
{
    // One reading of the clock serves all files, which keeps the gaps at exactly one and two hours
    // however long the writing takes.
    const auto now = juce::Time::getCurrentTime();
    writePresetFile("Old.zelvorin", "{\"name\": \"Old\"}")
        .setLastModificationTime(now - juce::RelativeTime::hours(2));
    writePresetFile("New.zelvorin", "{\"name\": \"New\"}").setLastModificationTime(now);
    writePresetFile("Mid.zelvorin", "{\"name\": \"Mid\"}")
        .setLastModificationTime(now - juce::RelativeTime::hours(1));
    // Neither a file with another extension nor a folder with the right one may be listed.
    writePresetFile("Ignored.json", "{\"name\": \"Ignored\"}");
    presets.getChildFile("Folder.zelvorin").createDirectory();

    PresetLibrary library;

    // The user presets stand in front of the whole factory list, which keeps its own order behind
    // them.
    auto expected = std::vector<juce::String>{"user:New.zelvorin", "user:Mid.zelvorin", "user:Old.zelvorin"};
    expected.insert(expected.end(), factoryIdsInOrder.begin(), factoryIdsInOrder.end());
    EXPECT_EQ(idsOf(library.allPresets), expected);

    // A later scan picks up files added by anyone else.
    writePresetFile(".hidden.zelvorin", "{}").setLastModificationTime(now + juce::RelativeTime::hours(1));
    // The list changes only with this call, not when the file is written. Its time, an hour ahead
    // of New's, puts the dot file at the front, which also shows that hidden files are listed.
    library.scanUserPresets();
    EXPECT_EQ(library.allPresets.front().id, "user:.hidden.zelvorin");
}

// The id comes from the file name and the displayed name from the JSON, so the two may differ, as
// with "Warm Glue.zelvorin" and "Glue" here.
TEST_F(PresetLibraryTest, UserPresetFieldsComeFromTheFile)
{
    const auto glue = writePresetFile("Warm Glue.zelvorin", "{\"name\": \"Glue\"}");
    writePresetFile("Nameless.zelvorin",
                    "{\"category\": \"Drive\", \"request\": \"r\", \"uses\": [\"Bass\"]}");

    PresetLibrary library;

    const auto* preset = library.findPreset("user:Warm Glue.zelvorin");
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->name, "Glue");
    EXPECT_TRUE(preset->category.isEmpty());
    // The description is made by the library and not read from the file: this short form without a
    // category, and a longer one that names the category for the second preset.
    EXPECT_EQ(preset->description, "Your preset.");
    EXPECT_FALSE(preset->isFactory);
    EXPECT_EQ(preset->file, glue);
    EXPECT_EQ(preset->modified, glue.getLastModificationTime());

    const auto* nameless = library.findPreset("user:Nameless.zelvorin");
    ASSERT_NE(nameless, nullptr);
    // Without a name in the JSON, the file name less its extension is used.
    EXPECT_EQ(nameless->name, "Nameless");
    EXPECT_EQ(nameless->category, "Drive");
    EXPECT_EQ(nameless->description, "Your preset, made from a Drive preset.");
    EXPECT_EQ(nameless->request, "r");
    EXPECT_EQ(nameless->uses, juce::StringArray("Bass"));
}

// A file that is not a JSON object, or that goes past a limit, is left out of the list without
// disturbing the others, and it stays on disk.
TEST_F(PresetLibraryTest, DamagedAndDeeplyNestedFilesAreSkipped)
{
    writePresetFile("x.zelvorin", "[1, 2]");
    writePresetFile("text.zelvorin", "not json at all");
    writePresetFile("empty.zelvorin", "");
    writePresetFile("string.zelvorin", "\"just a string\"");
    // Nesting this deep has to be refused by a limit, since following it by recursion would
    // exhaust the stack.
    writePresetFile("deep.zelvorin", juce::String::repeatedString("[", 300000));
    // The same depth inside a field of what starts as a proper preset, so looking at the outermost
    // value alone would not catch it.
    writePresetFile("deepObject.zelvorin",
                    "{\"name\": " + juce::String::repeatedString("{\"a\": ", 100000) + "1");
    writePresetFile("fine.zelvorin", "{\"name\": \"Fine\"}");

    // What a preset holds beyond its own fields is bounded: a file of very
    // many numbers, or of megabytes of text, would hold every scan up.
    const auto numbers = [](int count) {
        // Gives exactly count numbers: count - 1 times "7," and a last 7 without a comma, so 3
        // gives [7,7,7].
        return "{\"name\": \"Numbers\", \"extra\": [" + juce::String::repeatedString("7,", count - 1) + "7]}";
    };
    // The two files sit on either side of the limit: an array of maxPresetValues numbers is
    // refused, one number fewer is listed.
    writePresetFile("manyNumbers.zelvorin", numbers(PresetLibrary::maxPresetValues));
    writePresetFile("fewNumbers.zelvorin", numbers(PresetLibrary::maxPresetValues - 1));
    const auto text = [](juce::int64 bytes)
    {
        const juce::String start = "{\"name\": \"Text\", \"extra\": \"";
        // Fills the text so that the whole file has exactly the bytes asked for. The start is 27
        // characters and the end 2, so 100 bytes need 71 letters; all of it is ASCII, where one
        // character is one byte.
        return start + juce::String::repeatedString("t", (int)bytes - start.length() - 2) + "\"}";
    };
    // The size limit is inclusive: a file of exactly maxPresetFileBytes is read, one byte more is
    // not.
    writePresetFile("longText.zelvorin", text(PresetLibrary::maxPresetFileBytes + 1));
    writePresetFile("shortText.zelvorin", text(PresetLibrary::maxPresetFileBytes));

    PresetLibrary library;
    EXPECT_EQ(userIds(library), (std::vector<juce::String>{"user:fewNumbers.zelvorin", "user:fine.zelvorin",
                                                           "user:shortText.zelvorin"}));

    // A file of the tidied name without a listed preset is kept; the new one
    // goes beside it.
    juce::String error;
    // Two checks meet here. No listed preset is called "x", so the name stays free of a number,
    // but x.zelvorin exists on disk, so the file name gets " (2)".
    EXPECT_EQ(library.saveUserPreset(presetObject("x"), "x", error), "user:x (2).zelvorin");
    EXPECT_EQ(fileBytes(presets.getChildFile("x.zelvorin")), "[1, 2]");
}

// Both the prefix and the rest of the id are case-sensitive, and an empty id finds nothing. A
// caller has to be ready for nullptr.
TEST_F(PresetLibraryTest, FindPresetComparesIdsExactly)
{
    PresetLibrary library;
    EXPECT_NE(library.findPreset("factory:robot_voice"), nullptr);
    EXPECT_EQ(library.findPreset("factory:ROBOT_VOICE"), nullptr);
    EXPECT_EQ(library.findPreset("Factory:robot_voice"), nullptr);
    EXPECT_EQ(library.findPreset(""), nullptr);
}

// The JSON of a factory preset is put together from its catalogue entry and the embedded source
// text named after the id, here robot_voice.dsp.
TEST_F(PresetLibraryTest, FactoryPresetJsonCarriesTheEmbeddedSource)
{
    PresetLibrary library;
    const auto json = library.getPresetJson(*library.findPreset("factory:robot_voice"));

    auto* object = json.getDynamicObject();
    ASSERT_NE(object, nullptr);
    const auto& properties = object->getProperties();
    // An assertion, because the loop below reads six properties by index.
    ASSERT_EQ(properties.size(), 6);
    // The order of the keys counts, not just their presence. The description is not among them.
    const char* keys[] = {"schemaVersion", "name", "category", "request", "source", "uses"};

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(properties.getName(i).toString(), keys[i]);

    // The type is checked apart from the value, since a double or a text "2" would also convert to
    // the int 2.
    EXPECT_TRUE(json["schemaVersion"].isInt());
    EXPECT_EQ((int)json["schemaVersion"], 2);
    EXPECT_EQ(json["name"].toString(), "Robot Voice");
    EXPECT_EQ(json["category"].toString(), "Weird");
    EXPECT_EQ(json["request"].toString(), "make my voice sound like a robot");
    EXPECT_EQ(json["source"].toString(), readEmbeddedText("robot_voice.dsp"));
    EXPECT_EQ(json["uses"].size(), 1);
    EXPECT_EQ(json["uses"][0].toString(), "Vocals");

    // An entry made by hand whose id has no embedded source gives a void value, which a caller can
    // tell from a preset.
    PresetInfo missing;
    missing.id = "factory:no_such_preset";
    missing.isFactory = true;
    EXPECT_TRUE(library.getPresetJson(missing).isVoid());
}

// The library returns the whole object from the file, including fields that PresetInfo has no
// place for, such as knobs.
TEST_F(PresetLibraryTest, UserPresetJsonIsTheFileAsItStands)
{
    writePresetFile("Mine.zelvorin", "{\"name\": \"Other name\", \"source\": \"s\", \"knobs\": [0.5]}");
    PresetLibrary library;
    const auto json = library.getPresetJson(*library.findPreset("user:Mine.zelvorin"));
    EXPECT_EQ(json["name"].toString(), "Other name");
    EXPECT_EQ(json["knobs"].size(), 1);
}

// Names are tidied, then compared with all listed names, factory ones included, without regard to
// letter case. The preset named by ignoreId does not count, so a preset may keep its own name on a
// rename.
TEST_F(PresetLibraryTest, MakeUniqueNameTidiesAndNumbers)
{
    // The file names are unrelated to the names inside, so a result can only come from the names
    // in the JSON.
    writePresetFile("a.zelvorin", "{\"name\": \"warm glue\"}");
    writePresetFile("b.zelvorin", "{\"name\": \"Warm Glue 2\"}");
    writePresetFile("c.zelvorin", "{\"name\": \"Take 5x\"}");
    writePresetFile("d.zelvorin", "{\"name\": \"Robot voice 7\"}");
    PresetLibrary library;

    struct Case
    {
        juce::String name;
        // Empty when a new preset is being named, otherwise the id of the preset that is being
        // renamed.
        juce::String ignoreId;
        juce::String expected;
    };

    // Longer than the 80 characters a name may have, so that it has to be cut.
    const auto longWord = juce::String::repeatedString("x", 100);

    // A number at the end of a taken name is dropped and counting starts at 2. "Warm Glue 2"
    // becomes "Warm Glue", finds 2 taken and ends at 3, while "Robot Voice 7" goes to the free 2
    // and not to 8. "5x" is no number, so "Take 5x" keeps it and gains " 2". With b ignored, "WARM
    // GLUE" still meets a's name but may take b's number 2.
    const Case cases[] = {
        {"  Warm \t Glue\r\n", "user:a.zelvorin", "Warm Glue"},
        {"Fresh   Name ", "", "Fresh Name"},
        {"Warm Glue", "", "Warm Glue 3"},
        {"Warm Glue 2", "", "Warm Glue 3"},
        {"WARM GLUE", "user:a.zelvorin", "WARM GLUE"},
        {"WARM GLUE", "user:b.zelvorin", "WARM GLUE 2"},
        {"Warm Glue 2", "user:b.zelvorin", "Warm Glue 2"},
        {"Take 5x", "", "Take 5x 2"},
        {"robot VOICE", "", "robot VOICE 2"},
        {"Robot Voice 7", "", "Robot Voice 2"},
        {" \t\r\n ", "", "Untitled"},
        {"", "", "Untitled"},
        {longWord, "", longWord.substring(0, 80)},
    };

    // Asking reserves nothing: two of the cases get "Warm Glue 3" from the same library.
    for (const auto& c : cases)
        EXPECT_EQ(library.makeUniqueName(c.name, c.ignoreId), c.expected) << c.name;
}

// The longest name a preset keeps is also the longest it is listed with, so a
// numbered copy that grew past it would list as its original.
TEST_F(PresetLibraryTest, NumberedCopiesOfLongNamesKeepTheirNumbersWithinTheLongestName)
{
    const auto letters = [](int count) { return juce::String::repeatedString("a", count); };
    // The original of 80 letters and its copies 2 to 9, nine names in all. Each copy is 78
    // letters, a space and one digit, so it is 80 characters long too.
    juce::StringArray nineCopies(letters(80));

    for (int n = 2; n <= 9; ++n)
        nineCopies.add(letters(78) + " " + juce::String(n));

    struct Case
    {
        const char* what;
        juce::StringArray taken;
        juce::String name;
        juce::String expected;
    };

    // The letters are cut to make room for the number. 79 letters and " 2" would be 81 characters,
    // so one letter goes, while 78 letters just fit. The tenth copy needs three characters for "
    // 10" and keeps 77 letters. In the case with a space, the cut to 78 leaves 77 letters and a
    // trailing space, which is dropped before " 2" is added. A free name that already has a number
    // is kept as it is.
    const Case cases[] = {
        {"80 characters", {letters(80)}, letters(80), letters(78) + " 2"},
        {"80 characters, a third time", {letters(80), letters(78) + " 2"}, letters(80), letters(78) + " 3"},
        {"80 characters in other letter case", {letters(80).toUpperCase()}, letters(80), letters(78) + " 2"},
        {"79 characters", {letters(79)}, letters(79), letters(78) + " 2"},
        {"78 characters", {letters(78)}, letters(78), letters(78) + " 2"},
        {"a tenth copy", nineCopies, letters(80), letters(77) + " 10"},
        {"a cut just after a space", {letters(77) + " bc"}, letters(77) + " bc", letters(77) + " 2"},
        {"a numbered copy asked for", {letters(80)}, letters(78) + " 2", letters(78) + " 2"},
    };

    for (const auto& c : cases)
    {
        // Each case needs a folder of its own files; leftovers from the one before would take
        // names and change the numbers.
        presets.deleteRecursively();

        for (int i = 0; i < c.taken.size(); ++i)
            writePresetFile("taken " + juce::String(i) + ".zelvorin", "{\"name\": \"" + c.taken[i] + "\"}");

        // This preset is renamed at the end of the case, to show that renaming arrives at the same
        // name as saving.
        writePresetFile("Other.zelvorin", "{\"name\": \"Other\"}");
        PresetLibrary library;
        EXPECT_EQ(library.makeUniqueName(c.name, {}), c.expected) << c.what;

        // Saved, and renamed onto, the copy lists under the name it was given.
        juce::String error, finalName;
        const auto id = library.saveUserPreset(presetObject("x"), c.name, error);
        ASSERT_TRUE(id.isNotEmpty()) << c.what << ": " << error;
        EXPECT_EQ(library.findPreset(id)->name, c.expected) << c.what;
        EXPECT_EQ(nameInFile(library.findPreset(id)->file), c.expected) << c.what;
        // Frees the name again. Without this, the rename below would meet the saved copy and get
        // the next number.
        ASSERT_TRUE(library.deleteUserPreset(id, error)) << c.what << ": " << error;

        // The name asked for is the same as in the save, and only the taken names stand in its
        // way, so the same numbered name has to come out.
        ASSERT_TRUE(library.renameUserPreset("user:Other.zelvorin", c.name, finalName, error)) << c.what;
        EXPECT_EQ(finalName, c.expected) << c.what;

        juce::StringArray listed;

        // Collected in lower case because removeDuplicates(false) compares letter case exactly,
        // while two names that differ only in case count as the same here.
        for (const auto& preset : library.allPresets)
            if (!preset.isFactory)
                listed.add(preset.name.toLowerCase());

        EXPECT_TRUE(listed.contains(c.expected.toLowerCase())) << c.what;
        listed.removeDuplicates(false);
        // The taken presets and the renamed one are left. Had a number been cut off in the
        // listing, two names would coincide and the count would fall short.
        EXPECT_EQ(listed.size(), c.taken.size() + 1) << c.what << ": no two presets list alike";
    }
}

// The numbers up to 300 are all taken, so the search has to go on to 301 whatever number the name
// asked for had.
TEST_F(PresetLibraryTest, MakeUniqueNameNumbersPastAWholeSeries)
{
    presets.createDirectory();

    for (int i = 1; i <= 300; ++i)
        writePresetFile("p" + juce::String(i) + ".zelvorin",
                        "{\"name\": \"Preset " + juce::String(i) + "\"}");

    PresetLibrary library;

    struct Case
    {
        juce::String name;
        juce::String ignoreId;
        juce::String expected;
    };

    // The letter case of the request is kept, as in "PRESET 301". A preset asking for its own name
    // keeps 150, and a free number such as 301 is taken as it stands.
    const Case cases[] = {
        {"Preset 1", "", "Preset 301"},
        {"PRESET 150", "", "PRESET 301"},
        {"Preset 150", "user:p150.zelvorin", "Preset 150"},
        {"Preset 301", "", "Preset 301"},
    };

    for (const auto& c : cases)
        EXPECT_EQ(library.makeUniqueName(c.name, c.ignoreId), c.expected) << c.name;
}

// Preset files are anyone's to write: what the lists show of them stays
// within the limits of names typed in the window, and values of the wrong kind
// show as nothing rather than as the parser's own description of them.
TEST_F(PresetLibraryTest, TextsReadFromPresetFilesAreBounded)
{
    // The 100 bytes to spare leave room for the JSON around the text, so the file stays within the
    // size limit and is read; it is the name that has to be cut.
    const auto huge = juce::String::repeatedString("N", (int)PresetLibrary::maxPresetFileBytes - 100);
    // A hundred entries of 200 characters each go past both limits, the number of uses and the
    // length of each.
    juce::String manyUses;

    for (int i = 0; i < 100; ++i)
        manyUses << (i > 0 ? ", " : "") << "\"" << juce::String::repeatedString("u", 200) << "\"";

    struct Case
    {
        // Also the expected name in the cases where the name in the JSON is not text.
        const char* fileName;
        juce::String json;
        juce::String name;
        juce::String category;
        int requestLength;
        int uses;
    };

    // A name that is an object, an array or a number gives way to the file name. A category or
    // request of the wrong kind comes out empty, and of the three odd uses two remain. Texts of
    // the right kind that are too long are cut: 80 characters for a name or category, 65536 for a
    // request, and 16 entries for the uses.
    const Case cases[] = {
        {"huge name", "{\"name\": \"" + huge + "\"}", juce::String::repeatedString("N", 80), {}, 0, 0},
        {"object name", "{\"name\": {\"first\": \"Warm\"}, \"category\": \"Drive\"}", "object name", "Drive",
         0, 0},
        {"array name", "{\"name\": [\"Warm\"]}", "array name", {}, 0, 0},
        {"number name", "{\"name\": 42}", "number name", {}, 0, 0},
        {"odd fields",
         "{\"name\": \"Odd\", \"category\": {\"a\": 1}, \"request\": [1], \"uses\": [{}, 3, \"Bass\"]}",
         "Odd",
         {},
         0,
         2},
        {"long fields",
         "{\"name\": \"Long\", \"category\": \"" + huge.substring(0, 5000) + "\", \"request\": \"" +
             huge.substring(0, 100000) + "\", \"uses\": [" + manyUses + "]}",
         "Long", juce::String::repeatedString("N", 80), 65536, 16},
    };

    // All files are in place before the one scan, so each odd file also has to leave its
    // neighbours readable.
    for (const auto& c : cases)
        writePresetFile(juce::String(c.fileName) + ".zelvorin", c.json);

    PresetLibrary library;

    for (const auto& c : cases)
    {
        const auto* preset = library.findPreset("user:" + juce::String(c.fileName) + ".zelvorin");
        ASSERT_NE(preset, nullptr) << c.fileName;
        EXPECT_EQ(preset->name, c.name) << c.fileName;
        EXPECT_EQ(preset->category, c.category) << c.fileName;
        EXPECT_EQ(preset->request.length(), c.requestLength) << c.fileName;
        EXPECT_EQ(preset->uses.size(), c.uses) << c.fileName;

        for (const auto& use : preset->uses)
            EXPECT_LE(use.length(), 80) << c.fileName;
    }
}

// Characters that file names cannot carry turn into spaces, runs of spaces shrink to one, and dots
// and spaces at the start go; if nothing is left, the name is "Untitled". Dots inside a name stay.
TEST(PresetFileNames, MakeSafeFileNameKeepsNamesUsableAsFileNames)
{
    const auto emoji = juce::String::fromUTF8("\xf0\x9f\x8e\xb8"); // 4 bytes of UTF-8
    const auto accented = juce::String::fromUTF8("\xc3\xa9");      // 2 bytes
    const auto cjk = juce::String::fromUTF8("\xe6\xb8\xa9");       // 3 bytes

    struct Case
    {
        juce::String name;
        // 1 adds nothing; from 2 on the number is put in brackets before the extension.
        int copyNumber;
        juce::String expected;
    };

    // Two limits apply to the stem: 120 characters, and the bytes left of 241. The extension takes
    // 9, leaving 232: 116 accented letters of 2 bytes, 58 emoji of 4, or 77 CJK characters of 3. A
    // copy number comes out of the same budget: " (12)" takes 5, and the remaining 227 hold 56
    // whole emoji. The cut falls between characters, so no UTF-8 sequence is split.
    const Case cases[] = {
        {"a/b:c", 1, "a b c.zelvorin"},
        {". .hidden", 1, "hidden.zelvorin"},
        {"???", 1, "Untitled.zelvorin"},
        {"..", 1, "Untitled.zelvorin"},
        {"", 1, "Untitled.zelvorin"},
        {"\\*\"<>|x", 1, "x.zelvorin"},
        {"a\tb\nc", 1, "a b c.zelvorin"},
        {"../../etc/passwd", 1, "etc passwd.zelvorin"},
        {"Warm Glue", 2, "Warm Glue (2).zelvorin"},
        {"Warm Glue", 1, "Warm Glue.zelvorin"},
        {"v1.2", 1, "v1.2.zelvorin"},
        {juce::String::repeatedString("x", 130), 1, juce::String::repeatedString("x", 120) + ".zelvorin"},
        // File name and temporary file name (14 bytes more) both fit in 255.
        {juce::String::repeatedString(accented, 120), 1,
         juce::String::repeatedString(accented, 116) + ".zelvorin"},
        {juce::String::repeatedString(emoji, 120), 1, juce::String::repeatedString(emoji, 58) + ".zelvorin"},
        {juce::String::repeatedString(emoji, 120), 12,
         juce::String::repeatedString(emoji, 56) + " (12).zelvorin"},
        {juce::String::repeatedString(cjk, 80), 1, juce::String::repeatedString(cjk, 77) + ".zelvorin"},
        {juce::String::repeatedString(cjk, 80), 2, juce::String::repeatedString(cjk, 76) + " (2).zelvorin"},
    };

    for (const auto& c : cases)
    {
        const auto fileName = makeSafeFileName(c.name, c.copyNumber);
        EXPECT_EQ(fileName, c.expected) << c.name;
        // 255 bytes for a file name less the 14 that a temporary name adds.
        EXPECT_LE(fileName.getNumBytesAsUTF8(), 241u);
        // A separator left in the name would make getChildFile point into another folder.
        EXPECT_FALSE(fileName.containsAnyOf("/\\"));
    }
}

// A save tidies the name, makes it unique, writes the file and brings the library's own list up to
// date, so the returned id can be looked up at once.
TEST_F(PresetLibraryTest, SaveWritesAUniquelyNamedFile)
{
    PresetLibrary library;
    // Given a value beforehand to show that a successful save leaves the error string alone.
    // Success is told by the id, not by an empty error.
    juce::String error = "untouched";

    auto preset = presetObject("ignored");
    const auto id = library.saveUserPreset(preset, "  Warm   Glue ", error);
    EXPECT_EQ(id, "user:Warm Glue.zelvorin");
    EXPECT_EQ(error, "untouched");
    // Copying a juce::var shares its DynamicObject, so the library has to put the final name into
    // a copy of the object, or the caller's preset would change too.
    EXPECT_EQ(preset["name"].toString(), "ignored") << "the caller's object is not changed";

    const auto file = presets.getChildFile("Warm Glue.zelvorin");
    // Compared byte for byte: CRLF line ends, two spaces of indentation, the properties in the
    // order they were set, and no line end after the last brace.
    EXPECT_EQ(fileBytes(file), "{\r\n"
                               "  \"schemaVersion\": 2,\r\n"
                               "  \"name\": \"Warm Glue\",\r\n"
                               "  \"source\": \"process = _, _;\"\r\n"
                               "}");
    ASSERT_NE(library.findPreset(id), nullptr);
    // The preset just saved is the newest, so it leads the list.
    EXPECT_EQ(library.allPresets.front().id, id);

    // "warm glue" collides with "Warm Glue" despite its letter case. The number belongs to the
    // name here and reaches the file name through it, unlike the bracketed number for a file name
    // that is taken.
    EXPECT_EQ(library.saveUserPreset(presetObject("x"), "warm glue", error), "user:warm glue 2.zelvorin");
    EXPECT_EQ(nameInFile(presets.getChildFile("warm glue 2.zelvorin")), "warm glue 2");

    // Factory names count as well.
    EXPECT_EQ(library.saveUserPreset(presetObject("x"), "robot voice", error), "user:robot voice 2.zelvorin");
}

// The bytes are compared, not the parsed values, so a rounded number or an escaped character would
// show.
TEST_F(PresetLibraryTest, SaveKeepsKnobsAndUnicodeExactly)
{
    PresetLibrary library;
    auto* object = new juce::DynamicObject();
    object->setProperty("name", "x");
    // 0.3f widened to double is not 0.3. The digits written, 0.300000011920929, have to be enough
    // to give the same float back.
    object->setProperty("knobs", juce::Array<juce::var>{(double)0.3f, 0.5, 1.0});
    juce::String error;
    const auto name = juce::String::fromUTF8("Caf\xc3\xa9 \xe2\x80\x9cLoud\xe2\x80\x9d");

    const auto id = library.saveUserPreset(juce::var(object), name, error);
    ASSERT_TRUE(id.isNotEmpty()) << error;

    EXPECT_EQ(fileBytes(library.findPreset(id)->file),
              "{\r\n"
              "  \"name\": \"Caf\xc3\xa9 \xe2\x80\x9cLoud\xe2\x80\x9d\",\r\n"
              "  \"knobs\": [\r\n"
              "    0.300000011920929,\r\n"
              "    0.5,\r\n"
              "    1.0\r\n"
              "  ]\r\n"
              "}");
}

// The sentence names the folder it tried; only the usual folder is "in Documents".
TEST_F(PresetLibraryTest, SaveReportsAPresetsFolderThatCannotBeMade)
{
    const auto file = root.getChildFile("blocker");
    ASSERT_TRUE(file.replaceWithText("a file where a folder should be"));
    const auto loop = root.getChildFile("loop");
    // Two links that point at each other: following either one leads nowhere, so no folder can be
    // made there.
    ASSERT_TRUE(loop.createSymbolicLink(root.getChildFile("loop2"), true));
    ASSERT_TRUE(root.getChildFile("loop2").createSymbolicLink(loop, true));
    const auto readOnly = root.getChildFile("read-only");
    ASSERT_TRUE(readOnly.createDirectory());
    // Taken back at the end of the test.
    ASSERT_TRUE(readOnly.setReadOnly(true));

    struct Case
    {
        const char* what;
        juce::File folder; // ZELVORIN_PRESET_DIR; none: the folder in Documents
        juce::String expected;
    };

    // Builds the sentence expected for a folder given by the environment variable, with its full
    // path in curly quotes.
    const auto tried = [](const juce::File& folder)
    {
        return "Zelvorin couldn't make its presets folder " + juce::String::fromUTF8("\xe2\x80\x9c") +
               folder.getFullPathName() + juce::String::fromUTF8("\xe2\x80\x9d") + ".";
    };

    std::vector<Case> cases = {
        {"a folder under a file", file.getChildFile("presets"), tried(file.getChildFile("presets"))},
        {"a file", file, tried(file)},
        {"a symbolic link loop", loop, tried(loop)},
        {"Documents with a file where its folder should be",
         {},
         "Zelvorin couldn't make its presets folder in Documents."},
    };

    // Permissions do not hold back the superuser.
    if (::geteuid() != 0)
        cases.push_back({"a missing folder under a read-only one", readOnly.getChildFile("presets"),
                         tried(readOnly.getChildFile("presets"))});

    // The variables are set before each library is constructed, so each one works with the folder
    // of its own case.
    for (const auto& c : cases)
    {
        // Without ZELVORIN_PRESET_DIR the library turns to the Documents folder, which is pointed
        // at the plain file made above, so nothing can be created beneath it.
        if (c.folder == juce::File())
        {
            ::unsetenv("ZELVORIN_PRESET_DIR");
            ::setenv("XDG_DOCUMENTS_DIR", file.getFullPathName().toRawUTF8(), 1);
        }
        else
        {
            ::setenv("ZELVORIN_PRESET_DIR", c.folder.getFullPathName().toRawUTF8(), 1);
        }

        PresetLibrary library;
        juce::String error;
        // A failed save returns an empty id, and the error then carries the reason.
        EXPECT_TRUE(library.saveUserPreset(presetObject("x"), "x", error).isEmpty()) << c.what;
        EXPECT_EQ(error, c.expected) << c.what;
    }

    ::setenv("XDG_DOCUMENTS_DIR", (zelvorin::test::testRootFolder() + "/home/Documents").c_str(), 1);
    // Nothing can be added to or removed from a read-only folder, so it is made writable again
    // before the test ends.
    readOnly.setReadOnly(false);
}

// A rename tidies the name as a save does, writes the preset under a new file name and takes the
// old file away. The id follows the file name, so the old one stops being valid.
TEST_F(PresetLibraryTest, RenameMovesTheFileAndChangesTheName)
{
    writePresetFile("Warm Glue.zelvorin", "{\"name\": \"Warm Glue\", \"source\": \"s\"}");
    PresetLibrary library;
    juce::String finalName, error;

    ASSERT_TRUE(library.renameUserPreset("user:Warm Glue.zelvorin", "  Hot   Glue", finalName, error))
        << error;
    EXPECT_EQ(finalName, "Hot Glue");
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(presets.getChildFile("Warm Glue.zelvorin").exists());
    // The file is written anew in the library's own layout, with CRLF and indentation; the other
    // fields keep their values.
    EXPECT_EQ(fileBytes(presets.getChildFile("Hot Glue.zelvorin")),
              "{\r\n  \"name\": \"Hot Glue\",\r\n  \"source\": \"s\"\r\n}");
    // The list is already up to date here, without a call to scanUserPresets.
    EXPECT_EQ(userIds(library), std::vector<juce::String>{"user:Hot Glue.zelvorin"});
}

// A preset file is written again on rename; what the reader took within its
// limits may come out larger (ill-formed text made whole, indentation), and a
// file past them would leave the list.
TEST_F(PresetLibraryTest, ALargePresetIsRenamedOnlyIntoAFileTheLibraryStillReads)
{
    // Adds the filler until the text has at least the bytes asked for, then closes the JSON, so
    // the result is slightly longer than the number given.
    const auto largeText = [](const std::string& filler, size_t bytes)
    {
        std::string text = "{\"name\": \"Large\", \"source\": \"s\", \"extra\": \"";

        while (text.size() < bytes)
            text += filler;

        return text + "\"}";
    };

    struct Case
    {
        const char* what;
        std::string bytes;
        bool renamed;
    };

    // The first file leaves about 1000 bytes for the indentation and the new name. In the second,
    // a lone 0xE9 byte is not valid UTF-8 and takes three bytes once made whole, so 500000 of them
    // grow to about 1.5 million, past the limit for reading, though the file was within it before.
    const Case cases[] = {
        {"a megabyte of plain text", largeText("a", (size_t)PresetLibrary::maxPresetFileBytes - 1000), true},
        {"half a megabyte of Latin-1 text, three times as long made whole", largeText("\xe9", 500000), false},
    };

    for (const auto& c : cases)
    {
        presets.deleteRecursively();
        const auto file = presets.getChildFile("Large.zelvorin");
        presets.createDirectory();
        // Written as raw bytes, because the Latin-1 case has to reach the disk without being
        // turned into valid UTF-8 first.
        ASSERT_TRUE(file.replaceWithData(c.bytes.data(), c.bytes.size()));
        PresetLibrary library;
        // The preset has to be listed to begin with, or the rename would be refused as unknown and
        // the size would not be tested.
        ASSERT_NE(library.findPreset("user:Large.zelvorin"), nullptr) << c.what;

        juce::String finalName, error;
        EXPECT_EQ(library.renameUserPreset("user:Large.zelvorin", "Hot Glue", finalName, error), c.renamed)
            << c.what;
        const auto renamed = presets.getChildFile("Hot Glue.zelvorin");

        if (c.renamed)
        {
            EXPECT_NE(library.findPreset("user:Hot Glue.zelvorin"), nullptr) << c.what;
            EXPECT_LE(renamed.getSize(), PresetLibrary::maxPresetFileBytes) << c.what;
        }
        else
        {
            // A refused rename leaves the old file's bytes and its place in the list as they were.
            EXPECT_EQ(error, PresetErrors::cannotRename) << c.what;
            EXPECT_EQ(fileBytes(file), c.bytes) << c.what;
            EXPECT_NE(library.findPreset("user:Large.zelvorin"), nullptr) << c.what;
        }

        // One file in either case: the old one is gone after a rename, and no new or temporary one
        // is left after a refusal.
        EXPECT_EQ(presets.getNumberOfChildFiles(juce::File::findFiles), 1) << c.what;
    }

    // Nor is a preset saved that the library would not list.
    auto preset = presetObject("x");
    // Resizing fills the array with void values, which count towards the limit just as numbers do.
    juce::Array<juce::var> numbers;
    numbers.resize(PresetLibrary::maxPresetValues);
    preset.getDynamicObject()->setProperty("extra", numbers);
    PresetLibrary library;
    juce::String error;
    EXPECT_TRUE(library.saveUserPreset(preset, "Numbers", error).isEmpty());
    EXPECT_EQ(error, PresetErrors::cannotWrite);
    // The one file is Large.zelvorin, left from the last case above; the refused save added
    // nothing.
    EXPECT_EQ(presets.getNumberOfChildFiles(juce::File::findFiles), 1);
}

// Scans read again only the files that changed; a change that keeps a file's
// size and time must still show.
TEST_F(PresetLibraryTest, ARescanSeesEveryFileChangedSinceTheLastScan)
{
    // Each case changes the same file between two scans of one library. The first two keep size
    // and modification time alike, so those two alone cannot tell the scan what to read again.
    struct Case
    {
        const char* what;
        std::function<void(const juce::File& file, juce::Time time)> change;
        juce::String listedAfter; // empty: no longer listed
    };

    const Case cases[] = {
        {"rewritten in place, its time put back",
         [](const juce::File& file, juce::Time time)
         {
             {
                 // JUCE opens an existing file for appending, so the position goes back to 0 to
                 // write over the old text. "Bbbb" is as long as "Aaaa", which keeps the size the
                 // same.
                 juce::FileOutputStream out(file);
                 ASSERT_TRUE(out.setPosition(0));
                 out << "{\"name\": \"Bbbb\"}";
             }
             // Comes after the inner block, which closes the stream; a later flush would give the
             // file a new time again.
             ASSERT_TRUE(file.setLastModificationTime(time));
         },
         "Bbbb"},
        {"replaced by another file of its size and time",
         [](const juce::File& file, juce::Time time)
         {
             // Prepared beside the preset and then moved over its name, so a different file stands
             // there with the same size and time. Its name has no extension, so it would not be
             // listed by itself.
             const auto other = file.getSiblingFile("other");
             ASSERT_TRUE(other.replaceWithText("{\"name\": \"Cccc\"}"));
             ASSERT_TRUE(other.setLastModificationTime(time));
             ASSERT_TRUE(other.moveFileTo(file));
         },
         "Cccc"},
        {"damaged",
         [](const juce::File& file, juce::Time) { ASSERT_TRUE(file.replaceWithText("{\"name\"")); },
         {}},
        {"removed", [](const juce::File& file, juce::Time) { ASSERT_TRUE(file.deleteFile()); }, {}},
    };

    for (const auto& c : cases)
    {
        presets.deleteRecursively();
        const auto time = juce::Time::getCurrentTime() - juce::RelativeTime::hours(1);
        const auto file = writePresetFile("A.zelvorin", "{\"name\": \"Aaaa\"}");
        ASSERT_TRUE(file.setLastModificationTime(time));
        PresetLibrary library;
        // A second scan with nothing changed, so what the library remembers of the file is in use
        // before the change comes.
        library.scanUserPresets();
        ASSERT_EQ(library.findPreset("user:A.zelvorin")->name, "Aaaa") << c.what;

        c.change(file, time);
        library.scanUserPresets();
        const auto* preset = library.findPreset("user:A.zelvorin");

        if (c.listedAfter.isEmpty())
        {
            EXPECT_EQ(preset, nullptr) << c.what;
        }
        else
        {
            ASSERT_NE(preset, nullptr) << c.what;
            EXPECT_EQ(preset->name, c.listedAfter) << c.what;
        }
    }
}

// An unknown and an empty id get the same sentence as a factory preset, and finalName is written
// only when the rename works.
TEST_F(PresetLibraryTest, RenameRefusesFactoryAndUnknownPresets)
{
    PresetLibrary library;

    for (const char* id : {"factory:robot_voice", "user:missing.zelvorin", ""})
    {
        juce::String finalName = "unchanged", error;
        EXPECT_FALSE(library.renameUserPreset(id, "New", finalName, error));
        EXPECT_EQ(error, "Only your own presets can be renamed.");
        EXPECT_EQ(finalName, "unchanged");
    }
}

// The number goes into the name inside the file as well as into the file name, and the preset that
// had the name first keeps its own.
TEST_F(PresetLibraryTest, RenameToAnotherPresetsNameIsNumbered)
{
    writePresetFile("A.zelvorin", "{\"name\": \"Warm Glue\"}");
    writePresetFile("B.zelvorin", "{\"name\": \"Other\"}");
    PresetLibrary library;
    juce::String finalName, error;

    ASSERT_TRUE(library.renameUserPreset("user:B.zelvorin", "WARM GLUE", finalName, error));
    EXPECT_EQ(finalName, "WARM GLUE 2");
    EXPECT_EQ(nameInFile(presets.getChildFile("WARM GLUE 2.zelvorin")), "WARM GLUE 2");
    EXPECT_EQ(nameInFile(presets.getChildFile("A.zelvorin")), "Warm Glue");
}

TEST_F(PresetLibraryTest, RenameNeverOverwritesAnotherPresetsFile)
{
    // File names need not match the names inside.
    writePresetFile("Alpha.zelvorin", "{\"name\": \"Something else\"}");
    writePresetFile("Beta.zelvorin", "{\"name\": \"Beta\"}");
    PresetLibrary library;
    juce::String finalName, error;

    // The name "Alpha" is free, since the preset in Alpha.zelvorin is called something else. Only
    // the file name is taken, so only that gets " (2)", and finalName does not show it.
    ASSERT_TRUE(library.renameUserPreset("user:Beta.zelvorin", "Alpha", finalName, error));
    EXPECT_EQ(finalName, "Alpha");
    EXPECT_EQ(nameInFile(presets.getChildFile("Alpha (2).zelvorin")), "Alpha");
    EXPECT_EQ(nameInFile(presets.getChildFile("Alpha.zelvorin")), "Something else");
    // Alpha and the renamed preset; Beta.zelvorin is gone.
    EXPECT_EQ(presets.getNumberOfChildFiles(juce::File::findFiles), 2);
}

TEST_F(PresetLibraryTest, RenameOfAFileWithACaseTwinLeavesTheTwinAlone)
{
    // The two files differ only in letter case, so this test needs a file system that tells them
    // apart.
    writePresetFile("Alpha.zelvorin", "{\"name\": \"Something else\"}");
    writePresetFile("alpha.zelvorin", "{\"name\": \"Lower file\"}");
    PresetLibrary library;
    juce::String finalName, error;

    // The new file name differs from the preset's own only in case, so the
    // preset keeps its file; the twin "Alpha.zelvorin" is another preset's.
    ASSERT_TRUE(library.renameUserPreset("user:alpha.zelvorin", "Alpha", finalName, error));
    EXPECT_EQ(finalName, "Alpha");
    // The name changes inside the file while the file name and the id stay.
    EXPECT_EQ(nameInFile(presets.getChildFile("alpha.zelvorin")), "Alpha");
    EXPECT_EQ(nameInFile(presets.getChildFile("Alpha.zelvorin")), "Something else");
    EXPECT_EQ(presets.getNumberOfChildFiles(juce::File::findFiles), 2);
    EXPECT_NE(library.findPreset("user:alpha.zelvorin"), nullptr);
}

// When only the letter case changes, the file keeps its name, so the id and the favourite that
// refers to it stay valid.
TEST_F(PresetLibraryTest, CaseOnlyRenameKeepsTheFileAndTheFavourite)
{
    writePresetFile("Warm Glue.zelvorin", "{\"name\": \"Warm Glue\"}");
    PresetLibrary library;
    library.setFavourite("user:Warm Glue.zelvorin", true);
    juce::String finalName, error;

    ASSERT_TRUE(library.renameUserPreset("user:Warm Glue.zelvorin", "warm glue", finalName, error));
    EXPECT_EQ(finalName, "warm glue");
    EXPECT_EQ(userIds(library), std::vector<juce::String>{"user:Warm Glue.zelvorin"});
    EXPECT_EQ(nameInFile(presets.getChildFile("Warm Glue.zelvorin")), "warm glue");
    EXPECT_FALSE(presets.getChildFile("warm glue.zelvorin").exists());
    EXPECT_EQ(library.favourites, juce::StringArray("user:Warm Glue.zelvorin"));

    // A new library reads the favourites from disk, which shows that they were stored.
    PresetLibrary reloaded;
    EXPECT_EQ(reloaded.favourites, juce::StringArray("user:Warm Glue.zelvorin"));
}

// Favourites are kept by id, so a rename that changes the id has to change the favourite too. The
// new id goes to the end: One, Two becomes Two, Three.
TEST_F(PresetLibraryTest, RenamedFavouriteStaysAFavouriteUnderItsNewId)
{
    writePresetFile("One.zelvorin", "{\"name\": \"One\"}");
    writePresetFile("Two.zelvorin", "{\"name\": \"Two\"}");
    writePresetFile("Plain.zelvorin", "{\"name\": \"Plain\"}");
    PresetLibrary library;
    library.setFavourite("user:One.zelvorin", true);
    library.setFavourite("user:Two.zelvorin", true);
    juce::String finalName, error;

    ASSERT_TRUE(library.renameUserPreset("user:One.zelvorin", "Three", finalName, error));
    EXPECT_EQ(library.favourites, juce::StringArray("user:Two.zelvorin", "user:Three.zelvorin"));

    PresetLibrary reloaded;
    EXPECT_EQ(reloaded.favourites, juce::StringArray("user:Two.zelvorin", "user:Three.zelvorin"));

    // Renaming a preset that is not a favourite leaves the list alone.
    ASSERT_TRUE(library.renameUserPreset("user:Plain.zelvorin", "Four", finalName, error));
    EXPECT_EQ(library.favourites, juce::StringArray("user:Two.zelvorin", "user:Three.zelvorin"));
}

// A refusal leaves the list exactly as it was, order included.
TEST_F(PresetLibraryTest, DeleteRefusesFactoryAndUnknownPresets)
{
    PresetLibrary library;
    const auto before = idsOf(library.allPresets);

    for (const char* id : {"factory:robot_voice", "user:missing.zelvorin"})
    {
        juce::String error;
        EXPECT_FALSE(library.deleteUserPreset(id, error));
        EXPECT_EQ(error, "Only your own presets can be deleted.");
    }

    EXPECT_EQ(idsOf(library.allPresets), before);
}

// With a presets folder set through the environment, a deleted file is removed at once and no
// Trash folder is made. The favourite goes with the preset, in memory and on disk.
TEST_F(PresetLibraryTest, DeleteWithOwnPresetsFolderRemovesTheFileOutright)
{
    const auto file = writePresetFile("Gone.zelvorin", "{\"name\": \"Gone\"}");
    writePresetFile("Kept.zelvorin", "{\"name\": \"Kept\"}");
    PresetLibrary library;
    library.setFavourite("user:Gone.zelvorin", true);
    library.setFavourite("user:Kept.zelvorin", true);
    juce::String error;

    ASSERT_TRUE(library.deleteUserPreset("user:Gone.zelvorin", error)) << error;
    EXPECT_FALSE(file.exists());
    EXPECT_FALSE(dataHome.getChildFile("Trash").exists());
    EXPECT_EQ(userIds(library), std::vector<juce::String>{"user:Kept.zelvorin"});
    EXPECT_EQ(library.favourites, juce::StringArray("user:Kept.zelvorin"));
    EXPECT_EQ(PresetLibrary().favourites, juce::StringArray("user:Kept.zelvorin"));
}

TEST_F(PresetLibraryTest, FailedOutrightDeleteDoesNotMentionTheTrash)
{
    const auto file = writePresetFile("Stuck.zelvorin", "{\"name\": \"Stuck\"}");
    PresetLibrary library;

    // Swap the file for a folder that cannot simply be removed.
    ASSERT_TRUE(file.deleteFile());
    // A folder with something in it stands where the preset was. The library has not scanned
    // since, so it still lists the id and tries the removal, which fails.
    ASSERT_TRUE(file.createDirectory());
    ASSERT_TRUE(file.getChildFile("inside").replaceWithText("x"));
    juce::String error;

    EXPECT_FALSE(library.deleteUserPreset("user:Stuck.zelvorin", error));
    EXPECT_EQ(error, "The preset couldn't be deleted.");
    EXPECT_TRUE(file.exists());
}

TEST_F(PresetLibraryTest, DeleteMovesThePresetIntoTheTrashWithARestoreRecord)
{
    ::unsetenv("ZELVORIN_PRESET_DIR");
    // Asked for after the variable is cleared, so this is the usual folder and deletes go to the
    // Trash.
    const auto folder = getPresetsFolder();
    // Stops the test before it writes or deletes anything, should the usual folder lie outside the
    // test's own tree.
    ASSERT_TRUE(folder.isAChildOf(juce::File(zelvorin::test::testRootFolder())));
    ASSERT_TRUE(folder.createDirectory());

    const auto file = folder.getChildFile("Warm Glue.zelvorin");
    ASSERT_TRUE(file.replaceWithText("{\"name\": \"Warm Glue\"}"));
    PresetLibrary library;
    juce::String error;
    ASSERT_TRUE(library.deleteUserPreset("user:Warm Glue.zelvorin", error)) << error;

    EXPECT_FALSE(file.exists());
    const auto trash = dataHome.getChildFile("Trash");
    EXPECT_EQ(fileBytes(trash.getChildFile("files/Warm Glue.zelvorin")), "{\"name\": \"Warm Glue\"}");

    juce::StringArray lines;
    trash.getChildFile("info/Warm Glue.zelvorin.trashinfo").readLines(lines);
    lines.removeEmptyStrings();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "[Trash Info]");
    // The record holds the original path percent-encoded, so a space is written as %20.
    EXPECT_EQ(lines[1], "Path=" + file.getFullPathName().replace(" ", "%20"));
    EXPECT_TRUE(lines[2].startsWith("DeletionDate="));
    // The date differs from run to run, so only its shape is checked: 13 characters up to the
    // equals sign and 19 of date and time, 32 in all. The T follows 10 characters of date, at
    // index 23.
    EXPECT_EQ(lines[2].length(), juce::String("DeletionDate=2024-01-31T12:34:56").length());
    EXPECT_EQ(lines[2][23], 'T');

    // A second preset of the same file name gets its own place in the Trash.
    ASSERT_TRUE(file.replaceWithText("{\"name\": \"Warm Glue\", \"v\": 2}"));
    // The library dropped the preset when it was deleted, and the file was written again without
    // its knowledge, so it needs a scan before the id is valid once more.
    library.scanUserPresets();
    ASSERT_TRUE(library.deleteUserPreset("user:Warm Glue.zelvorin", error)) << error;
    // The number goes before the extension, and the record takes the same numbered name, so each
    // file in the Trash keeps its own record. The first one is not replaced.
    EXPECT_TRUE(trash.getChildFile("files/Warm Glue.2.zelvorin").existsAsFile());
    EXPECT_TRUE(trash.getChildFile("info/Warm Glue.2.zelvorin.trashinfo").existsAsFile());
    EXPECT_EQ(fileBytes(trash.getChildFile("files/Warm Glue.zelvorin")), "{\"name\": \"Warm Glue\"}");
}

TEST_F(PresetLibraryTest, WhenTheTrashFailsThePresetStays)
{
    ::unsetenv("ZELVORIN_PRESET_DIR");
    const auto folder = getPresetsFolder();
    ASSERT_TRUE(folder.createDirectory());
    const auto file = folder.getChildFile("Keep Me.zelvorin");
    ASSERT_TRUE(file.replaceWithText("{\"name\": \"Keep Me\"}"));

    // A plain file where the Trash folder should be.
    ASSERT_TRUE(dataHome.createDirectory());
    // With a file in its place, the Trash folder cannot be made, so the move has to fail.
    ASSERT_TRUE(dataHome.getChildFile("Trash").replaceWithText("not a folder"));

    PresetLibrary library;
    library.setFavourite("user:Keep Me.zelvorin", true);
    juce::String error;
    // The failure leaves the file, the list entry and the favourite alone, so the favourite may
    // only be dropped once the file has really gone.
    EXPECT_FALSE(library.deleteUserPreset("user:Keep Me.zelvorin", error));
    EXPECT_EQ(error, "The preset couldn't be moved to the Trash.");
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_EQ(library.favourites, juce::StringArray("user:Keep Me.zelvorin"));
    EXPECT_NE(library.findPreset("user:Keep Me.zelvorin"), nullptr);
}
