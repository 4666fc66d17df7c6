/*
 * A click or key only sends a value to the parameter; the attachment's callback is what sets isOn,
 * repaints and then calls onChange. The same path serves host automation, so the switch cannot
 * show a state the parameter did not report.
 */
#include "editor/widgets/ToggleSwitch.h"

#include "core/Theme.h"

ToggleSwitch::ToggleSwitch(juce::RangedAudioParameter& parameter)
    : attachment(parameter,
                 [this](float value)
                 {
                     isOn = value >= 0.5f;
                     repaint();
                     if (onChange)
                         onChange();
                 })
{
    setWantsKeyboardFocus(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setTitle("Switch");
    // Sent from the body because isOn is declared after attachment: by now its default is set and
    // cannot overwrite the value. onChange is still empty, so the owner hears nothing of this
    // first update.
    attachment.sendInitialUpdate();
}

void ToggleSwitch::flip()
{
    // The drawn state changes when the parameter reports the new value back.
    attachment.setValueAsCompleteGesture(isOn ? 0.0f : 1.0f);
}

void ToggleSwitch::mouseDown(const juce::MouseEvent&)
{
    flip();
}

bool ToggleSwitch::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::spaceKey || key.getKeyCode() == juce::KeyPress::returnKey)
    {
        flip();
        return true;
    }
    return false;
}

void ToggleSwitch::paint(juce::Graphics& g)
{
    const auto& theme = getCurrentTheme();
    const auto b = getLocalBounds().toFloat().reduced(0.5f);
    const float r = b.getHeight() * 0.5f;

    g.setColour(isOn ? theme.accent : theme.panel.withAlpha(1.0f));
    g.fillRoundedRectangle(b, r);
    g.setColour(isOn ? theme.accent : theme.outline);
    g.drawRoundedRectangle(b, r, 1.0f);

    // At 36 by 20 the knob is 12 px wide and travels 35 - 19 = 16 px, leaving 3.5 px at either
    // end.
    const float d = juce::jmax(0.0f, b.getHeight() - 7.0f);
    const float x = b.getX() + 3.5f + (isOn ? b.getWidth() - b.getHeight() : 0.0f);
    g.setColour(isOn ? theme.onAccent : theme.text);
    g.fillEllipse(x, b.getY() + 3.5f, d, d);
}

void ToggleSwitch::paintFocusRing(juce::Graphics& g, juce::Rectangle<int> switchBounds)
{
    const auto b = switchBounds.toFloat().reduced(0.5f);
    g.setColour(getCurrentTheme().text.withAlpha(0.35f));
    g.drawRoundedRectangle(b.expanded(2.5f), b.getHeight() * 0.5f + 2.5f, 1.5f);
}

void ToggleSwitch::repaintWithRing()
{
    repaint();
    // The ring reaches 2.75 px beyond the switch, so 4 covers it.
    if (auto* parent = getParentComponent())
        parent->repaint(getBounds().expanded(4));
}
