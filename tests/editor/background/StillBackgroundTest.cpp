#include "editor/background/StillBackground.h"
#include "editor/background/DiscRendererTestSupport.h"

#include "core/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zelvorin::test;

namespace
{
// The editor's fixed record for its cached picture.
const DiscState editorStill = makeStillDiscState(1.0f, 2);

juce::Colour toColour(const std::array<float, 3>& c)
{
    return juce::Colour::fromFloatRGBA(c[0], c[1], c[2], 1.0f);
}

// The window position of a point given in the full disc's own frame (angle
// and radius in disc radii), undoing the disc's offset, turn and squash.
juce::Point<float> discPoint(float angle, float radius)
{
    const float k = 1.0f;
    const float R = 0.98f;
    const float nx = radius * std::cos(angle);
    const float ny = radius * std::sin(angle);
    const float tx = nx * R;
    const float ty = ny * R * 0.9f;
    const float an = -0.30f * k;
    return {0.40f + std::cos(an) * tx - std::sin(an) * ty, -0.30f + std::sin(an) * tx + std::cos(an) * ty};
}

bool isBlueish(juce::Colour c)
{
    return c.getBlue() > c.getRed() + 60;
}
} // namespace

TEST(StillBackground, TopLeftOfTheDiscPictureIsTheBackground)
{
    const auto image = renderDiscImage(1000, 640, editorStill);
    EXPECT_EQ(image.getWidth(), 1000);
    EXPECT_EQ(image.getHeight(), 640);
    EXPECT_EQ(image.getPixelAt(0, 0), juce::Colour(251, 251, 254));
    EXPECT_EQ(juce::Colour(251, 251, 254), getTheme(2).background);
}

TEST(StillBackground, SizesOfZeroOrLessGiveOnePixel)
{
    struct Case
    {
        int width, height, expectedWidth, expectedHeight;
    };

    for (int theme : {0, 1, 2, 3, 7})
        for (const auto& c : {Case{0, 0, 1, 1}, Case{-5, 10, 1, 10}, Case{12, -1, 12, 1}})
        {
            const auto image = renderStillBackground(theme, c.width, c.height, editorStill);
            EXPECT_EQ(image.getWidth(), c.expectedWidth) << theme;
            EXPECT_EQ(image.getHeight(), c.expectedHeight) << theme;
        }
}

TEST(StillBackground, DiscColourFollowsTheDiscShader)
{
    const auto bg = juce::Colour::fromFloatRGBA(0.984f, 0.986f, 0.996f, 1.0f);

    // Outside everything, and in the centre hole: the background itself.
    EXPECT_EQ(toColour(discColour(-0.7f, 0.45f, 640.0f, editorStill)), bg);
    EXPECT_EQ(toColour(discColour(0.40f, -0.30f, 640.0f, editorStill)), bg);

    // The returned colour is not clamped: the bright streak may pass 1.
    const auto silver = discColour(discPoint(2.3f, 0.9f).x, discPoint(2.3f, 0.9f).y, 640.0f, editorStill);
    EXPECT_GT(silver[0], 0.7f);

    // At the reveal's start the disc is a small emblem just above the centre.
    auto emblem = editorStill;
    emblem.intro = 0.0f;
    EXPECT_NE(toColour(discColour(0.1f, 0.05f, 640.0f, emblem)), bg);
    EXPECT_EQ(toColour(discColour(0.2f, 0.05f, 640.0f, emblem)), bg);
}

TEST(StillBackground, SpectrumLinesReadTheirBands)
{
    // Angles a little off the axes, so the points lie on one of the 192 lines.
    const float onLine = 6.2831853f * (0.5f / 192.0f);
    struct Case
    {
        const char* what;
        int band;
        std::vector<float> raisedAngles;
        std::vector<float> quietAngles;
    };

    const float pi = 3.14159265f;
    const std::vector<Case> cases{
        {"band 0 on the right, once", 0, {onLine}, {pi - onLine, pi / 2.0f + onLine}},
        {"band 63 on the left, once", 63, {pi - onLine}, {onLine}},
        {"band 32 above and below", 32, {pi / 2.0f + onLine, -pi / 2.0f - onLine}, {onLine, pi - onLine}},
    };

    for (const auto& c : cases)
    {
        auto state = editorStill;
        state.spec[(size_t)c.band] = 1.0f;

        for (float angle : c.raisedAngles)
        {
            const auto p = discPoint(angle, 1.12f);
            EXPECT_TRUE(isBlueish(toColour(discColour(p.x, p.y, 640.0f, state))))
                << c.what << " at " << angle;
            EXPECT_FALSE(isBlueish(toColour(discColour(p.x, p.y, 640.0f, editorStill)))) << c.what;
        }

        for (float angle : c.quietAngles)
        {
            const auto p = discPoint(angle, 1.12f);
            EXPECT_FALSE(isBlueish(toColour(discColour(p.x, p.y, 640.0f, state))))
                << c.what << " at " << angle;
        }
    }
}

TEST(StillBackground, PrintedMarksTurnWithTheSpinAndTheRainbowDoesNot)
{
    int marksMoved = 0, rainbowMoved = 0;
    auto turned = editorStill;
    turned.spin += 0.05f;

    for (int i = 0; i < 48; ++i)
    {
        const float angle = 6.2831853f * (float)i / 48.0f;
        const auto mark = discPoint(angle + 0.01f, 0.356f);
        const auto data = discPoint(angle + 0.01f, 0.7f);
        marksMoved += toColour(discColour(mark.x, mark.y, 640.0f, editorStill)) !=
                              toColour(discColour(mark.x, mark.y, 640.0f, turned))
                          ? 1
                          : 0;
        // Only the faint hue turns with the disc: the rainbow moves by at most a few levels.
        const auto a = toColour(discColour(data.x, data.y, 640.0f, editorStill));
        const auto b = toColour(discColour(data.x, data.y, 640.0f, turned));
        rainbowMoved += std::abs((int)a.getRed() - (int)b.getRed()) > 4 ? 1 : 0;
    }

    EXPECT_GT(marksMoved, 10);
    EXPECT_EQ(rainbowMoved, 0);
}

TEST(StillBackground, LikenessesOfTheOtherThemes)
{
    const int w = 1000, h = 640;

    const auto glow = renderStillBackground(0, w, h, editorStill);
    const auto left = glow.getPixelAt(200, 352);     // the orange glow
    const auto farRight = glow.getPixelAt(950, 160); // the blue glow
    EXPECT_GT(left.getRed(), left.getBlue() + 40);
    EXPECT_GT(farRight.getBlue(), farRight.getRed() + 20);

    const auto droplet = renderStillBackground(1, w, h, editorStill);
    EXPECT_LT(droplet.getPixelAt(5, 5).getBrightness(), 0.1f);
    EXPECT_GT(droplet.getPixelAt(500, 269).getRed(), 60);

    // The halo's ring: blue on its left, yellow on its right.
    const auto halo = renderStillBackground(3, w, h, editorStill);
    const float boxX = 0.5f * w - 0.42f * h;
    const int middleY = juce::roundToInt(0.18f * h + 0.52f * h);
    const auto ringLeft = halo.getPixelAt(juce::roundToInt(boxX), middleY);
    const auto ringRight = halo.getPixelAt(juce::roundToInt(boxX + 0.84f * h), middleY);
    EXPECT_GT(ringLeft.getBlue(), ringLeft.getRed() + 40);
    EXPECT_GT(ringRight.getRed(), ringRight.getBlue() + 40);
    EXPECT_EQ(halo.getPixelAt(5, 5), getTheme(3).background);

    // An unknown theme id: a plain fill with the background of the theme the lookup gives.
    const auto unknown = renderStillBackground(7, 40, 30, editorStill);
    for (int y = 0; y < 30; y += 7)
        for (int x = 0; x < 40; x += 7)
            EXPECT_EQ(unknown.getPixelAt(x, y), getTheme(7).background);
}

// Each picture in its theme's colours at fixed points: the background in the
// top-left corner, the glow theme's first glow and the halo's ring ends (the
// only shapes at those points) in their colours over it, and the lively record
// visibly another disc than the still one.
TEST(StillBackground, Snapshots)
{
    const auto over = [](int theme, juce::uint32 colour, float alpha)
    { return getTheme(theme).background.overlaidWith(juce::Colour(colour).withAlpha(alpha)); };
    const auto near = [](juce::Colour a, juce::Colour b)
    {
        return std::abs(a.getRed() - b.getRed()) <= 3 && std::abs(a.getGreen() - b.getGreen()) <= 3 &&
               std::abs(a.getBlue() - b.getBlue()) <= 3;
    };

    struct Point
    {
        int x, y;
        juce::Colour colour;
    };

    const int h = 640;
    const int ringLeft = juce::roundToInt(500.0f - 0.42f * h);
    const int ringRight = juce::roundToInt(500.0f + 0.42f * h);
    const int ringMiddle = juce::roundToInt(0.18f * h + 0.52f * h);
    const std::vector<std::vector<Point>> points{
        {{0, 0, getTheme(0).background}, {200, 352, over(0, 0xFFFF7849, 0.55f)}},
        {{0, 0, getTheme(1).background}, {999, 639, getTheme(1).background}},
        {{0, 0, juce::Colour(251, 251, 254)}, {999, 0, getTheme(2).background}},
        {{0, 0, getTheme(3).background},
         {ringLeft, ringMiddle, over(3, 0xFF5B79FF, 0.45f)},
         {ringRight, ringMiddle, over(3, 0xFFFFD66B, 0.45f)},
         {500, ringMiddle, getTheme(3).background}},
    };

    for (int theme = 0; theme < 4; ++theme)
    {
        const auto picture = renderStillBackground(theme, 1000, 640, editorStill);
        saveSnapshot(picture, juce::String("still-") + themeKeys[theme]);
        for (const auto& p : points[(size_t)theme])
            EXPECT_TRUE(near(picture.getPixelAt(p.x, p.y), p.colour))
                << themeKeys[theme] << " at " << p.x << ", " << p.y << ": "
                << picture.getPixelAt(p.x, p.y).toDisplayString(false) << ", wanted "
                << p.colour.toDisplayString(false);
    }

    const auto lively = livelyState(2);
    const auto livelyPicture = renderDiscImage(1000, 640, lively);
    saveSnapshot(livelyPicture, "still-disc-lively");
    const auto stillPicture = renderStillBackground(2, 1000, 640, editorStill);
    int samples = 0, differing = 0;
    for (int y = 5; y < 640; y += 20)
        for (int x = 5; x < 1000; x += 20)
        {
            ++samples;
            differing += livelyPicture.getPixelAt(x, y) != stillPicture.getPixelAt(x, y) ? 1 : 0;
        }
    EXPECT_GT(differing * 10, samples) << differing << " of " << samples;
    EXPECT_EQ(livelyPicture.getPixelAt(0, 0), juce::Colour(251, 251, 254));
}
