/*
 * Names the theme chip's button and defines its painting entry points.
 */
#include "editor/ThemeChip.h"

void drawThemeSwatch(juce::Graphics&, juce::Rectangle<float>, int) {}

ThemeChip::ThemeChip(const juce::String& name) : juce::Button(name) {}

void ThemeChip::paintButton(juce::Graphics&, bool, bool) {}
