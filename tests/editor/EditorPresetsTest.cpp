/*
 * Checks the editor's preset helpers without opening a window: name hints, popover and notice
 * wording, stepping order, reading a preset and deleting one. The texts and the stepping
 * arithmetic are checked as plain functions on tables of cases. The other tests write preset files
 * first and construct a PresetLibrary afterwards, because the library lists the folder as it is
 * constructed. What a test does to a file after that point leaves the listing stale, and the
 * helpers have to notice this and report it.
 */
#include "core/LibraryTestSupport.h"
#include "core/UserFolders.h"
#include "editor/EditorPresets.h"

#include <gtest/gtest.h>

#include <vector>

using zelvorin::test::LibraryFolders;

namespace
{
using EditorPresetsTest = LibraryFolders;

// The arguments go into the JSON unescaped, so a quote, backslash or line break in one of them
// would make the file unreadable. The name in here is independent of the file name, which the
// caller picks.
juce::String presetText(const juce::String& name, const juce::String& category = "Drive",
                        const juce::String& source = "process = _, _;")
{
    return "{\"schemaVersion\": 2, \"name\": \"" + name + "\", \"category\": \"" + category +
           "\", \"request\": \"warm it up\", \"uses\": [\"Bass\"], \"source\": \"" + source + "\"}";
}

// The text between typographic double quotes, spelt out independently of the editor's helper.
juce::String inQuotes(const juce::String& text)
{
    return juce::String(juce::CharPointer_UTF8("\xe2\x80\x9c")) + text +
           juce::String(juce::CharPointer_UTF8("\xe2\x80\x9d"));
}

// Keeps the library's own order, so that the result can be compared directly with what stepOrder
// returns.
juce::StringArray allIds(const PresetLibrary& library)
{
    juce::StringArray ids;

    for (const auto& preset : library.allPresets)
        ids.add(preset.id);

    return ids;
}
} // namespace

TEST_F(EditorPresetsTest, NameHints)
{
    // Has to be on disk before the library is constructed, or "WARM GLUE" below would count as a
    // free name.
    writePresetFile("Warm Glue.zelvorin", presetText("Warm Glue"));
    PresetLibrary library;

    struct Case
    {
        // Printed when the case fails, since the loop reports the same source line for each row.
        const char* what;
        juce::String typed;
        bool modified;
        juce::String hint;
    };

    // One letter over what a name may keep: the expected suggestion drops the last one, leaving
    // 80.
    const juce::String longName = juce::String::repeatedString("a", 81);
    // Names clash regardless of case, but the suggestion keeps the case as typed: "robot voice"
    // meets the factory preset Robot Voice and becomes "robot voice 2". The blank and taken hints
    // win over the modified flag, so a changed preset gets the "new version" hint just for a free
    // name.
    const std::vector<Case> cases{
        {"empty", "", false, "Type a name."},
        {"blanks only", " \t ", true, "Type a name."},
        {"a free name", "Night Drive", false, "Saves to My presets."},
        {"a free name with blanks around it", "  Night Drive ", false, "Saves to My presets."},
        {"a free name for a changed preset", "Night Drive", true,
         "A new version in My presets. " + inQuotes("Tape Echo") + " stays as it was."},
        {"a factory name in lower case", "robot voice", false,
         inQuotes("robot voice") + " is already taken, so this saves as " + inQuotes("robot voice 2") + "."},
        {"a user preset's name in upper case", "WARM GLUE", true,
         inQuotes("WARM GLUE") + " is already taken, so this saves as " + inQuotes("WARM GLUE 2") + "."},
        {"too long", longName, false,
         inQuotes(longName) + " is already taken, so this saves as " +
             inQuotes(longName.dropLastCharacters(1)) + "."},
    };

    for (const auto& c : cases)
        EXPECT_EQ(checkPresetName(c.typed, library, c.modified, "Tape Echo"), c.hint) << c.what;
}

TEST(EditorPresetTexts, SaveTitlesAndTheLoadQuestion)
{
    // The preset id decides first: without one there is nothing to copy. With one, the flag for
    // changes picks between a copy and a new version.
    EXPECT_EQ(savePopoverTitle(false, {}), "Save preset");
    EXPECT_EQ(savePopoverTitle(false, "factory:tape_echo"), "Save a copy");
    EXPECT_EQ(savePopoverTitle(true, "factory:tape_echo"), "Save a new version");

    // The arguments are whether the work started from a preset, its name, the preset to load and
    // the name a save would get. That last name shows up in the message just for a changed preset.
    const auto changed = makeLoadQuestion(true, "Tape Echo", "Robot Voice", "Tape Echo 2");
    EXPECT_EQ(changed.title,
              juce::CharPointer_UTF8("Your changes to \xe2\x80\x9cTape Echo\xe2\x80\x9d aren't saved."));
    EXPECT_EQ(changed.message,
              juce::CharPointer_UTF8("Loading \xe2\x80\x9cRobot Voice\xe2\x80\x9d replaces them. Save "
                                     "them as a new version, \xe2\x80\x9cTape Echo 2\xe2\x80\x9d, "
                                     "first?"));

    // An effect that never was a preset is saved under its own name, so the question names My
    // presets instead of a new name.
    const auto unsaved = makeLoadQuestion(false, "Glass Bells", "Robot Voice", "Glass Bells");
    EXPECT_EQ(unsaved.title, juce::CharPointer_UTF8("\xe2\x80\x9cGlass Bells\xe2\x80\x9d isn't saved yet."));
    EXPECT_EQ(unsaved.message,
              juce::CharPointer_UTF8("Loading \xe2\x80\x9cRobot Voice\xe2\x80\x9d replaces it. Save "
                                     "it to My presets first?"));

    EXPECT_EQ(savedNotice("Night Drive"),
              juce::CharPointer_UTF8("Saved \xe2\x80\x9cNight Drive\xe2\x80\x9d to My "
                                     "presets."));
}

TEST(EditorPresetStepping, TargetsWrapAtBothEnds)
{
    const juce::StringArray three{"a", "b", "c"};

    struct Case
    {
        const char* what;
        juce::StringArray order;
        juce::String current;
        int delta;
        juce::String target;
    };

    // In the list of three, "c" is at index 2 and a step of +1 wraps to 0, "a". A current id
    // outside the list needs its own rule: counting on from a not-found index of -1 would make
    // previous (-2 + 3) % 3 = 1, "b", where the last entry, "c", is expected.
    const std::vector<Case> cases{
        {"next in the middle", three, "b", 1, "c"},
        {"previous in the middle", three, "b", -1, "a"},
        {"next on the last wraps to the first", three, "c", 1, "a"},
        {"previous on the first wraps to the last", three, "a", -1, "c"},
        {"next from outside the list is the first", three, "x", 1, "a"},
        {"previous from outside the list is the last", three, "x", -1, "c"},
        {"next with no preset is the first", three, "", 1, "a"},
        {"a list of one steps onto itself", {"a"}, "a", 1, "a"},
        {"ids compare case-sensitively", three, "B", 1, "a"},
        {"an empty list goes nowhere", {}, "a", 1, ""},
        {"an empty list goes nowhere backwards", {}, "", -1, ""},
    };

    for (const auto& c : cases)
        EXPECT_EQ(stepTarget(c.order, c.current, c.delta), c.target) << c.what;
}

TEST_F(EditorPresetsTest, StepOrderFollowsTheExplorerOnlyWhileItHoldsTheCurrentPreset)
{
    writePresetFile("Mine.zelvorin", presetText("Mine"));
    PresetLibrary library;
    const auto library_order = allIds(library);
    // User presets are listed ahead of the factory ones, so the library's order cannot be mistaken
    // for the drive list below.
    ASSERT_EQ(library_order[0], "user:Mine.zelvorin");

    // These must be real factory ids: stepOrder skips ids the library does not hold, and the
    // second case expects this list back whole.
    const juce::StringArray drive{"factory:warm_tape", "factory:tube_push", "factory:fuzz_box"};

    struct Case
    {
        const char* what;
        juce::StringArray browseOrder;
        juce::String current;
        juce::StringArray expected;
    };

    // With user:Gone.zelvorin skipped, three ids leave two, which is enough to step through. Two
    // ids leave one, and then the whole library is used although the current preset is still in
    // the explorer's list.
    const std::vector<Case> cases{
        {"no explorer order", {}, "factory:tube_push", library_order},
        {"the current preset in the explorer's order", drive, "factory:tube_push", drive},
        {"the current preset outside it", drive, "factory:robot_voice", library_order},
        {"no current preset", drive, "", library_order},
        {"presets gone from the library are skipped",
         {"factory:warm_tape", "user:Gone.zelvorin", "factory:fuzz_box"},
         "factory:warm_tape",
         {"factory:warm_tape", "factory:fuzz_box"}},
        {"fewer than two left fall back to the library",
         {"user:Gone.zelvorin", "factory:fuzz_box"},
         "factory:fuzz_box",
         library_order},
    };

    for (const auto& c : cases)
        EXPECT_EQ(stepOrder(library, c.browseOrder, c.current), c.expected) << c.what;
}

TEST_F(EditorPresetsTest, StepOrderOfAnEmptyLibraryIsEmpty)
{
    PresetLibrary library;
    // A new library already holds the factory presets, so emptying the list by hand is the way to
    // get a library with nothing in it.
    library.allPresets.clear();

    // Both ids are unknown to the emptied library, so the order falls back to the library's, which
    // is empty too. stepTarget must then give an empty id instead of indexing into nothing.
    const auto order = stepOrder(library, {"factory:warm_tape", "factory:tube_push"}, "factory:warm_tape");
    EXPECT_TRUE(order.isEmpty());
    EXPECT_EQ(stepTarget(order, "factory:warm_tape", 1), "");
}

TEST_F(EditorPresetsTest, AFactoryPresetIsReadWithItsListing)
{
    PresetLibrary library;
    juce::String error;

    const auto preset = readPresetForLoading(library, "factory:robot_voice", error);
    // Fatal, because the lines below dereference the optional.
    ASSERT_TRUE(preset.has_value()) << error;
    EXPECT_EQ(preset->info.name, "Robot Voice");
    EXPECT_TRUE(preset->json["source"].toString().isNotEmpty());

    const auto identity = identityForPreset(preset->info);
    EXPECT_EQ(identity.effectName, "Robot Voice");
    EXPECT_EQ(identity.presetId, "factory:robot_voice");
    EXPECT_EQ(identity.category, "Weird");
    EXPECT_EQ(identity.uses, juce::StringArray("Vocals"));
    // The request stored with the preset ends up as the identity's history.
    EXPECT_EQ(identity.history, "make my voice sound like a robot");
    // A preset fresh from its file carries nothing over from earlier edits, so the flags, base
    // source and home knobs all start clear.
    EXPECT_FALSE(identity.unsaved);
    EXPECT_FALSE(identity.rebasePending);
    EXPECT_FALSE(identity.keepHomeKnobs);
    EXPECT_TRUE(identity.baseSource.isEmpty());
    EXPECT_EQ(identity.homeKnobs, Identity::Knobs{});
}

TEST_F(EditorPresetsTest, AnUnknownIdIsQuietUnlessItWasAUserPreset)
{
    PresetLibrary library;
    juce::String error;

    // Without the user: prefix a missing id leaves the error empty, so the caller has nothing to
    // show. With it, the musician is told. That message names no preset, as there is no listing to
    // take a name from.
    EXPECT_FALSE(readPresetForLoading(library, "factory:nothing_like_it", error).has_value());
    EXPECT_EQ(error, "");

    EXPECT_FALSE(readPresetForLoading(library, "user:Never There.zelvorin", error).has_value());
    EXPECT_EQ(error, "That preset is no longer in the presets folder.");
}

TEST_F(EditorPresetsTest, AUserPresetFileThatVanishedAfterListingGivesAMessage)
{
    const auto file = writePresetFile("Brief.zelvorin", presetText("Brief"));
    PresetLibrary library;
    // Makes sure the preset was listed, so that the failure below comes from the deleted file and
    // not from an id that was never known.
    ASSERT_NE(library.findPreset("user:Brief.zelvorin"), nullptr);
    ASSERT_TRUE(file.deleteFile());
    juce::String error;

    EXPECT_FALSE(readPresetForLoading(library, "user:Brief.zelvorin", error).has_value());
    // The literal is split before "Brief" because B is a hex digit: written in one piece, the
    // escape \x9c would swallow it and no longer be a single byte.
    EXPECT_EQ(error, juce::CharPointer_UTF8("\xe2\x80\x9c"
                                            "Brief\xe2\x80\x9d is no longer in the presets folder."));
    EXPECT_EQ(library.findPreset("user:Brief.zelvorin"), nullptr) << "the stale entry is dropped";
}

TEST_F(EditorPresetsTest, AUserPresetFileDamagedAfterListingGivesAMessage)
{
    const auto file = writePresetFile("Brief.zelvorin", presetText("Brief"));
    PresetLibrary library;
    // Cut off inside a string, so it is no longer valid JSON. The listing still has the good
    // entry, which shows that loading reads the file again.
    ASSERT_TRUE(file.replaceWithText("{\"name\": \"Brief\", \"sour"));
    juce::String error;

    EXPECT_FALSE(readPresetForLoading(library, "user:Brief.zelvorin", error).has_value());
    EXPECT_EQ(error, "That preset file is damaged.");
}

TEST_F(EditorPresetsTest, AUserPresetFileChangedAfterListingLoadsWhatItHoldsNow)
{
    const auto file = writePresetFile("Brief.zelvorin", presetText("Brief"));
    PresetLibrary library;
    // The file keeps its name, so the id user:Brief.zelvorin still finds it although the preset
    // inside is now called Replaced.
    ASSERT_TRUE(file.replaceWithText(presetText("Replaced", "Space", "process = *(0.5), *(0.5);")));
    juce::String error;

    const auto preset = readPresetForLoading(library, "user:Brief.zelvorin", error);
    ASSERT_TRUE(preset.has_value()) << error;
    EXPECT_EQ(preset->info.name, "Replaced");
    EXPECT_EQ(preset->info.category, "Space");
    EXPECT_EQ(preset->json["source"].toString(), "process = *(0.5), *(0.5);");
    EXPECT_EQ(library.findPreset("user:Brief.zelvorin")->name, "Replaced") << "the library was rescanned";
}

TEST(EditorPresetTexts, DeleteNoticesSayWhatHappened)
{
    struct Case
    {
        const char* what;
        DeleteOutcome outcome;
        juce::String error;
        // Adds the sentence that the preset is still in My presets after a failure. The factory
        // case leaves it false, so there the error stands alone.
        bool stillListed;
        const char* notice;
    };

    const std::vector<Case> cases{
        {"into the Trash", DeleteOutcome::trashed, "", false,
         "Moved \xe2\x80\x9cOld\xe2\x80\x9d to the Trash."},
        {"removed outright", DeleteOutcome::deleted, "", false, "Deleted \xe2\x80\x9cOld\xe2\x80\x9d."},
        {"gone already", DeleteOutcome::alreadyGone, "", false,
         "\xe2\x80\x9cOld\xe2\x80\x9d is no longer in the presets folder."},
        {"the Trash refused", DeleteOutcome::failed, "The preset couldn't be moved to the Trash.", true,
         "The preset couldn't be moved to the Trash. \xe2\x80\x9cOld\xe2\x80\x9d is still in My presets."},
        {"a factory preset", DeleteOutcome::failed, "Only your own presets can be deleted.", false,
         "Only your own presets can be deleted."},
    };

    // The notices are UTF-8 bytes and need CharPointer_UTF8, since juce::String takes a plain char
    // pointer as ASCII.
    for (const auto& c : cases)
        EXPECT_EQ(deleteNotice(c.outcome, "Old", c.error, c.stillListed), juce::CharPointer_UTF8(c.notice))
            << c.what;
}

TEST_F(EditorPresetsTest, DeletingInAPresetsFolderOfOnesOwnRemovesOutright)
{
    const auto file = writePresetFile("Old.zelvorin", presetText("Old"));
    PresetLibrary library;
    juce::String error;

    // The fixture's folder is set through ZELVORIN_PRESET_DIR. Presets there are removed for good,
    // and no Trash folder may appear as a side effect.
    EXPECT_EQ(deleteUserPresetReporting(library, "user:Old.zelvorin", error), DeleteOutcome::deleted);
    EXPECT_FALSE(file.exists());
    EXPECT_FALSE(dataHome.getChildFile("Trash").exists());
}

TEST_F(EditorPresetsTest, DeletingAFileThatAlreadyWentIsNotCalledATrashMove)
{
    const auto file = writePresetFile("Old.zelvorin", presetText("Old"));
    PresetLibrary library;
    // Deleted behind the library's back: the entry is still listed, but there is nothing left to
    // trash or remove.
    ASSERT_TRUE(file.deleteFile());
    juce::String error;

    EXPECT_EQ(deleteUserPresetReporting(library, "user:Old.zelvorin", error), DeleteOutcome::alreadyGone);
}

TEST_F(EditorPresetsTest, DeletingInTheDocumentsFolderTrashesOrSaysItCouldNot)
{
    ::unsetenv("ZELVORIN_PRESET_DIR");
    ::setenv("XDG_DOCUMENTS_DIR", root.getChildFile("documents").getFullPathName().toRawUTF8(), 1);
    const auto folder = getPresetsFolder();
    // Stops the test before it writes anything if the changed variables did not lead into the
    // temporary folder.
    ASSERT_TRUE(folder.isAChildOf(root));
    ASSERT_TRUE(folder.createDirectory());
    const auto trashed = folder.getChildFile("Old.zelvorin");
    const auto stuck = folder.getChildFile("Stuck.zelvorin");
    ASSERT_TRUE(trashed.replaceWithText(presetText("Old")));
    ASSERT_TRUE(stuck.replaceWithText(presetText("Stuck")));
    // Constructed after the variables are set and both files are written, since it lists whatever
    // folder applies at that moment.
    PresetLibrary library;
    juce::String error;

    EXPECT_EQ(deleteUserPresetReporting(library, "user:Old.zelvorin", error), DeleteOutcome::trashed);
    EXPECT_TRUE(dataHome.getChildFile("Trash/files/Old.zelvorin").existsAsFile());

    // A plain file where the Trash should be.
    ASSERT_TRUE(dataHome.getChildFile("Trash").deleteRecursively());
    // No folder can be made where a plain file already stands, so the move fails whatever rights
    // the test runs with.
    ASSERT_TRUE(dataHome.getChildFile("Trash").replaceWithText("not a folder"));

    EXPECT_EQ(deleteUserPresetReporting(library, "user:Stuck.zelvorin", error), DeleteOutcome::failed);
    EXPECT_EQ(error, "The preset couldn't be moved to the Trash.");
    EXPECT_TRUE(stuck.existsAsFile());
    // A failed delete leaves both the file and its listing in place, so the musician can try
    // again.
    EXPECT_NE(library.findPreset("user:Stuck.zelvorin"), nullptr);

    ::setenv("XDG_DOCUMENTS_DIR", (zelvorin::test::testRootFolder() + "/home/Documents").c_str(), 1);
}
