#pragma once

#include "editor/widgets/ToggleSwitch.h"
#include "pipeline/ParamInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// One of the window's eight control cards, bound to a host parameter: a rotary
// knob or an on/off switch between the control's label and its value text.
class ControlCard : public juce::Component
{
public:
    ControlCard(juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);
    ~ControlCard() override;

    // Takes over one control of the effect: label, knob or switch, steps,
    // interval and double-click value. The knob's text function shares param,
    // so it formats with the new control at once, and the knob shows where the
    // parameter is now.
    void setParam(const zelvorin::ParamInfo& info);

    // The text under the knob or switch for the value shown now.
    juce::String valueText();

    // The card's outline in r: arched top corners (radius half the width, at
    // most 46) for themes with arched cards, else 18 px on every corner.
    static juce::Path cardShape(juce::Rectangle<float> r, bool arched);

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::Slider knob;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> knobAttachment;
    ToggleSwitch toggle;
    std::shared_ptr<zelvorin::ParamInfo> param;
    juce::String label;
    bool isSwitch = false;

private:
    juce::RangedAudioParameter& parameter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ControlCard)
};
