/*
 * Ties a click or key press to a parameter: flip() sends the opposite value, and the attachment's
 * callback, not flip(), then updates isOn, repaints and calls onChange.
 */
#include "editor/ToggleSwitch.h"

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
    // onChange is still empty here, so this first update sets isOn without telling a listener.
    attachment.sendInitialUpdate();
}

void ToggleSwitch::flip()
{
    attachment.setValueAsCompleteGesture(isOn ? 0.0f : 1.0f);
}

void ToggleSwitch::mouseDown(const juce::MouseEvent&)
{
    flip();
}

void ToggleSwitch::paint(juce::Graphics&) {}

bool ToggleSwitch::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::spaceKey || key.getKeyCode() == juce::KeyPress::returnKey)
    {
        flip();
        return true;
    }
    return false;
}
