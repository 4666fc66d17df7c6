#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The large step button of the composer. It keeps two captions, one for the
// full composer and one for the compact one, and cross-fades between them and
// from the accent colour to the success colour as the composer's layout value
// goes from 0 to 1. A 16 px margin around the pill holds the pulse ring and
// takes no clicks.
class ActionButton : public juce::Button
{
public:
    explicit ActionButton(const juce::String& name);

    // Stores both captions and shows the one that fits the current layout;
    // nothing happens when they are the ones already shown.
    void setCaptions(const juce::String& wide, const juce::String& compact);

    // Follows the composer's layout value; ignores changes below 1e-4.
    void setLayoutValue(float value);

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    bool hitTest(int x, int y) override;

    static constexpr int margin = 16;

    juce::String wideCaption;    // "Copy prompt" or "Copy fix prompt"
    juce::String compactCaption; // "Paste reply", "Build reply" or "Building…"
    float layoutValue = 0.0f;    // 0 full composer … 1 compact
    float pulsePhase = 0.0f;     // 0..1 of the attention pulse
    bool pulsing = false;

private:
    void showCaptionInForce();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ActionButton)
};
