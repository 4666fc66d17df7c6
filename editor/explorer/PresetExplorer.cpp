/*
 * Runs a full-window preset browser whose shared state is a group, a use-on chip, a search text
 * and a selected id. A click or keystroke that filters changes one of these and then calls
 * refresh(), which rebuilds the rows and brings the chips, groups, details and bottom bar into
 * line with them. Filtering and wording come from the ExplorerModel functions, and choices such as
 * loading or closing leave through callbacks. Pointers to presets hold only until the library's
 * next rescan, so the selection is remembered by id and looked up again.
 */
#include "editor/explorer/PresetExplorer.h"

#include "editor/widgets/EditorText.h"
#include "editor/widgets/TextLimit.h"

namespace
{
constexpr int searchBoxHeight = 34;
constexpr int rowScrollMargin = 160; // where open() puts the selected row below the view's top

// The painted field behind three children: resized() puts the icon, the text box and the clear
// button inside its span from x 218 to 618, so they must move together.
const juce::Rectangle<int> searchFieldArea{218, 16, 400, 34};

// The text boxes sit on the explorer's own painted fields: no background,
// outline or border of their own.
void styleTextBox(juce::TextEditor& box, float size)
{
    const auto& theme = getCurrentTheme();
    applyThemeFont(box, themeFont(size), theme.text);
    box.setColour(juce::CaretComponent::caretColourId, theme.text);
    box.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    box.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    box.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    box.setColour(juce::TextEditor::highlightColourId, theme.accent.withAlpha(0.2f));
    box.setColour(juce::TextEditor::highlightedTextColourId, theme.text);
    box.setBorder(juce::BorderSize<int>(0));
    // Centres one line in the search box, counting a line as 1.2 times the font size: at size 14
    // that is (34 - 16.8) / 2 = 8.6, so 9 pixels from the top.
    box.setIndents(4, juce::roundToInt((searchBoxHeight - 1.2f * size) * 0.5f));
}

void styleSearchBox(HintTextEditor& box)
{
    styleTextBox(box, 14.0f);
    box.setTextToShowWhenEmpty(ExplorerModel::Texts::searchPlaceholder, getCurrentTheme().mutedText);
}

void styleRenameBox(juce::TextEditor& box)
{
    styleTextBox(box, 18.0f);
    // Replaces the indents styleTextBox() has just set, which are worked out for the search box's
    // height, so this call must come second.
    box.setIndents(12, 10);
}

float panelFillAlpha(const Theme& theme)
{
    return theme.dark ? 0.9f : 1.0f;
}
} // namespace

PresetExplorer::PresetExplorer(PresetLibrary& libraryToUse)
    : library(libraryToUse), groupList(std::make_unique<GroupList>(*this)),
      presetList(std::make_unique<PresetList>(*this)), details(std::make_unique<Details>(*this))
{
    // The window says what was cut; it sets onTextCut after the boxes are made.
    const auto reportTextCut = [this](int maxLength)
    {
        if (onTextCut)
            onTextCut(maxLength);
    };

    setWantsKeyboardFocus(true);
    setInterceptsMouseClicks(true, true);

    styleSearchBox(searchBox);
    searchBox.setTitle("Search presets");
    // Passing true hands the filter to the box, which deletes it.
    searchBox.setInputFilter(new TextLimit(maxSearchLength, reportTextCut), true);
    searchBox.onTextChange = [this] { searchChanged(); };
    // Lets the explorer see keys pressed in the box through its two-argument keyPressed(). The box
    // keeps a plain pointer, which the destructor takes back.
    searchBox.addKeyListener(this);
    addAndMakeVisible(searchBox);

    // The icon only decorates the field, so clicks on it pass through to the explorer.
    searchIcon.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(searchIcon);

    clearButton.onClick = [this] { clearSearch(); };
    addChildComponent(clearButton);

    closeButton.framed = true;
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    addAndMakeVisible(closeButton);

    for (const auto& name : getUseOnNames())
    {
        auto* chipButton = chips.add(std::make_unique<juce::TextButton>(name));
        chipButton->getProperties().set("chip", true);
        // The lit state follows the chip member and is set in refresh(). A button that toggled
        // itself could disagree with the filter in use.
        chipButton->setClickingTogglesState(false);
        chipButton->onClick = [this, chipButton] { chipClicked(*chipButton); };
        addAndMakeVisible(chipButton);
    }

    groupList->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible(*groupList);

    presetList->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // With false the viewport does not own the list; the unique_ptr does, and a second owner would
    // delete it twice.
    viewport.setViewedComponent(presetList.get(), false);
    viewport.setScrollBarsShown(true, false);
    viewport.setScrollBarThickness(8);
    addAndMakeVisible(viewport);

    addAndMakeVisible(*details);

    styleRenameBox(renameBox);
    renameBox.setTitle("New name");
    renameBox.setInputFilter(new TextLimit(maxRenameLength, reportTextCut), true);
    renameBox.addKeyListener(this);

    cancelButton.onClick = [this] { cancelClicked(); };
    loadWithoutSavingButton.onClick = [this]
    {
        // A selection that the filters hide cannot be loaded, hence shownSelection() rather than
        // selectedId.
        if (shownSelection() != nullptr && onLoad)
            onLoad(loadWithoutSaving);
    };
    loadButton.getProperties().set("primary", true);
    loadButton.onClick = [this] { loadClicked(); };
    addAndMakeVisible(cancelButton);
    addChildComponent(loadWithoutSavingButton);
    addAndMakeVisible(loadButton);

    // One zero for each group key, so the group column has counts to paint before the first
    // refresh.
    groupCounts.assign((size_t)ExplorerModel::groupKeys().size(), 0);
}

PresetExplorer::~PresetExplorer()
{
    searchBox.removeKeyListener(this);
    renameBox.removeKeyListener(this);
    // The viewport holds only a borrowed pointer to the list, so it lets go before the members are
    // destroyed.
    viewport.setViewedComponent(nullptr, false);
}

void PresetExplorer::open(const ExplorerContext& context)
{
    setEditorContext(context);
    selectedId = context.currentPresetId;
    asking = false;
    mode = 0;
    // The scan must come before the lookup below, as it invalidates pointers into the library's
    // list.
    library.scanUserPresets();

    // The theme may have changed since the boxes were styled.
    styleSearchBox(searchBox);
    styleRenameBox(renameBox);

    if (selectedId.isNotEmpty())
    {
        const auto* preset = library.findPreset(selectedId);

        // Filters from the last visit stay if they still show the current preset. Otherwise group,
        // chip and search are all dropped: with "fav" left on and a current preset that is no
        // favourite, the list opens on "all".
        if (preset == nullptr || !presetMatches(*preset, group, true))
        {
            group = "all";
            chip = {};
            // Set without a notification, so searchChanged() does not run; the clear button is
            // therefore hidden by hand, and refresh() follows once below.
            searchBox.setText({}, false);
            clearButton.setVisible(false);
        }
    }

    refresh();

    // Valid only after refresh(), which rebuilds the rows. A row at y 500 puts the view at 340;
    // one at 100 would give -60 and is held at 0, as is a preset without a row.
    const auto index = ExplorerModel::rowIndexOf(presetList->rows, selectedId);
    const auto rowTop = index >= 0 ? presetList->rows[(size_t)index].y : 0;
    viewport.setViewPosition(0, juce::jmax(rowTop - rowScrollMargin, 0));

    // JUCE expects a component to be on screen before it takes the keyboard focus.
    if (isShowing())
        searchBox.grabKeyboardFocus();
}

void PresetExplorer::setEditorContext(const ExplorerContext& context)
{
    currentPresetId = context.currentPresetId;
    currentName = context.currentName;
    hasEffect = context.hasEffect;
    changesToSavedPreset = context.changesToSavedPreset;
    versionName = context.versionName;
    // The bottom bar depends on these values, so it is recomputed here; rows and filters do not,
    // and stay as they are.
    confirmLoad();
}

void PresetExplorer::reloadLibrary()
{
    library.scanUserPresets();

    // Only a preset gone from the library loses its selection; one merely hidden by the filters
    // keeps it.
    if (library.findPreset(selectedId) == nullptr)
        selectedId = {};

    refresh();
}

void PresetExplorer::refresh()
{
    for (auto* chipButton : chips)
        chipButton->setToggleState(chipButton->getButtonText() == chip, juce::dontSendNotification);

    // The list takes its width from the viewport and keeps its height for now, as rebuildRows()
    // sets that from the rows.
    presetList->setSize(viewport.getMaximumVisibleWidth(), presetList->getHeight());

    // Must precede the test below, which asks whether the list shows the selected preset.
    presetList->rebuildRows();

    // A step or the load question is about the selected preset: it ends when
    // the filters hide that preset.
    if (selectedId.isNotEmpty() && shownSelection() == nullptr)
    {
        mode = 0;
        asking = false;
    }

    groupList->repaint();
    details->updateDetails();
    confirmLoad();
}

ExplorerModel::Filter PresetExplorer::currentFilter() const
{
    return {chip, searchBox.getText()};
}

bool PresetExplorer::presetMatches(const PresetInfo& preset, const juce::String& groupKey,
                                   bool withSearch) const
{
    // Tests against the group key passed in, not the selected group, so a preset can be checked
    // against other groups under the same chip and search.
    return ExplorerModel::presetMatches(preset, groupKey, currentFilter(), library.favourites, withSearch);
}

std::vector<const PresetInfo*> PresetExplorer::visiblePresets() const
{
    return ExplorerModel::filterPresets(library.allPresets, group, currentFilter(), library.favourites)
        .visible;
}

juce::StringArray PresetExplorer::visibleIds() const
{
    // Copies the ids, so unlike the pointers from visiblePresets() the result outlives a rescan.
    juce::StringArray ids;

    for (const auto* preset : visiblePresets())
        ids.add(preset->id);

    return ids;
}

juce::String PresetExplorer::filterSummary() const
{
    return ExplorerModel::filterSummary(group, currentFilter());
}

juce::String PresetExplorer::emptyMessage() const
{
    // Asks the library's presets rather than the favourites themselves, so a favourite whose
    // preset no longer exists does not count.
    const bool hasFavourites =
        std::any_of(library.allPresets.begin(), library.allPresets.end(),
                    [this](const PresetInfo& preset) { return library.favourites.contains(preset.id); });
    return ExplorerModel::emptyMessage(group, currentFilter(), hasFavourites);
}

void PresetExplorer::searchChanged()
{
    clearButton.setVisible(searchBox.getText().isNotEmpty());
    refresh();
}

void PresetExplorer::clearSearch()
{
    // A silent change, so the list is rebuilt once, by the refresh() below.
    searchBox.setText({}, false);
    clearButton.setVisible(false);
    searchBox.grabKeyboardFocus();
    refresh();
}

void PresetExplorer::chipClicked(juce::TextButton& chipButton)
{
    const auto text = chipButton.getButtonText();
    // At most one chip is chosen: clicking the chosen one clears the filter, clicking another
    // replaces it.
    chip = chip == text ? juce::String() : text;
    scrollListToTop();
    refresh();
}

void PresetExplorer::scrollListToTop()
{
    viewport.setViewPosition(0, 0);
}

void PresetExplorer::focusOfChildComponentChanged(FocusChangeType)
{
    // The search field's outline follows its focus.
    repaint(searchFieldArea.expanded(2));
}

// Safe to repeat at an unchanged size, as lookAndFeelChanged() does when text widths change. The
// left and middle columns have fixed widths and the details take what remains, up to 22 pixels
// from the right edge.
void PresetExplorer::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    searchBox.setBounds(246, 16, 340, searchBoxHeight);
    searchIcon.setBounds(224, 22, 22, 22);
    clearButton.setBounds(588, 20, 26, 26);
    closeButton.setBounds(width - 56, 16, 34, 34);

    const auto chipFont = themeFont(12.0f);
    int x = 266;

    for (auto* chipButton : chips)
    {
        // Text plus 20 pixels, then a gap of 5: a 40-pixel text makes a chip of 60, and the next
        // starts at 266 + 65 = 331. The chips form one row and do not wrap.
        const auto chipWidth = juce::roundToInt(textWidth(chipFont, chipButton->getButtonText())) + 20;
        chipButton->setBounds(x, 62, chipWidth, 26);
        x += chipWidth + 5;
    }

    // The 124 is the three fixed rows, 3 * 32 = 96, plus the heading's gap of 28, so it must
    // change with rowTop().
    groupList->setBounds(22, 62, 180, GroupList::rowHeight * getCategoryNames().size() + 124);
    // Ends at height - 72, level with the details panel and clear of the bottom bar.
    viewport.setBounds(218, 100, 400, height - 172);
    presetList->setSize(viewport.getMaximumVisibleWidth(), presetList->getHeight());
    details->setBounds(630, 62, width - 652, height - 134);

    // Bottom bar, right-aligned: Load, Load without saving, Cancel.
    const auto buttonFont = themeFont(13.0f, true);
    int right = width - 22;

    // The order here runs from right to left. Each button is its text plus 40 pixels, or its
    // minimum if that is more: a 30-pixel "Load" gives 70, so it gets 120 and starts at width -
    // 142, and the next one ends at width - 150.
    for (auto [button, minimum] : {std::pair<juce::TextButton*, int>{&loadButton, 120},
                                   {&loadWithoutSavingButton, 0},
                                   {&cancelButton, 90}})
    {
        // A hidden button takes no room, so Cancel moves up beside Load.
        if (!button->isVisible())
            continue;

        const auto buttonWidth =
            juce::jmax(minimum, juce::roundToInt(textWidth(buttonFont, button->getButtonText())) + 40);
        button->setBounds(right - buttonWidth, height - 52, buttonWidth, 36);
        right -= buttonWidth + 8;
    }
}

void PresetExplorer::paint(juce::Graphics& g)
{
    const auto& theme = getCurrentTheme();
    const auto height = getHeight();

    g.fillAll(theme.background.withAlpha(0.97f));

    g.setColour(theme.text);
    g.setFont(titleFontAt(theme, 20.0f));
    g.drawText("Presets", juce::Rectangle<int>(22, 19, 180, 28), juce::Justification::centredLeft, true);

    g.setColour(theme.panel);
    g.fillRoundedRectangle(searchFieldArea.toFloat(), 17.0f);
    const bool searching = searchBox.hasKeyboardFocus(true);
    g.setColour(searching ? theme.accent : theme.outline);
    g.drawRoundedRectangle(searchFieldArea.toFloat().reduced(0.5f), 17.0f, searching ? 1.5f : 1.0f);

    g.setColour(theme.mutedText);
    g.setFont(themeFont(12.0f));
    g.drawText("Use on", juce::Rectangle<int>(218, 62, 44, 26), juce::Justification::centredLeft, true);

    g.setColour(theme.panel.withAlpha(panelFillAlpha(theme)));
    // Only the list's fill is painted here, beneath the rows; paintOverChildren() adds the
    // outline.
    g.fillRoundedRectangle(viewport.getBounds().toFloat().expanded(0.5f), 14.0f);

    g.setColour(theme.mutedText);
    g.setFont(themeFont(12.5f));
    // The message ends 16 pixels before Cancel, since 22 + (x - 38) = x - 16, so it relies on
    // resized() having placed that button. In a narrow window the width stops at 0 instead of
    // going negative.
    g.drawFittedText(message,
                     juce::Rectangle<int>(22, height - 56, juce::jmax(0, cancelButton.getX() - 38), 40),
                     juce::Justification::centredLeft, 2, noSqueeze);
}

// The outline goes on after the children, so rows scrolled to the edge cannot cover it. Its
// rectangle and corner radius must match the fill in paint().
void PresetExplorer::paintOverChildren(juce::Graphics& g)
{
    g.setColour(getCurrentTheme().outline);
    g.drawRoundedRectangle(viewport.getBounds().toFloat().expanded(0.5f), 14.0f, 1.0f);
}

//==============================================================================
PresetExplorer::GroupList::GroupList(PresetExplorer& owner) : explorer(owner) {}

int PresetExplorer::GroupList::rowTop(int index)
{
    // Rows 0 to 2 are the fixed groups and the categories start at index 3: row 2 is at 64, row 3
    // at 96 + 28 = 124.
    return rowHeight * index + (index >= 3 ? headingGap : 0);
}

int PresetExplorer::GroupList::rowAt(int x, int y) const
{
    if (x < 0 || x >= getWidth())
        return -1;

    const auto count = ExplorerModel::groupKeys().size();

    // A row includes its top edge but not its bottom one, so y 32 belongs to row 1. A y of 100
    // lies in the heading's gap and matches no row.
    for (int i = 0; i < count; ++i)
        if (rowTop(i) <= y && y < rowTop(i) + rowHeight)
            return i;

    return -1;
}

void PresetExplorer::GroupList::paint(juce::Graphics& g)
{
    const auto& theme = getCurrentTheme();
    const auto keys = ExplorerModel::groupKeys();
    const auto width = getWidth();

    for (int i = 0; i < keys.size(); ++i)
    {
        const auto& key = keys[i];
        const auto y = rowTop(i);
        const bool selected = explorer.group == key;
        const juce::Rectangle<int> row(0, y, width, rowHeight);

        // Selection wins over hover, so the chosen row does not change under the mouse.
        if (selected)
        {
            g.setColour(theme.accent);
            g.fillRoundedRectangle(row.toFloat(), 10.0f);
        }
        else if (i == hoverIndex)
        {
            g.setColour(theme.text.withAlpha(0.07f));
            g.fillRoundedRectangle(row.toFloat(), 10.0f);
        }

        g.setColour(selected ? theme.onAccent : theme.text);
        g.setFont(themeFont(13.5f, selected));
        g.drawText(ExplorerModel::groupTitle(key),
                   juce::Rectangle<int>(12, y, juce::jmax(width - 24, 0), rowHeight),
                   juce::Justification::centredLeft, true);

        const auto count = (size_t)i < explorer.groupCounts.size() ? explorer.groupCounts[(size_t)i] : 0;
        g.setColour(selected ? theme.onAccent.withAlpha(0.8f) : theme.mutedText);
        g.setFont(themeFont(12.0f));
        g.drawText(juce::String(count), juce::Rectangle<int>(10, y, juce::jmax(width - 20, 0), rowHeight),
                   juce::Justification::centredRight, false);
    }

    drawCaps(g, "Categories", 12.0f, 116.0f, 11.0f, theme.mutedText);
}

void PresetExplorer::GroupList::mouseMove(const juce::MouseEvent& e)
{
    const auto index = rowAt(e.x, e.y);

    // Repaints only when the mouse crosses into another row or the gap, not on every movement.
    if (index != hoverIndex)
    {
        hoverIndex = index;
        repaint();
    }
}

void PresetExplorer::GroupList::mouseExit(const juce::MouseEvent&)
{
    if (hoverIndex != -1)
    {
        hoverIndex = -1;
        repaint();
    }
}

void PresetExplorer::GroupList::mouseDown(const juce::MouseEvent& e)
{
    const auto index = rowAt(e.x, e.y);

    if (index < 0)
        return;

    // The index fits because rowAt() counts over the same keys. Chip and search stay in force, and
    // refresh() repaints this column with the new selection.
    explorer.group = ExplorerModel::groupKeys()[index];
    explorer.scrollListToTop();
    explorer.refresh();
}
