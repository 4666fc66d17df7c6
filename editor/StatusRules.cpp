/*
 * Turns the editor's state into what it tells the musician: the status panel, the state word, the
 * notes, the examples and the request box's placeholder. Each function works from its arguments
 * alone and stores nothing, so the same state gives the same answer. decidePanel is a list of
 * cases in order of priority where the first match wins, so moving a branch changes what is shown.
 */
#include "editor/StatusRules.h"

#include "core/Status.h"
#include "editor/widgets/EditorText.h"

namespace StatusRules
{
Panel decidePanel(const Inputs& in)
{
    Panel panel;
    const bool effect = in.hasEffect;
    bool effectRow = false; // only the three rows of a playing effect offer to save

    // Building comes first, so it hides a waiting reply and the row of the effect that is still
    // playing.
    if (in.statusKind == Status::building)
    {
        panel.eyebrow = "Building";
        panel.heading = "Checking and testing your effect";
        panel.body = effect ? "Your current effect keeps playing until the new one passes every test."
                            : "Every effect is checked and tested before you hear it.";
        panel.showSpinner = true;
    }
    else if (in.awaitingReply == 1 && in.replyReady)
    {
        // This case must stand before the plain waiting one, whose condition also holds when the
        // reply is ready.
        panel.eyebrow = "Step 3 of 3";
        panel.heading = "The reply is ready";
        panel.body = "Press Build reply below to check, test and play it.";
    }
    else if (in.awaitingReply == 1)
    {
        panel.eyebrow = "Step 3 of 3";
        panel.heading = "Waiting for the reply";
        panel.body = "Paste the prompt into your chat. Copy the whole reply, then press the green button.";
    }
    else if (in.statusKind == Status::failed)
    {
        // A failure shows only while awaitingReply is not 1; a reply being waited for takes the
        // panel over.
        panel.eyebrow = "Didn't build";
        panel.heading = "That code didn't pass";
        // The juce::String around the first choice is needed, because + can't join two plain
        // string literals.
        panel.body = juce::String(effect ? "Your previous effect is still playing. " : "") +
                     (in.actionStep == 2 ? "Press Copy fix prompt below and paste it into your chat."
                                         : "Press Copy prompt below to send your new request.");
        panel.accent = &Theme::danger;
    }
    else if (in.statusKind == Status::stoppedByGuard)
    {
        // Shown with or without an effect, and without a save button, since effectRow stays false.
        panel.eyebrow = "Stopped";
        panel.heading = "The safety guard stopped this effect";
        panel.body = "You're hearing the original sound. Ask for a fix, or describe a new effect.";
        panel.accent = &Theme::danger;
    }
    else if (effect && !in.bypassed && in.modified)
    {
        // Only a change that can be heard gets this row. A modified effect that is bypassed falls
        // through to the Bypassed row, where the button still offers to save a new version.
        panel.eyebrow = "Changed";
        effectRow = true;
        panel.heading = in.effectTitle;
        panel.body = "You've changed this preset. Save it as a new version, " + quoted(in.versionName) +
                     ", and " + quoted(in.effectName) + " stays as it was.";
        panel.accent = &Theme::success;
        panel.showLevelMeter = true;
    }
    else if (effect && !in.bypassed)
    {
        panel.eyebrow = "Effect on";
        effectRow = true;
        panel.heading = in.effectTitle;
        // The missing signal is checked first, so a saved preset also asks for the track to be
        // played while nothing comes in.
        if (!in.signalPresent)
            panel.body = "Play your track to hear it. Shape it with the controls below.";
        else if (in.presetId.isNotEmpty())
            panel.body = "Shape it with the controls below, or describe a change in the box.";
        else
            panel.body = "Shape it with the controls below, then save it as a preset.";
        panel.accent = &Theme::success;
        panel.showLevelMeter = true;
    }
    else if (effect)
    {
        // The two rows above took every effect that isn't bypassed, so this one is.
        panel.eyebrow = "Bypassed";
        effectRow = true;
        panel.heading = in.effectTitle;
        panel.body = "You're hearing the original sound. Press Hear original again to switch back.";
        panel.accent = &Theme::mutedText;
    }
    else if (!in.requestBlank)
    {
        // From here on there is no effect, and only the request's text decides between steps 1 and
        // 2.
        panel.eyebrow = "Step 2 of 3";
        panel.heading = "Copy the prompt";
        panel.body = "Press Copy prompt, then paste it into your chat.";
    }
    else
    {
        panel.eyebrow = "Step 1 of 3";
        panel.heading = "Describe a sound";
        panel.body = "Type what you want to hear in the box at the bottom.";
    }

    // Modified wins over the preset id. An unchanged effect that already has an id gets an empty
    // text, as there is nothing new to save.
    if (effectRow)
        panel.buttonText = in.modified ? "Save new version" : (in.presetId.isEmpty() ? "Save preset" : "");

    return panel;
}

StateWord decideStateWord(int statusKind, bool bypassed)
{
    switch (statusKind)
    {
        case Status::building:
            return {"Building", &Theme::text};
        case Status::ready:
            // Bypass changes the word only for a ready effect; the other states keep their own
            // word even when bypassed.
            return bypassed ? StateWord{"Bypassed", &Theme::mutedText} : StateWord{"On", &Theme::success};
        case Status::failed:
            return {"Didn't build", &Theme::danger};
        case Status::stoppedByGuard:
            return {"Stopped", &Theme::danger};
        default:
            return {"Off", &Theme::mutedText};
    }
}

juce::String makeNotesText(int statusKind, const juce::String& message, const juce::String& details)
{
    if (statusKind != Status::ready)
        return {};

    juce::StringArray lines;
    // Drops the message's "Ready." line but keeps the lines around it. The details added
    // afterwards are not searched for that word.
    for (const auto& line : juce::StringArray::fromLines(message))
        if (line.isNotEmpty() && !line.startsWith("Ready."))
            lines.add(line);
    lines.addArray(juce::StringArray::fromLines(details));

    // A second pass removes lines of nothing but spaces from both sources. A message of "Ready."
    // and "Note A" with the detail "Note B" ends up as "Note A  Note B" on one line.
    juce::StringArray kept;
    for (const auto& line : lines)
        if (line.trim().isNotEmpty())
            kept.add(line);
    return kept.joinIntoString("  ");
}

bool examplesShown(bool hasEffect, int awaitingReply, int statusKind)
{
    // Any awaitingReply other than 0 hides the examples, whereas decidePanel looks for exactly 1.
    // Ready counts too, because the status can be ready with no effect loaded.
    return !hasEffect && awaitingReply == 0 && (statusKind == Status::idle || statusKind == Status::ready);
}

juce::String requestPlaceholder(bool hasEffect)
{
    return hasEffect ? "Describe a change, e.g. darker, with a longer ring"
                     : "Describe a sound, e.g. make the drums ring like bells";
}
} // namespace StatusRules
