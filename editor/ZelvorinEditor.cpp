/*
 * Builds the plug-in window, connects its widgets to the processor, the preset library and the
 * clipboard reader, and handles keys, themes and menu results. The constructor fills the children
 * first, then listens to the processor, sets the size, applies the theme, reads the processor's
 * state and attaches OpenGL. The destructor cuts those connections while the members are still
 * alive. Clicks and keys meet in shared methods, such as onActionButton for the step button and
 * Ctrl+Return. A theme choice runs from the menu's item number through handleMenuResult and
 * switchTheme to applyTheme.
 */
#include "editor/ZelvorinEditor.h"

#include "core/DrawingSettings.h"
#include "core/Theme.h"
#include "editor/EditorGeometry.h"
#include "editor/EditorMenus.h"
#include "editor/background/StillBackgroundWorker.h"
#include "editor/widgets/EditorText.h"
#include "editor/StatusRules.h"
#include "editor/widgets/TextLimit.h"
#include "pipeline/ReplyParsing.h"

namespace
{
// The reply's code as the step loop wants it: none when the clipboard still
// holds our own prompt. Runs on the clipboard's reader thread.
std::string codeOfReply(std::string_view text)
{
    return zelvorin::isPromptEcho(text) ? std::string() : zelvorin::extractCode(text);
}
} // namespace

double ZelvorinEditor::systemClock()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

ZelvorinEditor::ZelvorinEditor(ZelvorinProcessor& processorToUse, Clock clockToUse)
    : juce::AudioProcessorEditor(processorToUse),
      clock(clockToUse ? std::move(clockToUse) : Clock(&ZelvorinEditor::systemClock)),
      processor(processorToUse), presetLibrary(processorToUse.presetLibrary), clipboard(&codeOfReply)
{
    // Every box of the window, the explorer's too, says so when it cut a paste.
    const auto showCutNotice = [this](int maxLength) { showNotice(textCutNotice(maxLength)); };

    setThemeColours();

    presetLibrary.scanUserPresets();
    setCurrentTheme(getThemeByKey(presetLibrary.look).id);
    themeId = getCurrentTheme().id;
    // The colours set at the top came from whichever theme was current before the saved look was
    // known, so they are read again here.
    setThemeColours();
    setLookAndFeel(&lookAndFeel);
    lookAndFeel.setMenuParent(this);
    lookAndFeel.onMenuWithoutParent = [this](juce::Component& menuWindow)
    { keysBackAfterTextBoxMenu(menuWindow); };
    setOpaque(false);
    setWantsKeyboardFocus(true);

    // Header
    wordmark.setTitle("Change theme");
    wordmark.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // wordmark is a bare Component with no click callback, so the window listens to its mouse and
    // opens the theme menu from mouseUp.
    wordmark.addMouseListener(this, false);
    addAndMakeVisible(wordmark);

    themeChip.setTitle("Change theme");
    themeChip.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    themeChip.onClick = [this] { showThemeMenu(); };
    addAndMakeVisible(themeChip);

    settingsButton.framed = true;
    settingsButton.setTooltip("Settings: theme, background, sharpness and frame rate");
    settingsButton.onClick = [this] { showSettingsMenu(); };
    // The header's menu buttons leave the keys where the musician was typing:
    // they come back there when the menu closes.
    for (auto* menuButton : std::initializer_list<juce::Component*>{&themeChip, &settingsButton, &nameButton})
        menuButton->setMouseClickGrabsKeyboardFocus(false);
    addAndMakeVisible(settingsButton);

    nameButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    nameButton.setTooltip("Choose a preset");
    nameButton.onClick = [this] { showNameMenu(); };
    addAndMakeVisible(nameButton);

    previousButton.setTooltip(previousButton.getButtonText());
    previousButton.onClick = [this] { stepPreset(-1); };
    addAndMakeVisible(previousButton);

    nextButton.setTooltip(nextButton.getButtonText());
    nextButton.onClick = [this] { stepPreset(1); };
    addAndMakeVisible(nextButton);

    renameButton.setTooltip(renameButton.getButtonText());
    renameButton.onClick = [this] { processor.setEffectName(presetLibrary.pickEffectName()); };
    addChildComponent(renameButton);

    hearOriginalButton.setClickingTogglesState(true);
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        processor.parameters, "bypass", hearOriginalButton);
    hearOriginalButton.onStateChange = [this] { updateStatus(); };
    addAndMakeVisible(hearOriginalButton);

    codeButton.setClickingTogglesState(true);
    codeButton.onClick = [this] { showCodePanel(codeButton.getToggleState()); };
    addAndMakeVisible(codeButton);

    presetsButton.onClick = [this] { openPresetExplorer(); };
    addAndMakeVisible(presetsButton);

    saveButton.getProperties().set("primary", true);
    saveButton.setEnabled(false);
    saveButton.onClick = [this]
    {
        // saveForm tells the popover's two uses apart: pressing again closes an open save form,
        // whereas a press over the load question goes on to showSavePopover.
        if (popover.isVisible() && popover.saveForm)
            popover.setVisible(false);
        else
            showSavePopover();
    };
    addAndMakeVisible(saveButton);

    // Middle
    contentLayer.setInterceptsMouseClicks(false, true);
    // The layer spans the whole window, so it takes no clicks itself: they reach its children or,
    // where it has none, whatever lies beneath it.
    addAndMakeVisible(contentLayer);
    statusPanel.painter = [this](juce::Graphics& g, PaintedPanel& panel) { paintStatusPanel(g, panel); };
    contentLayer.addAndMakeVisible(statusPanel);
    statusButton.onClick = [this]
    {
        if (hasEffect)
            showSavePopover();
    };
    statusPanel.addChildComponent(statusButton);

    for (size_t i = 0; i < cards.size(); ++i)
    {
        cards[i] = std::make_unique<ControlCard>(processor.parameters, "knob" + juce::String((int)i + 1));
        contentLayer.addChildComponent(*cards[i]);
    }

    examplesPanel.painter = [](juce::Graphics& g, PaintedPanel& panel)
    {
        const auto& theme = getCurrentTheme();
        // The half-pixel inset keeps the one-pixel outline inside the panel: at a width of 200 its
        // centre line runs from 0.5 to 199.5 and the stroke covers 0 to 200.
        const auto b = panel.getLocalBounds().toFloat().reduced(0.5f);
        g.setColour(theme.panel.withAlpha(theme.panelAlpha));
        g.fillRoundedRectangle(b, 14.0f);
        g.setColour(theme.outline);
        g.drawRoundedRectangle(b, 14.0f, 1.0f);
        g.setColour(theme.text);
        g.setFont(themeFont(theme, 13.5f));
        g.drawText("Or start from an example", juce::Rectangle<int>(0, 16, panel.getWidth(), 20),
                   juce::Justification::centred, true);
    };
    contentLayer.addChildComponent(examplesPanel);
    for (const auto& example : exampleRequests)
    {
        auto* button = exampleButtons.add(new juce::TextButton(example));
        button->onClick = [this, example]
        {
            // setText skips the input filter, so the length is limited by hand. Passing true
            // reports the change, which takes the text to the processor through onTextChange, just
            // as typing does.
            requestBox.setText(limitText(example, maxRequestLength), true);
            focusRequestBox();
            requestBox.moveCaretToEnd();
        };
        examplesPanel.addAndMakeVisible(button);
    }

    detailsPanel.painter = [this](juce::Graphics& g, PaintedPanel& panel)
    { paintDetailsPanel(g, panel, statusMessage); };
    contentLayer.addChildComponent(detailsPanel);
    detailsBox.setMultiLine(true, true);
    detailsBox.setReadOnly(true);
    detailsBox.setCaretVisible(false);
    detailsBox.setScrollbarsShown(true);
    detailsPanel.addAndMakeVisible(detailsBox);

    codePanel.painter = [](juce::Graphics& g, PaintedPanel& panel)
    {
        const auto& theme = getCurrentTheme();
        const auto b = panel.getLocalBounds().toFloat().reduced(0.5f);
        // Opaque: code is read against the sheet, not against what lies behind it.
        g.setColour(theme.panel.withAlpha(1.0f));
        g.fillRoundedRectangle(b, 14.0f);
        g.setColour(theme.outline);
        g.drawRoundedRectangle(b, 14.0f, 1.0f);
        g.setColour(theme.text);
        g.setFont(themeFont(theme, 14.0f, true));
        g.drawText("Effect code", juce::Rectangle<int>(20, 14, 300, 20), juce::Justification::centredLeft,
                   false);
        g.setColour(theme.outline.withMultipliedAlpha(0.4f));
        g.drawHorizontalLine(44, 20.0f, (float)panel.getWidth() - 20.0f);
    };
    addChildComponent(codePanel);
    codeBox.setMultiLine(true, true);
    codeBox.setReturnKeyStartsNewLine(true);
    codeBox.setTabKeyUsedAsCharacter(true);
    codeBox.setScrollbarsShown(true);
    codeBox.setInputFilter(new TextLimit(maxCodeLength, showCutNotice), true);
    codeBox.setText(limitText(processor.getSource(), maxCodeLength), false);
    codePanel.addAndMakeVisible(codeBox);
    testCodeButton.onClick = [this] { requestBuild(codeBox.getText()); };
    codePanel.addAndMakeVisible(testCodeButton);
    closeCodeButton.onClick = [this]
    {
        // The toggle is set silently so that codeButton's onClick does not run as well; the panel
        // is closed directly on the next line.
        codeButton.setToggleState(false, juce::dontSendNotification);
        showCodePanel(false);
    };
    codePanel.addAndMakeVisible(closeCodeButton);

    // Composer
    requestBox.setTitle("Describe the effect");
    requestBox.setMultiLine(true, true);
    requestBox.setReturnKeyStartsNewLine(true);
    requestBox.setScrollbarsShown(true);
    requestBox.setIndents(0, 0);
    requestBox.setBorder({0, 0, 0, 0});
    requestBox.setInputFilter(new TextLimit(maxRequestLength, showCutNotice), true);
    // A saved state may hold a longer request than the box takes.
    const auto request = processor.getRequest();
    // No change message is sent, so a shortened text is not written back over the processor's
    // longer request at opening.
    requestBox.setText(limitText(request, maxRequestLength), false);
    if (request.length() > maxRequestLength)
        noticeAfterReveal = textCutNotice(maxRequestLength);
    requestBox.addKeyListener(this);
    requestBox.onTextChange = [this]
    {
        processor.setRequest(requestBox.getText());
        callout.setVisible(false);
        layoutEditor();
        // The step button is worked out again on each edit because its offer depends on whether
        // the request equals the one that failed.
        updateActionButton();
    };
    addAndMakeVisible(requestBox);

    expandButton.setExpanded(false);
    expandButton.onClick = [this]
    {
        expanded = !expanded;
        expandButton.setExpanded(expanded);
        layoutEditor();
        focusRequestBox();
    };
    addAndMakeVisible(expandButton);

    actionButton.onClick = [this] { onActionButton(); };
    addAndMakeVisible(actionButton);

    editRequestButton.setTooltip("Go back and change what you asked for");
    editRequestButton.onClick = [this]
    {
        // The wait is cleared before updateActionButton, because awaitingReply at 1 would make the
        // step rules choose the waiting step again. stopPaste covers a press whose clipboard read
        // is still under way.
        awaitingReply = 0;
        replyReady = false;
        stopPaste();
        callout.setVisible(false);
        updateActionButton();
        focusRequestBox();
        requestBox.moveCaretToEnd();
    };
    addChildComponent(editRequestButton);

    resetControlsButton.iconKind = 2;
    resetControlsButton.setTooltip(
        "Put every control back where it was when this effect was made, loaded or saved");
    resetControlsButton.onClick = [this]
    {
        processor.resetKnobsToHome();
        knobsMoved = false;
        refreshFromProcessor();
    };
    contentLayer.addChildComponent(resetControlsButton);

    // Overlays
    callout.setInterceptsMouseClicks(false, false);
    addChildComponent(callout);

    popover.nameBox.addKeyListener(this);
    popover.nameBox.setInputFilter(new TextLimit(PresetLibrary::maxNameLength, showCutNotice), true);
    popover.hintFor = [this](const juce::String& text) { return checkPresetName(text); };
    popover.firstButton.onClick = [this] { popover.setVisible(false); };
    popover.middleButton.onClick = [this]
    {
        // The kind of popover is read before it is hidden. In the save form this button merely
        // closes it; in the question it goes on to load pendingPresetId.
        const bool question = !popover.saveForm;
        popover.setVisible(false);
        if (question)
            loadPreset(pendingPresetId);
    };
    popover.lastButton.onClick = [this] { savePresetFromPopover(); };
    addChildComponent(popover);

    noticePanel.painter = [this](juce::Graphics& g, PaintedPanel& panel)
    {
        const auto& theme = getCurrentTheme();
        const auto b = panel.getLocalBounds().toFloat().reduced(0.5f);
        g.setColour(theme.panel);
        g.fillRoundedRectangle(b, 12.0f);
        g.setColour(theme.outline);
        g.drawRoundedRectangle(b, 12.0f, 1.0f);
        const auto text = makeTextLayout(noticeText, themeFont(theme, 12.5f), theme.text,
                                         (float)std::max(0, panel.getWidth() - 28));
        // Centres the text vertically: a 40-pixel panel with text 16 high gives a top of 12.
        const float textTop = ((float)panel.getHeight() - text.getHeight()) / 2.0f;
        text.draw(g, {14.0f, textTop, (float)std::max(0, panel.getWidth() - 28), text.getHeight()});
    };
    noticePanel.setInterceptsMouseClicks(false, false);
    addChildComponent(noticePanel);

    // Picking the preset that was loaded when the explorer opened needs no load: the snapshot is
    // restored, and only if a preview has replaced it. For another id, previewing turns true only
    // once loadPreset has requested the build, so a refused preset leaves the flag as it was.
    explorer.onPreview = [this](const juce::String& id)
    {
        if (previewSnapshot.hasEffect && id == previewSnapshot.identity.presetId)
        {
            if (previewing)
                restoreEffectBeforeExplorer();
            previewing = false;
        }
        else if (loadPreset(id))
        {
            previewing = true;
        }
    };
    explorer.onLoad = [this](PresetExplorer::LoadMode mode) { handleExplorerLoad(mode); };
    explorer.onClose = [this]
    {
        // A preview does not outlive a plain close: the earlier effect is put back before the flag
        // is cleared, as the flag is what tells that there is something to restore.
        if (previewing)
            restoreEffectBeforeExplorer();
        previewing = false;
        explorer.setVisible(false);
        if (presetsButton.isShowing())
            grabKeyboardFocusOnScreen(presetsButton);
        refreshFromProcessor();
    };
    explorer.onRename = [this](const juce::String& id, const juce::String& newName)
    { handleExplorerRename(id, newName); };
    explorer.onDelete = [this](const juce::String& id) { handleExplorerDelete(id); };
    explorer.onTextCut = showCutNotice;
    addChildComponent(explorer);

    tour.onClose = [this] { focusRequestBox(); };
    addChildComponent(tour);

    if (tour.showOnFirstOpenings(presetLibrary))
        focusKeeper.openPanel(tour, tour);

    // Only the first window of the process plays the start-up overlay.
    firstEditor = !processor.introPlayed.exchange(true);
    // exchange returns the flag's former value, so the window that finds it false gets a lead-in
    // of 1.4 and a reveal of 1.3 seconds, and a later one gets 0 and 0.8.
    leadIn = firstEditor ? 1.4 : 0.0;
    revealDuration = firstEditor ? 1.3 : 0.8;

    openTime = lastTick = now();

    discState.intro = 0.0f;
    setRevealAlpha(0.0f);

    processor.changeBroadcaster.addChangeListener(this);
    processor.requestChanges.addChangeListener(this);
    footerText = processor.hostSummary() + dotSeparator + processor.getStatus().engineName;

    clipboard.onResult = [this](const ClipboardWatcher::Reading& reading) { clipboardRead(reading); };

    // setSize calls resized() at once, so every child must have been made by now.
    setSize(EditorGeometry::windowWidth, EditorGeometry::windowHeight);
    applyTheme();
    refreshFromProcessor();

    if (isOpenGLAvailable())
    {
        // The renderer and the painting mode must be set before attachTo, since JUCE does not
        // allow them to change on an attached context. With continuous repainting off, frames are
        // drawn only when something asks for one.
        glContext.setRenderer(&renderer);
        glContext.setComponentPaintingEnabled(true);
        glContext.setContinuousRepainting(false);
        glContext.attachTo(*this);
    }

    applyDrawingSettings();
}

ZelvorinEditor::~ZelvorinEditor()
{
    // The children that go after the keeper may hand the keys to the window.
    closing = true;
    stopTimer();
    // A menu still open draws with the look-and-feel after the window has gone.
    lookAndFeel.onMenuWithoutParent = nullptr;
    lookAndFeel.setMenuParent(nullptr);
    // The worker draws off the message thread and may still hold a job for this window, so it has
    // to drop the window before it goes.
    StillBackgroundWorker::forget(this);
    {
        // The host may have destroyed the window that holds ours already.
        const XErrorTrap trap;
        // renderer is declared after glContext and so is destroyed before it. Detaching here ends
        // the drawing while both still exist.
        glContext.detach();
    }
    requestBox.removeKeyListener(this);
    popover.nameBox.removeKeyListener(this);
    wordmark.removeMouseListener(this);
    processor.changeBroadcaster.removeChangeListener(this);
    processor.requestChanges.removeChangeListener(this);
    // The reader thread runs until clipboard itself is destroyed, so the callback is emptied first
    // to keep a late reading from reaching a half-destroyed window.
    clipboard.onResult = nullptr;
    // The look-and-feel is a member and goes before the Component base, which must not be left
    // pointing at it.
    setLookAndFeel(nullptr);
}

void ZelvorinEditor::focusRequestBox()
{
    // A window the server has not mapped yet takes no focus: the box takes
    // the keys at the first tick that finds the window on the screen.
    requestBoxWantsFocus = !requestBox.isShowing() || !isWindowViewable(*this);
    // The flag is set on both paths: true leaves the request standing for a later tick, false
    // cancels one left from an earlier call.
    if (!requestBoxWantsFocus)
        grabKeyboardFocusOnScreen(requestBox);
}

void ZelvorinEditor::showCodePanel(bool shouldShow)
{
    // The cards hang 4 px below the panel with a one-line request, and a sheet
    // of code reads best with nothing showing around it.
    contentLayer.setVisible(!shouldShow);
    codePanel.setVisible(shouldShow);
    if (shouldShow)
        codePanel.toFront(false);
}

void ZelvorinEditor::mouseUp(const juce::MouseEvent& event)
{
    // The window's own releases arrive here too, hence the check of the component. A release
    // outside the wordmark's bounds does nothing, so a press can be called off by dragging away.
    if (event.eventComponent == &wordmark && wordmark.getLocalBounds().contains(event.getPosition()))
        showThemeMenu();
}

bool ZelvorinEditor::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey && popover.isVisible())
    {
        popover.setVisible(false);
        return true;
    }
    return false;
}

// JUCE asks key listeners before the focused box itself. Returning true therefore keeps the key
// from the box, and returning false lets it be typed as usual.
bool ZelvorinEditor::keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent)
{
    if (originatingComponent == &popover.nameBox)
    {
        if (key.getKeyCode() == juce::KeyPress::returnKey)
        {
            saveNamedPreset();
            return true;
        }
        if (key.getKeyCode() == juce::KeyPress::escapeKey)
        {
            popover.setVisible(false);
            return true;
        }
        return false;
    }

    // Without Ctrl the Return falls through to the box and starts a new line.
    if (key.getKeyCode() == juce::KeyPress::returnKey && key.getModifiers().isCtrlDown())
    {
        onActionButton();
        return true;
    }
    return false;
}

void ZelvorinEditor::setThemeColours()
{
    const auto& theme = getCurrentTheme();
    const juce::Colour transparent(0x00FFFFFF);
    auto& l = lookAndFeel;
    l.setColour(juce::PopupMenu::backgroundColourId,
                theme.dark ? juce::Colour(0xFF17151F) : juce::Colours::white);
    l.setColour(juce::PopupMenu::textColourId, theme.text);
    l.setColour(juce::PopupMenu::headerTextColourId, theme.mutedText);
    l.setColour(juce::PopupMenu::highlightedBackgroundColourId, theme.accent);
    l.setColour(juce::PopupMenu::highlightedTextColourId, theme.onAccent);
    l.setColour(juce::ScrollBar::thumbColourId, theme.text.withAlpha(0.35f));
    l.setColour(juce::TextEditor::backgroundColourId, transparent);
    l.setColour(juce::TextEditor::outlineColourId, transparent);
    l.setColour(juce::TextEditor::focusedOutlineColourId, transparent);
    l.setColour(juce::TextEditor::textColourId, theme.text);
    l.setColour(juce::CaretComponent::caretColourId, theme.text);
    l.setColour(juce::AlertWindow::backgroundColourId, theme.panel.withAlpha(1.0f));
    l.setColour(juce::AlertWindow::textColourId, theme.text);
    l.setColour(juce::TooltipWindow::backgroundColourId, theme.panel.withAlpha(1.0f));
    l.setColour(juce::TooltipWindow::textColourId, theme.text);
    l.setColour(juce::TooltipWindow::outlineColourId, theme.outline);
}

void ZelvorinEditor::applyTheme()
{
    const auto& theme = getCurrentTheme();
    themeId = theme.id;
    discState.theme = theme.id;
    // The stored picture was drawn in the former theme, so it is dropped rather than painted once
    // more.
    stillBackground = {};

    setThemeColours();

    applyThemeFont(requestBox, themeFont(theme, 15.0f), theme.text);
    requestBox.setTextToShowWhenEmpty(StatusRules::requestPlaceholder(hasEffect), theme.mutedText);
    applyThemeFont(detailsBox, themeFont(theme, 12.5f), theme.mutedText);
    applyThemeFont(codeBox, juce::Font(juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain),
                   theme.text);

    // Setting colours on a look-and-feel does not notify the components that use it, so the
    // children are told here.
    sendLookAndFeelChange();
    repaint();
}

void ZelvorinEditor::switchTheme()
{
    applyTheme();
    // The status panel's and the header's colours and the widths measured in
    // the theme's faces are the old theme's until they are worked out again.
    // An opening window works them out as it first reads the processor.
    updateStatus();
}

// The theme and settings menus share one set of item numbers: 1 to 4 are themes, 401 opens the
// tour, and the listed numbers from 101 to 303 set the background, the resolution and the frame
// rate. A number not listed, such as the 0 JUCE returns for a dismissed menu, changes nothing and
// saves nothing.
void ZelvorinEditor::handleMenuResult(int itemId)
{
    if (itemId >= 1 && itemId <= 4)
    {
        // Item numbers start at 1 and theme indices at 0, so item 3 picks theme 2. The library
        // stores the key, which the constructor later turns back into an id.
        presetLibrary.setLook(getTheme(itemId - 1).key);
        setCurrentTheme(itemId - 1);
        switchTheme();
        return;
    }

    if (itemId == 401)
    {
        popover.setVisible(false);
        tour.show();
        focusKeeper.openPanel(tour, tour);
        return;
    }

    // Works on a copy in which one field changes: item 202 sets resolution to 0.5 and leaves still
    // and fps alone. The copy is then both saved and applied.
    auto settings = getDrawingSettings();
    switch (itemId)
    {
        case 101:
            settings.still = false;
            break;
        case 102:
            settings.still = true;
            break;
        case 201:
            settings.resolution = 1.0f;
            break;
        case 202:
            settings.resolution = 0.5f;
            break;
        case 203:
            settings.resolution = 0.25f;
            break;
        case 301:
            settings.fps = 60;
            break;
        case 302:
            settings.fps = 30;
            break;
        case 303:
            settings.fps = 15;
            break;
        default:
            return;
    }
    presetLibrary.setDrawing(settings);
    applyDrawingSettings();
}

juce::PopupMenu::Item ZelvorinEditor::themeMenuItem(int id, bool ticked) const
{
    return makeThemeMenuItem(id, ticked);
}

ExplorerContext ZelvorinEditor::explorerContextFromSnapshot() const
{
    // Starts from a copy, so the stored explorerContext stays untouched. The current preset comes
    // from the snapshot, so while a preview plays the explorer still counts the effect from before
    // it as current; with no effect then, the id is empty.
    auto context = explorerContext;
    context.currentPresetId = previewSnapshot.hasEffect ? previewSnapshot.identity.presetId : juce::String();
    context.hasEffect = previewSnapshot.hasEffect;
    return context;
}
