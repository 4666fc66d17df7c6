#include "editor/widgets/ControlCard.h"

#include "core/Theme.h"
#include "editor/widgets/EditorText.h"
#include "pipeline/ControlValues.h"

ControlCard::ControlCard(juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
    : toggle(*state.getParameter(parameterId)), param(std::make_shared<zelvorin::ParamInfo>()),
      parameter(*state.getParameter(parameterId))
{
    knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    knob.setRotaryParameters(1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi,
                             true);
    knob.setMouseDragSensitivity(180);
    knob.setMouseCursor(juce::MouseCursor::UpDownResizeCursor);

    knobAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(state, parameterId, knob);

    // Set after the attachment, which installs the parameter's own text function.
    knob.textFromValueFunction = [info = param](double position)
    {
        return juce::String::fromUTF8(
            zelvorin::valueText(*info, zelvorin::denormalise(*info, (float)position)).c_str());
    };

    knob.onValueChange = [this] { repaint(); };
    toggle.onChange = [this] { repaint(); };

    addAndMakeVisible(knob);
    addChildComponent(toggle);
}

ControlCard::~ControlCard() = default;

void ControlCard::setParam(const zelvorin::ParamInfo& info)
{
    *param = info;
    label = juce::String::fromUTF8(info.label.c_str());
    isSwitch = info.kind == zelvorin::ParamKind::toggle;

    const int steps = isSwitch ? 0 : (int)info.items.size();
    knob.getProperties().set("steps", steps);
    knob.setRange(0.0, 1.0, steps >= 2 ? 1.0 / (double)(steps - 1) : 0.0);
    // The new control's value usually reached the knob before this call, and the
    // old control's steps then snapped it (0.8 became 1 under a two-step knob):
    // the knob takes the parameter's value again under the new steps. No
    // notification, so the host hears nothing of it.
    knob.setValue(parameter.convertFrom0to1(parameter.getValue()), juce::dontSendNotification);
    knob.setDoubleClickReturnValue(true, (double)zelvorin::normalise(info, info.init),
                                   juce::ModifierKeys::altModifier);

    knob.setTitle(label);
    toggle.setTitle(label);
    knob.setVisible(!isSwitch);
    toggle.setVisible(isSwitch);
    repaint();
}

juce::String ControlCard::valueText()
{
    if (isSwitch)
        return toggle.isOn ? "On" : "Off";

    return knob.getTextFromValue(knob.getValue());
}

void ControlCard::resized()
{
    const int cx = getWidth() / 2;
    knob.setBounds(cx - 36, 44, 72, 72);
    toggle.setBounds(cx - 27, 66, 54, 30);
}

juce::Path ControlCard::cardShape(juce::Rectangle<float> r, bool arched)
{
    juce::Path shape;
    if (arched)
    {
        const float radius = juce::jmin(r.getWidth() * 0.5f, 46.0f);
        shape.addRoundedRectangle(r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, radius, true, true,
                                  false, false);
    }
    else
    {
        shape.addRoundedRectangle(r, 18.0f);
    }
    return shape;
}

void ControlCard::paint(juce::Graphics& g)
{
    const auto& theme = getCurrentTheme();
    const int w = getWidth();
    const int h = getHeight();
    const auto shape = cardShape(getLocalBounds().toFloat().reduced(0.5f), theme.archCards);

    g.setColour(theme.panel.withAlpha(theme.dark ? 0.7f : 0.74f));
    g.fillPath(shape);
    g.setColour(theme.outline);
    g.strokePath(shape, juce::PathStrokeType(1.0f));

    g.setColour(theme.text);
    g.setFont(themeFont(theme, 13.0f, true));
    // A control's name too long for the card is shortened in its middle:
    // controls often differ only in their last word ("... low band").
    const int labelWidth = juce::jmax(0, w - 16);
    g.drawFittedText(shortenName(label, g.getCurrentFont(), (float)labelWidth - 0.5f),
                     {8, 22, labelWidth, 18}, juce::Justification::centred, 1, noSqueeze);

    g.setFont(themeFont(theme, 12.5f));
    g.drawFittedText(valueText(), {4, h - 34, w - 8, 18}, juce::Justification::centred, 1, noSqueeze);

    if (toggle.isVisible() && toggle.hasKeyboardFocus(false))
        ToggleSwitch::paintFocusRing(g, toggle.getBounds());
}
