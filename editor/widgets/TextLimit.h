#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Keeps what is typed or pasted into a text box within a number of characters
// and says when it had to leave some out. JUCE lays out and repaints a box's
// whole text, so a box that takes any paste can be made to freeze the window.
// Ill-formed UTF-8 in a paste (JUCE keeps the clipboard's bytes) becomes U+FFFD.
//
// In a multi-line box the filter also turns "\r\n" into "\n", in one pass:
// JUCE does the same afterwards by copying the whole text once per line
// break, which takes seconds for 300 KB and minutes for 4 MB.
class TextLimit : public juce::TextEditor::InputFilter
{
public:
    // onCut is told maxLength after a text was cut to fit, before it goes into the box.
    explicit TextLimit(int maxLength, std::function<void(int maxLength)> onCut = {});

    juce::String filterNewText(juce::TextEditor& box, const juce::String& newInput) override;

    const int maxLength;
    std::function<void(int maxLength)> onCut;
};

// The text as a box of at most maxLength characters takes it: ill-formed
// UTF-8 made U+FFFD, line breaks
// made plain "\n", then cut to maxLength characters. For texts the window
// sets itself, which no filter sees.
juce::String limitText(const juce::String& text, int maxLength);

// The text with every "\r\n" made "\n".
juce::String withPlainLineBreaks(const juce::String& text);

// What the window says when a text was cut: "Only the first 4,000 characters were kept."
juce::String textCutNotice(int maxLength);
