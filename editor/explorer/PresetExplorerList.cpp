// The explorer's list, selection and keys.
#include "editor/explorer/PresetExplorer.h"

#include "editor/widgets/EditorText.h"

PresetExplorer::PresetList::PresetList(PresetExplorer& owner) : explorer(owner) {}

// Filters the list's own copy of the presets and lays out the rows. The rows point into that copy,
// so the copy may be replaced only here, where new rows follow at once. sameList() looks at id,
// name and modified time; a change to other fields alone keeps the old copy.
void PresetExplorer::PresetList::rebuildRows()
{
    // The old rows go with the old copy: they are rebuilt right here.
    if (!ExplorerModel::sameList(presets, explorer.library.allPresets))
        presets = explorer.library.allPresets;

    // One pass gives both the visible presets and the counts for every group. The haystack cache
    // lives in the explorer, so it is still filled at the next keystroke.
    auto result = ExplorerModel::filterPresets(presets, explorer.group, explorer.currentFilter(),
                                               explorer.library.favourites, &explorer.haystacks);
    explorer.groupCounts = std::move(result.counts);
    rows = ExplorerModel::buildRows(result.visible, explorer.group);

    // An empty list keeps room for its message, which a list of 1 px would clip.
    const auto height = rows.empty() ? emptyHeight : rows.back().y + rows.back().height;
    setSize(getWidth(), height);
    repaint();
}

// Headers and the space below the last row give null, so the mouse handlers treat them alike.
const ExplorerModel::ListRow* PresetExplorer::PresetList::presetRowAt(juce::Point<int> position) const
{
    const auto index = ExplorerModel::rowIndexAt(rows, position.y);

    if (index < 0 || rows[(size_t)index].isHeader())
        return nullptr;

    return &rows[(size_t)index];
}

void PresetExplorer::PresetList::paint(juce::Graphics& g)
{
    const auto& theme = getCurrentTheme();
    const auto width = getWidth();

    if (rows.empty())
    {
        g.setColour(theme.mutedText);
        g.setFont(themeFont(13.5f));
        g.drawFittedText(explorer.emptyMessage(), juce::Rectangle<int>(30, 30, juce::jmax(width - 60, 0), 90),
                         juce::Justification::centredTop, 3, noSqueeze);
        return;
    }

    const auto clip = g.getClipBounds();
    // Seconds times 7 is the phase of the moving bars, which makes a cycle of about 0.9 s. The
    // bars advance only when something repaints the list.
    const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001 * 7.0;

    for (const auto& row : rows)
    {
        const auto y = row.y;
        const auto h = row.height;

        // Rows fully outside the clip are skipped, which keeps scrolling through a long list
        // cheap.
        if (y + h <= clip.getY() || y >= clip.getBottom())
            continue;

        if (row.isHeader())
        {
            drawCaps(g, row.title, 16.0f, (float)y + 19.0f, 11.0f, theme.mutedText);
            g.setColour(theme.outline.withMultipliedAlpha(0.4f));
            g.fillRect(0, y + h - 1, width, 1);
            continue;
        }

        const auto& preset = *row.preset;

        // Selection comes before hover, so the selected row doesn't change under the mouse.
        if (preset.id == explorer.selectedId)
        {
            g.setColour(theme.accent.withAlpha(theme.dark ? 0.16f : 0.09f));
            g.fillRect(0, y, width, h);
            g.setColour(theme.accent);
            g.fillRect(0, y, 3, h);
        }
        else if (preset.id == hoverId)
        {
            g.setColour(theme.text.withAlpha(0.04f));
            g.fillRect(0, y, width, h);
        }

        g.setColour(theme.outline.withMultipliedAlpha(0.25f));
        g.fillRect(0, y + h - 1, width, 1);

        const bool favourite = explorer.library.favourites.contains(preset.id);
        const auto star =
            iconPath(4, juce::Rectangle<float>(15.0f, (float)y + (float)h * 0.5f - 7.5f, 15.0f, 15.0f));
        g.setColour(favourite ? theme.accent : theme.text.withAlpha(0.4f));

        if (favourite)
            g.fillPath(star);

        g.strokePath(star,
                     juce::PathStrokeType(1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        const bool heard = preset.id == explorer.heardId;
        // The row being heard gives up 22 px more of its text, since the bars take the stretch
        // from width - 30 to width - 17.
        const auto right = heard ? width - 36 : width - 14;

        g.setColour(theme.text);
        g.setFont(themeFont(14.0f, true));
        g.drawText(preset.name, juce::Rectangle<int>(44, y + 8, right - 44, 18),
                   juce::Justification::centredLeft, true);

        g.setColour(theme.mutedText);
        g.setFont(themeFont(12.0f));
        g.drawText(ExplorerModel::rowSubtitle(preset), juce::Rectangle<int>(44, y + 26, right - 44, 16),
                   juce::Justification::centredLeft, true);

        if (heard)
        {
            const auto base = (float)y + (float)h * 0.5f + 6.0f;
            g.setColour(theme.accent);

            for (int i = 0; i < 3; ++i)
            {
                // The sine is moved to 0 to 1 and then to heights of 4 to 12 px. The step of 2.1
                // puts the three bars about a third of a cycle apart; while stopped they all rest
                // at 4.
                const auto bar =
                    explorer.isPlaying ? (float)(std::sin(2.1 * i + now) * 0.5 + 0.5) * 8.0f + 4.0f : 4.0f;
                g.fillRoundedRectangle((float)(width - 30 + 5 * i), base - bar, 3.0f, bar, 1.0f);
            }
        }
    }
}

void PresetExplorer::PresetList::mouseMove(const juce::MouseEvent& e)
{
    const auto* row = presetRowAt(e.getPosition());
    const auto id = row != nullptr ? row->preset->id : juce::String();

    // A repaint is needed only when the mouse reaches another preset. Headers give an empty id,
    // which clears the highlight.
    if (id != hoverId)
    {
        hoverId = id;
        repaint();
    }
}

void PresetExplorer::PresetList::mouseExit(const juce::MouseEvent&)
{
    hoverId = {};
    repaint();
}

void PresetExplorer::PresetList::mouseDown(const juce::MouseEvent& e)
{
    const auto* row = presetRowAt(e.getPosition());

    if (row == nullptr)
        return;

    // Copied, because the row and its preset belong to lists that rebuildRows() replaces.
    const auto id = row->preset->id;

    if (e.x >= starColumnWidth)
    {
        explorer.selectPreset(id, true);
        return;
    }

    // A click in the star column changes the favourite and leaves the selection alone.
    explorer.library.setFavourite(id, !explorer.library.favourites.contains(id));
    explorer.refresh();
}

// The mouseDown() of the same click has already selected the row and cleared asking, so a plain
// load is the right request here.
void PresetExplorer::PresetList::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (presetRowAt(e.getPosition()) != nullptr && e.x >= starColumnWidth && explorer.onLoad)
        explorer.onLoad(load);
}

//==============================================================================
void PresetExplorer::selectPreset(const juce::String& id, bool notify)
{
    // An open rename or delete step and the load question were about the previous preset, so both
    // are dropped before the panels are updated.
    selectedId = id;
    mode = 0;
    asking = false;

    presetList->repaint();
    details->updateDetails();
    confirmLoad();

    const auto index = ExplorerModel::rowIndexOf(presetList->rows, id);
    const auto* row = index >= 0 ? &presetList->rows[(size_t)index] : nullptr;
    const auto viewTop = viewport.getViewPositionY();
    // An id without a row goes in as top 0 and height 0, which scrolls the list to its top.
    const auto newTop = ExplorerModel::scrollToShow(
        row != nullptr ? row->y : 0, row != nullptr ? row->height : 0, viewTop, viewport.getViewHeight());

    if (newTop != viewTop)
        viewport.setViewPosition(0, newTop);

    // Comes last, so the callback finds the explorer already up to date.
    if (notify && onPreview)
        onPreview(id);
}

// Unlike selectPreset(), this neither scrolls nor previews, and it leaves the load question as it
// is.
void PresetExplorer::setSelectedId(const juce::String& id)
{
    selectedId = id;
    mode = 0;
    presetList->repaint();
    details->updateDetails();
    confirmLoad();
}

// The preset must have a row in the filtered list and still be found in the library. The pointer
// leads into the library, not into the list's copy.
const PresetInfo* PresetExplorer::shownSelection() const
{
    if (selectedId.isEmpty() || ExplorerModel::rowIndexOf(presetList->rows, selectedId) < 0)
        return nullptr;

    return library.findPreset(selectedId);
}

// std::exchange stores the new state and returns the old one, so the bar is refilled only on a
// change and already sees the new value.
void PresetExplorer::setHeardPreset(const juce::String& id, bool playing)
{
    heardId = id;

    // The bar's "play your track" note follows the sound.
    if (std::exchange(isPlaying, playing) != playing)
        confirmLoad();

    presetList->repaint();
}

void PresetExplorer::moveSelection(int delta)
{
    const auto ids = visibleIds();
    const auto target = ExplorerModel::moveTarget(ids, selectedId, delta);

    // At either end the target is the current selection, and skipping it avoids starting the
    // preview again. An empty list gives -1.
    if (target >= 0 && ids[target] != selectedId)
        selectPreset(ids[target], true);
}

bool PresetExplorer::keyPressed(const juce::KeyPress& key)
{
    return keyPressed(key, this);
}

bool PresetExplorer::keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent)
{
    const auto code = key.getKeyCode();

    // The box comes first so that Return and Escape act on the rename and not on loading or
    // closing. Other keys return false and stay available for typing.
    if (originatingComponent == &renameBox)
    {
        if (code == juce::KeyPress::returnKey)
        {
            commitRename();
            return true;
        }

        if (code == juce::KeyPress::escapeKey)
        {
            mode = 0;
            details->updateDetails();
            // The box has just been hidden, so the explorer takes the focus and the arrow keys go
            // on working.
            grabKeyboardFocus();
            return true;
        }

        return false;
    }

    // Each press undoes one layer: first an open step, then the load question, and finally the
    // explorer itself.
    if (code == juce::KeyPress::escapeKey)
    {
        if (mode != 0)
        {
            mode = 0;
            details->updateDetails();
        }
        else if (asking)
        {
            asking = false;
            confirmLoad();
        }
        else if (onClose)
        {
            onClose();
        }

        return true;
    }

    if (code == juce::KeyPress::downKey || code == juce::KeyPress::upKey)
    {
        moveSelection(code == juce::KeyPress::downKey ? 1 : -1);
        return true;
    }

    if (code == juce::KeyPress::returnKey)
    {
        // With nothing to load the key is reported as unused, so it can be handled elsewhere.
        if (shownSelection() == nullptr)
            return false;

        if (onLoad)
            onLoad(asking ? saveThenLoad : load);

        return true;
    }

    return false;
}
