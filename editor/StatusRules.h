#pragma once

#include "core/Theme.h"

#include <juce_core/juce_core.h>

// What the window says about the effect and the loop: the status panel's
// texts, the header's state word, the notes line above the cards and which
// content panels show. Plain data in and out; colours are named by the Theme
// field they come from, so the choice is testable without a theme.
namespace StatusRules
{
using ThemeColour = juce::Colour Theme::*;

struct Inputs
{
    int statusKind = 0;
    int awaitingReply = 0;
    bool replyReady = false;
    bool hasEffect = false;
    bool bypassed = false; // "Hear original" is down
    bool modified = false;
    bool signalPresent = false;
    bool requestBlank = true;
    int actionStep = 0;
    juce::String effectTitle;
    juce::String effectName;
    juce::String presetId;
    juce::String versionName; // the unique name a new version would be saved under
};

struct Panel
{
    juce::String eyebrow, heading, body;
    ThemeColour accent = &Theme::text;
    bool showLevelMeter = false;
    bool showSpinner = false;
    juce::String buttonText; // empty: no button
};

Panel decidePanel(const Inputs& inputs);

struct StateWord
{
    juce::String word;
    ThemeColour colour = &Theme::mutedText;
};

StateWord decideStateWord(int statusKind, bool bypassed);

// The ready status's extra lines: every non-empty message line that is not
// the "Ready." line, then the details, joined by two blanks. Empty unless ready.
juce::String makeNotesText(int statusKind, const juce::String& message, const juce::String& details);

// The example requests show only before the first effect, outside the loop's
// wait and outside a build or a failure.
bool examplesShown(bool hasEffect, int awaitingReply, int statusKind);

// The request box's hint while it is empty.
juce::String requestPlaceholder(bool hasEffect);
} // namespace StatusRules
