/*
 * Holds strings the editor's parts share, and small helpers that make fonts from a theme, measure
 * text, restyle a text box and add quotation marks. The themeFont without a theme argument reads
 * the current theme at the call, so a font made with it does not follow a later theme change.
 */
#include "editor/EditorText.h"

// Text beyond ASCII goes through fromUTF8, because juce::String's plain char constructor expects
// ASCII.
const juce::String dotSeparator = juce::String::fromUTF8(" \xc2\xb7 ");
const juce::String ellipsis = juce::String::fromUTF8("\xe2\x80\xa6");
const juce::StringArray exampleRequests{"Make the drums ring like bells", "Tape wobble delay",
                                        "Gate the reverb to 1/16 notes", "Glue for the drum bus"};

juce::Font themeFont(const Theme& theme, float height, bool medium)
{
    return juce::Font(theme.bodyFont, medium ? theme.mediumStyle : theme.regularStyle, height);
}

juce::Font themeFont(float height, bool medium)
{
    return themeFont(getCurrentTheme(), height, medium);
}

juce::Font titleFontAt(const Theme& theme, float height)
{
    return juce::Font(theme.titleFont, theme.titleStyle, height);
}

float textWidth(const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat(text);
}

void applyThemeFont(juce::TextEditor& editor, const juce::Font& font, juce::Colour colour)
{
    // setFont and setColour cover text added later; the two apply calls restyle what the box
    // already holds.
    editor.setFont(font);
    editor.applyFontToAllText(font);
    editor.setColour(juce::TextEditor::textColourId, colour);
    editor.applyColourToAllText(colour);
}

void drawCaps(juce::Graphics&, const juce::String&, float, float, float, juce::Colour) {}

juce::TextLayout makeTextLayout(const juce::String&, const juce::Font&, juce::Colour, float)
{
    return {};
}

juce::String quoted(const juce::String& text)
{
    return juce::String::fromUTF8("\xe2\x80\x9c") + text + juce::String::fromUTF8("\xe2\x80\x9d");
}
