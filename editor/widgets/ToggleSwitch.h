#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// An on/off switch bound to a host parameter: on while the parameter is at
// least 0.5. A click, space or Return sets the other state as one complete
// gesture; the drawn state follows the parameter, so host automation moves it.
class ToggleSwitch : public juce::Component
{
public:
    explicit ToggleSwitch(juce::RangedAudioParameter& parameter);

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;

    // The ring that marks keyboard focus lies outside the switch's own bounds,
    // so the component the switch sits in draws it around them.
    static void paintFocusRing(juce::Graphics& g, juce::Rectangle<int> switchBounds);

    std::function<void()> onChange; // after the switch followed a parameter change
    juce::ParameterAttachment attachment;
    bool isOn = false;

private:
    void flip();
    void focusGained(FocusChangeType) override { repaintWithRing(); }
    void focusLost(FocusChangeType) override { repaintWithRing(); }
    void repaintWithRing();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ToggleSwitch)
};
