/*
 * Draws a round button whose icon and description follow a single flag. The owner changes state
 * through setExpanded, which updates the flag and the texts together and asks for a repaint;
 * paintButton then picks the direction of the arrows from that flag.
 */
#include "editor/widgets/ExpandButton.h"

#include "core/Theme.h"

ExpandButton::ExpandButton(const juce::String& name) : juce::Button(name) {}

void ExpandButton::setExpanded(bool shouldBeExpanded)
{
    expanded = shouldBeExpanded;
    const juce::String description = expanded ? "Make the text box smaller" : "Make the text box bigger";
    setTitle(description);
    setTooltip(description);
    repaint();
}

void ExpandButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto& theme = getCurrentTheme();
    const auto b = getLocalBounds().toFloat().reduced(0.5f);

    g.setColour(theme.panel.withAlpha(1.0f));
    g.fillEllipse(b);

    if (highlighted || down)
    {
        g.setColour(theme.text.withAlpha(down ? 0.14f : 0.07f));
        g.fillEllipse(b);
    }

    g.setColour(theme.outline);
    g.drawEllipse(b, 1.0f);

    // Collapsed, the arrows point out to the corners (make bigger); expanded, in to the centre.
    const auto centre = b.getCentre();
    // Both arrows run along the rising diagonal, mirrored through the centre by m. Collapsed, with
    // m = 1, the shaft goes from (+2.5, -2.5) to its tip at (+6.5, -6.5).
    const float inner = expanded ? 6.5f : 2.5f;
    const float tip = expanded ? 2.5f : 6.5f;
    juce::Path icon;
    for (const float m : {-1.0f, 1.0f})
    {
        // The sign flips with the direction so that the barbs trail behind the tip.
        const float head = 3.5f * m * (expanded ? -1.0f : 1.0f);
        const juce::Point<float> p(centre.x + m * tip, centre.y - m * tip);
        icon.startNewSubPath(centre.x + m * inner, centre.y - m * inner);
        icon.lineTo(p);
        icon.startNewSubPath(p.x - head, p.y);
        icon.lineTo(p);
        icon.lineTo(p.x, p.y + head);
    }

    g.setColour(theme.text);
    g.strokePath(icon, {1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded});
}
