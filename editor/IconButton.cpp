/*
 * Sets up an icon button whose one text serves as component name, accessible title and tooltip
 * alike.
 */
#include "editor/IconButton.h"

juce::Path iconPath(int, juce::Rectangle<float>)
{
    return {};
}

IconButton::IconButton(int kindToShow, const juce::String& iconText) : juce::Button(iconText), kind(kindToShow)
{
    setTitle(iconText);
    setTooltip(iconText);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void IconButton::paintButton(juce::Graphics&, bool, bool) {}
