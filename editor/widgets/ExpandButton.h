#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The round button at the request box's corner that makes the box taller or
// shorter; its two arrows point out when collapsed and in when expanded.
class ExpandButton : public juce::Button
{
public:
    explicit ExpandButton(const juce::String& name);

    // Sets the flag, the title and tooltip that say what a click does, and repaints.
    void setExpanded(bool shouldBeExpanded);

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    bool expanded = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ExpandButton)
};
