/*
 * A button that passes its name on to juce::Button.
 */
#include "editor/NameButton.h"

NameButton::NameButton(const juce::String& name) : juce::Button(name) {}

void NameButton::paintButton(juce::Graphics&, bool, bool) {}

void drawDownChevron(juce::Graphics&, float, float, juce::Colour) {}
