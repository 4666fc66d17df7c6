/*
 * Checks where the icon shapes, link buttons and icon buttons put their ink. The path tests
 * flatten what iconPath returns and compare its extent with known rectangles, so they need no
 * theme. The link and icon button tests measure text in the theme fonts or render the widget on a
 * transparent image and read single pixels, so a theme has to be current before they measure or
 * draw.
 */
#include "editor/widgets/IconButton.h"
#include "editor/widgets/LinkButton.h"
#include "editor/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace zelvorin::test;

namespace
{
// Bounds of the drawn curve, not of the Bézier control points around it.
juce::Rectangle<float> curveBounds(const juce::Path& path)
{
    // Inverted extremes, so the first point replaces all four. An empty path would leave them
    // inverted, so callers pass only shapes that draw something.
    float left = 1.0e9f, top = 1.0e9f, right = -1.0e9f, bottom = -1.0e9f;
    // The curves are split to within 0.01, well below the 0.05 the checks allow. Both ends of each
    // segment count, because the first point of a subpath appears only as a start.
    for (juce::PathFlatteningIterator it(path, {}, 0.01f); it.next();)
        for (const auto point : {juce::Point<float>(it.x1, it.y1), juce::Point<float>(it.x2, it.y2)})
        {
            left = juce::jmin(left, point.x);
            top = juce::jmin(top, point.y);
            right = juce::jmax(right, point.x);
            bottom = juce::jmax(bottom, point.y);
        }
    return juce::Rectangle<float>::leftTopRightBottom(left, top, right, bottom);
}
} // namespace

TEST(IconPath, BoundsPerKind)
{
    // Every icon drawn into the 100 × 100 area at (10, 20).
    struct Case
    {
        int kind;
        const char* shape;
        juce::Rectangle<float> bounds;
    };
    // The area's centre is (60, 70), and several numbers follow from it. The two chevrons mirror
    // each other about x = 60: 44 to 72 becomes 48 to 76. The star's left edge is 60 - 48 × sin
    // 72° = 14.349 and its bottom 70 + 48 × cos 36° = 108.833, which gives the height of 86.833.
    // The gear's left edge is 60 - 50 × cos 5.625° = 10.241.
    const Case cases[] = {
        {0, "previous chevron", {44.0f, 40.0f, 28.0f, 60.0f}},
        {1, "next chevron", {48.0f, 40.0f, 28.0f, 60.0f}},
        // Arc of radius 34 round (60, 70); the arrow head reaches up to y 21.94.
        {2, "circular arrow", {26.0f, 21.938f, 68.0f, 82.062f}},
        {3, "cross", {35.0f, 45.0f, 50.0f, 50.0f}},
        // Outer points at radius 48 every 72 degrees from twelve o'clock.
        {4, "star", {14.349f, 22.0f, 91.302f, 86.833f}},
        {5, "magnifier", {22.0f, 32.0f, 78.0f, 78.0f}},
        {6, "pencil", {22.0f, 32.0f, 76.0f, 76.0f}},
        // Tooth corners at radius 50, 5.625 degrees off each axis.
        {7, "gear", {10.241f, 20.241f, 99.518f, 99.518f}},
    };

    for (const auto& c : cases)
    {
        const auto bounds = curveBounds(iconPath(c.kind, {10.0f, 20.0f, 100.0f, 100.0f}));
        EXPECT_NEAR(bounds.getX(), c.bounds.getX(), 0.05f) << c.shape;
        EXPECT_NEAR(bounds.getY(), c.bounds.getY(), 0.05f) << c.shape;
        EXPECT_NEAR(bounds.getWidth(), c.bounds.getWidth(), 0.05f) << c.shape;
        EXPECT_NEAR(bounds.getHeight(), c.bounds.getHeight(), 0.05f) << c.shape;
    }

    // The kinds run from 0 to 7. A number on either side of that range gives an empty path, not a
    // fallback icon.
    for (int kind : {-1, 8, 100})
        EXPECT_TRUE(iconPath(kind, {0.0f, 0.0f, 10.0f, 10.0f}).isEmpty()) << kind;
}

TEST(IconPath, RadiiScaleWithTheWidthAlone)
{
    // A wide area keeps the star's radius at 0.48 of the width, centred.
    const auto bounds = curveBounds(iconPath(4, {0.0f, 0.0f, 100.0f, 50.0f}));
    // The radius is 48 although the area is only 50 high, so the star's tip lies at y = -23,
    // outside the area. Scaling by the smaller side would put it at 1.
    EXPECT_NEAR(bounds.getY(), 25.0f - 48.0f, 0.05f);
    EXPECT_NEAR(bounds.getCentreX(), 50.0f, 0.05f);
}

TEST(LinkButton, PreferredWidthIsTheTextPlusRoomForTheIcon)
{
    ensureJuceInitialised();

    struct Case
    {
        const char* text;
        bool showIcon;
        // Pixels added to the text width after rounding: 4 without an icon and 24 with one. Empty
        // text still leaves a button 4 px wide.
        int extra;
    };
    const Case cases[] = {{"Edit request", true, 24},
                          {"Edit request", false, 4},
                          {"Delete", false, 4},
                          {"Reset controls", true, 24},
                          {"", false, 4}};

    for (int id : getThemeIds())
    {
        ScopedTheme theme(id);
        for (const auto& c : cases)
        {
            LinkButton link(c.text, false, c.showIcon);
            EXPECT_EQ(link.preferredWidth(), juce::roundToInt(textWidth(themeFont(13.0f), c.text)) + c.extra)
                << c.text << " in " << themeKey(id);
        }
    }
}

TEST(LinkButton, TextStartsNineteenPixelsAfterTheIcon)
{
    ensureJuceInitialised();
    ScopedTheme theme(2);

    LinkButton link("Edit request", false, true);
    // The 40 spare pixels make the centring visible. The content is the text plus 19, so about 45
    // px are left over and x0 comes out at 22 or 23.
    link.setSize(link.preferredWidth() + 40, 22);
    const auto image = render(link);

    // The icon's left edge is where the centred content starts; the underline starts 19 px later.
    const float tw = textWidth(themeFont(13.0f), "Edit request");
    const int x0 = juce::roundToInt(((float)link.getWidth() - tw - 19.0f) * 0.5f);
    // Half the height of 22, plus the 8 px the underline lies below the middle.
    const int underlineY = 11 + 8;
    // The samples lie 2 px inside the underline and 3 px before it, so rounding of its start can't
    // change the result. On the transparent image the pixel's alpha is the underline's own
    // opacity: 0.35 × 255 rounds to 89.
    EXPECT_EQ(image.getPixelAt(x0 + 19 + 2, underlineY).getAlpha(), juce::roundToInt(0.35f * 255.0f));
    EXPECT_EQ(image.getPixelAt(x0 + 19 - 3, underlineY).getAlpha(), 0);
}

TEST(IconButton, TooltipAndTitleAreItsText)
{
    IconButton button(7, "Settings");
    EXPECT_EQ(button.getName(), "Settings");
    EXPECT_EQ(button.getTitle(), "Settings");
    EXPECT_EQ(button.getTooltip(), "Settings");
    EXPECT_FALSE(button.filled);
    EXPECT_FALSE(button.framed);
}

TEST(IconButton, DisabledDrawsFrameAndIconFaintAndNoHover)
{
    ensureJuceInitialised();

    for (int id : getThemeIds())
    {
        ScopedTheme theme(id);
        const auto& t = getTheme(id);

        IconButton button(3, "Close");
        button.framed = true;
        button.setSize(40, 40);
        button.setEnabled(false);
        // JUCE recomputes a button's state when its enablement or visibility changes, so the hover
        // state is forced last. The button is already visible by then, so the setVisible call in
        // render() changes nothing and leaves that state in place.
        button.setVisible(true);
        button.setState(juce::Button::buttonOver);
        const auto image = render(button);

        // Frame disc in the panel colour, the cross's centre at 35 % of the text colour over it.
        EXPECT_TRUE(sameColour(image.getPixelAt(8, 20), t.panel.withAlpha(1.0f))) << themeKey(id);
        // A tolerance of 3 instead of the usual 2 leaves room for rounding when the translucent
        // icon is blended over the disc.
        EXPECT_TRUE(sameColour(image.getPixelAt(20, 20),
                               t.panel.withAlpha(1.0f).overlaidWith(t.text.withAlpha(0.35f)), 3))
            << themeKey(id);
    }
}
