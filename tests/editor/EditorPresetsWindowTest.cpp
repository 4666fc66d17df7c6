/*
 * Drives a real processor and its window through saving, loading, stepping, renaming, deleting and
 * browsing presets, mostly by calling the window's own handlers, and compares the files, the
 * library, the processor and the notice shown. The fixture constructs the processor before a test
 * writes its files, so tests rescan the library before they rely on them. Builds finish in the
 * background and are waited for with settle(). Clicks made with triggerClick() and changes to the
 * request box arrive through the message loop, so the queue has to run before their effects can be
 * checked.
 */
#include "editor/EditorPresetsTestSupport.h"
#include "editor/GlyphRecorder.h"

#include "core/Theme.h"
#include "editor/widgets/EditorText.h"

#include <gtest/gtest.h>

using namespace zelvorin::test;

namespace
{
using EditorPresetsWindowTest = EditorPresetFolders;

// A one-knob effect, so that moving the knob changes a loaded preset.
const juce::String oneKnob = "g = hslider(\"gain\", 0.5, 0, 1, 0.01);\nprocess = *(g), *(g);";

// One popover serves as both the save form and the question before loading, so being visible is
// not enough to tell which one is open.
bool popoverShows(const ZelvorinEditor& editor, bool saveForm)
{
    return editor.popover.isVisible() && editor.popover.saveForm == saveForm;
}
} // namespace

TEST_F(EditorPresetsWindowTest, SavingAnEffectThatIsNoPreset)
{
    buildEffect();
    const auto name = processor->getEffectName();
    // A failed ASSERT inside buildEffect ends that helper but not the test, so this stops the test
    // when no effect came out of it.
    ASSERT_TRUE(editor->hasEffect);

    editor->showSavePopover();
    ASSERT_TRUE(popoverShows(*editor, true));
    EXPECT_EQ(editor->popover.title, "Save preset");
    // The form offers a name that is free already, so pressing Save without typing does not run
    // into an existing preset.
    EXPECT_EQ(editor->popover.nameBox.getText(), processor->presetLibrary.makeUniqueName(name, {}));
    // The save form needs two of the three buttons; the question before loading uses the first one
    // as well.
    EXPECT_FALSE(editor->popover.firstButton.isVisible());
    EXPECT_EQ(editor->popover.middleButton.getButtonText(), "Cancel");
    EXPECT_EQ(editor->popover.lastButton.getButtonText(), "Save");
    // Exact pixels: the right edge lies at 638 + 340 = 978 and the bottom at 58 + 176 = 234. A
    // change to the window's layout has to be carried over here.
    EXPECT_EQ(editor->popover.getBounds(), juce::Rectangle<int>(638, 58, 340, 176));

    editor->popover.nameBox.setText("Night Drive", juce::sendNotification);
    EXPECT_EQ(editor->popover.hintFor(editor->popover.nameBox.getText()), "Saves to My presets.");
    editor->saveNamedPreset();

    EXPECT_TRUE(presets.getChildFile("Night Drive.zelvorin").existsAsFile());
    EXPECT_FALSE(editor->popover.isVisible());
    EXPECT_EQ(editor->noticeText, "Saved " + inQuotes("Night Drive") + " to My presets.");
    // After the save the effect is that preset: the id comes from the file name, the effect takes
    // the typed name, and no change is left to save.
    EXPECT_EQ(processor->getPresetId(), "user:Night Drive.zelvorin");
    EXPECT_EQ(processor->getEffectName(), "Night Drive");
    EXPECT_FALSE(processor->hasUnsavedChanges());
}

TEST_F(EditorPresetsWindowTest, ABlankNameSavesNothingAndAFailedSaveKeepsThePopover)
{
    buildEffect();
    editor->showSavePopover();

    editor->popover.nameBox.setText("   ", juce::sendNotification);
    EXPECT_EQ(editor->popover.hintFor(editor->popover.nameBox.getText()), "Type a name.");
    editor->saveNamedPreset();
    EXPECT_TRUE(popoverShows(*editor, true));
    // The presets folder is made when a save needs it, so a blank name must not leave one behind.
    // The plain file written next also needs this path to be free.
    EXPECT_FALSE(presets.exists());

    // A plain file where the presets folder should be.
    ASSERT_TRUE(presets.replaceWithText("not a folder"));
    editor->popover.nameBox.setText("Night Drive", juce::sendNotification);
    editor->saveNamedPreset();
    // The form stays open with the typed name, so the musician can try again without typing it a
    // second time.
    EXPECT_TRUE(popoverShows(*editor, true));
    EXPECT_EQ(editor->popover.nameBox.getText(), "Night Drive");
    EXPECT_EQ(editor->noticeText,
              "Zelvorin couldn't make its presets folder " + inQuotes(presets.getFullPathName()) + ".");
    // The effect must not take the id of a preset that was never written, or it would pass for
    // saved.
    EXPECT_TRUE(processor->getPresetId().isEmpty());
}

TEST_F(EditorPresetsWindowTest, SaveTitlesFollowThePresetAndItsChanges)
{
    writeUserPreset("Warm Glue", oneKnob);
    processor->presetLibrary.scanUserPresets();
    loadAndSettle(userId("Warm Glue"));

    editor->showSavePopover();
    // An unchanged preset saves as a copy, and its own name is taken by its own file, hence the 2.
    EXPECT_EQ(editor->popover.title, "Save a copy");
    EXPECT_EQ(editor->popover.nameBox.getText(), "Warm Glue 2");

    // The value is normalised to 0..1. The slider in oneKnob starts at 0.5 in a range of 0 to 1,
    // so 0.9 is clearly a change.
    processor->parameters.getParameter("knob1")->setValueNotifyingHost(0.9f);
    // The window learns of the change when it refreshes. Calling this directly saves waiting for
    // its timer.
    editor->refreshFromProcessor();
    ASSERT_TRUE(editor->modified);
    // Showing the popover again while it is open works out the title afresh from the changed
    // state.
    editor->showSavePopover();
    EXPECT_EQ(editor->popover.title, "Save a new version");
    EXPECT_EQ(editor->popover.hintFor("Night Drive"),
              "A new version in My presets. " + inQuotes("Warm Glue") + " stays as it was.");
    // A taken name wins over the new-version hint, and the comparison ignores case.
    EXPECT_EQ(editor->popover.hintFor("warm glue"),
              inQuotes("warm glue") + " is already taken, so this saves as " + inQuotes("warm glue 2") + ".");
}

TEST_F(EditorPresetsWindowTest, LoadingOverUnsavedWorkAsksFirst)
{
    writeUserPreset("Warm Glue");
    processor->presetLibrary.scanUserPresets();
    // Gives the processor an effect with no preset id, which is what counts as unsaved here.
    buildEffect();
    const auto name = processor->getEffectName();

    editor->askBeforeLoading(userId("Warm Glue"));
    ASSERT_TRUE(popoverShows(*editor, false));
    // Remembers which preset to load while the question waits for its answer.
    EXPECT_EQ(editor->pendingPresetId, userId("Warm Glue"));
    EXPECT_EQ(editor->popover.title, inQuotes(name) + " isn't saved yet.");
    EXPECT_EQ(editor->popover.message,
              "Loading " + inQuotes("Warm Glue") + " replaces it. Save it to My presets first?");
    EXPECT_EQ(editor->popover.firstButton.getButtonText(), "Cancel");
    EXPECT_EQ(editor->popover.middleButton.getButtonText(), "Load anyway");
    EXPECT_EQ(editor->popover.lastButton.getButtonText(), "Save, then load");
    // The question has its own place and size, separate from the save form's.
    EXPECT_EQ(editor->popover.getBounds(), juce::Rectangle<int>(150, 54, 380, 136));
    EXPECT_NE(processor->getStatus().kind, Status::building) << "nothing loads before the answer";

    // Cancel keeps the effect.
    editor->popover.firstButton.triggerClick();
    // triggerClick() just posts a message, so the button's handler has not run until the queue is
    // worked through.
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_FALSE(editor->popover.isVisible());
    EXPECT_TRUE(processor->getPresetId().isEmpty());

    // "Load anyway" drops the unsaved effect.
    editor->askBeforeLoading(userId("Warm Glue"));
    editor->popover.middleButton.triggerClick();
    ASSERT_TRUE(runQueuedMessages());
    // The answer starts a build, and the preset id checked below belongs to the finished load.
    ASSERT_TRUE(settle());
    EXPECT_FALSE(editor->popover.isVisible());
    EXPECT_EQ(processor->getPresetId(), userId("Warm Glue"));
    // Loading anyway must not quietly write the dropped effect to disk.
    EXPECT_FALSE(presets.getChildFile(makeSafeFileName(name)).exists());
}

TEST_F(EditorPresetsWindowTest, SaveThenLoadKeepsTheWorkAsAPreset)
{
    writeUserPreset("Warm Glue");
    processor->presetLibrary.scanUserPresets();
    buildEffect();
    const auto name = processor->getEffectName();

    editor->askBeforeLoading(userId("Warm Glue"));
    editor->popover.lastButton.triggerClick();
    ASSERT_TRUE(runQueuedMessages());
    ASSERT_TRUE(settle());

    // The effect was saved under its own name without the save form being opened, as the question
    // already settled that.
    EXPECT_TRUE(presets.getChildFile(makeSafeFileName(name)).existsAsFile());
    // The notice tells of the save even though a preset was loaded after it.
    EXPECT_EQ(editor->noticeText, "Saved " + inQuotes(name) + " to My presets.");
    EXPECT_EQ(processor->getPresetId(), userId("Warm Glue"));
}

TEST_F(EditorPresetsWindowTest, SaveThenLoadThatCannotSaveLoadsNothing)
{
    buildEffect();
    // Kept to show at the end that the unsaved effect is still the one in the processor.
    const auto source = processor->getSource();
    writeUserPreset("Warm Glue");
    processor->presetLibrary.scanUserPresets();

    editor->askBeforeLoading(userId("Warm Glue"));
    // The folder is broken after the question opens, so that the preset was still listed when it
    // was asked for. The folder has to go first, because a plain file cannot replace it.
    ASSERT_TRUE(presets.deleteRecursively());
    ASSERT_TRUE(presets.replaceWithText("not a folder"));
    editor->savePresetFromPopover();
    ASSERT_TRUE(runQueuedMessages());

    EXPECT_EQ(editor->noticeText,
              "Zelvorin couldn't make its presets folder " + inQuotes(presets.getFullPathName()) + ".");
    // The order matters here: were the load to start although the save failed, the unsaved effect
    // would be lost.
    EXPECT_NE(processor->getStatus().kind, Status::building);
    EXPECT_EQ(processor->getSource(), source);
}

TEST_F(EditorPresetsWindowTest, WithoutUnsavedWorkAPresetLoadsAtOnceAndTheOneThatPlaysIsLeftAlone)
{
    writeUserPreset("One");
    writeUserPreset("Two");
    processor->presetLibrary.scanUserPresets();
    // A preset that was just loaded has no changes, so there is nothing to ask about in either
    // step below.
    loadAndSettle(userId("One"));

    editor->askBeforeLoading(userId("One"));
    EXPECT_FALSE(editor->popover.isVisible());
    EXPECT_NE(processor->getStatus().kind, Status::building)
        << "the preset that plays unchanged is not reloaded";

    editor->askBeforeLoading(userId("Two"));
    EXPECT_FALSE(editor->popover.isVisible());
    ASSERT_TRUE(settle());
    EXPECT_EQ(processor->getPresetId(), userId("Two"));
}

TEST_F(EditorPresetsWindowTest, ChoosingThePresetThatPlaysWithChangesAsksAboutANewVersion)
{
    writeUserPreset("Warm Glue", oneKnob);
    processor->presetLibrary.scanUserPresets();
    loadAndSettle(userId("Warm Glue"));
    processor->parameters.getParameter("knob1")->setValueNotifyingHost(0.9f);
    editor->refreshFromProcessor();

    // Reloading the preset that already plays would throw the moved knob away, so the same id is
    // ignored just while nothing has changed.
    editor->askBeforeLoading(userId("Warm Glue"));
    ASSERT_TRUE(popoverShows(*editor, false));
    EXPECT_EQ(editor->popover.title, "Your changes to " + inQuotes("Warm Glue") + " aren't saved.");
    // The offered name is the next free one, since "Warm Glue" belongs to the preset being
    // reloaded.
    EXPECT_EQ(editor->popover.message, "Loading " + inQuotes("Warm Glue") +
                                           " replaces them. Save them as a new version, " +
                                           inQuotes("Warm Glue 2") + ", first?");
}

TEST_F(EditorPresetsWindowTest, LoadingAPresetEndsTheWaitForAReply)
{
    writeUserPreset("Warm Glue");
    processor->presetLibrary.scanUserPresets();
    // Sets the waiting state directly, as if a request were out, and the next line lets the
    // window's controls follow it.
    editor->awaitingReply = 1;
    editor->updateActionButton();

    // The wait ends as soon as the load is accepted. The two checks below come before settle(), so
    // they do not depend on the build being finished.
    ASSERT_TRUE(editor->loadPreset(userId("Warm Glue")));
    EXPECT_EQ(editor->awaitingReply, 0);
    EXPECT_FALSE(editor->callout.isVisible());
    ASSERT_TRUE(settle());
    EXPECT_EQ(processor->getPresetId(), userId("Warm Glue"));
}

TEST_F(EditorPresetsWindowTest, APresetFileThatWentOrChangedAfterListingIsNeverPresentedStale)
{
    const auto gone = writeUserPreset("Gone");
    const auto changed = writeUserPreset("Changed");
    // Both files are listed while they are still intact, so everything after this works against a
    // stale listing.
    processor->presetLibrary.scanUserPresets();
    buildEffect();
    const auto source = processor->getSource();

    ASSERT_TRUE(gone.deleteFile());
    EXPECT_FALSE(editor->loadPreset(userId("Gone")));
    EXPECT_EQ(editor->noticeText, inQuotes("Gone") + " is no longer in the presets folder.");
    // A refused load must leave the effect alone: no build starts and the source stays the same.
    EXPECT_NE(processor->getStatus().kind, Status::building);
    EXPECT_EQ(processor->getSource(), source);

    // Holds no category and no request, and loads all the same: a name and a source are enough.
    ASSERT_TRUE(changed.replaceWithText(
        "{\"schemaVersion\": 2, \"name\": \"Replaced\", \"source\": \"process = *(0.25), *(0.25);\"}"));
    ASSERT_TRUE(editor->loadPreset(userId("Changed")));
    ASSERT_TRUE(settle());
    // The effect takes the name from the file as it is now, not the listed "Changed".
    EXPECT_EQ(processor->getEffectName(), "Replaced");
    EXPECT_EQ(processor->getSource(), "process = *(0.25), *(0.25);");
}

TEST_F(EditorPresetsWindowTest, PreviousAndNextWrapThroughTheLibrary)
{
    writeUserPreset("Oldest");
    writeUserPreset("Newest");
    processor->presetLibrary.scanUserPresets();
    const auto& all = processor->presetLibrary.allPresets;
    // writeUserPreset dates each file later than the one before, so the one written last comes
    // first, ahead of the factory presets.
    ASSERT_EQ(all.front().id, userId("Newest"));
    // Copied rather than referenced, because the list it comes from belongs to the library and can
    // change on a rescan.
    const auto lastId = all.back().id;

    // From an effect in no list, next asks about the first preset and previous about the last.
    buildEffect();
    // Stepping away from unsaved work goes through the same question as choosing a preset.
    editor->stepPreset(+1);
    ASSERT_TRUE(popoverShows(*editor, false));
    EXPECT_EQ(editor->pendingPresetId, userId("Newest"));
    // Stepping again while the question is open replaces the pending preset. The effect is still
    // in no list, so previous means the last entry.
    editor->stepPreset(-1);
    EXPECT_EQ(editor->pendingPresetId, lastId);
    // Closes the question without answering it, so the effect is neither saved nor replaced.
    editor->popover.setVisible(false);

    // With no unsaved work the step loads at once; next on the first of the
    // explorer's order goes on, previous on the first wraps to its last.
    loadAndSettle(userId("Newest"));
    // Two entries, with the current one at index 0. Next goes to 1, next again wraps from 2 to 0,
    // and previous wraps from -1 to 1. In library order the step after Oldest would reach a
    // factory preset instead, so the wrap shows that this list is in use.
    editor->browseOrder = {userId("Newest"), userId("Oldest")};
    editor->stepPreset(+1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(processor->getPresetId(), userId("Oldest"));
    editor->stepPreset(+1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(processor->getPresetId(), userId("Newest"));
    editor->stepPreset(-1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(processor->getPresetId(), userId("Oldest"));
}

TEST_F(EditorPresetsWindowTest, RenamingThePresetThatPlaysRenamesTheEffect)
{
    writeUserPreset("Warm Glue");
    processor->presetLibrary.scanUserPresets();
    loadAndSettle(userId("Warm Glue"));
    // Contains the id that the rename is about to retire. A list with a dead id in it is no use
    // for stepping, so the rename is expected to clear it.
    editor->browseOrder = {userId("Warm Glue"), "factory:tape_echo"};

    editor->openPresetExplorer();
    ASSERT_TRUE(editor->explorer.isVisible());
    editor->handleExplorerRename(userId("Warm Glue"), "Cold Glue");

    EXPECT_TRUE(presets.getChildFile("Cold Glue.zelvorin").existsAsFile());
    EXPECT_FALSE(presets.getChildFile("Warm Glue.zelvorin").exists());
    // The id is built from the file name, so a rename changes it. Each place that holds the old id
    // has to follow: the processor, the snapshot kept for the explorer and the explorer's
    // selection. One left behind would point to a file that no longer exists.
    EXPECT_EQ(processor->getPresetId(), userId("Cold Glue"));
    EXPECT_EQ(processor->getEffectName(), "Cold Glue");
    EXPECT_EQ(editor->previewSnapshot.identity.presetId, userId("Cold Glue"));
    EXPECT_EQ(editor->explorer.selectedId, userId("Cold Glue"));
    EXPECT_TRUE(editor->browseOrder.isEmpty());

    // A preset whose file went meanwhile is not blamed on its owner.
    writeUserPreset("Brief");
    // Lists the new file, so that deleting it next makes the entry stale rather than unknown.
    editor->explorer.reloadLibrary();
    ASSERT_TRUE(presets.getChildFile("Brief.zelvorin").deleteFile());
    editor->handleExplorerRename(userId("Brief"), "Longer");
    EXPECT_EQ(editor->noticeText, inQuotes("Brief") + " is no longer in the presets folder.");
}

TEST_F(EditorPresetsWindowTest, DeletingTheMusiciansOwnPresetKeepsItsEffectPlayingUnsaved)
{
    writeUserPreset("Warm Glue");
    processor->presetLibrary.scanUserPresets();
    loadAndSettle(userId("Warm Glue"));
    // Deleting the file must not touch the sound, so the source is compared afterwards.
    const auto source = processor->getSource();

    editor->openPresetExplorer();
    editor->handleExplorerDelete(userId("Warm Glue"));

    // A presets folder of one's own has no Trash: the notice says what really happened.
    EXPECT_EQ(editor->noticeText, "Deleted " + inQuotes("Warm Glue") + ".");
    EXPECT_FALSE(presets.getChildFile("Warm Glue.zelvorin").exists());
    EXPECT_FALSE(dataHome.getChildFile("Trash").exists());
    // No file holds the effect any more, so it loses its preset id and counts as unsaved work.
    EXPECT_TRUE(processor->getPresetId().isEmpty());
    EXPECT_EQ(processor->getSource(), source);
    EXPECT_TRUE(processor->hasUnsavedChanges());
    // The open explorer has its own copy of this flag. It has to be updated too, because a load
    // from there must ask before replacing what is now unsaved.
    EXPECT_TRUE(editor->explorerContext.hasUnsavedChanges);
    EXPECT_TRUE(editor->explorer.selectedId.isEmpty());
}

TEST_F(EditorPresetsWindowTest, DeletingAPreviewedPresetReturnsToTheEffectFromBefore)
{
    writeUserPreset("Warm Glue", "process = *(0.25), *(0.25);");
    processor->presetLibrary.scanUserPresets();
    buildEffect();
    // The effect to come back to. Its source differs from the previewed preset's, *(0.5) against
    // *(0.25), so the two cannot be confused.
    const auto before = processor->getSource();

    editor->openPresetExplorer();
    // Calls the explorer's callback directly, which starts the preview without a click on a row.
    editor->explorer.onPreview(userId("Warm Glue"));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(editor->previewing);
    ASSERT_EQ(processor->getPresetId(), userId("Warm Glue"));

    // Here the preset that plays is just a preview, so unlike in the test above, deleting it
    // brings the earlier effect back instead of keeping the sound.
    editor->handleExplorerDelete(userId("Warm Glue"));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(editor->previewing);
    EXPECT_EQ(processor->getSource(), before);
    // The effect from before never was a preset, and returning to it must not leave the previewed
    // preset's id behind.
    EXPECT_TRUE(processor->getPresetId().isEmpty());
}

TEST_F(EditorPresetsWindowTest, DeletingInDocumentsSaysTrashOnlyWhenThePresetIsInTheTrash)
{
    // Must come first: it moves the folder that writeUserPreset writes to and the rescan below
    // reads.
    usePresetsInDocuments();
    writeUserPreset("Old");
    writeUserPreset("Stuck");
    processor->presetLibrary.scanUserPresets();
    editor->openPresetExplorer();

    editor->handleExplorerDelete(userId("Old"));
    EXPECT_EQ(editor->noticeText, "Moved " + inQuotes("Old") + " to the Trash.");
    EXPECT_TRUE(dataHome.getChildFile("Trash/files/Old.zelvorin").existsAsFile());

    // A plain file where the Trash should be: the preset stays, and the window says so.
    ASSERT_TRUE(dataHome.getChildFile("Trash").deleteRecursively());
    // With a file in its place the Trash folder cannot be created, so the move has to fail.
    ASSERT_TRUE(dataHome.getChildFile("Trash").replaceWithText("not a folder"));
    editor->handleExplorerDelete(userId("Stuck"));
    EXPECT_EQ(editor->noticeText,
              "The preset couldn't be moved to the Trash. " + inQuotes("Stuck") + " is still in My presets.");
    EXPECT_TRUE(presets.getChildFile("Stuck.zelvorin").existsAsFile());
    // The listing must agree with the notice: what could not be trashed is still offered.
    EXPECT_NE(processor->presetLibrary.findPreset(userId("Stuck")), nullptr);
}

TEST_F(EditorPresetsWindowTest, LoadingFromTheExplorer)
{
    writeUserPreset("Oldest");
    writeUserPreset("Newest");
    processor->presetLibrary.scanUserPresets();

    editor->openPresetExplorer();
    // No effect was built, so there is no unsaved work and the load below goes ahead without a
    // question.
    editor->explorer.setSelectedId(userId("Oldest"));
    editor->handleExplorerLoad(PresetExplorer::load);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(editor->explorer.isVisible());
    EXPECT_EQ(editor->noticeText, "Loaded " + inQuotes("Oldest") + ".");
    EXPECT_EQ(processor->getPresetId(), userId("Oldest"));
    EXPECT_TRUE(editor->browseOrder.isEmpty())
        << "an unfiltered explorer leaves previous/next in library order";

    // A preset that went after the explorer listed it: a message, no load, the explorer stays.
    editor->openPresetExplorer();
    editor->explorer.setSelectedId(userId("Newest"));
    // Deleted while the explorer shows it, so the selected row now stands for a missing file.
    ASSERT_TRUE(presets.getChildFile("Newest.zelvorin").deleteFile());
    editor->handleExplorerLoad(PresetExplorer::load);
    EXPECT_EQ(editor->noticeText, inQuotes("Newest") + " is no longer in the presets folder.");
    EXPECT_TRUE(editor->explorer.isVisible());
    EXPECT_NE(processor->getStatus().kind, Status::building);
    // The failed load leaves the preset loaded in the first half of the test in place.
    EXPECT_EQ(processor->getPresetId(), userId("Oldest"));
}

TEST_F(EditorPresetsWindowTest, ALoadFromAFilteredExplorerMakesPreviousAndNextStepThroughItsList)
{
    writeUserPreset("Oldest");
    writeUserPreset("Middle");
    writeUserPreset("Newest");
    processor->presetLibrary.scanUserPresets();

    editor->openPresetExplorer();
    // Sets the filter's field directly, so refresh() is needed for the visible list to take it up.
    editor->explorer.group = "mine";
    editor->explorer.refresh();
    const auto mine = editor->explorer.visibleIds();
    // Spelt out in full to fix the order, newest first, on which the step at the end depends.
    ASSERT_EQ(mine, juce::StringArray(userId("Newest"), userId("Middle"), userId("Oldest")));
    editor->explorer.setSelectedId(userId("Oldest"));
    editor->handleExplorerLoad(PresetExplorer::load);
    ASSERT_TRUE(settle());
    // Loading from a filtered list hands over both the ids and a summary of the filter, so the two
    // describe the same list.
    EXPECT_EQ(editor->browseOrder, mine);
    EXPECT_EQ(editor->browseContext, editor->explorer.filterSummary());
    EXPECT_TRUE(editor->browseContext.isNotEmpty());

    // Next on the last of the three wraps to the first of them, not to the factory presets.
    editor->stepPreset(+1);
    ASSERT_TRUE(settle());
    // Oldest is at index 2 of three, so the next index, 3, wraps to 0, which is Newest.
    EXPECT_EQ(processor->getPresetId(), userId("Newest"));
}

TEST_F(EditorPresetsWindowTest, SaveThenLoadFromTheExplorerKeepsTheEffectFromBefore)
{
    writeUserPreset("Warm Glue");
    processor->presetLibrary.scanUserPresets();
    buildEffect();
    const auto name = processor->getEffectName();

    editor->openPresetExplorer();
    editor->explorer.setSelectedId(userId("Warm Glue"));
    // Does not load yet: with unsaved work the first request to load turns into the explorer's own
    // question.
    editor->handleExplorerLoad(PresetExplorer::load);
    EXPECT_TRUE(editor->explorer.asking) << "unsaved work: the explorer asks first";
    EXPECT_NE(processor->getStatus().kind, Status::building);

    editor->handleExplorerLoad(PresetExplorer::saveThenLoad);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(presets.getChildFile(makeSafeFileName(name)).existsAsFile());
    // One notice covers both steps, unlike the window's question, which reports just the save.
    EXPECT_EQ(editor->noticeText,
              "Saved " + inQuotes(name) + " to My presets, then loaded " + inQuotes("Warm Glue") + ".");
    EXPECT_EQ(processor->getPresetId(), userId("Warm Glue"));
    EXPECT_FALSE(editor->explorer.isVisible());
}

// The version is saved, but the chosen preset then fails to load: the work is
// a preset now, so the question is over and pressing the primary button again
// makes no second copy, here or in the window's own question.
TEST_F(EditorPresetsWindowTest, AfterASavedVersionWhoseLoadFailedTheQuestionNoLongerOffersToSave)
{
    const juce::String noEffect = "This preset doesn't contain an effect.";
    // Readable JSON with a name but no source: the library lists it and the load then fails.
    writePresetFile("Hollow.zelvorin", "{\"schemaVersion\": 2, \"name\": \"Hollow\"}");
    processor->presetLibrary.scanUserPresets();
    buildEffect();
    const auto name = processor->getEffectName();
    // Counts the presets on disk. Hollow is the first, the saved effect makes two, and the effect
    // saved at the end makes three.
    const auto savedFiles = [this]
    { return presets.getNumberOfChildFiles(juce::File::findFiles, "*.zelvorin"); };

    editor->openPresetExplorer();
    editor->explorer.setSelectedId("user:Hollow.zelvorin");
    editor->handleExplorerLoad(PresetExplorer::load);
    ASSERT_TRUE(editor->explorer.asking);
    // While the question is open the primary button saves and then loads, so this one click writes
    // a file and then meets the load that fails.
    editor->explorer.loadButton.triggerClick();
    ASSERT_TRUE(runQueuedMessages());

    EXPECT_EQ(savedFiles(), 2);
    // Both results have to show, or the musician would not know that the work was saved although
    // the load failed.
    EXPECT_EQ(editor->noticeText, "Saved " + inQuotes(name) + " to My presets. " + noEffect);
    EXPECT_TRUE(editor->explorer.isVisible());
    // The work is no longer unsaved, so the button goes back to a plain load and the choice to
    // load without saving disappears.
    EXPECT_FALSE(editor->explorer.asking);
    EXPECT_EQ(editor->explorer.loadButton.getButtonText(), "Load");
    EXPECT_FALSE(editor->explorer.loadWithoutSavingButton.isVisible());

    editor->explorer.loadButton.triggerClick();
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_EQ(savedFiles(), 2) << "no second copy";
    EXPECT_EQ(editor->noticeText, noEffect);

    // Closing the explorer brings back the effect from before, as the preset it was saved as.
    editor->explorer.cancelButton.triggerClick();
    ASSERT_TRUE(runQueuedMessages());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(processor->hasUnsavedChanges());
    // The effect comes back with the id it gained from the save. Coming back without it would make
    // it look unsaved and invite another copy.
    EXPECT_EQ(processor->getPresetId(), userId(name));

    // The window's own question: once saved, choosing the preset again asks nothing.
    processor->requestBuild("process = *(0.25), *(0.25);", "quieter still");
    ASSERT_TRUE(settle());
    // Used just as the message if the last question wrongly appears.
    const auto second = processor->getEffectName();
    editor->askBeforeLoading("user:Hollow.zelvorin");
    ASSERT_TRUE(editor->popover.isVisible());
    editor->popover.lastButton.triggerClick();
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_EQ(savedFiles(), 3);
    // This is what keeps the question from appearing again, even though the chosen preset still
    // has not loaded.
    EXPECT_FALSE(processor->hasUnsavedChanges());
    editor->askBeforeLoading("user:Hollow.zelvorin");
    EXPECT_FALSE(editor->popover.isVisible()) << second;
    EXPECT_EQ(savedFiles(), 3);
}

TEST_F(EditorPresetsWindowTest, TwoWindowsOfTwoPluginInstancesSeeEachOthersPresetsAfterARescan)
{
    // A second plugin instance with its own library, sharing nothing with the first but the folder
    // on disk.
    auto otherProcessor = std::make_unique<ZelvorinProcessor>();
    otherProcessor->prepareToPlay(testRate, testBlock);
    auto otherEditor = std::make_unique<ZelvorinEditor>(*otherProcessor);

    buildEffect();
    editor->showSavePopover();
    // No notification is sent, so the save has to read the name from the box itself.
    editor->popover.nameBox.setText("From The First", juce::dontSendNotification);
    editor->saveNamedPreset();
    ASSERT_EQ(processor->getPresetId(), userId("From The First"));

    // Each library keeps its own listing, so a preset saved elsewhere stays unknown until this one
    // scans again.
    EXPECT_EQ(otherProcessor->presetLibrary.findPreset(userId("From The First")), nullptr);
    // Opening the explorer rescans the folder, which is how the second window finds the new file.
    otherEditor->openPresetExplorer();
    EXPECT_TRUE(otherEditor->explorer.visibleIds().contains(userId("From The First")));

    otherEditor->explorer.setSelectedId(userId("From The First"));
    otherEditor->handleExplorerLoad(PresetExplorer::load);
    // The two-argument form waits for the second pair; the plain one would watch the fixture's own
    // processor.
    ASSERT_TRUE(settle(*otherProcessor, *otherEditor));
    EXPECT_EQ(otherProcessor->getPresetId(), userId("From The First"));

    otherEditor->showSavePopover();
    otherEditor->popover.nameBox.setText("From The Second", juce::dontSendNotification);
    otherEditor->saveNamedPreset();
    ASSERT_EQ(otherProcessor->getPresetId(), userId("From The Second"));

    // The name menu rescans before it lists.
    EXPECT_EQ(processor->presetLibrary.findPreset(userId("From The Second")), nullptr);
    editor->showNameMenu();
    // The rescan happens while the menu is being put together, so the menu can be closed at once,
    // without a choice.
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_NE(processor->presetLibrary.findPreset(userId("From The Second")), nullptr);

    // The window refers to its processor, so it has to go first.
    otherEditor.reset();
    otherProcessor.reset();
}

TEST_F(EditorPresetsWindowTest, SnapshotsOfTheSavePopoverAndTheQuestionInEveryTheme)
{
    writeUserPreset("Warm Glue");
    processor->presetLibrary.scanUserPresets();
    buildEffect();
    editor->setVisible(true);
    // Moves the clock on by 90 ticks of 1/30 s, three seconds, so that the pictures are not taken
    // halfway through the opening animation.
    finishReveal();
    const auto effectName = processor->getEffectName();

    // The popover's texts as painted, in painting order, and its panel.
    const auto checkPopover = [this](const juce::String& what, const juce::StringArray& expected)
    {
        const auto& theme = getCurrentTheme();
        const auto painting = paintWithTexts(*editor);
        writeSnapshot(*editor, what);
        // In the window's coordinates, like the recorded texts, so it can pick the popover's texts
        // out of everything the window paints.
        const auto bounds = editor->popover.getBounds().toFloat();

        juce::StringArray texts;
        std::vector<juce::Colour> colours;
        // Points into painting.texts, which stays unchanged for as long as the pointer is used.
        const PaintedText* previous = nullptr;
        for (const auto& run : painting.texts)
            if (bounds.contains(run.start))
            {
                // A line wrapped under the one before, in its colour, reads on from it.
                if (previous != nullptr && run.colour == previous->colour &&
                    run.start.y > previous->start.y &&
                    run.start.y - previous->start.y < 1.5f * run.fontHeight)
                    texts.set(texts.size() - 1, texts[texts.size() - 1] + " " + run.text);
                else
                {
                    texts.add(run.text);
                    // Added just when a text is added, never for a joined line, so the same index
                    // fits both lists.
                    colours.push_back(run.colour);
                }
                previous = &run;
            }

        EXPECT_EQ(texts, expected) << what << "\n" << painting.allTexts();
        // EXPECT_EQ lets the test go on after a mismatch, so the size is checked before the first
        // two colours are read.
        if (texts.size() >= 2)
        {
            EXPECT_EQ(colours[0], theme.text) << what << ": the title";
            EXPECT_EQ(colours[1], theme.mutedText) << what << ": " << texts[1];
        }

        // A spot meant to show bare panel, 20 pixels in from the left and 26 up from the bottom.
        // For the question at (150, 54) with a height of 136 that is the pixel (170, 164).
        const auto panel =
            painting.image.getPixelAt(editor->popover.getX() + 20, editor->popover.getBottom() - 26);
        // Both colours are made opaque first, so that just their red, green and blue count.
        EXPECT_EQ(panel.withAlpha((juce::uint8)255), theme.panel.withAlpha(1.0f)) << what;
    };

    for (const auto id : getThemeIds())
    {
        setCurrentTheme(id);
        // setCurrentTheme changes the theme all windows share; this makes the open window take it
        // up.
        editor->applyTheme();
        const auto key = getTheme(id).key;

        editor->showSavePopover();
        editor->popover.nameBox.setText("Warm Glue", juce::sendNotification);
        finishReveal();
        // Painting order, not reading order: the popover paints its own texts before its child
        // components, so the hint comes ahead of the text in the name box.
        checkPopover("popover-save-" + key, {"Save preset", "Name",
                                             inQuotes("Warm Glue") + " is already taken, so this saves as " +
                                                 inQuotes("Warm Glue 2") + ".",
                                             "Warm Glue", "Cancel", "Save"});

        // Asked while the save form is still open, so this also covers the popover changing from
        // one use to the other.
        editor->askBeforeLoading(userId("Warm Glue"));
        finishReveal();
        checkPopover("popover-question-" + key,
                     {inQuotes(effectName) + " isn't saved yet.",
                      "Loading " + inQuotes("Warm Glue") + " replaces it. Save it to My presets first?",
                      "Cancel", "Load anyway", "Save, then load"});
        editor->popover.setVisible(false);
    }

    // The current theme is shared and outlives this window, so the one the fixture starts with is
    // put back.
    setCurrentTheme(2);
}

TEST_F(EditorPresetsWindowTest, ClosingTheExplorerWithoutChoosingKeepsTheRequest)
{
    struct Case
    {
        const char* what;
        bool requestFailed;      // the request's build failed before the explorer opened
        bool previewStillBuilds; // Escape comes before the preview plays
    };
    // Covers all four combinations of a failed request and an unfinished preview.
    const Case cases[] = {{"a typed request", false, false},
                          {"a typed request, closed while the preview builds", false, true},
                          {"a failed request", true, false},
                          {"a failed request, closed while the preview builds", true, true}};

    writeUserPreset("Warm Glue", oneKnob);
    processor->presetLibrary.scanUserPresets();
    const juce::String typed = "my new idea for a shimmer";

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each round starts from a freshly built effect, so what the previous round left behind
        // does not matter.
        buildEffect();
        const auto before = processor->getSource();
        editor->requestBox.setText(typed, true);
        ASSERT_TRUE(runQueuedMessages()); // the box reports its change on the message loop
        ASSERT_EQ(processor->getRequest(), typed);
        if (c.requestFailed)
        {
            // The source names something undefined, so the build fails. The effect that worked
            // before stays, which is why "before" is taken ahead of this and holds for the failed
            // cases too.
            processor->requestBuild("process = nonexistent_thing;", typed);
            ASSERT_TRUE(settle());
            ASSERT_EQ(processor->getStatus().kind, Status::failed);
        }

        editor->openPresetExplorer();
        editor->explorer.selectPreset(userId("Warm Glue"), true);
        // Set as soon as the preview is asked for, so it holds while the preset is still building.
        ASSERT_TRUE(editor->previewing);
        if (!c.previewStillBuilds)
        {
            ASSERT_TRUE(settle());
            ASSERT_EQ(processor->getPresetId(), userId("Warm Glue"));
        }
        // Handed straight to the explorer, so keyboard focus plays no part. True means the key was
        // used.
        ASSERT_TRUE(editor->explorer.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
        ASSERT_FALSE(editor->explorer.isVisible());
        ASSERT_TRUE(settle()) << "the effect from before never came back";

        EXPECT_EQ(processor->getSource(), before);
        EXPECT_EQ(editor->requestBox.getText(), typed);
        EXPECT_EQ(processor->getRequest(), typed);
    }

    // A build the step loop starts from the request still clears the box once it plays.
    processor->requestBuild("process = *(0.25), *(0.25);", editor->requestBox.getText());
    ASSERT_TRUE(settle());
    // The last round leaves the typed words in the box. Keeping them through the explorer must not
    // stop a finished build from clearing the request it was made from.
    EXPECT_TRUE(editor->requestBox.isEmpty());
}

// A preset loaded from the explorer over a draft in the request box: the
// box, the state the host saves and a window opened afterwards all keep the
// musician's words; the preset's own go into the effect's history.
TEST_F(EditorPresetsWindowTest, APresetLoadedOverADraftKeepsTheMusiciansWords)
{
    struct Case
    {
        const char* what;
        juce::String draft;
        bool previewStillBuilds; // the explorer's preview builds as the load comes
    };
    const Case cases[] = {{"a draft", "my draft words", false},
                          {"a draft, loaded while its preview builds", "my draft words", true},
                          {"an empty box", "", false},
                          {"an empty box, loaded while its preview builds", "", true}};

    writeUserPreset("Warm Glue");
    writeUserPreset("Night Bells");
    processor->presetLibrary.scanUserPresets();
    const auto savedRequest = [this]
    {
        juce::MemoryBlock data;
        processor->getStateInformation(data);
        const auto state = juce::AudioProcessor::getXmlFromBinary(data.getData(), (int)data.getSize());
        // The fallback text matches none of the drafts, not even the empty one, so a state that
        // cannot be read fails the comparison.
        return state != nullptr ? state->getStringAttribute("request") : juce::String("(no state)");
    };

    int loads = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case loads the preset that does not play.
        const auto id = userId(++loads % 2 == 0 ? "Warm Glue" : "Night Bells");
        editor->requestBox.setText(c.draft, true);
        ASSERT_TRUE(runQueuedMessages()); // the box reports its change on the message loop
        ASSERT_EQ(processor->getRequest(), c.draft);

        editor->openPresetExplorer();
        if (c.previewStillBuilds)
        {
            editor->explorer.selectPreset(id, true);
            // Makes sure the preview is still building, so that the load below really arrives in
            // the middle of it.
            ASSERT_EQ(processor->getStatus().kind, Status::building);
        }
        else
        {
            editor->explorer.setSelectedId(id);
        }
        editor->handleExplorerLoad(PresetExplorer::load);
        // The explorer closed without asking: words in the request box are a draft and do not
        // count as unsaved work.
        ASSERT_FALSE(editor->explorer.isVisible());
        ASSERT_TRUE(settle());
        ASSERT_EQ(processor->getPresetId(), id);

        EXPECT_EQ(editor->requestBox.getText(), c.draft);
        EXPECT_EQ(processor->getRequest(), c.draft);
        EXPECT_EQ(savedRequest(), c.draft);
        // The request that writeUserPreset puts in each file. It belongs to the effect's history
        // and must not land in the box.
        EXPECT_EQ(processor->takeSnapshot().identity.history, "warm it up");

        // A plain assignment would construct the new window before destroying the old one.
        // Resetting first keeps the two from overlapping, so the draft has to come from the
        // processor.
        editor.reset();
        editor = std::make_unique<ZelvorinEditor>(*processor, [this] { return clockTime; });
        EXPECT_EQ(editor->requestBox.getText(), c.draft) << "in a window opened after the load";
    }
}

TEST_F(EditorPresetsWindowTest, TheDeleteStepWrapsItsNoteAndTheNoticeKeepsOffTheDetails)
{
    usePresetsInDocuments();
    // One preset for each theme, because each round deletes its own. The long name forces the
    // title and the notice to wrap.
    for (const int id : getThemeIds())
        writeUserPreset("An old preset kept far too long on the drum bus, " + getTheme(id).key);
    processor->presetLibrary.scanUserPresets();
    finishReveal();
    editor->openPresetExplorer();
    auto& explorer = editor->explorer;
    auto& details = *explorer.details;

    for (const int id : getThemeIds())
    {
        const auto& theme = getTheme(id);
        SCOPED_TRACE(theme.key);
        // A popup menu returns 0 when it is dismissed, so the theme entries are numbered from 1:
        // theme 0 is result 1.
        editor->handleMenuResult(id + 1);
        const auto name = "An old preset kept far too long on the drum bus, " + theme.key;
        // Selects without a preview, so no build starts and the delete concerns a preset that is
        // not playing.
        explorer.selectPreset(userId(name), false);
        // Calling onClick directly runs the handler at once, so unlike after triggerClick() the
        // queue does not have to run.
        details.deleteLink.onClick();
        ASSERT_EQ(explorer.mode, 2);
        writeSnapshot(*editor, "explorer-delete-step-" + theme.key);

        // Wrapped, not squeezed into one condensed line nor cut short; the
        // buttons sit below the texts.
        juce::String drawn;
        for (const auto& glyph : recordGlyphs(details))
        {
            // A horizontal scale other than 1 would mean the text was squeezed to fit its line.
            ASSERT_EQ(glyph.font.getHorizontalScale(), 1.0f) << juce::String::charToString(glyph.character);
            drawn << juce::String::charToString(glyph.character);
        }
        // Spaces leave no recorded glyph, so the expected texts are written without them as well.
        EXPECT_TRUE(drawn.contains("Delete" + inQuotes(name).removeCharacters(" ") + "?")) << drawn;
        EXPECT_TRUE(drawn.contains("ItmovestotheTrashonyourcomputer,soyoucanstillgetitbackfromthere."))
            << drawn;
        const auto m = details.measureDetails();
        EXPECT_GE(m.deleteNote.getNumLines(), 2);
        // The note's top is measured from the edit area, so editY is added to get its bottom edge
        // in the same coordinates as the button.
        EXPECT_LE(m.editY + m.deleteNoteTop + m.deleteNote.getHeight(),
                  (float)details.confirmDeleteButton.getY());
        // The button also has to end inside the edit area, or its lower edge would leave the space
        // set aside for this step.
        EXPECT_LE(details.confirmDeleteButton.getBottom(), juce::roundToInt(m.editY + m.editHeight));

        details.confirmDeleteButton.onClick();
        ASSERT_EQ(editor->noticeText, "Moved " + inQuotes(name) + " to the Trash.");
        writeSnapshot(*editor, "explorer-deleted-notice-" + theme.key);

        // Over the explorer, clear of the details, the search field and the close button.
        const auto notice = editor->noticePanel.getBounds();
        EXPECT_TRUE(editor->noticePanel.isVisible());
        // A higher child index is painted later, so the notice lies in front of the explorer.
        EXPECT_GT(editor->getIndexOfChildComponent(&editor->noticePanel),
                  editor->getIndexOfChildComponent(&explorer));
        EXPECT_FALSE(notice.intersects(details.getBounds())) << notice.toString();
        // Widened by 28 pixels on the left and right, so the notice also keeps its distance from
        // the sides of the search field.
        EXPECT_FALSE(notice.intersects(explorer.searchBox.getBounds().expanded(28, 0))) << notice.toString();
        EXPECT_FALSE(notice.intersects(explorer.closeButton.getBounds())) << notice.toString();
        for (const auto& glyph : recordGlyphs(editor->noticePanel))
            ASSERT_EQ(glyph.font.getHorizontalScale(), 1.0f);
        // Lays the notice out again with the font size and width expected of the panel. These have
        // to match what the panel uses, or the height compared below would belong to different
        // line breaks.
        const auto lines = makeTextLayout(editor->noticeText, themeFont(12.5f), theme.text,
                                          (float)notice.getWidth() - 28.0f);
        EXPECT_LE(lines.getHeight(), (float)notice.getHeight() - 4.0f) << "the whole notice shows";
    }
}
