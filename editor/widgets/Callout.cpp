/*
 * Builds the bubble's text in one place, so that measuring and painting wrap it alike, and draws
 * an opaque bubble with an arrow under it. The text is rebuilt from the current theme at each
 * paint.
 */
#include "editor/widgets/Callout.h"

#include "core/Theme.h"
#include "editor/widgets/EditorText.h"

Callout::Callout() = default;

juce::AttributedString Callout::calloutText(const juce::String& calloutTitle, const juce::String& calloutBody)
{
    const auto& theme = getCurrentTheme();
    juce::AttributedString text;
    text.setJustification(juce::Justification::topLeft);
    text.setWordWrap(juce::AttributedString::byWord);
    text.setLineSpacing(2.0f);
    text.append(calloutTitle + (calloutBody.isNotEmpty() ? "\n" : ""), themeFont(theme, 13.5f, true),
                theme.text);
    text.append(calloutBody, themeFont(theme, 12.5f), theme.text);
    return text;
}

float Callout::textHeight(const juce::String& calloutTitle, const juce::String& calloutBody, float width)
{
    // paint lays the text out at the component's width less 32, so the height matches only when
    // width is that same value.
    juce::TextLayout layout;
    layout.createLayout(calloutText(calloutTitle, calloutBody), width);
    return layout.getHeight();
}

void Callout::paint(juce::Graphics& g)
{
    const auto& theme = getCurrentTheme();
    const auto fill = theme.panel.withAlpha(1.0f);
    const float w = (float)getWidth();
    const float a = arrowX;
    // Leaves room for the arrow and the half pixels: at height 100 the bubble ends at 91.5 and the
    // arrow's tip lies at 99.5.
    const float bodyHeight = juce::jmax(0.0f, (float)getHeight() - 1.0f - arrowSize);
    const juce::Rectangle<float> bubble(0.5f, 0.5f, juce::jmax(0.0f, w - 1.0f), bodyHeight);
    const float y = bubble.getBottom();

    juce::Path arrow;
    arrow.addTriangle(a - 8.0f, y - 1.0f, a + 8.0f, y - 1.0f, a, y + 8.0f);

    g.setColour(fill);
    g.fillRoundedRectangle(bubble, 12.0f);
    g.fillPath(arrow);

    g.setColour(theme.outline);
    g.drawRoundedRectangle(bubble, 12.0f, 1.0f);
    g.drawLine(a - 8.0f, y, a, y + 8.0f, 1.0f);
    g.drawLine(a, y + 8.0f, a + 8.0f, y, 1.0f);

    // Takes the bubble's outline away where the arrow joins it.
    g.setColour(fill);
    // One pixel shorter at each end than the arrow's base, so the outline's corners stay joined.
    g.drawLine(a - 7.0f, y, a + 7.0f, y, 1.5f);

    juce::TextLayout layout;
    layout.createLayout(calloutText(title, body), w - 32.0f);
    layout.draw(g, {16.0f, 14.0f, w - 32.0f, layout.getHeight()});
}
