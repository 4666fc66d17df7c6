/*
 * Paints a theme's swatch from that theme's own colours, and the header pill that places the
 * current theme's swatch beside a chevron. The pill's colours are read at each paint, so a repaint
 * is enough to show a new theme.
 */
#include "editor/widgets/ThemeChip.h"

#include "core/Theme.h"
#include "editor/widgets/NameButton.h"

void drawThemeSwatch(juce::Graphics& g, juce::Rectangle<float> r, int themeId)
{
    const auto& theme = getTheme(themeId);
    const float w = r.getWidth();

    g.setGradientFill(juce::ColourGradient(theme.highlight, r.getX(), r.getY(), theme.accent, r.getRight(),
                                           r.getBottom(), false));
    g.fillEllipse(r);

    g.setColour(theme.background);
    // The hole leaves a ring 0.32 of the width thick: in a 14 px swatch it starts 4.48 px in and
    // is 5.04 px across.
    g.fillEllipse(r.getX() + 0.32f * w, r.getY() + 0.32f * w, w - 0.64f * w, r.getHeight() - 0.64f * w);

    g.setColour(theme.dark ? theme.outline : theme.text.withAlpha(0.25f));
    g.drawEllipse(r.getX() + 0.5f, r.getY() + 0.5f, w - 1.0f, r.getHeight() - 1.0f, 1.0f);
}

ThemeChip::ThemeChip(const juce::String& name) : juce::Button(name) {}

void ThemeChip::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto& theme = getCurrentTheme();
    // Half a pixel in, the 1 px outline covers whole pixels and stays inside the bounds.
    const auto b = getLocalBounds().toFloat().reduced(0.5f);
    const float radius = b.getHeight() * 0.5f;
    const bool active = highlighted || down;
    const float cy = b.getY() + b.getHeight() * 0.5f;

    g.setColour(theme.panel.withAlpha(active ? 1.0f : 0.7f));
    g.fillRoundedRectangle(b, radius);
    g.setColour(active ? theme.text.withAlpha(0.45f) : theme.outline);
    g.drawRoundedRectangle(b, radius, 1.0f);

    drawThemeSwatch(g, {b.getX() + 7.0f, cy - 7.0f, 14.0f, 14.0f}, theme.id);
    drawDownChevron(g, b.getRight() - 12.0f, cy, theme.text);
}
