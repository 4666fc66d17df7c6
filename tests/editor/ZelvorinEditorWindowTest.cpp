#include "core/LibraryTestSupport.h"
#include "editor/widgets/EditorText.h"
#include "editor/background/StillBackgroundWorker.h"
#include "editor/widgets/TextLimit.h"
#include "editor/ZelvorinEditorTestSupport.h"
#include "support/RendererSupport.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

using namespace zelvorin::test;

namespace
{
class ZelvorinEditorWindow : public EditorFixture
{
protected:
    static juce::KeyPress ctrlReturn()
    {
        return juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0);
    }

    // Visible itself and through every parent up to the window, on screen or not.
    bool shownInWindow(const juce::Component& component) const
    {
        for (auto* c = &component; c != editor.get(); c = c->getParentComponent())
            if (c == nullptr || !c->isVisible())
                return false;
        return true;
    }

    // Gives the component the keyboard focus and waits until it has it.
    static bool focus(juce::Component& component)
    {
        component.grabKeyboardFocus();
        return runMessageLoopUntil([&] { return component.hasKeyboardFocus(false); }, 5000);
    }

    // A key as the window gets it from the system: through its peer, to the
    // component with the focus, its key listeners first, then up its parents.
    bool pressKey(const juce::KeyPress& key) const
    {
        auto* peer = editor->getPeer();
        return peer != nullptr && peer->handleKeyPress(key);
    }

    static bool near(juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs(a.getRed() - b.getRed()) <= tolerance &&
               std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
               std::abs(a.getBlue() - b.getBlue()) <= tolerance;
    }
};

//==============================================================================
// Layout and painting

TEST_F(ZelvorinEditorWindow, EveryChildSitsWhereItBelongsForAnEmptyAndAnExpandedRequest)
{
    auto& e = openEditor(false);
    finishReveal();
    const auto& theme = getCurrentTheme();

    using R = juce::Rectangle<int>;
    EXPECT_EQ(e.getLocalBounds(), R(0, 0, 1000, 640));
    EXPECT_EQ(e.settingsButton.getBounds(), R(946, 17, 32, 32));
    EXPECT_EQ(e.saveButton.getBounds(), R(792, 17, 108, 32));
    EXPECT_EQ(e.presetsButton.getBounds(), R(680, 17, 104, 32));
    EXPECT_EQ(e.codeButton.getBounds(), R(608, 17, 64, 32));
    EXPECT_EQ(e.hearOriginalButton.getBounds(), R(480, 17, 120, 32));
    EXPECT_EQ(e.codePanel.getBounds(), R(40, 76, 920, 434));
    EXPECT_EQ(e.codeBox.getBounds(), R(20, 52, 880, 320));
    EXPECT_EQ(e.closeCodeButton.getBounds(), R(810, 380, 90, 34));
    EXPECT_EQ(e.testCodeButton.getBounds(), R(640, 380, 160, 34));
    EXPECT_EQ(e.explorer.getBounds(), e.getLocalBounds());
    EXPECT_EQ(e.tour.getBounds(), e.getLocalBounds());

    const int n = juce::roundToInt(textWidth(themeFont(theme, 15.0f, true), "Zelvorin"));
    EXPECT_EQ(e.wordmark.getBounds(), R(16, 16, n + 42, 34));
    EXPECT_EQ(e.themeChip.getBounds(), R(n + 60, 20, 40, 26));
    EXPECT_EQ(e.titleX, n + 118);
    EXPECT_EQ(e.nameButton.getButtonText(), "No effect yet");
    const int want = juce::roundToInt(textWidth(titleFontAt(theme, 16.0f), "No effect yet")) + 32;
    EXPECT_EQ(e.nameButton.getBounds(), R(e.titleX, 19, want, 28));
    EXPECT_EQ(e.previousButton.getBounds(), R(e.nameButton.getRight() + 4, 21, 24, 24));
    EXPECT_EQ(e.nextButton.getBounds(), R(e.previousButton.getRight(), 21, 24, 24));
    EXPECT_FALSE(e.renameButton.isVisible());
    EXPECT_EQ(e.statePillX, e.nextButton.getRight() + 8);

    // One line of text: a 60 px card at the bottom.
    const int lineHeight = juce::roundToInt(e.requestBox.getFont().getHeight());
    const int card = std::max(60, lineHeight + 38);
    EXPECT_EQ(e.composerBounds, R(170, 616 - card, 660, card));
    EXPECT_EQ(e.requestBox.getBounds(), R(196, 616 - card + 19, 377, card - 38));
    EXPECT_EQ(e.expandButton.getBounds(), R(585, 570, 32, 32));
    EXPECT_EQ(e.actionButton.getBounds(), R(611, 547, 228, 78));
    EXPECT_FALSE(e.editRequestButton.isVisible());
    EXPECT_EQ(e.contentBase, 616 - card - 42);
    EXPECT_TRUE(e.examplesPanel.isVisible());
    EXPECT_EQ(e.examplesPanel.getY(), e.contentBase - 104);
    EXPECT_EQ(e.statusPanel.getBounds(), R(240, 78 + (e.examplesPanel.getY() - 92 - 132) / 2, 520, 132));
    EXPECT_FALSE(e.detailsPanel.isVisible());
    EXPECT_FALSE(e.resetControlsButton.isVisible());

    // Expanded: ten lines, whatever the text.
    e.expandButton.onClick();
    const int tall = 10 * lineHeight + 38;
    EXPECT_EQ(e.expandButton.getTitle(), "Make the text box smaller");
    EXPECT_EQ(e.composerBounds, R(170, 616 - tall, 660, tall));
    EXPECT_EQ(e.requestBox.getBounds(), R(196, 616 - tall + 19, 377, tall - 38));
    EXPECT_EQ(e.actionButton.getBounds(), R(611, 547, 228, 78));
    EXPECT_EQ(e.contentBase, 616 - tall - 42);
    EXPECT_EQ(e.examplesPanel.getY(), e.contentBase - 104);
    EXPECT_EQ(e.statusPanel.getBounds(), R(240, 78 + (e.examplesPanel.getY() - 92 - 132) / 2, 520, 132));
}

// The disc theme's software picture takes up to half a second to draw. A
// window closed meanwhile goes at once: the host's message thread never waits
// for the picture, which is finished and dropped off the window.
TEST_F(ZelvorinEditorWindow, ClosingWhileTheSoftwareBackgroundIsDrawnDoesNotWaitForIt)
{
    auto& e = openEditor(false);
    ASSERT_EQ(e.themeId, 2); // the disc, the slowest picture
    const int drawnBefore = StillBackgroundWorker::picturesDrawn();

    // A paint without OpenGL asks for the picture.
    (void)e.createComponentSnapshot(e.getLocalBounds(), true, 1.0f);
    ASSERT_TRUE(e.drawingStillBackground);

    const auto start = std::chrono::steady_clock::now();
    editor.reset();
    const auto closing = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(StillBackgroundWorker::picturesDrawn(), drawnBefore) << "the window waited for its picture";
    std::cout << "closing the window while its picture is drawn took " << closing.count() << " ms"
              << std::endl;

    // A picture under way still comes, to nobody; one not begun yet went with its window.
    EXPECT_TRUE(runMessageLoopUntil([&] { return !StillBackgroundWorker::isBusy(); }, 10000));
    EXPECT_EQ(StillBackgroundWorker::requestsWaiting(), 0);
    runMessageLoopFor(50);
}

TEST_F(ZelvorinEditorWindow, RequestTextGrowsTheCardUpToFourLines)
{
    auto& e = openEditor(false);
    const int lineHeight = juce::roundToInt(e.requestBox.getFont().getHeight());
    // The text box reports its changes through the message loop.
    e.requestBox.setText("short", true);
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_EQ(e.composerBounds.getHeight(), std::max(60, lineHeight + 38));
    e.requestBox.setText("one\ntwo", true);
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_EQ(e.composerBounds.getHeight(), std::max(60, 3 * lineHeight + 38));
    e.requestBox.setText(juce::String::repeatedString("a long request ", 400), true);
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_EQ(e.composerBounds.getHeight(), 4 * lineHeight + 38);
}

TEST_F(ZelvorinEditorWindow, EachThemePaintsTheWindowInItsColours)
{
    auto& e = openEditor(false);
    finishReveal();
    for (const int id : getThemeIds())
    {
        e.handleMenuResult(id + 1);
        const auto& theme = getTheme(id);
        const auto image = snapshot();
        saveSnapshot(image, "window-" + theme.key);

        SCOPED_TRACE(theme.key.toStdString());
        // The step button's pill, left of its caption, and the guide's current step.
        EXPECT_TRUE(near(image.getPixelAt(650, 586), theme.accent, 2));
        EXPECT_TRUE(near(image.getPixelAt(200, e.composerBounds.getY() - 22), theme.accent, 2));
        // The composer card: the panel colour, 92 % over the background.
        EXPECT_TRUE(near(image.getPixelAt(300, 610), theme.panel, 24));
        // The status panel's heading is drawn in the theme's text colour somewhere on its line.
        bool headingFound = false;
        for (int x = 400; x < 600 && !headingFound; ++x)
            for (int y = e.statusPanel.getY() + 44; y < e.statusPanel.getY() + 72 && !headingFound; ++y)
                headingFound = near(image.getPixelAt(x, y), theme.text, 6);
        EXPECT_TRUE(headingFound);
    }
}

TEST_F(ZelvorinEditorWindow, SnapshotsOfTheLoopsStates)
{
    auto& e = openEditor(false);
    finishReveal();

    e.requestBox.setText("Tape wobble on the vocals", true);
    e.onActionButton();
    advance(0.6);
    saveSnapshot(snapshot(), "window-copied-disc");
    advance(2.5); // the callout has gone: the guide's done steps show
    saveSnapshot(snapshot(), "window-waiting-disc");
    EXPECT_EQ(e.composerBounds, juce::Rectangle<int>(379, 542, 242, 60));
    EXPECT_TRUE(e.editRequestButton.isVisible());
    EXPECT_FALSE(e.requestBox.isVisible());

    e.editRequestButton.onClick();
    build(effects::twoControls);
    advance(0.6);
    saveSnapshot(snapshot(), "window-ready-disc");
    EXPECT_TRUE(e.cards[0]->isVisible());
    EXPECT_TRUE(e.cards[1]->isVisible());
    EXPECT_FALSE(e.cards[2]->isVisible());
    EXPECT_EQ(e.stateWord, "On");
    EXPECT_TRUE(e.saveButton.isEnabled());

    e.handleMenuResult(2); // droplet: the dark theme
    build(effects::doesNotCompile);
    advance(0.6);
    saveSnapshot(snapshot(), "window-failed-droplet");
    EXPECT_TRUE(e.detailsPanel.isVisible());
    EXPECT_EQ(e.stateWord, "Didn't build");
    EXPECT_FALSE(e.cards[0]->isVisible());
}

TEST_F(ZelvorinEditorWindow, OpenCodePanelIsAnOpaqueSheetWithNothingPokingOutBelowIt)
{
    auto& e = openEditor(false);
    finishReveal();
    build(effects::twoControls);
    ASSERT_TRUE(shownInWindow(*e.cards[0]));
    // A one-line request: the cards end 4 px below the panel.
    ASSERT_GT(e.cards[0]->getBottom(), e.codePanel.getBottom());

    e.codeButton.triggerClick(); // clicks arrive through the message loop
    ASSERT_TRUE(runQueuedMessages());
    ASSERT_TRUE(shownInWindow(e.codePanel));
    for (const int id : getThemeIds())
    {
        e.handleMenuResult(id + 1);
        const auto& theme = getTheme(id);
        const auto image = snapshot();
        saveSnapshot(image, "window-code-" + theme.key);
        SCOPED_TRACE(theme.key.toStdString());

        // Below the code lines the sheet is one colour, whatever lies behind it:
        // over the first card and over the bare background beside it.
        const int y = e.codePanel.getY() + e.codeBox.getBottom() - 12;
        const int overCard = e.cards[0]->getX() + 30, overBackground = e.codePanel.getX() + 60;
        EXPECT_EQ(image.getPixelAt(overCard, y), image.getPixelAt(overBackground, y));
        EXPECT_TRUE(near(image.getPixelAt(overCard, y), theme.panel, 2));

        // Between the panel's bottom and the step guide only the background shows.
        for (int row = e.codePanel.getBottom() + 1; row < e.contentBase; ++row)
            EXPECT_EQ(image.getPixelAt(overCard, row), e.stillBackground.getPixelAt(overCard, row)) << row;
    }

    // Closed again, everything behind it is back.
    e.closeCodeButton.triggerClick();
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_FALSE(e.codeButton.getToggleState());
    EXPECT_FALSE(e.codePanel.isVisible());
    EXPECT_TRUE(shownInWindow(*e.cards[0]));
    EXPECT_TRUE(shownInWindow(e.statusPanel));
}

// A chat transcript with Windows line breaks, as browsers put it on the clipboard.
juce::String transcript(int length)
{
    const juce::String lines = "User: make it warmer, like tape, but not muddy.\r\n"
                               "Assistant: try a gentle saturation.\r\n";
    return juce::String::repeatedString(lines, length / lines.length() + 1).substring(0, length);
}

TEST_F(ZelvorinEditorWindow, TheEmptyRequestBoxShowsItsHintAlsoWhileItHasTheFocus)
{
    auto& e = openEditor();
    finishReveal();
    e.requestBox.setCaretVisible(false); // a blink must not decide the picture

    auto hintPixels = [&]
    {
        const auto image = e.requestBox.createComponentSnapshot(e.requestBox.getLocalBounds(), false);
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt(x, y).getAlpha() > 100 ? 1 : 0;
        return count;
    };

    ASSERT_TRUE(e.requestBox.isEmpty());
    const int unfocused = hintPixels();
    EXPECT_GT(unfocused, 100);

    e.requestBox.grabKeyboardFocus();
    ASSERT_TRUE(runMessageLoopUntil([&] { return e.requestBox.hasKeyboardFocus(false); }, 5000));
    EXPECT_EQ(hintPixels(), unfocused);
}

TEST_F(ZelvorinEditorWindow, EveryTextBoxKeepsAPasteWithinWhatItHoldsAndSaysWhenItCutOne)
{
    auto& e = openEditor(false);
    finishReveal();
    build(effects::half);

    struct BoxCase
    {
        juce::TextEditor& box;
        int limit;
        const char* notice;
    };
    const BoxCase cases[] = {{e.requestBox, 4000, "Only the first 4,000 characters were kept."},
                             {e.codeBox, 65536, "Only the first 65,536 characters were kept."},
                             {e.popover.nameBox, 80, "Only the first 80 characters were kept."},
                             {e.explorer.searchBox, 200, "Only the first 200 characters were kept."},
                             {e.explorer.renameBox, 80, "Only the first 80 characters were kept."}};
    // 300 KB took JUCE 3.5 s in one box; 4 MB froze the window for minutes.
    const auto pasted = transcript(300000);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.notice);
        c.box.setText("old text", false);
        c.box.selectAll();
        c.box.insertTextAtCaret(pasted);
        EXPECT_EQ(c.box.getTotalNumChars(), c.limit);
        EXPECT_TRUE(e.noticePanel.isVisible());
        EXPECT_EQ(e.noticeText, c.notice);

        // A paste that fits goes in whole, without a notice; the box at its
        // limit takes no more.
        e.noticePanel.setVisible(false);
        c.box.setText({}, false);
        c.box.insertTextAtCaret("Tape wobble\r\ndelay");
        EXPECT_FALSE(e.noticePanel.isVisible());
        EXPECT_EQ(c.box.getText(), c.box.isMultiLine() ? "Tape wobble\ndelay" : "Tape wobble  delay");
        c.box.setText(juce::String::repeatedString("ab ", c.limit).substring(0, c.limit), false);
        c.box.moveCaretToEnd();
        c.box.insertTextAtCaret("y");
        EXPECT_EQ(c.box.getTotalNumChars(), c.limit);
        EXPECT_TRUE(e.noticePanel.isVisible());
        e.noticePanel.setVisible(false);
    }

    // The notice over the save popover, where a long name was pasted.
    e.showSavePopover();
    e.popover.nameBox.selectAll();
    e.popover.nameBox.insertTextAtCaret(pasted);
    EXPECT_EQ(e.popover.nameBox.getTotalNumChars(), 80);
    EXPECT_EQ(e.noticePanel.getY(), e.popover.getBottom() + 8) << "under the popover, not over it";
    EXPECT_EQ(e.noticePanel.getRight(), e.popover.getRight());
    saveSnapshot(snapshot(), "window-name-cut-disc");
}

TEST_F(ZelvorinEditorWindow, TextsTheWindowPutsIntoItsBoxesStayWithinThem)
{
    // A saved state may hold a request of 65,536 characters.
    processor->setRequest(transcript(65536));
    auto& e = openEditor(false);
    EXPECT_EQ(e.requestBox.getText(), withPlainLineBreaks(transcript(65536)).substring(0, 4000));
    EXPECT_EQ(e.processor.getRequest().length(), 65536) << "kept until the musician edits it";
    // Said once the window can be seen.
    EXPECT_FALSE(e.noticePanel.isVisible());
    finishReveal();
    EXPECT_TRUE(e.noticePanel.isVisible());
    EXPECT_EQ(e.noticeText, "Only the first 4,000 characters were kept.");

    // A reply whose code is too large to build: the box holds what it can,
    // and the build says why it failed.
    juce::String code = "process = _, _;\n";
    while (code.length() <= ZelvorinEditor::maxCodeLength)
        code += "// a long comment that makes the code too large to build\n";
    e.awaitingReply = 1;
    e.pasteRequested = true;
    e.clipboardRead({ClipboardWatcher::Outcome::text, code.toStdString()});
    EXPECT_EQ(e.codeBox.getTotalNumChars(), ZelvorinEditor::maxCodeLength);
    EXPECT_TRUE(waitForBuild(*processor));
    EXPECT_EQ(processor->getStatus().kind, Status::failed);
    const auto status = processor->getStatus();
    EXPECT_TRUE((status.message + status.details).contains("64 KB")) << status.message << status.details;
}

// A host restores a state while the window is open (an undo, a preset of
// its own, a plug-in dragged onto another track): the box shows its request at
// once, laid out as if typed, and the next key edits it, not the text before.
TEST_F(ZelvorinEditorWindow, ARestoredRequestIsWhatTheBoxShowsAndTheNextKeyEdits)
{
    ASSERT_EQ(build(effects::half).kind, Status::ready);
    const auto saved = savedState();
    auto& e = openEditor(false);
    finishReveal();
    const int lineHeight = juce::roundToInt(e.requestBox.getFont().getHeight());

    struct Case
    {
        const char* what;
        juce::String restored, shown;
        int composerHeight;
    };
    const Case cases[] = {
        {"one line", "warm tape echo", "warm tape echo", std::max(60, lineHeight + 38)},
        // The box's own line breaks; the request keeps the state's until the musician edits it.
        {"two lines with Windows line breaks", "warm tape echo\r\nwith a slow wobble",
         "warm tape echo\nwith a slow wobble", std::max(60, 3 * lineHeight + 38)},
    };
    // Keys as the box takes them from the window, which passes on those it does not use.
    const auto typeKeys = [&](const juce::String& text)
    {
        for (auto c : text)
            EXPECT_TRUE(e.requestBox.keyPressed(juce::KeyPress(c, {}, c)));
        ASSERT_TRUE(runQueuedMessages()); // the box reports its change on the message loop
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        e.requestBox.selectAll();
        typeKeys("bright shimmer");
        ASSERT_EQ(processor->getRequest(), "bright shimmer");

        saved->setAttribute("request", c.restored);
        restoreState(*saved);
        EXPECT_EQ(e.requestBox.getText(), c.shown);
        EXPECT_EQ(e.composerBounds.getHeight(), c.composerHeight);
        ASSERT_TRUE(runQueuedMessages());
        EXPECT_EQ(processor->getRequest(), c.restored) << "the box sent the restored request back";

        // Nothing typed before the restore comes back with an undo: the box has none to make.
        EXPECT_FALSE(e.requestBox.keyPressed(juce::KeyPress('z', juce::ModifierKeys::ctrlModifier, 0)));
        EXPECT_EQ(e.requestBox.getText(), c.shown);

        typeKeys("k");
        EXPECT_EQ(processor->getRequest(), c.shown + "k");
        EXPECT_EQ(e.requestBox.getText(), c.shown + "k");
    }

    // A restore drops a build of the window's own that is under way: when the
    // restored effect plays, the box keeps the restored words.
    e.requestBox.selectAll();
    typeKeys("darker");
    e.requestBuild(effects::withLibrary);
    ASSERT_TRUE(runMessageLoopUntil([&] { return e.statusKind == Status::building; }, 5000));
    saved->setAttribute("request", "warm tape echo");
    restoreState(*saved);
    ASSERT_TRUE(runMessageLoopUntil([&] { return e.statusKind == Status::ready; }, 30000));
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_EQ(e.requestBox.getText(), "warm tape echo");
    EXPECT_EQ(processor->getRequest(), "warm tape echo");

    // A request longer than the box takes: the box shows its start and says
    // so, and the request stays whole until the musician edits it.
    saved->setAttribute("request", transcript(65536));
    restoreState(*saved);
    EXPECT_EQ(e.requestBox.getText(), withPlainLineBreaks(transcript(65536)).substring(0, 4000));
    EXPECT_TRUE(e.noticePanel.isVisible());
    EXPECT_EQ(e.noticeText, "Only the first 4,000 characters were kept.");
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_EQ(processor->getRequest().length(), 65536);
}

//==============================================================================
// Keys, mouse and menu results

TEST_F(ZelvorinEditorWindow, CtrlReturnInTheRequestBoxActsLikeTheStepButton)
{
    auto& e = openEditor();
    finishReveal();
    ASSERT_TRUE(focus(e.requestBox));

    // Plain Return is the text box's own: a new line.
    e.requestBox.setText("Glue", true);
    e.requestBox.moveCaretToEnd();
    EXPECT_TRUE(pressKey(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(e.requestBox.getText(), "Glue\n");
    EXPECT_FALSE(e.callout.isVisible());
    EXPECT_EQ(e.awaitingReply, 0);

    e.requestBox.setText("   ", true);
    EXPECT_TRUE(pressKey(ctrlReturn()));
    EXPECT_EQ(e.awaitingReply, 0);
    EXPECT_TRUE(e.callout.isVisible());
    EXPECT_EQ(e.callout.title, "Describe the effect first");
    EXPECT_EQ(e.requestBox.getText(), "   ") << "Ctrl+Return adds no line";

    e.requestBox.setText("Glue for the drum bus", true);
    const auto shiftCtrlReturn = juce::KeyPress(
        juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);
    EXPECT_TRUE(pressKey(shiftCtrlReturn));
    EXPECT_EQ(e.awaitingReply, 1);
    EXPECT_EQ(e.callout.title, "Copied");
    EXPECT_EQ(e.actionButton.compactCaption, "Paste reply");

    // A build that did not come from a paste: the button is off, and so is Ctrl+Return.
    e.editRequestButton.onClick();
    processor->requestBuild(effects::withLibrary, "Glue for the drum bus");
    e.refreshFromProcessor();
    EXPECT_EQ(e.actionStep, 3);
    EXPECT_FALSE(e.actionButton.isEnabled());
    ASSERT_TRUE(focus(e.requestBox));
    EXPECT_TRUE(pressKey(ctrlReturn()));
    EXPECT_EQ(e.awaitingReply, 0);
    EXPECT_TRUE(waitForBuild(*processor));
}

TEST_F(ZelvorinEditorWindow, EscapeClosesOnlyAnOpenPopover)
{
    processor->requestBuild(effects::half, "make it quieter");
    ASSERT_TRUE(waitForBuild(*processor));
    auto& e = openEditor();
    finishReveal();
    e.refreshFromProcessor();
    ASSERT_TRUE(e.hasEffect);
    const juce::KeyPress escape(juce::KeyPress::escapeKey);

    // With nothing open, Escape on the window is passed on.
    ASSERT_TRUE(focus(e));
    EXPECT_FALSE(pressKey(escape));
    EXPECT_FALSE(e.popover.isVisible());

    // The name box: Escape closes the popover, other keys are the box's, Return saves.
    e.showSavePopover();
    ASSERT_TRUE(focus(e.popover.nameBox));
    EXPECT_TRUE(pressKey(escape));
    EXPECT_FALSE(e.popover.isVisible());

    e.showSavePopover();
    ASSERT_TRUE(focus(e.popover.nameBox));
    e.popover.nameBox.setText("Night Driv", true);
    e.popover.nameBox.moveCaretToEnd();
    EXPECT_TRUE(pressKey(juce::KeyPress('e', {}, 'e')));
    EXPECT_EQ(e.popover.nameBox.getText(), "Night Drive");
    EXPECT_TRUE(e.popover.isVisible());
    EXPECT_EQ(processor->presetLibrary.findPreset("user:Night Drive.zelvorin"), nullptr);

    EXPECT_TRUE(pressKey(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_FALSE(e.popover.isVisible());
    EXPECT_NE(processor->presetLibrary.findPreset("user:Night Drive.zelvorin"), nullptr);
    EXPECT_EQ(processor->getPresetId(), "user:Night Drive.zelvorin");
    EXPECT_EQ(processor->getEffectName(), "Night Drive");

    // Escape on the window closes an open popover, and is used up doing so.
    e.showSavePopover();
    ASSERT_TRUE(focus(e));
    EXPECT_TRUE(pressKey(escape));
    EXPECT_FALSE(e.popover.isVisible());
}

TEST_F(ZelvorinEditorWindow, MenuResultsChangeThemeDrawingAndTour)
{
    auto& e = openEditor();
    finishReveal();

    for (const int id : getThemeIds())
    {
        e.handleMenuResult(id + 1);
        EXPECT_EQ(getCurrentTheme().id, id);
        EXPECT_EQ(e.themeId, id);
        EXPECT_EQ(e.discState.theme, id);
        EXPECT_EQ(processor->presetLibrary.look, getTheme(id).key);
    }

    struct DrawingCase
    {
        int item;
        float resolution;
        int fps;
        bool still;
    };
    const DrawingCase cases[] = {{102, 0.5f, 30, true},   {101, 0.5f, 30, false}, {201, 1.0f, 30, false},
                                 {203, 0.25f, 30, false}, {202, 0.5f, 30, false}, {301, 0.5f, 60, false},
                                 {303, 0.5f, 15, false},  {302, 0.5f, 30, false}};
    for (const auto& c : cases)
    {
        e.handleMenuResult(c.item);
        const auto settings = getDrawingSettings();
        EXPECT_EQ(settings.resolution, c.resolution) << c.item;
        EXPECT_EQ(settings.fps, c.fps) << c.item;
        EXPECT_EQ(settings.still, c.still) << c.item;
        EXPECT_EQ(e.drawing.fps, c.fps) << c.item;
        EXPECT_EQ(e.drawing.still, c.still) << c.item;
        EXPECT_EQ(e.drawingVersion, getDrawingSettingsVersion()) << c.item;
    }

    // 15 fps takes effect at once, even while the window is idle.
    e.handleMenuResult(303);
    EXPECT_EQ(e.timerHz, 15);
    EXPECT_EQ(e.getTimerInterval(), 1000 / 15);
    e.handleMenuResult(302);

    const int before = getDrawingSettingsVersion();
    e.handleMenuResult(0);
    e.handleMenuResult(999);
    EXPECT_EQ(getDrawingSettingsVersion(), before);

    e.popover.setVisible(true);
    e.handleMenuResult(401);
    EXPECT_FALSE(e.popover.isVisible());
    EXPECT_TRUE(e.tour.isVisible());
}

TEST_F(ZelvorinEditorWindow, MouseUpOnTheWordmarkOpensTheThemeMenuOnlyWhenItEndsInside)
{
    auto& e = openEditor();
    finishReveal();
    // The press gives the window the focus, as a musician's click does: a
    // menu that opens while no window of the process has had it closes itself
    // at its first look at the focus, 50 ms later.
    e.grabKeyboardFocus();
    ASSERT_TRUE(runMessageLoopUntil(
        [&]
        {
            auto* peer = e.getPeer();
            return peer != nullptr && peer->isFocused() && juce::Process::isForegroundProcess();
        },
        10000))
        << "the window never had the focus";
    const auto children = e.getNumChildComponents();
    auto mouseUpAt = [&](juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        e.mouseUp(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position,
                                   juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                   &e.wordmark, &e.wordmark, now, {10.0f, 10.0f}, now, 1, false));
        runMessageLoopFor(100); // a menu that opened stays open past JUCE's first look
    };

    mouseUpAt({10.0f, 10.0f});
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    ASSERT_TRUE(runMessageLoopUntil([&] { return e.getNumChildComponents() == children; }, 10000));

    // Dragged out of the wordmark before letting go: no menu.
    mouseUpAt({-30.0f, 10.0f});
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus());
}

TEST_F(ZelvorinEditorWindow, TooltipsShowInTheWindowsOwnTooltipWindow)
{
    auto& e = openEditor();
    finishReveal();
    EXPECT_EQ(e.tooltipWindow->getParentComponent(), &e);
    EXPECT_EQ(e.settingsButton.getTooltip(), "Settings: theme, background, sharpness and frame rate");
    e.tooltipWindow->displayTip(e.settingsButton.getScreenBounds().getCentre(),
                                e.settingsButton.getTooltip());
    EXPECT_TRUE(e.tooltipWindow->isVisible());
    // Tooltips keep full opacity: the reveal never touches them.
    EXPECT_EQ(e.tooltipWindow->getAlpha(), 1.0f);
}

TEST_F(ZelvorinEditorWindow, SaveButtonNeedsAnEffectAndClosesItsOwnPopover)
{
    auto& e = openEditor();
    finishReveal();
    EXPECT_FALSE(e.saveButton.isEnabled());
    build(effects::half);
    EXPECT_TRUE(e.saveButton.isEnabled());
    e.saveButton.onClick();
    EXPECT_TRUE(e.popover.isVisible());
    EXPECT_TRUE(e.popover.saveForm);
    e.saveButton.onClick();
    EXPECT_FALSE(e.popover.isVisible());
}

TEST_F(ZelvorinEditorWindow, ThemeChosenInAnotherWindowArrivesWithinOneTick)
{
    auto& e = openEditor(false);
    finishReveal();
    setCurrentTheme(0);
    advance(1.0 / 30.0);
    EXPECT_EQ(e.themeId, 0);
    EXPECT_TRUE(e.stillBackground.isNull());
}

TEST_F(ZelvorinEditorWindow, HearOriginalSwitchesThePanelAtOnce)
{
    auto& e = openEditor();
    finishReveal();
    build(effects::half);
    EXPECT_EQ(e.stateWord, "On");
    EXPECT_EQ(e.eyebrow, "Effect on");

    e.hearOriginalButton.setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(e.stateWord, "Bypassed");
    EXPECT_EQ(e.eyebrow, "Bypassed");
    EXPECT_TRUE(processor->parameters.getParameter("bypass")->getValue() > 0.5f);
}

TEST_F(ZelvorinEditorWindow, AnEffectWithManyControlsShowsEightCards)
{
    auto& e = openEditor(false);
    build(effects::elevenControls);
    int shown = 0;
    for (auto& card : e.cards)
        shown += card->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 8);
    EXPECT_EQ(e.cards[7]->getBounds(), juce::Rectangle<int>(49 + 7 * 114, e.contentBase - 150, 104, 150));
}

TEST_F(ZelvorinEditorWindow, ACardThatTakesANewControlShowsItsParametersValue)
{
    struct Control
    {
        const char* kind;
        const char* source; // the control comes first, so card 1 shows it
        float position;     // the host parameter's value the build is given
    };
    // Positions off the other controls' steps: under the three-way menu's steps
    // 0.8 would read 1.00 and 1/3 the fourth item.
    const Control previous[] = {
        {"knob", "c = hslider(\"Level\", 0.5, 0, 1, 0.01);\nprocess = *(c), *(c);", 0.1f},
        {"stepped knob",
         "c = nentry(\"Shape [style:menu{'Soft':0;'Mid':1;'Hard':2}]\", 0, 0, 2, 1);\n"
         "process = *(1 / (1 + c)), *(1 / (1 + c));",
         1.0f},
        {"switch", "c = checkbox(\"Freeze\");\nprocess = *(1 - 0.5 * c), *(1 - 0.5 * c);", 1.0f}};
    const Control next[] = {
        {"knob", "c = hslider(\"Brightness\", 0.5, 0, 1, 0.01);\nprocess = *(c), *(c);", 0.8f},
        {"stepped knob",
         "c = nentry(\"Mode [style:menu{'A':0;'B':1;'C':2;'D':3}]\", 0, 0, 3, 1);\n"
         "process = *(1 / (1 + c)), *(1 / (1 + c));",
         1.0f / 3.0f},
        {"switch", "c = checkbox(\"Hold\");\nprocess = *(1 - 0.5 * c), *(1 - 0.5 * c);", 0.0f}};

    auto& e = openEditor(false);
    auto& card = *e.cards[0];
    const auto knobsAt = [](float position)
    {
        Knobs knobs{};
        knobs.fill(0.5f);
        knobs[0] = position;
        return knobs;
    };

    for (const auto& before : previous)
        for (const auto& after : next)
        {
            SCOPED_TRACE(juce::String(before.kind) + " then " + after.kind);
            ASSERT_EQ(build(before.source, "before", knobsAt(before.position)).kind, Status::ready);
            ASSERT_EQ(build(after.source, "after", knobsAt(after.position)).kind, Status::ready);
            ASSERT_TRUE(runQueuedMessages());

            ASSERT_TRUE(card.isVisible());
            EXPECT_NEAR(knobValue(0), after.position, 1.0e-6);
            EXPECT_EQ(card.valueText(), knob(0).getText(knob(0).getValue(), 0));
            if (!card.isSwitch)
            {
                EXPECT_NEAR(card.knob.getValue(), knobValue(0), 1.0e-6);
            }
        }
}

TEST_F(ZelvorinEditorWindow, APresetThatCannotBeLoadedIsNotPreviewed)
{
    auto& e = openEditor(false);
    finishReveal();
    build(effects::twoControls);
    e.openPresetExplorer();
    ASSERT_TRUE(e.previewSnapshot.hasEffect);

    e.explorer.onPreview("user:Gone Away.zelvorin");
    EXPECT_FALSE(e.previewing);

    // Closing restores nothing: the effect that plays stays as it is.
    setKnob(0, 0.9f);
    e.explorer.onClose();
    EXPECT_TRUE(waitForBuild(*processor));
    EXPECT_FLOAT_EQ(knobValue(0), 0.9f);
}

//==============================================================================
// Timer and reveal

TEST_F(ZelvorinEditorWindow, FirstWindowPlaysTheOverlayAndLaterOnesDoNot)
{
    auto& first = openEditor(false);
    EXPECT_TRUE(first.firstEditor);
    EXPECT_EQ(first.revealAlpha, 0.0f);
    advance(0.7);
    EXPECT_NEAR(first.introProgress, 0.5f, 0.03f);
    EXPECT_EQ(first.introFade, 1.0f);
    EXPECT_EQ(first.revealAlpha, 0.0f);
    saveSnapshot(snapshot(), "window-startup-disc");
    advance(1.9);
    EXPECT_TRUE(first.revealing);
    advance(0.2);
    EXPECT_FALSE(first.revealing);
    EXPECT_EQ(first.revealAlpha, 1.0f);
    EXPECT_EQ(first.introFade, 0.0f);
    EXPECT_EQ(first.discState.intro, 1.0f);

    editor.reset();
    auto& later = openEditor(false);
    EXPECT_FALSE(later.firstEditor);
    advance(0.3);
    EXPECT_EQ(later.introFade, 0.0f);
    EXPECT_EQ(later.revealAlpha, 0.0f);
    advance(0.3);
    EXPECT_GT(later.revealAlpha, 0.0f);
    advance(0.3);
    EXPECT_FALSE(later.revealing);
}

TEST_F(ZelvorinEditorWindow, FirstWindowKeepsItsOverlayWhileABuildRunsForAtMostSixSeconds)
{
    processor->requestBuild(effects::half, "a request");
    auto& e = openEditor(false);
    advance(3.0);
    EXPECT_EQ(e.statusKind, Status::building);
    EXPECT_EQ(e.introFade, 1.0f);
    advance(5.0);
    EXPECT_FALSE(e.revealing);
    EXPECT_TRUE(waitForBuild(*processor));
}

TEST_F(ZelvorinEditorWindow, TimerSettlesAtTenHertzAndFollowsSoundAndStillMode)
{
    auto& e = openEditor(false);
    finishReveal();
    advance(0.2);
    EXPECT_EQ(e.timerHz, 10);

    processor->hostPlaying = true;
    advance(1.0 / 30.0);
    EXPECT_TRUE(e.signalPresent);
    EXPECT_EQ(e.timerHz, 30);

    // In still mode sound no longer raises the rate.
    e.handleMenuResult(102);
    advance(0.2);
    EXPECT_EQ(e.timerHz, 10);
    e.handleMenuResult(101);

    processor->hostPlaying = false;
    advance(0.2);
    EXPECT_FALSE(e.signalPresent);
    EXPECT_EQ(e.timerHz, 10);

    // The disc keeps turning, slowly, and never past 1000 turns.
    const float spin = e.discState.spin;
    advance(1.0);
    EXPECT_NEAR(e.discState.spin - spin, 0.35f, 0.01f);
    e.discState.spin = DiscState::maxSpin - 0.01f;
    advance(0.1);
    EXPECT_LT(e.discState.spin, 1.0f);
}

TEST_F(ZelvorinEditorWindow, StillModeDrawsNoFramesWhileNothingChanges)
{
    if (!isOpenGLAvailable())
        GTEST_SKIP() << "needs OpenGL";

    auto& e = openEditor();
    build(effects::half); // the status panel shows its level meter
    finishReveal();
    ASSERT_TRUE(e.showLevelMeter);

    CountingRenderer counter(e.renderer);
    counter.countFramesOf(e.glContext, e);

    // Frames drawn while the window ticks at least ten times, each tick given time to be drawn;
    // a busy machine draws slowly, so the ticks go on (up to 200) until `wanted` frames are drawn.
    auto framesWhileTicking = [&](int wanted)
    {
        // First the frames already asked for are drawn: until none has come for 300 ms (at most 10 s).
        for (int settled = 0, last = counter.frames, waited = 0; settled < 300 && waited < 10000;
             waited += 20)
        {
            runMessageLoopFor(20);
            settled = counter.frames == last ? settled + 20 : 0;
            last = counter.frames;
        }
        const int before = counter.frames;
        for (int i = 0; i < 10 || (counter.frames - before < wanted && i < 200); ++i)
        {
            advance(0.1, 0.1);
            runMessageLoopFor(40);
        }
        return counter.frames - before;
    };

    EXPECT_GE(framesWhileTicking(5), 5) << "the disc turns";
    e.handleMenuResult(102);
    EXPECT_EQ(framesWhileTicking(0), 0) << "nothing moves";
    e.handleMenuResult(101);

    e.glContext.detach();
    e.glContext.setRenderer(&e.renderer);
    e.glContext.attachTo(e);
}

TEST_F(ZelvorinEditorWindow, CalloutAndNoticeHideOnTime)
{
    auto& e = openEditor(false);
    finishReveal();
    e.showCallout("Copied", "Now paste it into your chat.", 2.5);
    e.showNotice(juce::String::fromUTF8("Saved \xe2\x80\x9cGlass Bells\xe2\x80\x9d to My presets."));
    EXPECT_TRUE(e.callout.isVisible());
    EXPECT_TRUE(e.noticePanel.isVisible());
    EXPECT_EQ(e.callout.getX(), 564);
    EXPECT_EQ(e.callout.getBottom(), e.composerBounds.getY() - 10);
    advance(2.4);
    EXPECT_TRUE(e.callout.isVisible());
    advance(0.2);
    EXPECT_FALSE(e.callout.isVisible());
    EXPECT_TRUE(e.noticePanel.isVisible());
    advance(0.3);
    EXPECT_FALSE(e.noticePanel.isVisible());
}

//==============================================================================
// Opening and closing

TEST_F(ZelvorinEditorWindow, OpensAndClosesFiftyTimesWhileAnEffectPlays)
{
    build(effects::twoControls);
    std::atomic<bool> stop{false};
    std::thread audio(
        [this, &stop]
        {
            juce::AudioBuffer<float> buffer(2, testBlock);
            juce::MidiBuffer midi;
            juce::Random random(1);
            while (!stop)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < testBlock; ++i)
                        buffer.setSample(c, i, random.nextFloat() * 0.5f - 0.25f);
                processor->processBlock(buffer, midi);
            }
        });

    for (int i = 0; i < 50; ++i)
    {
        openEditor(i % 2 == 0);
        advance(i * 0.05, 0.05); // closed at every point of the reveal
        runMessageLoopFor(5);
        editor.reset();
    }

    stop = true;
    audio.join();
    EXPECT_EQ(processor->getStatus().kind, Status::ready);
}

TEST_F(ZelvorinEditorWindow, OpensAndClosesFiftyTimesWhileABuildRuns)
{
    for (int i = 0; i < 50; ++i)
    {
        if (processor->getStatus().kind != Status::building)
            processor->requestBuild(i % 2 == 0 ? effects::withLibrary : effects::threeControls, "a request");
        auto& e = openEditor();
        runMessageLoopFor(10);
        advance(0.1);
        // Leave with something open: the popover, the explorer, the code panel, the tour or a clipboard read.
        switch (i % 5)
        {
            case 0:
                e.popover.setVisible(true);
                break;
            case 1:
                e.explorer.setVisible(true);
                break;
            case 2:
                e.codeButton.triggerClick();
                break;
            case 3:
                e.tour.show();
                break;
            default:
                e.pollClipboard();
                break;
        }
        runMessageLoopFor(5);
        editor.reset();
    }
    EXPECT_TRUE(waitForBuild(*processor));
}

// A menu opened from the window closes with it, and nothing it could still
// deliver reaches the window that has gone.
TEST_F(ZelvorinEditorWindow, ClosesWhileAMenuIsOpen)
{
    // Menus open inside the window, as its modal children.
    const auto openMenu = [this]() -> juce::Component*
    {
        for (auto* child : editor->getChildren())
            if (child->isCurrentlyModal(false) && child->isShowing())
                return child;
        return nullptr;
    };

    for (int i = 0; i < 6; ++i)
    {
        auto& e = openEditor();
        finishReveal();
        switch (i % 3)
        {
            case 0:
                e.showThemeMenu();
                break;
            case 1:
                e.showSettingsMenu();
                break;
            default:
                e.showNameMenu();
                break;
        }
        ASSERT_TRUE(runMessageLoopUntil([&] { return openMenu() != nullptr; }, 5000)) << "the menu opens";
        juce::Component::SafePointer<juce::Component> menu(openMenu());
        editor.reset();
        EXPECT_TRUE(menu == nullptr || !menu->isShowing()) << "the menu closes as its window goes";
        EXPECT_TRUE(runMessageLoopUntil([&] { return menu == nullptr; }, 5000)) << "the menu is deleted";
        EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), 0);
        EXPECT_EQ(getCurrentTheme().id, 2);
    }
}

// The guided tour opens by itself on the first two openings ever, counted in the settings.
using ZelvorinEditorFirstOpenings = LibraryFolders;

TEST_F(ZelvorinEditorFirstOpenings, ShowTheTourAndLaterOnesDoNot)
{
    ensureJuceInitialised();
    setCurrentTheme(2);
    for (int opening = 0; opening < 3; ++opening)
    {
        ZelvorinProcessor processor; // a new session reads the count anew
        ZelvorinEditor window(processor);
        window.addToDesktop(0);
        window.setVisible(true);
        EXPECT_EQ(window.tour.isVisible(), opening < 2) << opening;
        const int expected = std::min(opening + 1, 2);
        EXPECT_TRUE(runMessageLoopUntil(
            [&] { return processor.presetLibrary.getHowItWorksShown() == expected; }, 5000))
            << opening << ": " << processor.presetLibrary.getHowItWorksShown();
    }
}

// Hosts make windows they never show (Ardour does when it loads a session):
// those leave the count as it was, so the musician still gets the tour.
TEST_F(ZelvorinEditorFirstOpenings, AWindowMadeAndDeletedUnseenLeavesTheCount)
{
    ensureJuceInitialised();
    setCurrentTheme(2);
    for (int unseen = 0; unseen < 3; ++unseen)
    {
        ZelvorinProcessor processor;
        {
            ZelvorinEditor window(processor);
            EXPECT_TRUE(window.tour.isVisible());
            runMessageLoopFor(200); // the window's and the tour's timers run meanwhile
        }
        EXPECT_EQ(processor.presetLibrary.getHowItWorksShown(), 0) << unseen;
    }
    EXPECT_EQ(PresetLibrary().getHowItWorksShown(), 0);
}
} // namespace
