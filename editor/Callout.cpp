/*
 * Joins a callout's title and body into one text and measures the height it needs when wrapped to
 * a given width.
 */
#include "editor/Callout.h"

Callout::Callout() = default;

juce::AttributedString Callout::calloutText(const juce::String& calloutTitle, const juce::String& calloutBody)
{
    juce::AttributedString text;
    text.append(calloutTitle);
    text.append(calloutBody);
    return text;
}

float Callout::textHeight(const juce::String& calloutTitle, const juce::String& calloutBody, float width)
{
    juce::TextLayout layout;
    layout.createLayout(calloutText(calloutTitle, calloutBody), width);
    return layout.getHeight();
}

void Callout::paint(juce::Graphics&) {}
