#pragma once

#include "core/PresetLibrary.h"
#include "editor/widgets/HintTextEditor.h"
#include "editor/widgets/IconButton.h"
#include "editor/widgets/LinkButton.h"
#include "editor/explorer/PresetExplorerModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// What the editor tells the explorer about the effect the musician had when
// it opened the explorer.
struct ExplorerContext
{
    juce::String currentPresetId; // empty when the effect is no saved preset
    juce::String currentName;     // as the editor shows it: "*" appended while changed, or "No effect yet"
    bool hasEffect = false;
    bool hasUnsavedChanges = false; // the editor's own business: whether a load must ask first
    bool changesToSavedPreset = false;
    juce::String versionName; // the unique name the changes would be saved under
};

// The full-window preset browser: groups, use-on chips and search on the
// left and top, the list in the middle, the selected preset's details on the
// right, and a bottom bar that says what Cancel and Load will do. It reads
// the preset library directly and reports every choice through its five
// callbacks; the editor does the loading, saving, renaming and deleting.
// Message thread only.
class PresetExplorer : public juce::Component, public juce::KeyListener
{
public:
    enum LoadMode
    {
        load = 0,              // load now, or let the editor ask first when work would be lost
        saveThenLoad = 1,      // save the effect from before as versionName, then load
        loadWithoutSaving = 2, // load and drop the changes
    };

    class GroupList;
    class PresetList;
    class Details;

    explicit PresetExplorer(PresetLibrary& library);
    ~PresetExplorer() override;

    // Callbacks fire only from the musician's actions.
    std::function<void(const juce::String& id)> onPreview;
    std::function<void(LoadMode mode)> onLoad;
    std::function<void()> onClose;
    std::function<void(const juce::String& id, const juce::String& newName)> onRename;
    std::function<void(const juce::String& id)> onDelete;
    // A paste into the search or rename box was cut to maxLength characters.
    std::function<void(int maxLength)> onTextCut;

    // Called right after the editor made the explorer visible: rescans the
    // user presets, selects the current preset and focuses the search box.
    void open(const ExplorerContext& context);

    // The editor's view of the effect changed (after a rename, a delete, or
    // before it shows the load question).
    void setEditorContext(const ExplorerContext& context);

    // Rescans the user presets and redraws; drops a selection that is gone.
    void reloadLibrary();

    // Recomputes chips, rows, counts, details and the bottom bar.
    void refresh();

    // The filter of one group key ("all", "fav", "mine" or a category), with
    // or without the chip and the search text.
    bool presetMatches(const PresetInfo& preset, const juce::String& groupKey, bool withSearch) const;

    // The shown presets in library order. The pointers point into the
    // library's list and are valid only until its next rescan.
    std::vector<const PresetInfo*> visiblePresets() const;
    juce::StringArray visibleIds() const;

    // " in Drive for Bass matching “tape”", or empty with no filter.
    juce::String filterSummary() const;

    // What the list says when it has no rows.
    juce::String emptyMessage() const;

    // Selection as the musician makes it: ends a step or the load question,
    // scrolls the row into view and, with notify, previews the preset.
    void selectPreset(const juce::String& id, bool notify);

    // Selection by the editor: no preview, no scrolling.
    void setSelectedId(const juce::String& id);

    // The selected preset while the list shows its row, else null. A
    // selection the filters hide stays remembered (it comes back with its
    // row), but the details, the bottom bar and loading act only on what is
    // shown. Valid until the library's next rescan.
    const PresetInfo* shownSelection() const;

    // The preset playing in the effect slot, and whether sound plays.
    void setHeardPreset(const juce::String& id, bool playing);

    // Up (-1) and Down (+1) through the shown presets.
    void moveSelection(int delta);

    // Shows (true) or closes the question asked before unsaved work is lost.
    void setAsking(bool shouldAsk);

    // Recomputes the bottom bar's message and buttons.
    void confirmLoad();

    // Sends the rename box's name through onRename.
    void commitRename();

    bool keyPressed(const juce::KeyPress& key) override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    // The chips and the bottom bar's buttons are as wide as their texts in the theme's face.
    void lookAndFeelChanged() override { resized(); }
    void focusOfChildComponentChanged(FocusChangeType cause) override;

    // The chip and the search text as the model functions take them.
    ExplorerModel::Filter currentFilter() const;

    PresetLibrary& library;

    // The effect the musician had when the explorer opened.
    juce::String currentPresetId;
    juce::String currentName;
    bool hasEffect = false;
    bool changesToSavedPreset = false;
    juce::String versionName;

    juce::String group = "all";
    juce::String chip; // empty: no use-on chip selected
    juce::String selectedId;
    juce::String heardId;
    bool isPlaying = false;
    bool asking = false;
    int mode = 0; // details panel: 0 browsing, 1 renaming, 2 confirming a delete
    juce::String message;

    // Presets per group key under the chip and search, as of the last refresh.
    std::vector<int> groupCounts;

    // Children, reachable so that tests can drive them as the musician does.
    HintTextEditor searchBox; // focused on opening, so it shows its hint also with the focus
    juce::TextEditor renameBox;

    // Input limits: a search needs no more, and a name no more than the library
    // keeps. They also keep a huge paste from freezing the window, as JUCE
    // lays out a box's whole text when it paints.
    static constexpr int maxSearchLength = 200;
    static constexpr int maxRenameLength = PresetLibrary::maxNameLength;
    IconButton searchIcon{5, "Search"};
    IconButton clearButton{3, "Clear search"};
    IconButton closeButton{3, "Close and go back"};
    juce::OwnedArray<juce::TextButton> chips;
    std::unique_ptr<GroupList> groupList;
    std::unique_ptr<PresetList> presetList;
    juce::Viewport viewport;
    std::unique_ptr<Details> details;
    juce::TextButton cancelButton{"Cancel"};
    juce::TextButton loadWithoutSavingButton{"Load without saving"};
    juce::TextButton loadButton{"Load"};

private:
    void chipClicked(juce::TextButton& chipButton);
    void searchChanged();
    void clearSearch();
    void cancelClicked();
    void loadClicked();
    void scrollListToTop();

    ExplorerModel::HaystackCache haystacks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetExplorer)
};

// The left column: All presets, Favourites, My presets, then the categories
// under a "Categories" heading, each with its count.
class PresetExplorer::GroupList : public juce::Component
{
public:
    explicit GroupList(PresetExplorer& owner);

    static constexpr int rowHeight = 32;
    static constexpr int headingGap = 28; // above the first category

    static int rowTop(int index);

    // The row at (x, y), or -1 (the heading's gap hits nothing).
    int rowAt(int x, int y) const;

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;

    PresetExplorer& explorer;
    int hoverIndex = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GroupList)
};

// The scrolling list: section headers, rows with a favourite star, and a
// small meter on the row that plays. The rows point into the explorer's own
// copy of the library's list, never into the library's, which every rescan
// frees.
class PresetExplorer::PresetList : public juce::Component
{
public:
    explicit PresetList(PresetExplorer& owner);

    // Rows from the shown presets; height from the rows.
    void rebuildRows();

    static constexpr int starColumnWidth = 40;
    static constexpr int emptyHeight = 120; // the empty message's area and margin

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;

    PresetExplorer& explorer;
    // The list's copy of the library's list, renewed when the library's differs.
    std::vector<PresetInfo> presets;
    std::vector<ExplorerModel::ListRow> rows;
    juce::String hoverId;

private:
    // The preset row under a list position, or null.
    const ExplorerModel::ListRow* presetRowAt(juce::Point<int> position) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetList)
};

// The right panel: the selected preset with its favourite star, Rename and
// Delete for the musician's own presets, and their inline steps.
class PresetExplorer::Details : public juce::Component
{
public:
    explicit Details(PresetExplorer& owner);

    // Vertical layout; all 0 when no preset is selected.
    struct Layout
    {
        float titleTop = 0, titleHeight = 0, linksY = 0, editY = 0, editHeight = 0, descriptionY = 0,
              usesY = 0, requestY = 0, requestBoxHeight = 0;
        // The delete step's question and note, wrapped in the step, and its
        // buttons below them; tops relative to editY. The texts are laid out
        // once here and drawn as they are; empty outside the delete step.
        float deleteNoteTop = 0, stepButtonsY = 0;
        juce::TextLayout deleteQuestion, deleteNote;
    };

    // Shows the controls the selection and mode call for, lays out, repaints.
    void updateDetails();
    Layout measureDetails() const;

    // What the delete step says happens to the file: the Trash takes it only
    // where the library moves presets there.
    juce::String deleteNoteText() const;
    // The question and the note as the step shows them: wrapped at the width
    // of the step's texts.
    juce::TextLayout deleteQuestionLayout(const PresetInfo& preset) const;
    juce::TextLayout deleteNoteLayout() const;
    float stepTextWidth() const;

    void paint(juce::Graphics& g) override;
    void resized() override;
    // The links are as wide as their texts, and the steps as tall, in the theme's face.
    void lookAndFeelChanged() override { resized(); }

    PresetExplorer& explorer;
    IconButton favouriteButton{4, "Favourite"};
    LinkButton renameLink{"Rename", false, false};
    LinkButton deleteLink{"Delete", true, false};
    juce::TextButton cancelStepButton{"Cancel"};
    juce::TextButton confirmRenameButton{"Rename"};
    juce::TextButton confirmDeleteButton{"Delete"};

private:
    // The selected preset while the list shows it; valid until the next rescan.
    const PresetInfo* selectedPreset() const;
    bool selectedIsUserPreset() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Details)
};
