#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The round swatch of a theme (any theme, not only the current one): a ring in
// its highlight-to-accent gradient around its background colour.
void drawThemeSwatch(juce::Graphics& g, juce::Rectangle<float> area, int themeId);

// The header's theme button: a pill with the current theme's swatch and a chevron.
class ThemeChip : public juce::Button
{
public:
    explicit ThemeChip(const juce::String& name);

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ThemeChip)
};
