// The step loop: one button copies the prompt, takes the chat's reply from the
// clipboard and builds it, or copies a fix prompt after a failure.

#include "editor/ZelvorinEditor.h"

#include "editor/EditorGeometry.h"
#include "editor/StepLoopRules.h"
#include "editor/TextLimit.h"

void ZelvorinEditor::updateActionButton()
{
    const auto text = requestBox.getText();

    StepLoopRules::Inputs in;
    in.statusKind = statusKind;
    in.awaitingReply = awaitingReply;
    in.lastBuildFailed = lastBuildFailed;
    in.requestEqualsFailed = text == failedRequest;
    in.requestBlank = text.trim().isEmpty();
    in.replyReady = replyReady;
    in.buildPending = buildPending;
    in.composerCurrent = composerLayout.current;
    const auto view = StepLoopRules::decide(in);

    actionStep = view.step;
    actionButton.setCaptions(view.wideCaption, view.compactCaption);

    if (std::abs(view.composerTarget - composerLayout.target) >= 0.001f)
    {
        composerLayout.from = composerLayout.current;
        composerLayout.target = view.composerTarget;
        composerLayout.startTime = now();
    }

    actionButton.setEnabled(view.enabled);

    if (view.pulsing || actionButton.pulsing)
    {
        actionButton.pulsePhase = 0.0f;
        actionButton.pulsing = view.pulsing;
        actionButton.repaint();
    }

    if (view.hintStep != hintStep)
    {
        hintStep = view.hintStep;
        repaint(0, composerBounds.getY() - 34, EditorGeometry::windowWidth, 24);
    }

    layoutEditor();
    updateStatus();
}

void ZelvorinEditor::onActionButton()
{
    switch (actionStep)
    {
        case StepLoopRules::copyPrompt:
        {
            const auto request = requestBox.getText().trim();
            if (request.isEmpty())
            {
                showCallout("Describe the effect first",
                            "Type what you want to hear, such as \"tape wobble on the vocals\".", 4.0);
                focusRequestBox();
                return;
            }
            copyPromptAndWait(processor.makePrompt(request), "Copied");
            break;
        }
        case StepLoopRules::waitingForReply:
            pasteReply();
            break;
        case StepLoopRules::copyFixPrompt:
            copyPromptAndWait(processor.makeFixPrompt(), "Fix prompt copied");
            break;
        default:
            break;
    }
}

// A prompt or fix prompt goes on the clipboard and the loop waits for the reply.
void ZelvorinEditor::copyPromptAndWait(const juce::String& prompt, const juce::String& calloutTitle)
{
    ClipboardWatcher::copyText(prompt);
    awaitingReply = 1;
    replyReady = false;
    nextClipboardPoll = now() + 0.6;
    if (isShowing())
        grabKeyboardFocus();
    updateActionButton();
    showCallout(calloutTitle, "Now paste it into your chat.", 2.5);
}

void ZelvorinEditor::pollClipboard()
{
    if (!pasteRequested)
        clipboard.requestRead();
}

void ZelvorinEditor::pasteReply()
{
    if (pasteRequested)
        return;

    // A read that is already under way may have begun before the musician
    // copied the reply: the press then waits for one more.
    pasteRequested = true;
    pasteReadStarted = !clipboard.isReading();
    clipboard.requestRead();
}

void ZelvorinEditor::clipboardRead(const std::string& code)
{
    if (pasteRequested)
    {
        if (!pasteReadStarted)
        {
            pasteReadStarted = true;
            clipboard.requestRead();
            return;
        }
        pasteRequested = false;
        if (awaitingReply != 1)
            return;

        if (code.empty())
        {
            showCallout("No effect code on your clipboard yet",
                        "Copy the whole reply, including the code block, then press here again.", 5.0);
            return;
        }

        const auto source = juce::String::fromUTF8(code.data(), (int)code.size());
        awaitingReply = 0;
        replyReady = false;
        buildPending = true;
        callout.setVisible(false);
        // A longer reply's code fails the size check, which says so.
        codeBox.setText(limitText(source, maxCodeLength), false);
        restoringBeforeExplorer = false;
        processor.requestBuild(source, requestBox.getText());
        // The processor reports the build at once; taking it now keeps the
        // composer from starting back towards its full form for a tick.
        refreshFromProcessor();
        return;
    }

    if (awaitingReply != 1)
        return;

    const bool holdsCode = !code.empty();
    if (holdsCode == replyReady)
        return;
    replyReady = holdsCode;
    if (replyReady)
        callout.setVisible(false);
    updateActionButton();
}
