#pragma once

#include <juce_core/juce_core.h>

// What the step button offers, decided from the window's copies of the
// processor's state and of the step loop. Plain data in and out, so the whole
// table of states is testable without a window.
namespace StepLoopRules
{
enum Step
{
    copyPrompt = 0,
    waitingForReply = 1,
    copyFixPrompt = 2,
    building = 3
};

struct Inputs
{
    int statusKind = 0;
    int awaitingReply = 0;
    bool lastBuildFailed = false;
    bool requestEqualsFailed = false; // the request box text equals failedRequest
    bool requestBlank = true;         // the request box text is empty once trimmed
    bool replyReady = false;
    bool buildPending = false;
    float composerCurrent = 0.0f; // where the composer's animation stands now
};

struct View
{
    int step = copyPrompt;
    juce::String wideCaption;
    juce::String compactCaption;
    float composerTarget = 0.0f; // 0 full composer, 1 compact pill
    int hintStep = 1;            // highlighted step of the guide: 1 describe, 2 copy, 3 paste
    bool enabled = true;
    bool pulsing = false;
};

View decide(const Inputs& inputs);

// Texts of the step loop.
extern const juce::String copyPromptCaption;
extern const juce::String copyFixPromptCaption;
extern const juce::String pasteReplyCaption;
extern const juce::String buildReplyCaption;
juce::String buildingCaption(); // "Building…"
} // namespace StepLoopRules
