/*
 * Leaves painting to a callback, and draws nothing without one.
 */
#include "editor/PaintedPanel.h"

void PaintedPanel::paint(juce::Graphics& g)
{
    if (painter)
        painter(g, *this);
}

void paintDetailsPanel(juce::Graphics&, const juce::Component&, const juce::String&) {}
