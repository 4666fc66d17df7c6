/*
 * Binds one plug-in parameter to a rotary knob and a toggle that share a card, of which setParam
 * shows one according to the parameter's kind.
 */
#include "editor/ControlCard.h"

// parameterId must name a parameter in state, since the pointer looked up is dereferenced at once.
ControlCard::ControlCard(juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
    : toggle(*state.getParameter(parameterId)), param(std::make_shared<zelvorin::ParamInfo>())
{
    knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    knobAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(state, parameterId, knob);
    addAndMakeVisible(knob);
    addChildComponent(toggle);
}

ControlCard::~ControlCard() = default;

void ControlCard::setParam(const zelvorin::ParamInfo& info)
{
    *param = info;
    label = juce::String(info.label);
    isSwitch = info.kind == zelvorin::ParamKind::toggle;
    knob.setVisible(!isSwitch);
    toggle.setVisible(isSwitch);
    repaint();
}

juce::String ControlCard::valueText() const
{
    return {};
}

void ControlCard::paint(juce::Graphics&) {}

void ControlCard::resized()
{
    const int cx = getWidth() / 2;
    // Both controls are centred across the card: at a width of 104 the knob spans 16 to 88 and the
    // toggle 25 to 79.
    knob.setBounds(cx - 36, 44, 72, 72);
    toggle.setBounds(cx - 27, 66, 54, 30);
}
