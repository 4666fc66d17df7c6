// The step loop: one button copies the prompt, takes the chat's reply from the
// clipboard and builds it, or copies a fix prompt after a failure.

#include "editor/ZelvorinEditor.h"

#include "editor/EditorGeometry.h"
#include "editor/StepLoopRules.h"
#include "editor/widgets/EditorText.h"
#include "editor/widgets/TextLimit.h"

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

void ZelvorinEditor::requestBuild(const juce::String& source)
{
    buildKeepsRequest = false;
    processor.requestBuild(source, requestBox.getText());
}

namespace
{
// What the step button says when the clipboard gave no reply to build.
const char* const noCodeTitle = "No effect code on your clipboard yet";
const char* const noCodeBody = "Copy the whole reply, including the code block, then press here again.";
const char* const slowClipboardTitle = "Your clipboard didn't answer in time";
const char* const slowClipboardBody =
    "The program you copied from is slow to hand the text over. Copy the reply again, then press here again.";
const char* const largeClipboardTitle = "Your clipboard holds too much text";
const char* const largeClipboardBody = "Copy only the reply with its code block, then press here again.";
const char* const copyFailedBody = "Nothing was put on your clipboard. Press here to try again.";
// What it says while a press waits for a program that is slow to hand its text over.
juce::String readingClipboardTitle()
{
    return "Reading your clipboard" + ellipsis;
}
const char* const readingClipboardBody =
    "The program you copied from is taking its time to hand the text over. The reply is taken as soon as it "
    "arrives.";
} // namespace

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
            copyPromptAndWait(processor.makePrompt(request), "Copied", "Couldn't copy the prompt");
            break;
        }
        case StepLoopRules::waitingForReply:
            pasteReply();
            break;
        case StepLoopRules::copyFixPrompt:
            copyPromptAndWait(processor.makeFixPrompt(), "Fix prompt copied", "Couldn't copy the fix prompt");
            break;
        default:
            break;
    }
}

// A prompt or fix prompt goes on the clipboard and the loop waits for the reply.
void ZelvorinEditor::copyPromptAndWait(const juce::String& prompt, const juce::String& calloutTitle,
                                       const juce::String& failedTitle)
{
    // A new wait starts with nothing pending: a paste asked for before belongs to the old one.
    stopPaste();
    if (!ClipboardWatcher::copyText(prompt))
    {
        showCallout(failedTitle, copyFailedBody, 5.0);
        return;
    }
    awaitingReply = 1;
    replyReady = false;
    nextClipboardPoll = now() + 0.6;
    if (isShowing())
        grabKeyboardFocus();
    updateActionButton();
    showCallout(calloutTitle, "Now paste it into your chat.", 2.5);
}

void ZelvorinEditor::stopPaste()
{
    pasteRequested = false;
    clipboard.discardRead();
}

void ZelvorinEditor::pollClipboard()
{
    if (!pasteRequested)
    {
        clipboard.requestRead();
        return;
    }
    // A press whose read has not come back by now waits for a slow program.
    // The reads end at their deadline; the callout stays until then.
    if (!callout.isVisible() || callout.title != readingClipboardTitle())
        showCallout(readingClipboardTitle(), readingClipboardBody,
                    2.0 * ClipboardWatcher::timeoutMilliseconds / 1000.0);
}

void ZelvorinEditor::pasteReply()
{
    if (pasteRequested)
        return;

    // A read that is already under way may have begun before the musician
    // copied the reply: the press waits for one that starts after it. What an
    // earlier press said about the clipboard no longer holds.
    pasteRequested = true;
    callout.setVisible(false);
    clipboard.requestFreshRead();
}

void ZelvorinEditor::clipboardRead(const ClipboardWatcher::Reading& reading)
{
    using Outcome = ClipboardWatcher::Outcome;
    const auto& code = reading.digested;

    if (pasteRequested)
    {
        pasteRequested = false;
        if (awaitingReply != 1)
            return;

        // The next poll or press asks the clipboard afresh.
        if (reading.outcome == Outcome::timedOut)
        {
            showCallout(slowClipboardTitle, slowClipboardBody, 5.0);
            return;
        }
        if (reading.outcome == Outcome::tooLarge)
        {
            showCallout(largeClipboardTitle, largeClipboardBody, 5.0);
            return;
        }
        if (code.empty())
        {
            showCallout(noCodeTitle, noCodeBody, 5.0);
            return;
        }

        // The reader made the text well-formed, so this String holds exactly its bytes.
        const auto source = juce::String::fromUTF8(code.data(), (int)code.size());
        awaitingReply = 0;
        replyReady = false;
        buildPending = true;
        callout.setVisible(false);
        // A longer reply's code fails the size check, which says so.
        codeBox.setText(limitText(source, maxCodeLength), false);
        requestBuild(source);
        // The processor reports the build at once; taking it now keeps the
        // composer from starting back towards its full form for a tick.
        refreshFromProcessor();
        return;
    }

    if (awaitingReply != 1)
        return;

    const bool holdsCode = reading.outcome == Outcome::text && !code.empty();
    if (holdsCode == replyReady)
        return;
    replyReady = holdsCode;
    if (replyReady)
        callout.setVisible(false);
    updateActionButton();
}
