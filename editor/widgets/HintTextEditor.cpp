/*
 * Draws the hint of an empty text box after its children, without looking at the keyboard focus.
 * The setter keeps its own copy of the colour, which paintOverChildren uses together with the hint
 * text stored by the base class.
 */
#include "editor/widgets/HintTextEditor.h"

void HintTextEditor::setTextToShowWhenEmpty(const juce::String& text, juce::Colour colour)
{
    hintColour = colour;
    juce::TextEditor::setTextToShowWhenEmpty(text, colour);
    repaint();
}

void HintTextEditor::paintOverChildren(juce::Graphics& g)
{
    const auto hint = getTextToShowWhenEmpty();

    if (hint.isNotEmpty() && getTotalNumChars() == 0)
    {
        // JUCE's area: from the indents to the right edge of the text's
        // viewport, which sits inside the border.
        const juce::Rectangle<int> area(getLeftIndent(), getTopIndent(),
                                        getWidth() - getBorder().getLeftAndRight() - getLeftIndent(),
                                        getHeight() - getTopIndent());

        if (!area.isEmpty())
        {
            juce::Graphics::ScopedSaveState state(g);
            g.reduceClipRegion(getLocalBounds());
            g.setColour(hintColour);
            g.setFont(getFont());
            g.drawText(hint, area, getJustificationType(), true);
        }
    }

    // This override replaces the base method, which also draws the outline, so the outline has to
    // be drawn here.
    getLookAndFeel().drawTextEditorOutline(g, getWidth(), getHeight(), *this);
}
