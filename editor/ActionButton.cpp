/*
 * A button whose caption switches between a wide and a compact text as its layout value passes
 * 0.5.
 */
#include "editor/ActionButton.h"

ActionButton::ActionButton(const juce::String& name) : juce::Button(name) {}

void ActionButton::setCaptions(const juce::String& wide, const juce::String& compact)
{
    if (wide == wideCaption && compact == compactCaption)
        return;

    wideCaption = wide;
    compactCaption = compact;
    showCaptionInForce();
    repaint();
}

void ActionButton::setLayoutValue(float value)
{
    // Compares with the last accepted value, so tiny steps still add up to a change.
    if (std::abs(value - layoutValue) < 1.0e-4f)
        return;

    layoutValue = value;
    showCaptionInForce();
    repaint();
}

void ActionButton::showCaptionInForce()
{
    setButtonText(layoutValue >= 0.5f ? compactCaption : wideCaption);
}

void ActionButton::paintButton(juce::Graphics&, bool, bool) {}

bool ActionButton::hitTest(int x, int y)
{
    // The outer margin doesn't react to the mouse.
    return getLocalBounds().reduced(margin).contains(x, y);
}
