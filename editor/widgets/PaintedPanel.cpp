/*
 * Hands a component's painting to a function set by its owner, and supplies one such drawing: a
 * card with a badge and a status message, laid out from the panel's current size.
 */
#include "editor/widgets/PaintedPanel.h"

#include "core/Theme.h"
#include "editor/widgets/EditorText.h"

void PaintedPanel::paint(juce::Graphics& g)
{
    // Calling an empty std::function would throw.
    if (painter)
        painter(g, *this);
}

void paintDetailsPanel(juce::Graphics& g, const juce::Component& panel, const juce::String& statusMessage)
{
    const auto& theme = getCurrentTheme();
    const auto b = panel.getLocalBounds().toFloat().reduced(0.5f);
    const int w = panel.getWidth();

    g.setColour(theme.panel.withAlpha(theme.panelAlpha));
    g.fillRoundedRectangle(b, 14.0f);
    g.setColour(theme.outline);
    g.drawRoundedRectangle(b, 14.0f, 1.0f);

    const juce::Rectangle<int> badge(20, 18, 26, 26);
    g.setColour(theme.danger);
    g.fillEllipse(badge.toFloat());
    g.setColour(juce::Colours::white);
    g.setFont(themeFont(theme, 15.0f, true));
    g.drawText("!", badge, juce::Justification::centred, false);

    g.setColour(theme.text);
    g.setFont(themeFont(theme, 14.0f, true));
    // The text starts 12 px after the badge and ends 20 px before the right edge; beyond two lines
    // it is cut with an ellipsis.
    g.drawFittedText(statusMessage, {58, 18, w - 78, 30}, juce::Justification::topLeft, 2, noSqueeze);
}
