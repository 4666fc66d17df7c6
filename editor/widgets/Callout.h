#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The speech bubble that answers the step button, its arrow pointing down at
// arrowX. The editor fills, sizes and places it.
class Callout : public juce::Component
{
public:
    Callout();

    // The bubble's text: the title (medium), a line break when there is a body,
    // then the body, in the current theme. The editor measures the same text
    // to size the bubble.
    static juce::AttributedString calloutText(const juce::String& title, const juce::String& body);

    // Height of calloutText laid out at width.
    static float textHeight(const juce::String& title, const juce::String& body, float width);

    void paint(juce::Graphics& g) override;

    static constexpr float arrowSize = 8.0f;

    juce::String title;
    juce::String body;
    float arrowX = 212.0f; // x of the arrow tip inside the bubble

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Callout)
};
