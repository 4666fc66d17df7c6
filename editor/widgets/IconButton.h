#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The path of one of the built-in line icons inside area: 0 previous, 1 next,
// 2 circular arrow, 3 cross, 4 star, 5 magnifier, 6 pencil, 7 gear; any other
// kind is empty.
juce::Path iconPath(int kind, juce::Rectangle<float> area);

// A round, borderless button that strokes one icon, optionally on a framed
// disc; a star can be drawn filled (a favourite). Button already carries the
// tooltip, so owners call setTooltip on it directly.
class IconButton : public juce::Button
{
public:
    IconButton(int kind, const juce::String& text);

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    int kind = 0;
    bool filled = false; // star drawn filled
    bool framed = false; // panel-coloured disc with an outline behind the icon

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(IconButton)
};
