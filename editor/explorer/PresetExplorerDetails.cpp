// The explorer's details panel, its rename and delete steps, and the bottom
// bar with the load question.
#include "editor/explorer/PresetExplorer.h"

#include "editor/widgets/EditorText.h"

namespace
{
// resized() writes the same margin out as 22 and 44, so a change here has to be made there too, or
// the controls stop lining up with the painted text.
constexpr float sideMargin = 22.0f;
constexpr float titleSize = 24.0f;
constexpr int bottomBarHeight = 72;  // the message and buttons at the bottom
constexpr float questionTop = 12.0f; // the delete step's question, below the step's top

// Null counts as "not a user preset", so callers can pass selectedPreset() without checking it
// first.
bool isUserPreset(const PresetInfo* preset)
{
    return preset != nullptr && !preset->isFactory;
}

juce::String requestText(const PresetInfo& preset)
{
    return preset.request.isEmpty() ? ExplorerModel::Texts::noRequest : quoted(preset.request);
}
} // namespace

// The handlers share explorer.mode: 0 is the plain view, 1 the rename step and 2 the delete step.
// They change the mode and leave it to updateDetails() to show the matching controls.
PresetExplorer::Details::Details(PresetExplorer& owner) : explorer(owner)
{
    favouriteButton.onClick = [this]
    {
        if (const auto* preset = selectedPreset())
        {
            // Held by value, so the calls that change the library don't read the id through the
            // preset pointer.
            const auto id = preset->id;
            explorer.library.setFavourite(id, !explorer.library.favourites.contains(id));
            explorer.refresh();
        }
    };

    renameLink.onClick = [this]
    {
        if (!selectedIsUserPreset())
            return;

        // The order matters: updateDetails() makes the box visible for mode 1, and a JUCE
        // component has to be showing before it can take the keyboard focus. The name is filled in
        // without a notification, as updateDetails() repaints anyway.
        explorer.mode = 1;
        explorer.renameBox.setText(selectedPreset()->name, juce::dontSendNotification);
        updateDetails();
        explorer.renameBox.grabKeyboardFocus();
        explorer.renameBox.selectAll();
    };

    deleteLink.onClick = [this]
    {
        if (!selectedIsUserPreset())
            return;

        explorer.mode = 2;
        updateDetails();
    };

    cancelStepButton.onClick = [this]
    {
        explorer.mode = 0;
        updateDetails();
    };

    confirmRenameButton.getProperties().set("primary", true);
    confirmRenameButton.onClick = [this] { explorer.commitRename(); };

    confirmDeleteButton.getProperties().set("danger", true);
    confirmDeleteButton.onClick = [this]
    {
        // The mode is reset before the callback, so a refresh made from there already finds the
        // panel out of the delete step.
        explorer.mode = 0;

        if (explorer.onDelete)
            explorer.onDelete(explorer.selectedId);
    };

    // addChildComponent() adds the controls hidden, and updateDetails() decides which of them
    // appear. The rename box belongs to the explorer but becomes a child of this panel, so its
    // bounds are in panel coordinates. The casts give the braced list the one element type it
    // needs.
    for (juce::Component* child :
         {(juce::Component*)&favouriteButton, (juce::Component*)&renameLink, (juce::Component*)&deleteLink,
          (juce::Component*)&cancelStepButton, (juce::Component*)&confirmRenameButton,
          (juce::Component*)&confirmDeleteButton, (juce::Component*)&explorer.renameBox})
        addChildComponent(child);

    // The hint under the rename box follows the typing.
    explorer.renameBox.onTextChange = [this] { repaint(); };
}

// This is null not just without a selection, but also when the filter has taken the selected
// preset out of the list; the panel then shows its empty message.
const PresetInfo* PresetExplorer::Details::selectedPreset() const
{
    return explorer.shownSelection();
}

bool PresetExplorer::Details::selectedIsUserPreset() const
{
    return isUserPreset(selectedPreset());
}

// Has to run after a change of mode or selection. It calls resized() itself because positions
// depend on the mode and on the preset's texts, which change while the panel keeps its size.
void PresetExplorer::Details::updateDetails()
{
    const auto* preset = selectedPreset();
    const bool user = isUserPreset(preset);
    const auto mode = explorer.mode;

    favouriteButton.setVisible(preset != nullptr);
    // A plain field, so the button has to be told to repaint after it changes.
    favouriteButton.filled = preset != nullptr && explorer.library.favourites.contains(preset->id);
    favouriteButton.repaint();

    // Each step also requires a user preset. A mode left over from another selection therefore
    // can't show rename or delete controls for a factory preset.
    renameLink.setVisible(user && mode == 0);
    deleteLink.setVisible(user && mode == 0);
    explorer.renameBox.setVisible(user && mode == 1);
    cancelStepButton.setVisible(user && mode != 0);
    confirmRenameButton.setVisible(user && mode == 1);
    confirmDeleteButton.setVisible(user && mode == 2);

    resized();
    repaint();
}

// Works out the vertical positions for both resized() and paint(), so that child controls and
// painted text agree. The running y moves down past each block; fields of blocks that don't apply
// keep their defaults.
PresetExplorer::Details::Layout PresetExplorer::Details::measureDetails() const
{
    Layout m;
    const auto* preset = selectedPreset();

    if (preset == nullptr)
        return m;

    const auto& theme = getCurrentTheme();
    const auto w = (float)getWidth() - 2.0f * sideMargin;
    const bool user = isUserPreset(preset);
    const auto mode = explorer.mode;

    // With a name 30 px high, y becomes 46 + 30 + 8 = 84. In the plain view the links then sit at
    // 82 and the description starts at 110.
    m.titleTop = 46.0f;
    m.titleHeight = makeTextLayout(preset->name, titleFontAt(theme, titleSize), theme.text, w).getHeight();
    auto y = m.titleTop + m.titleHeight + 8.0f;

    if (user)
    {
        if (mode == 0)
        {
            m.linksY = y - 2.0f;
            y += 26.0f;
        }
        else
        {
            // stepButtonsY counts from the top of the step, not of the panel. For renaming,
            // resized() starts at titleTop: the box covers 46 to 86, the hint 90 to 108, and the
            // buttons begin at 46 + 66 = 112.
            m.editY = y;
            m.editHeight = mode == 1 ? 96.0f : 116.0f;
            m.stepButtonsY = mode == 1 ? 66.0f : 70.0f;

            // Question and note are wrapped, never squeezed or cut short; a
            // long name or note moves the buttons down and makes the step taller.
            if (mode == 2)
            {
                m.deleteQuestion = deleteQuestionLayout(*preset);
                m.deleteNote = deleteNoteLayout();
                // A question 17 px high gives 12 + 17 + 4 = 33, so the minimum of 34 holds. One of
                // 34 px puts the note at 50; with a note 30 px high the buttons go to 84 and the
                // step becomes 130 px tall.
                m.deleteNoteTop =
                    juce::jmax(34.0f, std::ceil(questionTop + m.deleteQuestion.getHeight() + 4.0f));
                const auto buttonsY = std::ceil(m.deleteNoteTop + m.deleteNote.getHeight() + 4.0f);
                m.stepButtonsY = juce::jmax(m.stepButtonsY, buttonsY);
                // The 46 covers the 32 px buttons and 14 px below them.
                m.editHeight = m.stepButtonsY + 46.0f;
            }

            // The title height is set to 0 for renaming only after y has used it, so the
            // description stays below the step's buttons.
            y += m.editHeight + 10.0f;
        }

        // The rename box takes the name's place.
        if (mode == 1)
            m.titleHeight = 0.0f;
    }

    m.descriptionY = y;
    // Font and width must match those in paint(), or the blocks below will overlap the description
    // or leave a gap.
    y += makeTextLayout(preset->description, themeFont(13.5f), theme.text, w).getHeight();

    if (!preset->uses.isEmpty())
    {
        m.usesY = y + 18.0f;
        // The gap, the caption and one row of tags, 64 px together. Without uses nothing is added
        // and the request moves up.
        y += 18.0f + 22.0f + 24.0f;
    }

    m.requestY = y + 18.0f;
    // The text is 24 px narrower than its box, and the extra 20 px are 10 above and 10 below it,
    // matching the offsets in paint().
    m.requestBoxHeight =
        makeTextLayout(requestText(*preset), themeFont(13.0f), theme.text, w - 24.0f).getHeight() + 20.0f;
    return m;
}

// The note speaks of the Trash only while the presets folder isn't overridden.
juce::String PresetExplorer::Details::deleteNoteText() const
{
    return ExplorerModel::deleteNote(!isPresetsFolderOverridden());
}

juce::TextLayout PresetExplorer::Details::deleteQuestionLayout(const PresetInfo& preset) const
{
    return makeTextLayout("Delete " + quoted(preset.name) + "?", themeFont(13.5f, true),
                          getCurrentTheme().danger, stepTextWidth());
}

juce::TextLayout PresetExplorer::Details::deleteNoteLayout() const
{
    return makeTextLayout(deleteNoteText(), themeFont(12.5f), getCurrentTheme().text, stepTextWidth());
}

// The text keeps 14 px from either side of the step: in a panel 300 px wide it is 228 px and runs
// from 36 to 264. The limit stops a very narrow panel from giving a negative width.
float PresetExplorer::Details::stepTextWidth() const
{
    return juce::jmax((float)getWidth() - 2.0f * sideMargin - 28.0f, 0.0f);
}

// Hidden controls get bounds too; that does no harm, as updateDetails() lays everything out again
// whenever it changes what is visible.
void PresetExplorer::Details::resized()
{
    const auto width = getWidth();
    const auto m = measureDetails();
    const auto mode = explorer.mode;

    favouriteButton.setBounds(width - 50, 12, 32, 32);
    renameLink.setBounds(22, (int)m.linksY, renameLink.preferredWidth(), 22);
    deleteLink.setBounds(renameLink.getRight() + 14, (int)m.linksY, deleteLink.preferredWidth(), 22);

    // The rename box starts where the name was, while the delete step starts below the name, which
    // stays visible.
    const auto editTop = (int)(mode == 1 ? m.titleTop : m.editY);
    explorer.renameBox.setBounds(22, editTop, width - 44, 40);

    const auto buttonsY = editTop + (int)m.stepButtonsY;
    confirmRenameButton.setBounds(width - 112, buttonsY, 90, 32);
    confirmDeleteButton.setBounds(width - 120, buttonsY, 84, 32);
    // 88 is the cancel button's 80 px plus a gap of 8. At a width of 300, the rename button starts
    // at 188 and cancel covers 100 to 180.
    const auto cancelX = (mode == 1 ? confirmRenameButton.getX() : confirmDeleteButton.getX()) - 88;
    cancelStepButton.setBounds(cancelX, buttonsY, 80, 32);
}

void PresetExplorer::Details::paint(juce::Graphics& g)
{
    const auto& theme = getCurrentTheme();
    const auto bounds = getLocalBounds().toFloat();
    const auto panelWidth = bounds.getWidth();
    const auto panelHeight = bounds.getHeight();

    // The half pixel puts the 1 px outline on whole pixels, so it stays sharp.
    const juce::Rectangle<float> panel(0.5f, 0.5f, juce::jmax(panelWidth - 1.0f, 0.0f),
                                       juce::jmax(panelHeight - 1.0f, 0.0f));
    g.setColour(theme.panel.withAlpha(theme.dark ? 0.9f : 1.0f));
    g.fillRoundedRectangle(panel, 16.0f);
    g.setColour(theme.outline);
    g.drawRoundedRectangle(panel, 16.0f, 1.0f);

    const auto* preset = selectedPreset();

    if (preset == nullptr)
    {
        g.setColour(theme.mutedText);
        g.setFont(themeFont(13.5f));
        g.drawFittedText(
            ExplorerModel::Texts::nothingSelected,
            juce::Rectangle<int>(30, 150, juce::jmax(getWidth() - 60, 0), juce::jmax(getHeight() - 150, 0)),
            juce::Justification::centredTop, 6, noSqueeze);
        return;
    }

    const auto w = panelWidth - 2.0f * sideMargin;
    const auto m = measureDetails();
    const bool user = isUserPreset(preset);
    const auto mode = explorer.mode;

    drawCaps(g, ExplorerModel::kickerText(*preset), sideMargin, 33.0f, 11.5f, theme.mutedText);

    // The height is 0 in the rename step, where the box stands in for the name.
    if (m.titleHeight > 0.0f)
        makeTextLayout(preset->name, titleFontAt(theme, titleSize), theme.text, w)
            .draw(g, {sideMargin, m.titleTop, w, m.titleHeight});

    if (user && mode == 1)
    {
        // JUCE paints children after their parent, so this background lies beneath the text
        // editor.
        const auto box = explorer.renameBox.getBounds().toFloat();
        g.setColour(theme.panel);
        g.fillRoundedRectangle(box, 10.0f);
        g.setColour(theme.outline);
        g.drawRoundedRectangle(box, 10.0f, 1.0f);

        // Trimmed as in commitRename(), so the hint is about the same name that gets handed to
        // onRename.
        const auto typed = explorer.renameBox.getText().trim();
        const auto unique = explorer.library.makeUniqueName(typed, preset->id);
        g.setColour(theme.mutedText);
        g.setFont(themeFont(12.0f));
        g.drawText(ExplorerModel::renameHint(typed, unique),
                   juce::Rectangle<float>(sideMargin, box.getBottom() + 4.0f, w, 18.0f),
                   juce::Justification::centredLeft, true);
    }

    if (user && mode == 2)
    {
        const juce::Rectangle<float> step(sideMargin, m.editY, w, m.editHeight);
        g.setColour(theme.danger.withAlpha(theme.dark ? 0.16f : 0.06f));
        g.fillRoundedRectangle(step, 12.0f);
        g.setColour(theme.danger);
        g.drawRoundedRectangle(step, 12.0f, 1.0f);

        const auto textWidthInStep = stepTextWidth();
        // These layouts were already wrapped by measureDetails(); drawing the same ones keeps the
        // text inside the height reserved for it.
        m.deleteQuestion.draw(g,
                              {36.0f, m.editY + questionTop, textWidthInStep, m.deleteQuestion.getHeight()});
        m.deleteNote.draw(g, {36.0f, m.editY + m.deleteNoteTop, textWidthInStep, m.deleteNote.getHeight()});
    }

    makeTextLayout(preset->description, themeFont(13.5f), theme.text, w)
        .draw(g, {sideMargin, m.descriptionY, w, panelHeight});

    if (!preset->uses.isEmpty())
    {
        drawCaps(g, "Use on", sideMargin, m.usesY + 11.0f, 11.0f, theme.mutedText);

        const auto tagFont = themeFont(12.0f);
        auto x = sideMargin;

        for (const auto& use : preset->uses)
        {
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText(tagFont, use, 0.0f, 0.0f);
            // The count of -1 takes in all glyphs. The added 20 px leave 10 on each side, so a
            // text 40 px wide gets a tag of 60, and the next tag starts 66 px further on.
            const auto tagWidth = glyphs.getBoundingBox(0, -1, true).getWidth() + 20.0f;
            const juce::Rectangle<float> tag(x, m.usesY + 20.0f, tagWidth, 24.0f);

            g.setColour(theme.accent.withAlpha(theme.dark ? 0.2f : 0.08f));
            g.fillRoundedRectangle(tag, 12.0f);
            g.setColour(theme.text);
            g.setFont(tagFont);
            g.drawText(use, tag, juce::Justification::centred, false);
            x += tagWidth + 6.0f;
        }
    }

    drawCaps(g, "Made from this request", sideMargin, m.requestY + 11.0f, 11.0f, theme.mutedText);
    const juce::Rectangle<float> requestBox(sideMargin, m.requestY + 20.0f, w, m.requestBoxHeight);
    g.setColour(theme.accent.withAlpha(theme.dark ? 0.12f : 0.05f));
    g.fillRoundedRectangle(requestBox, 10.0f);
    g.setColour(theme.accent);
    g.fillRect(requestBox.withWidth(2.0f));

    makeTextLayout(requestText(*preset), themeFont(13.0f),
                   preset->request.isEmpty() ? theme.mutedText : theme.text, w - 24.0f)
        .draw(g, {34.0f, m.requestY + 30.0f, w - 24.0f, m.requestBoxHeight});
}

//==============================================================================
void PresetExplorer::commitRename()
{
    // The rename button and the Return key both end up here. A blank name leaves the step open, so
    // the user can go on typing.
    const auto name = renameBox.getText().trim();

    if (name.isEmpty() || !onRename)
        return;

    // Reset before the callback, so a refresh from there shows the name again and not the box.
    mode = 0;
    onRename(selectedId, name);
}

// The bar is updated before the focus moves, because confirmLoad() enables or disables the load
// button. The isShowing() check is there because a hidden component can't take the focus.
void PresetExplorer::setAsking(bool shouldAsk)
{
    asking = shouldAsk;
    confirmLoad();

    if (shouldAsk && loadButton.isShowing())
        loadButton.grabKeyboardFocus();
}

// Loads nothing: it refills the bottom bar from the current state. Call it after changing the
// selection, the question, the playing state or anything passed in the context.
void PresetExplorer::confirmLoad()
{
    const ExplorerModel::BarContext context{currentPresetId, currentName, hasEffect, changesToSavedPreset,
                                            versionName};
    const auto bar = ExplorerModel::bottomBar(context, shownSelection(), asking, isPlaying);

    message = bar.message;
    loadButton.setButtonText(bar.loadText);
    cancelButton.setButtonText(bar.cancelText);
    loadWithoutSavingButton.setVisible(bar.showLoadWithoutSaving);
    loadButton.setEnabled(bar.loadEnabled);

    // Button texts and visibility have changed but the explorer's size hasn't, so the layout has
    // to be run by hand. The repaint covers just the strip with the message.
    resized();
    repaint(0, getHeight() - bottomBarHeight, getWidth(), bottomBarHeight);
}

// While the question is open, the first press withdraws it and a second one closes the explorer.
void PresetExplorer::cancelClicked()
{
    if (asking)
    {
        asking = false;
        confirmLoad();
        return;
    }

    if (onClose)
        onClose();
}

void PresetExplorer::loadClicked()
{
    // The same button answers the question, so its meaning depends on asking: save and then load,
    // or just load. The Return key in keyPressed() makes the same choice.
    if (shownSelection() != nullptr && onLoad)
        onLoad(asking ? saveThenLoad : load);
}
