/*
 * Paints buttons, menu items and knobs from the current theme, and steers where menus without a
 * parent open. Components choose their variant through named properties, which are read again at
 * each paint. For buttons, styleOf settles whether the pill is filled, and background and text
 * both ask it, so the two agree. For menus, the parent query leaves a flag that the window
 * preparation then consumes, so these two calls depend on their order.
 */
#include "editor/widgets/DiscLookAndFeel.h"

#include "core/Theme.h"
#include "editor/widgets/EditorText.h"

#include <utility>

namespace
{
bool flag(const juce::Component& component, const juce::Identifier& name)
{
    // A property that was not set counts as false, so plain buttons need no setup.
    return (bool)component.getProperties().getWithDefault(name, false);
}

// Filled buttons carry the base colour; the others sit on the translucent panel.
struct ButtonStyle
{
    bool filled = false;
    juce::Colour base;
};

ButtonStyle styleOf(const juce::Button& button, const Theme& theme)
{
    const bool danger = flag(button, "danger");
    // A toggled button stays filled even when disabled, while a disabled primary or danger button
    // that is not toggled falls back to the translucent panel.
    const bool filled =
        button.getToggleState() || (button.isEnabled() && (flag(button, "primary") || danger));
    return {filled, danger ? theme.danger.darker(0.15f) : theme.accent};
}
} // namespace

void DiscLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                           bool highlighted, bool down)
{
    const auto& theme = getCurrentTheme();
    const auto style = styleOf(button, theme);
    // The half pixel inset keeps the 1 px outline inside the component's bounds.
    const auto b = button.getLocalBounds().toFloat().reduced(0.5f);
    const float radius = b.getHeight() * 0.5f;

    g.setColour(style.filled ? style.base : theme.panel.withAlpha(theme.panelAlpha));
    g.fillRoundedRectangle(b, radius);

    if (highlighted || down)
    {
        // Hover and press lay a thin wash of the text colour over the fill, so the same step works
        // on filled and translucent pills.
        g.setColour(style.filled ? theme.onAccent.withAlpha(down ? 0.2f : 0.1f)
                                 : theme.text.withAlpha(down ? 0.14f : 0.07f));
        g.fillRoundedRectangle(b, radius);
    }

    auto outline = style.base;
    if (!style.filled)
        outline =
            flag(button, "chip") && !highlighted ? theme.outline.withMultipliedAlpha(0.6f) : theme.outline;

    // The factors multiply: a disabled chip that is neither filled nor hovered gets 0.6 times 0.4,
    // or 0.24, of the outline's own alpha.
    g.setColour(outline.withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.4f));
    g.drawRoundedRectangle(b, radius, 1.0f);
}

juce::Font DiscLookAndFeel::getTextButtonFont(juce::TextButton& button, int)
{
    // Tested first, so a chip that is also primary or danger keeps the small regular font.
    if (flag(button, "chip"))
        return themeFont(12.0f);

    return themeFont(13.0f, flag(button, "primary") || flag(button, "danger"));
}

void DiscLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto& theme = getCurrentTheme();
    const auto style = styleOf(button, theme);

    // Asks the same method JUCE uses for the button's font, so text measured through it has the
    // width that is drawn here.
    g.setFont(getTextButtonFont(button, button.getHeight()));
    g.setColour((style.filled ? theme.onAccent : theme.text).withAlpha(button.isEnabled() ? 1.0f : 0.4f));

    const int side = flag(button, "chip") ? 4 : 10;
    const juce::Rectangle<int> area(side, 0, juce::jmax(0, button.getWidth() - 2 * side),
                                    juce::jmax(0, button.getHeight()));
    g.drawFittedText(button.getButtonText(), area, juce::Justification::centred, 1, noSqueeze);
}

juce::Font DiscLookAndFeel::getPopupMenuFont()
{
    return themeFont(14.0f);
}

void DiscLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                        bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                        const juce::String& text, const juce::String& shortcutKeyText,
                                        const juce::Drawable* icon, const juce::Colour* textColour)
{
    // A separator goes to JUCE even when it carries an image; the code below relies on icon not
    // being null.
    if (icon == nullptr || isSeparator)
    {
        LookAndFeel_V4::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                          text, shortcutKeyText, icon, textColour);
        return;
    }

    // The same geometry and colours as LookAndFeel_V4's item, with a column on
    // the right kept for the tick so the text never runs under it.
    const auto& theme = getCurrentTheme();
    auto r = area.reduced(1);
    juce::Colour ink;

    if (isHighlighted && isActive)
    {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect(r);
        ink = findColour(juce::PopupMenu::highlightedTextColourId);
    }
    else
    {
        ink = (textColour != nullptr ? *textColour : findColour(juce::PopupMenu::textColourId))
                  .withMultipliedAlpha(isActive ? 1.0f : 0.5f);
    }

    // From here on r is used up from both sides: image and gap on the left, submenu arrow and tick
    // column on the right. What is left belongs to the text, so the order of these cuts decides
    // the layout.
    r.reduce(juce::jmin(5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont();
    // A row 26 px high after the inset allows a font of 20 px, so the 14 px menu font is kept;
    // only lower rows shrink it. The image and tick columns use this limit as their width, not the
    // font's own height.
    const float maxFontHeight = (float)r.getHeight() / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight(maxFontHeight);

    const auto iconArea = r.removeFromLeft(juce::roundToInt(maxFontHeight)).toFloat();
    icon->drawWithin(g, iconArea,
                     juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    r.removeFromLeft(juce::roundToInt(maxFontHeight * 0.5f));

    if (hasSubMenu)
    {
        const float arrowH = 0.6f * font.getAscent();
        const auto x = (float)r.removeFromRight((int)arrowH).getX();
        const auto halfH = (float)r.getCentreY();

        juce::Path arrow;
        arrow.startNewSubPath(x, halfH - arrowH * 0.5f);
        arrow.lineTo(x + arrowH * 0.6f, halfH);
        arrow.lineTo(x, halfH + arrowH * 0.5f);
        g.setColour(ink);
        g.strokePath(arrow, juce::PathStrokeType(2.0f));
    }

    // Cut off whether or not the item is ticked, so the texts of ticked and unticked items get the
    // same room.
    const auto tickArea = r.removeFromRight(juce::roundToInt(maxFontHeight)).toFloat();
    if (isTicked)
    {
        // The current theme's colours, as the text beside it.
        g.setColour(isHighlighted && isActive ? theme.onAccent
                                              : theme.text.withMultipliedAlpha(isActive ? 1.0f : 0.5f));
        const auto tick = getTickShape(1.0f);
        // With a column 20 px wide the tick gets the middle 12 px, and it keeps its proportions.
        g.fillPath(tick, tick.getTransformToScaleToFit(tickArea.reduced(tickArea.getWidth() / 5, 0), true));
    }

    r.removeFromRight(3);
    g.setColour(ink);
    g.setFont(font);
    g.drawFittedText(text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto small = font;
        small.setHeight(small.getHeight() * 0.75f);
        small.setHorizontalScale(0.95f);
        g.setFont(small);
        g.drawText(shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void DiscLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                       float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                       juce::Slider& slider)
{
    const auto& theme = getCurrentTheme();
    const float a = slider.isEnabled() ? 1.0f : 0.4f;
    const float cx = (float)x + (float)width * 0.5f;
    const float cy = (float)y + (float)height * 0.5f;
    const float radius = (float)juce::jmin(width, height) * 0.5f - 6.0f;
    // Angles run clockwise from the top, as JUCE measures them. The control card's range of 1.25
    // pi to 2.75 pi puts position 0.5 at 2 pi, straight up. This is also why the points below take
    // x from the sine and y from the negative cosine.
    const float valueAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const juce::PathStrokeType arcStroke(3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc(cx, cy, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour(theme.text.withAlpha(0.18f * a));
    g.strokePath(track, arcStroke);

    // The stroke has rounded ends, so even a tiny arc would show as a dot; at the very start only
    // the track is drawn.
    if (sliderPos > 0.002f)
    {
        juce::Path value;
        value.addCentredArc(cx, cy, radius, radius, 0.0f, rotaryStartAngle, valueAngle, true);
        g.setColour(theme.highlight.withAlpha(a));
        g.strokePath(value, arcStroke);
    }

    // ControlCard::setParam writes this property, with 0 for a switch. One step is left out too,
    // since the spacing divides by steps - 1.
    const int steps = (int)slider.getProperties().getWithDefault("steps", 0);
    if (steps > 1)
    {
        const float dotRadius = radius + 6.0f;
        for (int i = 0; i < steps; ++i)
        {
            const float t = (float)i / (float)(steps - 1);
            const float angle = rotaryStartAngle + t * (rotaryEndAngle - rotaryStartAngle);
            // The dot at the current position is drawn at full strength. With three steps the dots
            // lie at 0, 0.5 and 1, and position 0.5 lights the middle one.
            const float strength = std::abs(t - sliderPos) < 0.01f ? 1.0f : 0.35f;
            g.setColour(theme.text.withAlpha(strength * a));
            g.fillEllipse(
                juce::Rectangle<float>(3.4f, 3.4f)
                    .withCentre({cx + std::sin(angle) * dotRadius, cy - std::cos(angle) * dotRadius}));
        }
    }

    // The cap comes after the arcs and before the pointer, whose 12 px length stays within the
    // cap's 18 px radius.
    const auto cap = juce::Rectangle<float>(36.0f, 36.0f).withCentre({cx, cy});
    g.setColour(theme.panel.withAlpha(1.0f));
    g.fillEllipse(cap);
    g.setColour(theme.outline.withMultipliedAlpha(a));
    g.drawEllipse(cap, 1.0f);

    g.setColour(theme.text.withAlpha(a));
    g.drawLine(cx, cy, cx + std::sin(valueAngle) * 12.0f, cy - std::cos(valueAngle) * 12.0f, 2.2f);
}

void DiscLookAndFeel::setMenuParent(juce::Component* window)
{
    // Held as a safe pointer: once the window is deleted it reads as null, and menus without a
    // parent are then left to JUCE's default.
    menuParent = window;
}

juce::Component* DiscLookAndFeel::getParentComponentForMenuOptions(const juce::PopupMenu::Options& options)
{
    // JUCE asks this as it builds a menu's window, and prepares that window next.
    openingMenuWithoutParent = options.getParentComponent() == nullptr && menuParent != nullptr;
    return openingMenuWithoutParent ? menuParent.getComponent() : options.getParentComponent();
}

void DiscLookAndFeel::preparePopupMenuWindow(juce::Component& menuWindow)
{
    // Takes the flag and clears it in one step, so one parent query leads to at most one call of
    // the callback.
    if (!std::exchange(openingMenuWithoutParent, false))
        return;
    if (onMenuWithoutParent)
        onMenuWithoutParent(menuWindow);
}
