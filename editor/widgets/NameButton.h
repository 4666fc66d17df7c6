#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The effect's name in the header in the title font, with a down chevron that
// says a click opens the preset menu.
class NameButton : public juce::Button
{
public:
    explicit NameButton(const juce::String& name);

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NameButton)
};

// The small down chevron of the header's menu buttons, centred on (cx, cy).
void drawDownChevron(juce::Graphics& g, float cx, float cy, juce::Colour colour);
