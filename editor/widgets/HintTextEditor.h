#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A text box that shows its hint whenever it is empty, also while it has the
// keyboard focus. JUCE 7's TextEditor hides the hint in a focused box, so a
// box that is focused as soon as it appears would show an empty field with
// nothing to say what it is for. The hint is drawn where and as JUCE draws it.
class HintTextEditor : public juce::TextEditor
{
public:
    using juce::TextEditor::TextEditor;

    // Sets the hint and its colour. Set it through this class: JUCE keeps the
    // colour to itself, so a hint set through a juce::TextEditor reference is
    // drawn without colour while the box has the focus.
    void setTextToShowWhenEmpty(const juce::String& text, juce::Colour colour);

    void paintOverChildren(juce::Graphics& g) override;

private:
    juce::Colour hintColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HintTextEditor)
};
