/*
 * Supplies the theme's font for text buttons and popup menus, at a fixed size whatever the
 * button's height, and asks themeFont on each call rather than keeping a copy.
 */
#include "editor/DiscLookAndFeel.h"

#include "editor/EditorText.h"

void DiscLookAndFeel::drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

juce::Font DiscLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return themeFont(13.0f);
}

void DiscLookAndFeel::drawButtonText(juce::Graphics&, juce::TextButton&, bool, bool) {}

juce::Font DiscLookAndFeel::getPopupMenuFont()
{
    return themeFont(14.0f);
}

void DiscLookAndFeel::drawRotarySlider(juce::Graphics&, int, int, int, int, float, float, float,
                                       juce::Slider&)
{
}
