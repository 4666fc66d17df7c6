#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A component drawn by a function its owner gives it; nothing when unset.
class PaintedPanel : public juce::Component
{
public:
    PaintedPanel() = default;

    void paint(juce::Graphics& g) override;

    std::function<void(juce::Graphics&, PaintedPanel&)> painter;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PaintedPanel)
};

// The painter of the panel that heads a failure report: a danger badge and the
// status message beside it (the report itself is a text box inside the panel).
void paintDetailsPanel(juce::Graphics& g, const juce::Component& panel, const juce::String& statusMessage);
