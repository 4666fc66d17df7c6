/*
 * Drives a real PresetExplorer over a real PresetLibrary through keys, clicks, typed text and
 * painted pictures. The fixture stands in for the editor: it records previews, loads and closes,
 * carries out renames and deletes, and tells the explorer to reload afterwards. Tests that need
 * user presets create the library and save them before open(), which builds the explorer on first
 * use. Button clicks and search changes arrive through the message queue, so the helpers run that
 * queue before the test looks at the result. The last tests also write pictures of the explorer in
 * every theme to the build folder.
 */
#include "editor/widgets/DiscLookAndFeel.h"
#include "editor/explorer/PresetExplorer.h"

#include "core/LibraryTestSupport.h"
#include "support/JuceTestEnvironment.h"
#include "editor/GlyphRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace
{
const auto q1 = juce::String::fromUTF8("\xe2\x80\x9c"), q2 = juce::String::fromUTF8("\xe2\x80\x9d");

// Builds the JSON object the library saves as a preset. The uses are fixed to Drums and Synths,
// which the snapshot test looks for in the details panel. The description and the default request
// avoid the word "tape", so that searching for it hides these presets.
juce::var presetObject(const juce::String& name, const juce::String& category = {},
                       const juce::String& request = {})
{
    // DynamicObject is reference counted, and the var returned at the end takes hold of it, so
    // nothing here has to delete it.
    auto* object = new juce::DynamicObject();
    object->setProperty("schemaVersion", 2);
    object->setProperty("name", name);
    object->setProperty("category", category);
    object->setProperty("description", "A slow, dusty loop that smears the track into a haze.");
    object->setProperty("request", request);
    object->setProperty("uses", juce::Array<juce::var>{"Drums", "Synths"});
    object->setProperty("source", "process = _, _;");
    return juce::var(object);
}

// Makes an event for calling a component's mouse handlers directly, with the position in that
// component's own coordinates. No real pointer is moved.
juce::MouseEvent mouseAt(juce::Component& component, juce::Point<int> position, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    const auto point = position.toFloat();
    // The press and the event share one position and one time, and the last argument says the
    // mouse was not dragged, so the handlers see a plain click.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), point, {},
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                            &component, now, point, now, clicks, false);
}

// The explorer on screen over a real library in the test's own folders, with
// its callbacks recorded and renames and deletes carried out against the
// library as the editor does.
class PresetExplorerTest : public zelvorin::test::LibraryFolders
{
protected:
    // The base class goes first, so the test's folders are in place before anything reads them.
    // The theme is set for each test because it is shared state that the snapshot tests change.
    void SetUp() override
    {
        LibraryFolders::SetUp();
        zelvorin::test::ensureJuceInitialised();
        setCurrentTheme(2);
    }

    // A test may stop before it has made an explorer, hence the null check. The look and feel is
    // detached first because the fixture owns it and the explorer only refers to it.
    void TearDown() override
    {
        if (explorer != nullptr)
            explorer->setLookAndFeel(nullptr);

        // The explorer goes before the library it was built on, and the library before the base
        // class tidies up its folders.
        explorer.reset();
        library.reset();
        LibraryFolders::TearDown();
    }

    // Needs the library to exist already, so tests create it before calling this. A failed save
    // gives an empty id and is reported with the library's own error text. The test then goes on
    // with that empty id.
    juce::String saveUserPreset(const juce::String& name, const juce::String& category = "Lo-fi",
                                const juce::String& request = "make it dusty")
    {
        juce::String error;
        const auto id = library->saveUserPreset(presetObject(name, category, request), name, error);
        EXPECT_TRUE(id.isNotEmpty()) << error;
        return id;
    }

    void makeExplorer()
    {
        // Keeps a library the test has already filled, so presets saved before open() are there
        // when the explorer first reads them.
        if (library == nullptr)
            library = std::make_unique<PresetLibrary>();

        explorer = std::make_unique<PresetExplorer>(*library);
        explorer->setLookAndFeel(&lookAndFeel);
        explorer->setSize(1000, 640);
        // JUCE gives keyboard focus only to components that are showing, so the explorer gets a
        // window of its own instead of staying off screen.
        explorer->addToDesktop(0);
        explorer->setVisible(true);

        // The callbacks capture the fixture, which outlives the explorer that holds them. These
        // first three only record what was asked for; nothing is really played, loaded or closed.
        explorer->onPreview = [this](const juce::String& id) { previews.add(id); };
        explorer->onLoad = [this](PresetExplorer::LoadMode mode) { loads.push_back(mode); };
        explorer->onClose = [this] { ++closes; };
        explorer->onRename = [this](const juce::String& id, const juce::String& newName)
        {
            juce::String finalName, error;

            // On failure the explorer is neither reloaded nor given a new selection. The rename
            // test depends on this to see it still painting what it showed before.
            if (!library->renameUserPreset(id, newName, finalName, error))
            {
                errors.add(error);
                return;
            }

            juce::String newId;

            // The rename reports the final name but no id, so the preset is found again by that
            // name. Factory presets are skipped, since only the musician's own can be renamed.
            for (const auto& preset : library->allPresets)
                if (!preset.isFactory && preset.name == finalName)
                    newId = preset.id;

            // The explorer shows its own copies, so it has to reload before the new id can be
            // found there. The order matters as well because reloadLibrary() drops a selection
            // that no longer exists.
            explorer->reloadLibrary();
            explorer->setSelectedId(newId);
        };
        explorer->onDelete = [this](const juce::String& id)
        {
            juce::String error;

            if (!library->deleteUserPreset(id, error))
            {
                errors.add(error);
                return;
            }

            explorer->reloadLibrary();
            explorer->setSelectedId({});
        };
    }

    // Makes the explorer once and reuses it, so a second call in a test opens the same explorer
    // again with the filters it had. The queue is run so that work posted while opening is done
    // before the test checks anything.
    void open(const ExplorerContext& context = {})
    {
        if (explorer == nullptr)
            makeExplorer();

        explorer->open(context);
        zelvorin::test::runQueuedMessages();
    }

    // Calls the key handler with the component the key came from, which is the explorer itself
    // unless another is given. The result tells whether the explorer used the key; false leaves it
    // to the text box.
    bool press(int keyCode, juce::Component* from = nullptr)
    {
        return explorer->keyPressed(juce::KeyPress(keyCode), from != nullptr ? from : explorer.get());
    }

    // The explorer here is a window of its own, whose late focus-in event can
    // hand the focus to the explorer itself after open() gave it to the search
    // box: the box takes it again once the window has settled.
    bool focusSearchBox()
    {
        zelvorin::test::runMessageLoopFor(100);
        explorer->searchBox.grabKeyboardFocus();
        return explorer->searchBox.hasKeyboardFocus(false);
    }

    // The box reports changes through the message loop, as typing does.
    void typeSearch(const juce::String& text)
    {
        explorer->searchBox.setText(text, true);
        zelvorin::test::runQueuedMessages();
    }

    // triggerClick() only posts the click, so nothing has happened until the queue has run. JUCE
    // ignores it on a disabled button, which calling onClick directly would not do.
    static void click(juce::Button& button)
    {
        button.triggerClick();
        zelvorin::test::runQueuedMessages();
    }

    // Paints the whole explorer, as the window does when it shows it.
    juce::Image snapshot() { return explorer->createComponentSnapshot(explorer->getLocalBounds()); }

    // The reference points into the explorer's row list and is good only until that list is
    // rebuilt, so look the row up again after a change. An id that isn't listed fails the check
    // and gives the first row, so the list must have at least one.
    const ExplorerModel::ListRow& rowOf(const juce::String& id)
    {
        const auto index = ExplorerModel::rowIndexOf(explorer->presetList->rows, id);
        EXPECT_GE(index, 0) << id;
        return explorer->presetList->rows[(size_t)juce::jmax(index, 0)];
    }

    // The presets in the order shown, without headers, so tests can compare the list without
    // caring about its sections.
    juce::StringArray rowNames() const
    {
        juce::StringArray names;

        for (const auto& row : explorer->presetList->rows)
            if (!row.isHeader())
                names.add(row.preset->name);

        return names;
    }

    // Members are destroyed in reverse order, so the look and feel, declared first, outlasts the
    // explorer, and the library outlasts it too. Keep this order when adding members.
    DiscLookAndFeel lookAndFeel;
    std::unique_ptr<PresetLibrary> library;
    std::unique_ptr<PresetExplorer> explorer;
    juce::StringArray previews, errors;
    std::vector<PresetExplorer::LoadMode> loads;
    int closes = 0;
};
} // namespace

TEST_F(PresetExplorerTest, OpeningSelectsTheCurrentPresetAndResetsFiltersThatHideIt)
{
    makeExplorer();
    // These filters are set before opening, and none of the three lets Tape Echo through. Opening
    // has to clear them, or the current preset would be selected but not shown.
    explorer->group = "Drive";
    explorer->chip = "Bass";
    explorer->searchBox.setText("grit");

    open({"factory:tape_echo", "Tape Echo", true, false, false, "Tape Echo 2"});
    EXPECT_EQ(explorer->selectedId, "factory:tape_echo");
    EXPECT_EQ(explorer->group, "all");
    EXPECT_EQ(explorer->chip, "");
    EXPECT_EQ(explorer->searchBox.getText(), "");
    EXPECT_FALSE(explorer->clearButton.isVisible());
    // Where the focus lands after opening depends on when the test window's own
    // focus-in arrives; the box must at least take it once the window has settled.
    EXPECT_TRUE(focusSearchBox());
    // Opening leaves up to 160 pixels of the list above the selected row, so its surroundings are
    // visible. Near the top the position is held at 0: a row at 100 gives 0, and one at 500 gives
    // 340.
    EXPECT_EQ(explorer->viewport.getViewPositionY(), juce::jmax(0, rowOf("factory:tape_echo").y - 160));
    EXPECT_EQ(explorer->message, q1 + "Tape Echo" + q2 + " is the preset you already have.");

    // Filters that show the current preset are kept.
    explorer->group = "Echo";
    explorer->searchBox.setText("tape");
    open({"factory:tape_echo", "Tape Echo", true, false, false, "Tape Echo 2"});
    EXPECT_EQ(explorer->group, "Echo");
    EXPECT_EQ(explorer->searchBox.getText(), "tape");
}

TEST_F(PresetExplorerTest, UpAndDownPreviewReturnLoadsAndEscapeStepsBackOneLevel)
{
    library = std::make_unique<PresetLibrary>();
    const auto mine = saveUserPreset("Dusty Loop");
    open({"", "No effect yet", false, false, false, ""});
    const auto ids = explorer->visibleIds();
    // With more than two presets, the last one differs from the first two, so the steps at the top
    // and at the bottom of the list can be told apart.
    ASSERT_GT(ids.size(), 2);

    EXPECT_FALSE(press(juce::KeyPress::returnKey)) << "nothing selected: the search box gets Return";
    EXPECT_TRUE(press(juce::KeyPress::downKey));
    EXPECT_EQ(explorer->selectedId, ids[0]);
    EXPECT_EQ(ids[0], mine) << "user presets come first";
    // The key comes from the search box this time: the arrows move the selection even while the
    // musician is typing.
    EXPECT_TRUE(press(juce::KeyPress::upKey, &explorer->searchBox));
    EXPECT_EQ(explorer->selectedId, ids[0]) << "the top holds";
    EXPECT_TRUE(press(juce::KeyPress::downKey, &explorer->searchBox));
    // Two previews after three key presses: Up at the first row is used by the explorer but
    // changes nothing, so it must not start the same preset again.
    EXPECT_EQ(previews, juce::StringArray(ids[0], ids[1]));

    // Clearing the selection directly gives no preview. The Up that follows starts from the
    // bottom, and is the third and last preview of this test.
    explorer->setSelectedId({});
    EXPECT_TRUE(press(juce::KeyPress::upKey));
    EXPECT_EQ(explorer->selectedId, ids[ids.size() - 1]);
    EXPECT_TRUE(press(juce::KeyPress::downKey));
    EXPECT_EQ(previews.size(), 3) << "the bottom holds";
    EXPECT_EQ(explorer->viewport.getViewPositionY() + explorer->viewport.getViewHeight(),
              explorer->presetList->getHeight())
        << "the last row is scrolled into view";

    EXPECT_TRUE(press(juce::KeyPress::returnKey));
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0], PresetExplorer::load);

    // Rename step, then the load question, then the explorer.
    explorer->selectPreset(mine, false);
    explorer->details->renameLink.onClick();
    // mode is 0 while browsing, 1 in the rename step and 2 in the delete step.
    EXPECT_EQ(explorer->mode, 1);
    explorer->setAsking(true);
    // Sets the rename step again after the question has been opened, so that both levels are open
    // whatever setAsking() did to the mode. Escape then has to close them one at a time, and the
    // explorer last.
    explorer->mode = 1;
    EXPECT_TRUE(press(juce::KeyPress::escapeKey, &explorer->renameBox));
    EXPECT_EQ(explorer->mode, 0);
    EXPECT_TRUE(explorer->hasKeyboardFocus(false)) << "a second Escape reaches the next level";
    EXPECT_TRUE(explorer->asking);
    EXPECT_TRUE(press(juce::KeyPress::escapeKey));
    EXPECT_FALSE(explorer->asking);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(press(juce::KeyPress::escapeKey));
    EXPECT_EQ(closes, 1);

    // Keys the explorer does not use go to the text boxes.
    EXPECT_FALSE(press('a', &explorer->searchBox));
    EXPECT_FALSE(press('a', &explorer->renameBox));
}

TEST_F(PresetExplorerTest, ClickingTheStarKeepsTheSelectionAndUpdatesTheCounts)
{
    open();
    // The second argument decides whether selecting also previews. With false, previews stays
    // empty until the click further down.
    explorer->selectPreset("factory:small_room", false);
    const auto& row = rowOf("factory:tape_echo");
    // Index 1 is the "fav" group, since the counts follow the order of ExplorerModel::groupKeys().
    const auto favouritesBefore = explorer->groupCounts[1];

    // x = 20 falls on the star at the left of the row, and 25 is halfway down a preset row of 50.
    // The same row clicked at x = 200 selects and previews instead.
    explorer->presetList->mouseDown(mouseAt(*explorer->presetList, {20, row.y + 25}));
    EXPECT_TRUE(library->favourites.contains("factory:tape_echo"));
    EXPECT_EQ(explorer->selectedId, "factory:small_room");
    EXPECT_TRUE(previews.isEmpty());
    EXPECT_EQ(explorer->groupCounts[1], favouritesBefore + 1);

    // The row is looked up again because marking a favourite can rebuild the rows, and the earlier
    // reference would then point at freed memory.
    const auto& sameRow = rowOf("factory:tape_echo");
    explorer->presetList->mouseDown(mouseAt(*explorer->presetList, {200, sameRow.y + 25}));
    EXPECT_EQ(explorer->selectedId, "factory:tape_echo");
    EXPECT_EQ(previews, juce::StringArray("factory:tape_echo"));

    explorer->presetList->mouseDoubleClick(mouseAt(*explorer->presetList, {200, sameRow.y + 25}, 2));
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0], PresetExplorer::load);

    // Headers take no click.
    explorer->presetList->mouseDown(mouseAt(*explorer->presetList, {200, 5}));
    // y = 5 lies in the first header, which covers 0 to 29, so the selection stays as it was.
    EXPECT_EQ(explorer->selectedId, "factory:tape_echo");
}

TEST_F(PresetExplorerTest, GroupsChipsAndSearchFilterTheList)
{
    open();
    const auto& groupList = *explorer->groupList;
    // The group list draws its rows in the order of groupKeys(), so the index of the key is also
    // the row number. rowTop() is used instead of a fixed height because of the gap above the
    // categories.
    const auto echoRow = ExplorerModel::groupKeys().indexOf("Echo");

    explorer->groupList->mouseDown(mouseAt(*explorer->groupList, {50, groupList.rowTop(echoRow) + 10}));
    EXPECT_EQ(explorer->group, "Echo");
    explorer->groupList->mouseDown(mouseAt(*explorer->groupList, {50, 110})); // the heading's gap
    EXPECT_EQ(explorer->group, "Echo");

    // Buttons are picked by position, so the text is checked first; a changed order of chips then
    // stops the test here instead of giving confusing failures later.
    auto* vocals = explorer->chips[1];
    ASSERT_EQ(vocals->getButtonText(), "Vocals");
    click(*vocals);
    EXPECT_EQ(explorer->chip, "Vocals");
    EXPECT_TRUE(vocals->getToggleState());

    typeSearch("zither");
    EXPECT_TRUE(explorer->clearButton.isVisible());
    EXPECT_TRUE(explorer->presetList->rows.empty());
    // An empty list keeps a height of its own, which leaves room for the message and is small
    // enough that no scroll bar appears.
    EXPECT_EQ(explorer->presetList->getHeight(), PresetExplorer::PresetList::emptyHeight);
    EXPECT_FALSE(explorer->viewport.getVerticalScrollBar().isVisible());
    EXPECT_EQ(explorer->emptyMessage(), "No presets match " + q1 + "zither" + q2 + " in Echo for Vocals.");
    EXPECT_EQ(explorer->filterSummary(), " in Echo for Vocals matching " + q1 + "zither" + q2);

    click(explorer->clearButton);
    EXPECT_EQ(explorer->searchBox.getText(), "");
    EXPECT_FALSE(explorer->clearButton.isVisible());
    // A second click on the chosen chip turns it off, so the list is back to no chip at all.
    click(*vocals);
    EXPECT_EQ(explorer->chip, "");
    EXPECT_FALSE(vocals->getToggleState());
    // With the chip and search cleared, the rows of Echo and the number beside the group come from
    // the same filter and must agree.
    EXPECT_EQ(rowNames().size(), explorer->groupCounts[(size_t)echoRow]);
}

TEST_F(PresetExplorerTest, RenameStepWithItsHintsAndAFailure)
{
    library = std::make_unique<PresetLibrary>();
    const auto mine = saveUserPreset("Dusty Loop");
    open();
    explorer->selectPreset("factory:tape_echo", false);
    EXPECT_FALSE(explorer->details->renameLink.isVisible()) << "factory presets keep their names";
    EXPECT_TRUE(explorer->details->favouriteButton.isVisible());

    explorer->selectPreset(mine, false);
    EXPECT_TRUE(explorer->details->renameLink.isVisible());
    click(explorer->details->renameLink);
    EXPECT_EQ(explorer->mode, 1);
    EXPECT_TRUE(explorer->renameBox.isVisible());
    EXPECT_EQ(explorer->renameBox.getText(), "Dusty Loop");
    // The title is measured as zero high during the step, so the text below doesn't leave room for
    // the name twice. The box's own position is checked next.
    EXPECT_EQ(explorer->details->measureDetails().titleHeight, 0.0f) << "the box takes the name's place";
    EXPECT_EQ(explorer->renameBox.getY(), 46);

    explorer->renameBox.setText("   ", true);
    EXPECT_TRUE(press(juce::KeyPress::returnKey, &explorer->renameBox));
    EXPECT_EQ(explorer->mode, 1) << "a blank name keeps the step open";

    // A taken name: the preset gets a numbered one.
    explorer->renameBox.setText("tape echo", true);
    // "tape echo" collides with the factory preset "Tape Echo", so names are compared without
    // regard to case. The explorer must end up with this same numbered name after the rename.
    EXPECT_EQ(library->makeUniqueName("tape echo", mine), "tape echo 2");
    // Paints once in the middle of the step, with the hint about the taken name on show, to check
    // that drawing this state works.
    snapshot();
    click(explorer->details->confirmRenameButton);
    EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("\n");
    EXPECT_EQ(explorer->mode, 0);
    // The selection now holds the id the fixture found after the rename. Going back to the library
    // with it proves that the id is real and not the old one.
    const auto* renamed = library->findPreset(explorer->selectedId);
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->name, "tape echo 2");
    EXPECT_EQ(rowOf(renamed->id).preset->name, "tape echo 2");

    // The file goes behind the explorer's back; the rename rescans and fails
    // with the text for a preset that has gone, and the explorer, not told,
    // still paints what it showed.
    const auto renamedId = renamed->id;
    // The id above is a copy, because renamed points into the library's list, which a rescan
    // replaces. After the failed rename below, that pointer must not be used again.
    ASSERT_TRUE(library->findPreset(renamedId)->file.deleteFile());
    explorer->details->renameLink.onClick();
    explorer->renameBox.setText("Gone", true);
    EXPECT_TRUE(press(juce::KeyPress::returnKey, &explorer->renameBox));
    EXPECT_EQ(errors, juce::StringArray(PresetErrors::noLongerInFolder));
    EXPECT_EQ(rowOf(renamedId).preset->name, "tape echo 2");
    EXPECT_FALSE(snapshot().isNull());
    // Only now does the explorer learn that the file is gone: it drops the row and, with it, the
    // selection.
    explorer->reloadLibrary();
    EXPECT_EQ(explorer->selectedId, "");
    EXPECT_LT(ExplorerModel::rowIndexOf(explorer->presetList->rows, renamedId), 0);
}

TEST_F(PresetExplorerTest, DeleteInAMovedPresetsFolderSaysTheFileIsGoneForGood)
{
    library = std::make_unique<PresetLibrary>();
    const auto mine = saveUserPreset("Dusty Loop");
    // The File is copied before the delete, since the preset it came from will no longer exist
    // when the test looks for the file on disk.
    const auto file = library->findPreset(mine)->file;
    open();
    explorer->selectPreset(mine, false);

    // The first click only opens the step. Nothing is deleted until the confirm button is pressed,
    // and Cancel in between must bring the links back.
    click(explorer->details->deleteLink);
    EXPECT_EQ(explorer->mode, 2);
    EXPECT_TRUE(explorer->details->confirmDeleteButton.isVisible());
    EXPECT_TRUE(explorer->details->cancelStepButton.isVisible());
    EXPECT_FALSE(explorer->details->deleteNoteText().contains("Trash on your computer"));

    click(explorer->details->cancelStepButton);
    EXPECT_EQ(explorer->mode, 0);
    EXPECT_TRUE(explorer->details->deleteLink.isVisible());

    click(explorer->details->deleteLink);
    click(explorer->details->confirmDeleteButton);
    EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("\n");
    EXPECT_FALSE(file.exists());
    EXPECT_EQ(explorer->selectedId, "");
    EXPECT_LT(ExplorerModel::rowIndexOf(explorer->presetList->rows, mine), 0);
    // Deleting the selected preset puts the bar back to its text for nothing selected, with Load
    // disabled, so the removed preset can't be asked for again.
    EXPECT_EQ(explorer->message, "Presets play on your track as soon as you click them.");
    EXPECT_FALSE(explorer->loadButton.isEnabled());
}

TEST_F(PresetExplorerTest, DeleteInTheDocumentsFolderMovesThePresetToTheTrash)
{
    // The presets folder of the musician's Documents: the Trash takes the file.
    ::unsetenv("ZELVORIN_PRESET_DIR");
    // Empties the default folder before the library is made, so presets left by an earlier run
    // can't take the name Dusty Loop or appear in the list.
    getPresetsFolder().deleteRecursively();
    library = std::make_unique<PresetLibrary>();
    const auto mine = saveUserPreset("Dusty Loop");
    const auto file = library->findPreset(mine)->file;
    open();
    explorer->selectPreset(mine, false);

    click(explorer->details->deleteLink);
    // The note has to fit what really happens, so this test checks the promise of the Trash and
    // then finds the file there.
    EXPECT_EQ(explorer->details->deleteNoteText(),
              "It moves to the Trash on your computer, so you can still get it back from there.");
    click(explorer->details->confirmDeleteButton);
    EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("\n");
    EXPECT_FALSE(file.exists());
    // The desktop's Trash keeps deleted files in Trash/files under the data folder, here with the
    // file's own name.
    EXPECT_TRUE(dataHome.getChildFile("Trash/files").getChildFile(file.getFileName()).existsAsFile());
    EXPECT_EQ(explorer->selectedId, "");
}

TEST_F(PresetExplorerTest, LoadQuestionTextsAndButtons)
{
    open({"factory:small_room", "Small Room*", true, true, true, "Small Room 2"});
    explorer->selectPreset("factory:tape_echo", true);
    EXPECT_EQ(explorer->cancelButton.getButtonText(), "Cancel");
    EXPECT_EQ(explorer->loadButton.getButtonText(), "Load");
    EXPECT_FALSE(explorer->loadWithoutSavingButton.isVisible());

    click(explorer->loadButton);
    // The button only reports that loading was asked for. Whether to put the question first is the
    // editor's decision, so the test plays the editor with the two calls that follow.
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads.back(), PresetExplorer::load);

    // The editor answers with the question.
    explorer->setEditorContext({"factory:small_room", "Small Room*", true, true, true, "Small Room 2"});
    explorer->setAsking(true);
    // The question names the saved preset without the star. The unsaved effect further down keeps
    // its star, because there the name on show is the only one it has.
    EXPECT_EQ(explorer->message, "Your changes to " + q1 + "Small Room" + q2 +
                                     " aren't saved. Save them as " + q1 + "Small Room 2" + q2 + " first?");
    EXPECT_EQ(explorer->loadButton.getButtonText(), "Save version, then load");
    EXPECT_EQ(explorer->cancelButton.getButtonText(), "Keep browsing");
    EXPECT_TRUE(explorer->loadWithoutSavingButton.isVisible());
    EXPECT_TRUE(explorer->loadButton.hasKeyboardFocus(false));

    // The bar's buttons stay in order, right-aligned, 8 px apart.
    EXPECT_EQ(explorer->loadButton.getRight(), 1000 - 22);
    EXPECT_EQ(explorer->loadWithoutSavingButton.getRight(), explorer->loadButton.getX() - 8);
    EXPECT_EQ(explorer->cancelButton.getRight(), explorer->loadWithoutSavingButton.getX() - 8);

    // While the question is open, Return means the same as the main button, so it saves first and
    // doesn't load over the changes.
    EXPECT_TRUE(press(juce::KeyPress::returnKey));
    EXPECT_EQ(loads.back(), PresetExplorer::saveThenLoad);
    click(explorer->loadButton);
    EXPECT_EQ(loads.back(), PresetExplorer::saveThenLoad);
    click(explorer->loadWithoutSavingButton);
    EXPECT_EQ(loads.back(), PresetExplorer::loadWithoutSaving);

    click(explorer->cancelButton);
    EXPECT_FALSE(explorer->asking);
    EXPECT_EQ(closes, 0) << "Keep browsing only closes the question";
    EXPECT_FALSE(explorer->loadWithoutSavingButton.isVisible());

    // An unsaved effect that is no preset.
    explorer->setEditorContext({"", "Foggy Tape*", true, true, false, "Foggy Tape"});
    // The current preset id is empty here, so there is no saved preset to make a new version of,
    // and both the question and the button change their wording.
    explorer->setAsking(true);
    EXPECT_EQ(explorer->message, q1 + "Foggy Tape*" + q2 + " isn't saved yet. Loading " + q1 + "Tape Echo" +
                                     q2 + " replaces it.");
    EXPECT_EQ(explorer->loadButton.getButtonText(), "Save it, then load");

    // Selecting another preset closes the question.
    explorer->selectPreset("factory:slapback", true);
    EXPECT_FALSE(explorer->asking);
    EXPECT_EQ(explorer->message, "Hearing " + q1 + "Slapback" + q2 +
                                     " (play your track to hear it). Cancel goes back to " + q1 +
                                     "Foggy Tape*" + q2 + ".");
    // The second argument tells whether the track is playing. Once it is, the advice to play the
    // track leaves the message.
    explorer->setHeardPreset("factory:slapback", true);
    EXPECT_EQ(explorer->message,
              "Hearing " + q1 + "Slapback" + q2 + ". Cancel goes back to " + q1 + "Foggy Tape*" + q2 + ".");

    // The same button that closed only the question above now closes the explorer, because no
    // question is open.
    click(explorer->cancelButton);
    EXPECT_EQ(closes, 1);
    click(explorer->closeButton);
    EXPECT_EQ(closes, 2);
}

// The details, the bottom bar and loading follow what the list shows: a
// selection that the search hides stays remembered, but nothing acts on it.
TEST_F(PresetExplorerTest, ASelectionHiddenByTheFiltersIsNeitherShownNorLoaded)
{
    library = std::make_unique<PresetLibrary>();
    const auto mine = saveUserPreset("Dusty Loop");
    open({"factory:small_room", "Small Room*", true, true, true, "Small Room 2"});
    const auto nothingShown = juce::String("Presets play on your track as soon as you click them.");

    // Checks together what depends on a visible selection. The rename link is among them, so this
    // works only for a user preset. The last line compares two yes/no values, so the message has
    // to be the browsing text exactly when nothing is shown.
    auto expectShown = [&](bool shown, const char* what)
    {
        EXPECT_EQ(explorer->details->favouriteButton.isVisible(), shown) << what;
        EXPECT_EQ(explorer->details->renameLink.isVisible(), shown) << what;
        EXPECT_EQ(explorer->loadButton.isEnabled(), shown) << what;
        EXPECT_EQ(explorer->message == nothingShown, !shown) << what;
    };

    explorer->selectPreset(mine, false);
    expectShown(true, "selected and shown");

    // Typing hides it, in the middle of a rename step.
    explorer->details->renameLink.onClick();
    ASSERT_EQ(explorer->mode, 1);
    typeSearch("tape");
    // Makes sure the search does find presets, just not this one. In an empty list the checks
    // below would pass for the wrong reason.
    ASSERT_GT(rowNames().size(), 0);
    ASSERT_FALSE(rowNames().contains("Dusty Loop"));
    EXPECT_EQ(explorer->selectedId, mine) << "the selection is remembered";
    EXPECT_EQ(explorer->mode, 0) << "the step for a hidden preset ends";
    EXPECT_FALSE(explorer->renameBox.isVisible());
    expectShown(false, "hidden by the search");

    EXPECT_FALSE(press(juce::KeyPress::returnKey)) << "Return goes to the search box";
    // The button is disabled, so the posted click must come to nothing and no load is recorded.
    click(explorer->loadButton);
    EXPECT_TRUE(loads.empty()) << "nothing hidden is loaded";

    // Clearing the search shows it again, with its details.
    click(explorer->clearButton);
    expectShown(true, "shown again");

    // A group hides it while the load question is open: the question closes.
    explorer->setAsking(true);
    ASSERT_TRUE(explorer->loadWithoutSavingButton.isVisible());
    explorer->groupList->mouseDown(
        mouseAt(*explorer->groupList,
                {50, explorer->groupList->rowTop(ExplorerModel::groupKeys().indexOf("Echo")) + 10}));
    EXPECT_FALSE(explorer->asking);
    EXPECT_FALSE(explorer->loadWithoutSavingButton.isVisible());
    expectShown(false, "hidden by the group");
    // The question is already closed along with the hidden selection, so one Escape is enough to
    // close the explorer.
    EXPECT_TRUE(press(juce::KeyPress::escapeKey));
    EXPECT_EQ(closes, 1) << "Escape does not close a question that is not shown";

    // Down starts from the first shown row.
    EXPECT_TRUE(press(juce::KeyPress::downKey));
    // The remembered preset isn't in the filtered list, so moving down starts at the first shown
    // row, as moveTarget() does for an unknown id. Return then loads the new selection.
    EXPECT_EQ(explorer->selectedId, explorer->visibleIds()[0]);
    EXPECT_EQ(previews, juce::StringArray(explorer->visibleIds()[0]));
    EXPECT_TRUE(press(juce::KeyPress::returnKey));
    ASSERT_EQ(loads.size(), 1u);
}

// The search box has the focus whenever the explorer opens: it still says what it is for.
TEST_F(PresetExplorerTest, TheFocusedEmptySearchBoxShowsItsHint)
{
    open();
    ASSERT_TRUE(focusSearchBox());
    ASSERT_EQ(explorer->searchBox.getText(), "");

    // The box's inside, right of the caret and clear of the field's outline.
    const auto box = explorer->searchBox.getBounds();
    // Starts 12 pixels in and leaves 4 at the top and bottom, since the caret and the outline do
    // change with the focus and would spoil the comparison.
    const juce::Rectangle<int> inside(box.getX() + 12, box.getY() + 4, box.getWidth() - 12,
                                      box.getHeight() - 8);
    const auto focused = explorer->createComponentSnapshot(inside);

    explorer->grabKeyboardFocus();
    ASSERT_FALSE(explorer->searchBox.hasKeyboardFocus(false));
    const auto unfocused = explorer->createComponentSnapshot(inside);

    int differing = 0;
    // Compares pixel by pixel, so a slight change in the hint's colour or position is noticed as
    // well as a missing hint.
    for (int y = 0; y < inside.getHeight(); ++y)
        for (int x = 0; x < inside.getWidth(); ++x)
            differing += focused.getPixelAt(x, y) != unfocused.getPixelAt(x, y) ? 1 : 0;

    EXPECT_EQ(differing, 0) << "the hint looks the same with and without the focus";
}

// A 4 MB paste would make JUCE lay out the whole text while painting, for
// minutes: the boxes take only what they can hold.
TEST_F(PresetExplorerTest, AHugePasteIsCutToWhatTheBoxesHold)
{
    library = std::make_unique<PresetLibrary>();
    const auto mine = saveUserPreset("Dusty Loop");
    open();
    explorer->selectPreset(mine, false);
    explorer->details->renameLink.onClick();
    ASSERT_TRUE(explorer->renameBox.isVisible());

    // Ten characters repeated 400000 times make 4,000,000.
    const auto huge = juce::String::repeatedString("tape echo ", 400000);
    juce::SystemClipboard::copyTextToClipboard(huge);
    // Reads the clipboard back first. If the system had cut the text already, the boxes would pass
    // without having limited anything themselves.
    ASSERT_EQ(juce::SystemClipboard::getTextFromClipboard().length(), huge.length());

    struct Case
    {
        const char* what;
        juce::TextEditor& box;
        int limit;
    };

    for (const auto& c : {Case{"search", explorer->searchBox, 200},
                          Case{"rename", explorer->renameBox, PresetLibrary::maxNameLength}})
    {
        // Empties the box without telling its listeners. The rename box still holds "Dusty Loop",
        // which would otherwise stand before the pasted text.
        c.box.setText({}, false);
        c.box.paste();
        ASSERT_EQ(c.box.getText().length(), c.limit) << c.what;
        EXPECT_TRUE(c.box.getText().startsWith("tape echo tape")) << c.what;

        // The window gets on with it: the list filters, the box paints.
        zelvorin::test::runMessageLoopFor(30);
        EXPECT_FALSE(snapshot().isNull());
    }

    EXPECT_EQ(PresetLibrary::maxNameLength, 80) << "the library's limit on names";
    // The limit of 200 falls right after the 20th "tape echo ", so no word is cut short, and Tape
    // Echo still matches each of them.
    EXPECT_GT(rowNames().size(), 0) << "the cut search still finds presets";
}

TEST_F(PresetExplorerTest, RescansUnderTheExplorerLeaveItOnItsOwnCopies)
{
    library = std::make_unique<PresetLibrary>();
    const auto keep = saveUserPreset("Keep Me");
    const auto doomed = saveUserPreset("Doomed Loop");
    open();
    // Setting the group directly doesn't update the list, so refresh() is called once the
    // selection is set too.
    explorer->group = "mine";
    explorer->selectPreset(doomed, false);
    explorer->refresh();
    ASSERT_EQ(rowNames(), juce::StringArray("Doomed Loop", "Keep Me"));

    // Another instance of the plug-in saves a preset, and a file is deleted
    // behind the explorer; then the library rescans (as the editor's save
    // form does) without telling the explorer.
    {
        // A second library over the same folder stands in for the other instance. It lives only in
        // this block and shares nothing in memory with the first, so its preset reaches the
        // explorer only through the files.
        PresetLibrary other;
        juce::String error;
        EXPECT_TRUE(
            other.saveUserPreset(presetObject("From Elsewhere"), "From Elsewhere", error).isNotEmpty());
    }
    ASSERT_TRUE(library->findPreset(doomed)->file.deleteFile());
    library->scanUserPresets();
    library->scanUserPresets(); // a second time, so the old list's memory is surely reused

    // The explorer still paints, moves and clicks on what it showed.
    EXPECT_FALSE(snapshot().isNull());
    // The "mine" group has no headers and its rows are 50 high, so y = 60 is in the second row,
    // Keep Me. Both this and the Down key work on rows made before the rescans.
    explorer->presetList->mouseMove(mouseAt(*explorer->presetList, {200, 60}));
    EXPECT_EQ(explorer->presetList->hoverId, keep);
    EXPECT_TRUE(press(juce::KeyPress::downKey));

    explorer->reloadLibrary();
    EXPECT_EQ(rowNames(), juce::StringArray("From Elsewhere", "Keep Me"));
    // Selects an id that is already gone, to check that reloading clears it rather than leaving a
    // selection with no preset behind it.
    explorer->setSelectedId(doomed);
    explorer->reloadLibrary();
    EXPECT_EQ(explorer->selectedId, "") << "a selection that is gone is dropped";
    EXPECT_FALSE(snapshot().isNull());
}

TEST_F(PresetExplorerTest, SnapshotsInEveryTheme)
{
    library = std::make_unique<PresetLibrary>();
    const auto mine = saveUserPreset("Dusty Loop", "Lo-fi", "make the drums sound like an old sampler");
    // Two favourites, one of the musician's own and one from the factory, which is why the group
    // list is expected to show "2".
    library->setFavourite(mine, true);
    library->setFavourite("factory:tape_echo", true);

    const auto folder = juce::File(ZELVORIN_BINARY_DIR).getChildFile("snapshots");
    folder.createDirectory();

    for (const auto themeId : getThemeIds())
    {
        setCurrentTheme(themeId);
        const auto& theme = getCurrentTheme();
        // Drops the previous explorer, so open() builds a new one after the theme has changed and
        // no colours are carried over.
        explorer.reset();
        open({"factory:small_room", "Small Room*", true, true, true, "Small Room 2"});
        explorer->selectPreset(mine, false);
        // Heard but not playing: the row shows its meter, and the bar adds the advice to play the
        // track.
        explorer->setHeardPreset(mine, false);

        // Paints the explorer with its texts and writes the picture.
        auto paint = [&](const juce::String& name)
        {
            auto painting = zelvorin::test::paintWithTexts(*explorer);
            EXPECT_EQ(painting.image.getWidth(), 1000);
            EXPECT_EQ(painting.image.getHeight(), 640);
            auto file = folder.getChildFile(name + "-" + theme.key + ".png");
            // JUCE's FileOutputStream continues at the end of an existing file, so a picture left
            // by an earlier run has to go first.
            file.deleteFile();
            juce::FileOutputStream out(file);
            EXPECT_TRUE(out.openedOk());
            EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(painting.image, out));
            return painting;
        };

        // A text painted in a colour, spaces aside.
        auto expectText = [&](const zelvorin::test::Painting& painting, const juce::String& text,
                              std::optional<juce::Colour> colour = {})
        {
            // A missing text gives a null pointer. It is reported with the texts that were
            // painted, and the colour is compared only if something was found.
            const auto* run = painting.findWords(text);
            EXPECT_NE(run, nullptr) << theme.key << ": " << text << "\n" << painting.allTexts();
            if (run != nullptr && colour.has_value())
            {
                EXPECT_EQ(run->colour, *colour) << theme.key << ": " << text;
            }
        };

        // The accent colour at a point of a list row, row y counted from the row's top.
        auto accentInRow = [&](const zelvorin::test::Painting& painting, const juce::String& id, int x, int y)
        {
            // Turns a point in the list into a point in the picture. getLocalPoint() takes in how
            // far the list is scrolled, so the check works wherever the row ends up.
            const auto point =
                explorer->getLocalPoint(explorer->presetList.get(), juce::Point<int>(x, rowOf(id).y + y));
            const auto c = painting.image.getPixelAt(point.x, point.y);
            // Allows a difference of 3 per colour channel, because smooth edges and a slightly
            // see-through background can shift the painted colour a little.
            return std::abs(c.getRed() - theme.accent.getRed()) <= 3 &&
                   std::abs(c.getGreen() - theme.accent.getGreen()) <= 3 &&
                   std::abs(c.getBlue() - theme.accent.getBlue()) <= 3;
        };

        const auto browsing = paint("explorer");
        // The groups with their counts, and the list's sections and rows.
        EXPECT_EQ(browsing.after("Favourites"), "2") << theme.key;
        EXPECT_EQ(browsing.after("My presets"), "1") << theme.key;
        expectText(browsing, "CATEGORIES", theme.mutedText);
        expectText(browsing, "MY PRESETS");
        // Only the start is compared, since the saved date and time are those of the test run.
        EXPECT_TRUE(browsing.after("Dusty Loop")
                        .startsWith("Lo-fi " + juce::String::fromUTF8("\xc2\xb7") + " Saved "))
            << theme.key << ": " << browsing.after("Dusty Loop");
        EXPECT_EQ(browsing.after("Small Room"), "Drums, Vocals") << theme.key;
        // The heard row's meter and the favourite's filled star; an other row has neither.
        const int listWidth = explorer->presetList->getWidth();
        // Looks at the meter's three bars, 5 pixels apart: 29, 24 and 19 pixels from the right
        // edge of the list. The same points in a row that isn't heard must not have the accent
        // colour.
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_TRUE(accentInRow(browsing, mine, listWidth - 29 + 5 * i, 29))
                << theme.key << ": meter bar " << i;
            EXPECT_FALSE(accentInRow(browsing, "factory:small_room", listWidth - 29 + 5 * i, 29))
                << theme.key;
        }
        EXPECT_TRUE(accentInRow(browsing, mine, 22, 25)) << theme.key << ": the favourite's star";
        EXPECT_FALSE(accentInRow(browsing, "factory:small_room", 22, 25)) << theme.key << ": a plain star";
        // The details panel: kicker, name, uses, request and the steps of the musician's own preset.
        expectText(browsing, "MY PRESET " + juce::String::fromUTF8("\xc2\xb7") + " LO-FI", theme.mutedText);
        expectText(browsing, "USE ON", theme.mutedText);
        expectText(browsing, "MADE FROM THIS REQUEST", theme.mutedText);
        expectText(browsing, q1 + "make the drums sound like an old sampler" + q2, theme.text);
        // These are the two uses that presetObject() gives to every saved preset, in the same
        // order.
        EXPECT_EQ(browsing.following("USE ON", 2), juce::StringArray("Drums", "Synths")) << theme.key;
        expectText(browsing, "Rename");
        expectText(browsing, "Delete");
        expectText(browsing, "Hearing " + q1 + "Dusty Loop" + q2 +
                                 " (play your track to hear it). Cancel goes back to " + q1 + "Small Room*" +
                                 q2 + ".");
        expectText(browsing, "Load");

        explorer->details->renameLink.onClick();
        explorer->renameBox.setText("tape echo", true);
        const auto renaming = paint("explorer-rename");
        expectText(renaming,
                   q1 + "tape echo" + q2 + " is already taken, so it becomes " + q1 + "tape echo 2" + q2 +
                       ".",
                   theme.mutedText);
        expectText(renaming, "tape echo", theme.text);
        // The text painted after Cancel is the confirm button's, so this checks both its wording
        // and the order of the two buttons.
        EXPECT_EQ(renaming.after("Cancel"), "Rename") << theme.key << "\n" << renaming.allTexts();

        explorer->details->cancelStepButton.onClick();
        explorer->details->deleteLink.onClick();
        const auto deleting = paint("explorer-delete");
        // The question is painted in the theme's danger colour, which sets it apart from the
        // quieter rename step.
        expectText(deleting, "Delete " + q1 + "Dusty Loop" + q2 + "?", theme.danger);
        EXPECT_EQ(deleting.after("Cancel"), "Delete") << theme.key << "\n" << deleting.allTexts();

        // The group and chip are set directly and take effect with the search, which filters the
        // list again through the message queue.
        explorer->group = "Echo";
        explorer->chip = "Bass";
        typeSearch("zither");
        // The selected preset is hidden now, so asking for the delete step must not bring its
        // details back. The checks below expect the general advice in the panel instead.
        explorer->details->deleteLink.onClick();
        const auto empty = paint("explorer-empty");
        bool noMatch = false;
        // Looks for one painted text with both the start and the end of the sentence, so halves
        // from two separate texts don't count as a match.
        for (const auto& run : empty.texts)
            noMatch = noMatch || (run.text.startsWith("No presets match " + q1 + "zither" + q2) &&
                                  run.text.endsWith(" for Bass."));
        EXPECT_TRUE(noMatch) << theme.key << "\n" << empty.allTexts();
        expectText(empty, "Click a preset to hear it on your track.", theme.mutedText);
        expectText(empty, "Return loads it. Esc goes back.", theme.mutedText);
        EXPECT_FALSE(empty.has("Rename")) << theme.key;

        // The background is the theme's, nearly opaque.
        const auto corner = empty.image.getPixelAt(5, 5);
        // A point close to the corner, clear of any text, shows the bare background, which lets a
        // little of what lies behind come through.
        EXPECT_NEAR(corner.getFloatAlpha(), 0.97f, 0.01f) << theme.key;
    }
}

// The pictures of a selection hidden by the search, and of the explorer as it
// opens: the search box focused and empty, with its hint.
TEST_F(PresetExplorerTest, SnapshotsOfAHiddenSelectionAndAFocusedEmptySearch)
{
    library = std::make_unique<PresetLibrary>();
    const auto mine = saveUserPreset("Dusty Loop", "Lo-fi", "make the drums sound like an old sampler");
    const auto folder = juce::File(ZELVORIN_BINARY_DIR).getChildFile("snapshots");
    folder.createDirectory();

    auto paint = [&](const juce::String& name)
    {
        auto painting = zelvorin::test::paintWithTexts(*explorer);
        auto file = folder.getChildFile(name + ".png");
        file.deleteFile();
        juce::FileOutputStream out(file);
        EXPECT_TRUE(out.openedOk());
        EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(painting.image, out));
        return painting;
    };

    for (const auto themeId : getThemeIds())
    {
        setCurrentTheme(themeId);
        const auto& theme = getCurrentTheme();
        explorer.reset();
        // Dusty Loop is the current preset here, so opening selects it and the first picture has
        // its details on show.
        open({mine, "Dusty Loop", true, false, false, "Dusty Loop 2"});
        // The hint has to be painted while the box has the focus, so a theme whose box didn't get
        // it ends the test instead of saving a misleading picture.
        ASSERT_TRUE(focusSearchBox());
        const auto focused = paint("fix-explorer-search-focused-" + theme.key);
        EXPECT_TRUE(focused.has("Search names, sounds and requests")) << theme.key << "\n"
                                                                      << focused.allTexts();
        EXPECT_TRUE(focused.has("Dusty Loop")) << theme.key;

        typeSearch("tape");
        // shownSelection() is null although the preset is still selected: it answers for what the
        // list shows, and the details and the Load button follow it.
        EXPECT_EQ(explorer->shownSelection(), nullptr);
        EXPECT_FALSE(explorer->loadButton.isEnabled());
        const auto hidden = paint("fix-explorer-hidden-selection-" + theme.key);
        EXPECT_FALSE(hidden.has("Search names, sounds and requests")) << theme.key;
        EXPECT_TRUE(hidden.has("tape")) << theme.key;
        EXPECT_TRUE(hidden.has("Tape Echo")) << theme.key;
        // The name must be gone from the whole picture, and that includes the bottom bar, which
        // would otherwise still call it the preset you already have.
        EXPECT_FALSE(hidden.has("Dusty Loop")) << theme.key << ": neither listed nor shown in the details\n"
                                               << hidden.allTexts();
        EXPECT_TRUE(hidden.has("Click a preset to hear it on your track.")) << theme.key;
    }
}
