/*
 * A link-like button that can report the width it needs.
 */
#include "editor/LinkButton.h"

LinkButton::LinkButton(const juce::String& linkText, bool isDanger, bool withIcon)
    : juce::Button(linkText), danger(isDanger), showIcon(withIcon)
{
    setButtonText(linkText);
    setTitle(linkText);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

int LinkButton::preferredWidth() const
{
    // For example, 60.4 px of text gives 60 + 4 = 64, or 84 with the icon.
    return juce::roundToInt(textWidth(themeFont(13.0f), getButtonText())) + 4 + (showIcon ? 20 : 0);
}

void LinkButton::paintButton(juce::Graphics&, bool, bool) {}
