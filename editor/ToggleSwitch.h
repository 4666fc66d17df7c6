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

    std::function<void()> onChange; // after the switch followed a parameter change
    juce::ParameterAttachment attachment;
    bool isOn = false;

private:
    void flip();
    void focusGained(FocusChangeType) override { repaint(); }
    void focusLost(FocusChangeType) override { repaint(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ToggleSwitch)
};
