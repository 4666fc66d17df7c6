/*
 * Paints a button's text in the title font, with a chevron at the right end and a rounded tint on
 * hover or press. The chevron is a free function, so other buttons can draw the same mark.
 */
#include "editor/widgets/NameButton.h"

#include "core/Theme.h"
#include "editor/widgets/EditorText.h"

NameButton::NameButton(const juce::String& name) : juce::Button(name) {}

void NameButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto& theme = getCurrentTheme();
    const auto bounds = getLocalBounds().toFloat();

    if (highlighted || down)
    {
        g.setColour(theme.text.withAlpha(down ? 0.12f : 0.08f));
        g.fillRoundedRectangle(bounds, 8.0f);
    }

    g.setColour(theme.text);
    g.setFont(titleFontAt(theme, 16.0f));
    // A name too long is shortened in its middle: its end (a version's
    // number, the star of a changed effect) stays in view.
    const juce::Rectangle<float> area(bounds.getX() + 6.0f, bounds.getY(),
                                      juce::jmax(0.0f, juce::jmax(0.0f, bounds.getWidth() - 6.0f) - 22.0f),
                                      bounds.getHeight());
    // The area starts 6 px in and stops 22 px before the right edge: at width 200 it spans 6 to
    // 178, and the chevron 181 to 187. Shortening to half a pixel less keeps drawText from adding
    // an ellipsis of its own at the end.
    g.drawText(shortenName(getButtonText(), g.getCurrentFont(), area.getWidth() - 0.5f), area,
               juce::Justification::centredLeft, true);

    drawDownChevron(g, bounds.getRight() - 16.0f, bounds.getCentreY(), theme.text);
}

void drawDownChevron(juce::Graphics& g, float cx, float cy, juce::Colour colour)
{
    juce::Path chevron;
    chevron.startNewSubPath(cx - 3.0f, cy - 1.5f);
    chevron.lineTo(cx, cy + 1.5f);
    chevron.lineTo(cx + 3.0f, cy - 1.5f);
    g.setColour(colour);
    g.strokePath(chevron, {1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded});
}
