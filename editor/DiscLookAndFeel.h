#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window's look: pill buttons in three styles chosen by the component
// properties "primary", "danger" and "chip", the control cards' knob with its
// value arc and step dots ("steps"), and the theme's fonts for buttons and
// menus. Everything is read from the current theme at paint time, so a theme
// change needs only a repaint; the colour table is filled by the editor.
class DiscLookAndFeel : public juce::LookAndFeel_V4
{
public:
    DiscLookAndFeel() = default;

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool highlighted, bool down) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;

    juce::Font getPopupMenuFont() override;

    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DiscLookAndFeel)
};
