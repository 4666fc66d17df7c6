/*
 * Paints a centred text link with an optional icon and an underline that strengthens under the
 * mouse. preferredWidth and paintButton measure the text in the same font, so a change to the font
 * or the icon's spacing has to be made in both.
 */
#include "editor/widgets/LinkButton.h"

LinkButton::LinkButton(const juce::String& linkText, bool isDanger, bool withIcon)
    : juce::Button(linkText), danger(isDanger), showIcon(withIcon)
{
    setButtonText(linkText);
    setTitle(linkText);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

int LinkButton::preferredWidth() const
{
    return juce::roundToInt(textWidth(themeFont(13.0f), getButtonText())) + 4 + (showIcon ? 20 : 0);
}

void LinkButton::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const auto& theme = getCurrentTheme();
    const auto colour = danger ? theme.danger : theme.text;
    const auto font = themeFont(13.0f);
    const float tw = textWidth(font, getButtonText());
    const float height = (float)getHeight();
    const float cy = height * 0.5f;
    // The icon takes 13 px and a 6 px gap. For a 60 px text with icon, the preferred width is 84,
    // so the icon starts at 2.5 and the text at 21.5.
    float x0 = ((float)getWidth() - tw - (showIcon ? 19.0f : 0.0f)) * 0.5f;

    g.setColour(colour);

    if (showIcon)
    {
        g.strokePath(iconPath(iconKind, {x0, cy - 6.5f, 13.0f, 13.0f}),
                     {1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded});
        x0 += 19.0f;
    }

    g.setFont(font);
    g.drawText(getButtonText(), juce::Rectangle<float>(x0, 0.0f, tw + 2.0f, height),
               juce::Justification::centredLeft, true);

    g.setColour(colour.withAlpha(highlighted ? 1.0f : 0.35f));
    g.fillRect(juce::Rectangle<float>(x0, cy + 8.0f, tw, 1.0f));
}
