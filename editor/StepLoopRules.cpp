/*
 * Turns the window's state into what the step button offers. decide() picks the step first and
 * derives the captions, composer size, hint and button state from it, so the order of its tests
 * matters.
 */
#include "editor/StepLoopRules.h"

#include "core/Status.h"
#include "editor/widgets/EditorText.h"

namespace StepLoopRules
{
const juce::String copyPromptCaption = "Copy prompt";
const juce::String copyFixPromptCaption = "Copy fix prompt";
const juce::String pasteReplyCaption = "Paste reply";
const juce::String buildReplyCaption = "Build reply";

juce::String buildingCaption()
{
    return "Building" + ellipsis;
}

View decide(const Inputs& in)
{
    View view;

    // The first match wins: a running build hides the wait for a reply, and the fix prompt is
    // offered only while the request still equals the one that failed.
    if (in.statusKind == Status::building)
        view.step = building;
    else if (in.awaitingReply == 1)
        view.step = waitingForReply;
    else if ((in.statusKind == Status::failed || in.statusKind == Status::stoppedByGuard) &&
             in.lastBuildFailed && in.requestEqualsFailed)
        view.step = copyFixPrompt;
    else
        view.step = copyPrompt;

    view.wideCaption = view.step == copyFixPrompt ? copyFixPromptCaption : copyPromptCaption;
    view.compactCaption = in.replyReady ? buildReplyCaption : pasteReplyCaption;
    if (view.step == building)
        view.compactCaption = buildingCaption();

    const bool compact = view.step == waitingForReply || (view.step == building && in.buildPending);
    view.composerTarget = compact ? 1.0f : 0.0f;

    // A build that did not start from a pasted reply keeps the full composer,
    // which then says so too.
    if (view.step == building && !in.buildPending && in.composerCurrent < 0.5f)
        view.wideCaption = buildingCaption();

    view.enabled = view.step != building;
    view.pulsing = view.step == waitingForReply;
    // Compact gives 3; otherwise a blank request gives 1 and a filled one 2.
    view.hintStep = compact ? 3 : (in.requestBlank ? 1 : 2);
    return view;
}
} // namespace StepLoopRules
