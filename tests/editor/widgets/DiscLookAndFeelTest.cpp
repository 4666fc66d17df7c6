/*
 * Draws single buttons and knobs off screen and compares chosen pixels with colours worked out
 * from each theme. The two render helpers build a fresh control for each picture, so no state
 * carries over between cases. What sets a control's look travels as component properties:
 * "primary", "danger" and "chip" on buttons, "steps" on knobs. The pixel positions depend on the
 * fixed sizes in the helpers, 120 by 32 and 72 by 72, and must be worked out again if those
 * change. Fonts are asked from the look-and-feel directly, without drawing.
 */
#include "editor/widgets/DiscLookAndFeel.h"
#include "editor/widgets/EditorText.h"
#include "editor/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace zelvorin::test;

namespace
{
// Plain is the absence of the other three: it sets no property on the button.
enum class Style
{
    plain,
    primary,
    danger,
    chip
};

// The name is used in failure messages; the other fields are applied to the button by
// renderButton.
struct ButtonCase
{
    const char* name;
    Style style;
    bool enabled;
    bool toggled;
};

juce::Image renderButton(const ButtonCase& c, juce::Button::ButtonState state = juce::Button::buttonNormal)
{
    juce::TextButton button("Save preset");
    button.setSize(120, 32);
    if (c.style == Style::primary)
        button.getProperties().set("primary", true);
    if (c.style == Style::danger)
        button.getProperties().set("danger", true);
    if (c.style == Style::chip)
        button.getProperties().set("chip", true);
    button.setEnabled(c.enabled);
    button.setToggleState(c.toggled, juce::dontSendNotification);
    button.setVisible(true); // showing a button resets its state from the mouse
    button.setState(state);
    return render(button);
}

// The travel runs from 1.25π to 2.75π, which is 270 degrees. JUCE measures clockwise from twelve
// o'clock, so position 0.5 gives 2π and points straight up.
juce::Image renderKnob(double position, int steps, bool enabled = true)
{
    juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setRotaryParameters(1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi,
                             true);
    // No interval is given, so the slider does not snap and a value as small as 0.002 is kept.
    knob.setRange(0.0, 1.0);
    knob.setValue(position, juce::dontSendNotification);
    // The number of step dots reaches the drawing code through this property; the slider's own
    // range stays continuous.
    knob.getProperties().set("steps", steps);
    knob.setEnabled(enabled);
    knob.setSize(72, 72);
    return render(knob);
}
} // namespace

TEST(DiscLookAndFeel, ButtonFillPerStyleAndTheme)
{
    ensureJuceInitialised();

    for (int id : getThemeIds())
    {
        ScopedTheme theme(id);
        const auto& t = getTheme(id);
        // Panels can be see-through, so the expected colour carries the theme's panel opacity as
        // its alpha.
        const auto plainFill = t.panel.withAlpha(t.panelAlpha);

        // Two rows show that state can outweigh style: a disabled primary button falls back to the
        // plain fill, and a toggled plain one takes the accent colour.
        const std::pair<ButtonCase, juce::Colour> cases[] = {
            {{"primary", Style::primary, true, false}, t.accent},
            {{"disabled primary", Style::primary, false, false}, plainFill},
            {{"plain", Style::plain, true, false}, plainFill},
            {{"toggled plain", Style::plain, true, true}, t.accent},
            {{"danger", Style::danger, true, false}, t.danger.darker(0.15f)},
            {{"chip", Style::chip, true, false}, plainFill},
        };

        for (const auto& [c, fill] : cases)
        {
            // Left of the text area, on the pill's middle row.
            const auto image = renderButton(c);
            EXPECT_TRUE(sameColour(image.getPixelAt(6, 16), fill)) << c.name << " in " << themeKey(id);
        }
    }
}

TEST(DiscLookAndFeel, HoverAndPressOverlays)
{
    ensureJuceInitialised();

    for (int id : getThemeIds())
    {
        ScopedTheme theme(id);
        const auto& t = getTheme(id);
        const auto plainFill = t.panel.withAlpha(t.panelAlpha);

        const ButtonCase primary{"primary", Style::primary, true, false};
        const ButtonCase plain{"plain", Style::plain, true, false};

        // Hovering lays the text colour of a primary button over its fill at 10 %, pressing at 20
        // %.
        EXPECT_TRUE(sameColour(renderButton(primary, juce::Button::buttonOver).getPixelAt(6, 16),
                               t.accent.overlaidWith(t.onAccent.withAlpha(0.1f))))
            << themeKey(id);
        EXPECT_TRUE(sameColour(renderButton(primary, juce::Button::buttonDown).getPixelAt(6, 16),
                               t.accent.overlaidWith(t.onAccent.withAlpha(0.2f))))
            << themeKey(id);
        // A plain button uses the normal text colour at 14 %. Its fill may be see-through, so the
        // overlay raises the alpha too: a fill at 0.5 would become 1 − 0.5 × 0.86 = 0.57. The
        // wider tolerance leaves room for rounding in that blend.
        EXPECT_TRUE(sameColour(renderButton(plain, juce::Button::buttonDown).getPixelAt(6, 16),
                               plainFill.overlaidWith(t.text.withAlpha(0.14f)), 4))
            << themeKey(id);
    }
}

TEST(DiscLookAndFeel, ChipOutlineSoftensUnlessHovered)
{
    ensureJuceInitialised();
    ScopedTheme theme(2);

    // The top edge of the pill, where the outline is drawn.
    const ButtonCase chip{"chip", Style::chip, true, false};
    // Column 60 is the middle of the 120-pixel button, far from the rounded ends. Alpha is
    // compared instead of colour, since a softer outline shows as a less opaque pixel.
    const int restingAlpha = renderButton(chip).getPixelAt(60, 0).getAlpha();
    const int hoveredAlpha = renderButton(chip, juce::Button::buttonOver).getPixelAt(60, 0).getAlpha();
    EXPECT_LT(restingAlpha, hoveredAlpha);
}

TEST(DiscLookAndFeel, ButtonFonts)
{
    ensureJuceInitialised();
    // One object serves all the themes in the loop, so a font remembered from the first theme
    // would fail in a later one with another font.
    DiscLookAndFeel lookAndFeel;

    for (int id : getThemeIds())
    {
        ScopedTheme theme(id);
        const auto& t = getTheme(id);
        juce::TextButton plain, primary, danger, chip;
        primary.getProperties().set("primary", true);
        danger.getProperties().set("danger", true);
        chip.getProperties().set("chip", true);

        EXPECT_EQ(lookAndFeel.getTextButtonFont(plain, 32), themeFont(t, 13.0f)) << themeKey(id);
        EXPECT_EQ(lookAndFeel.getTextButtonFont(primary, 32), themeFont(t, 13.0f, true)) << themeKey(id);
        EXPECT_EQ(lookAndFeel.getTextButtonFont(danger, 32), themeFont(t, 13.0f, true)) << themeKey(id);
        EXPECT_EQ(lookAndFeel.getTextButtonFont(chip, 32), themeFont(t, 12.0f)) << themeKey(id);
        EXPECT_EQ(lookAndFeel.getPopupMenuFont(), themeFont(t, 14.0f)) << themeKey(id);
    }
}

// A dot at angle a lies at x = 36 + 36 sin a, y = 36 − 36 cos a. For 1.25π that is about (10.5,
// 61.5), hence pixel (10, 61); 2.75π mirrors it to (61, 61), and 2π gives the top edge.
TEST(DiscLookAndFeel, KnobStepDotsMarkTheSelectedItem)
{
    ensureJuceInitialised();

    // The 72 px knob: dots on radius 36 round (36, 36) at 1.25π, 2π and 2.75π.
    const juce::Point<int> start(10, 61), middle(36, 0), end(61, 61);

    for (int id : getThemeIds())
    {
        ScopedTheme theme(id);
        const auto& t = getTheme(id);

        // With three steps the positions are 0, 0.5 and 1, so 0.5 selects the middle dot, which is
        // drawn at full strength while its neighbours stay at 35 %.
        const auto three = renderKnob(0.5, 3);
        EXPECT_TRUE(sameColour(three.getPixelAt(middle.x, middle.y), t.text)) << themeKey(id);
        EXPECT_TRUE(sameColour(three.getPixelAt(start.x, start.y), t.text.withAlpha(0.35f), 3))
            << themeKey(id);
        EXPECT_TRUE(sameColour(three.getPixelAt(end.x, end.y), t.text.withAlpha(0.35f), 3)) << themeKey(id);

        // Fewer than two steps draw no dots, so the pixel at the top edge stays fully transparent.
        for (int steps : {0, 1})
            EXPECT_EQ(renderKnob(0.5, steps).getPixelAt(middle.x, middle.y).getAlpha(), 0)
                << steps << " steps in " << themeKey(id);
    }
}

TEST(DiscLookAndFeel, KnobValueArcAndCap)
{
    ensureJuceInitialised();

    for (int id : getThemeIds())
    {
        ScopedTheme theme(id);
        const auto& t = getTheme(id);

        // (36, 5) lies on the arc of radius 30 at twelve o'clock, half-way round the knob's travel.
        EXPECT_TRUE(sameColour(renderKnob(1.0, 0).getPixelAt(36, 5), t.highlight)) << themeKey(id);
        // At 0.002 the arc covers 0.002 × 270 = 0.54 degrees from the start, far short of twelve
        // o'clock, so the bare track shows. A disabled knob dims track and arc separately: 0.18 ×
        // 0.4 = 0.072 for the track, with the arc at 0.4 laid over it.
        EXPECT_TRUE(sameColour(renderKnob(0.002, 0).getPixelAt(36, 5), t.text.withAlpha(0.18f), 3))
            << themeKey(id);

        // The cap: opaque panel left of the pointer.
        EXPECT_TRUE(sameColour(renderKnob(0.5, 0).getPixelAt(26, 40), t.panel.withAlpha(1.0f)))
            << themeKey(id);

        // Disabled: the track and the arc over it at 40 % of their strength.
        EXPECT_TRUE(sameColour(renderKnob(1.0, 0, false).getPixelAt(36, 5),
                               t.text.withAlpha(0.18f * 0.4f).overlaidWith(t.highlight.withAlpha(0.4f)), 3))
            << themeKey(id);
    }
}
