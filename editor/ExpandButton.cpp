/*
 * Keeps whether the box is expanded and words the title and tooltip as what a click would do next.
 */
#include "editor/ExpandButton.h"

ExpandButton::ExpandButton(const juce::String& name) : juce::Button(name) {}

void ExpandButton::setExpanded(bool shouldBeExpanded)
{
    expanded = shouldBeExpanded;
    const juce::String text = expanded ? "Make the text box smaller" : "Make the text box bigger";
    setTitle(text);
    setTooltip(text);
    repaint();
}

void ExpandButton::paintButton(juce::Graphics&, bool, bool) {}
