/*
 * Paints a still background into an image on the CPU. The theme id picks the route: the disc goes
 * pixel by pixel through discColour, whose result toChannel rounds and clamps, while the rest
 * start from the theme's background fill, to which 0 and 1 add a table of glows and 3 a gradient
 * ring. discColour mixes its colour in layers, so the order of its steps matters. Nothing here
 * keeps mutable state between calls; what moves or reacts to sound comes in through DiscState.
 */
#include "editor/background/StillBackground.h"

#include "core/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
// Just enough of the shading language to write the disc's formula as the
// shader does, in single precision.
struct Vec3
{
    float r, g, b;
};

Vec3 operator+(Vec3 a, float s)
{
    return {a.r + s, a.g + s, a.b + s};
}

Vec3 operator-(Vec3 a, float s)
{
    return {a.r - s, a.g - s, a.b - s};
}

Vec3 operator*(Vec3 a, float s)
{
    return {a.r * s, a.g * s, a.b * s};
}

float mix(float a, float b, float t)
{
    return a + (b - a) * t;
}

Vec3 mix(Vec3 a, Vec3 b, float t)
{
    return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)};
}

float clamp01(float x)
{
    return std::min(std::max(x, 0.0f), 1.0f);
}

// Needs e0 below e1, since equal edges divide by zero; a falling edge is therefore written as 1 -
// smoothstep.
float smoothstep(float e0, float e1, float x)
{
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

float step(float edge, float x)
{
    return x < edge ? 0.0f : 1.0f;
}

// Rounds down rather than towards zero, so the negative angles from atan2 also land between 0 and
// 1: -0.25 gives 0.75.
float fract(float x)
{
    return x - std::floor(x);
}

// 0.5 + 0.5·cos(6.2831·(h + (0, 0.33, 0.67))): the shaders' rainbow.
Vec3 palette(float h, float offset, float amplitude)
{
    constexpr float twoPi = 6.2831f;
    return {offset + amplitude * std::cos(twoPi * h), offset + amplitude * std::cos(twoPi * (h + 0.33f)),
            offset + amplitude * std::cos(twoPi * (h + 0.67f))};
}

juce::uint8 toChannel(float value)
{
    return (juce::uint8)std::clamp((int)std::round(value * 255.0f), 0, 255);
}

struct GlowSpot
{
    juce::uint32 colour;
    float alpha, x, y, radius; // positions as fractions of the width, the rest of the height
};

const GlowSpot glowSpots[] = {
    {0xFFFF7849, 0.55f, 0.20f, 0.55f, 0.55f},
    {0xFFFFDB6B, 0.55f, 0.55f, 0.35f, 0.55f},
    {0xFFF986B0, 0.50f, 0.80f, 0.65f, 0.50f},
    {0xFF6B8CFF, 0.45f, 0.95f, 0.25f, 0.45f},
};

const GlowSpot dropletSpots[] = {
    {0xFFD9468F, 0.35f, 0.50f, 0.42f, 0.60f},
    {0xFFFF8A5B, 0.30f, 0.42f, 0.36f, 0.30f},
    {0xFF7C6CFF, 0.30f, 0.60f, 0.48f, 0.32f},
};

template <size_t n> void drawSpots(juce::Graphics& g, const GlowSpot (&spots)[n], float w, float h)
{
    for (const auto& spot : spots)
        drawGlow(g, juce::Colour(spot.colour).withAlpha(spot.alpha), spot.x * w, spot.y * h, spot.radius * h);
}
} // namespace

std::array<float, 3> discColour(float x, float y, float resolutionHeight, const DiscState& state)
{
    const float k = state.intro;
    const Vec3 bg{0.984f, 0.986f, 0.996f};
    const Vec3 cob{0.078f, 0.314f, 0.941f};

    const float ctrX = mix(0.0f, 0.40f, k);
    const float ctrY = mix(0.05f, -0.30f, k);
    const float radius = mix(0.148f, 0.98f, k) * (1.0f + 0.018f * state.kick);

    float dx = x - ctrX;
    float dy = y - ctrY;
    // The turn comes before the division of dy: at k = 1 the disc is an ellipse tilted by 0.3
    // radians, its short axis 0.9 of the long one.
    const float an = -0.30f * k;
    const float turnedX = std::cos(an) * dx + std::sin(an) * dy;
    const float turnedY = -std::sin(an) * dx + std::cos(an) * dy;
    dx = turnedX;
    dy = turnedY / mix(1.0f, 0.9f, k);

    const float nx = dx / radius;
    const float ny = dy / radius;
    const float r = std::sqrt(nx * nx + ny * ny);
    const float a = std::atan2(ny, nx);
    // 1.6 pixels expressed in disc radii, so the edges stay equally soft at any size: height 700,
    // k = 1 and no kick give 1.6 / 686, about 0.0023.
    const float aa = 1.6f / (resolutionHeight * radius);

    const float inDisc = 1.0f - smoothstep(1.0f - aa, 1.0f, r);
    const float inHole = smoothstep(0.072f, 0.072f + aa, r);

    const float grooves = 0.5f + 0.5f * std::sin(720.0f * r);
    const Vec3 silver = Vec3{0.80f, 0.815f, 0.85f} + (0.025f * grooves + 0.04f * std::sin(38.0f * r + 1.0f));

    const float lightAngle = 2.3f;
    const float g = std::cos(a - lightAngle);
    const float lobe = g * g * g * g;
    const float hue = fract(1.35f * r - 0.85f * g + 0.04f * std::sin(0.2f * state.time) + 0.3f * state.high);
    Vec3 rb = palette(hue, 0.5f, 0.5f);
    const float grey = rb.r * 0.333f + rb.g * 0.333f + rb.b * 0.333f;
    // A weight above 1 pushes the colour away from grey, so mix must not clamp: over a grey of
    // 0.5, a channel at 1.0 becomes 1.175.
    rb = mix(Vec3{grey, grey, grey}, rb, 1.35f);
    const float sheen = 0.55f + 0.4f * state.high + 0.15f * state.level;
    Vec3 col = mix(silver, rb, clamp01(lobe * sheen));

    const float h2 = fract(a / 6.2831f + 0.015f * state.spin + 0.35f * r);
    col = mix(col, palette(h2, 0.62f, 0.38f), 0.13f);

    // The sine times r is the distance from the line through the centre at the light's angle,
    // which makes a straight streak that falls to 1/e at 1/9 of the radius.
    const float s1 = std::sin(a - lightAngle) * r * 9.0f;
    col = col + 0.35f * std::exp(-s1 * s1) * smoothstep(0.3f, 0.9f, r);
    const float s2 = std::sin(a - lightAngle - 1.4f) * r * 5.0f;
    col = col + 0.12f * std::exp(-s2 * s2) * smoothstep(0.35f, 0.95f, r);

    const float data = smoothstep(0.335f, 0.34f, r) * (1.0f - smoothstep(0.975f, 0.985f, r));
    const float mirror = smoothstep(0.295f, 0.30f, r) * (1.0f - smoothstep(0.335f, 0.34f, r));
    const Vec3 hub = mix(bg, Vec3{0.89f, 0.90f, 0.94f}, 0.65f) -
                     0.05f * smoothstep(0.155f, 0.16f, r) * (1.0f - smoothstep(0.17f, 0.175f, r)) +
                     0.04f * smoothstep(0.215f, 0.22f, r) * (1.0f - smoothstep(0.225f, 0.23f, r));

    // 48 ticks a turn, each filling the last 45% of its cell. 48 and the label's 3 are whole
    // numbers, so the pattern closes around the disc and does not jump when spin wraps after whole
    // turns.
    const float ticks = step(0.55f, fract((a + state.spin) * 48.0f / 6.2831f)) *
                        smoothstep(0.345f, 0.35f, r) * (1.0f - smoothstep(0.362f, 0.367f, r));
    const float label = step(0.86f, fract((a + state.spin) * 3.0f / 6.2831f)) * smoothstep(0.40f, 0.405f, r) *
                        (1.0f - smoothstep(0.43f, 0.435f, r));

    // Painted from the bottom up: ticks and label lie inside the data band, so mixing col in after
    // them would cover them.
    Vec3 face = hub;
    face = mix(face, Vec3{0.86f, 0.87f, 0.91f} + 0.1f * std::cos(2.0f * a - 2.0f * lightAngle), mirror);
    face = mix(face, col, data);
    face = mix(face, Vec3{0.55f, 0.57f, 0.63f}, 0.5f * ticks);
    face = mix(face, cob, 0.55f * label);
    face = face * (1.0f - 0.22f * smoothstep(0.965f, 1.0f, r));

    Vec3 o = mix(bg, face, inDisc * inHole * mix(1.0f, 0.6f, k));

    // m is 0 at angle 0 and 1 at both ends of the turn, so the spectrum is mirrored and meets
    // without a seam. m = 0.5 reads band 32; the clamp brings m = 1 (63.5) down to band 63.
    const float idx = fract((a + 3.14159f) / 6.28318f);
    const float m = std::abs(2.0f * idx - 1.0f);
    const float sp = state.spec[(size_t)(int)std::clamp(63.0f * m + 0.5f, 0.0f, 63.0f)];
    const float cell = fract(192.0f * idx);
    const float line = 1.0f - smoothstep(0.12f, 0.22f, std::abs(cell - 0.5f));
    // A silent band keeps a stub of 0.015 radii; a band at 1 reaches 0.185.
    const float len = 0.015f + 0.17f * sp;
    const float spokes = step(1.03f, r) * (1.0f - smoothstep(1.03f + len - 0.005f, 1.03f + len, r)) * line;
    o = mix(o, cob, 0.8f * spokes * smoothstep(0.2f, 0.8f, k));

    const float track = step(1.006f, r) * (1.0f - step(1.012f, r));
    o = mix(o, cob, 0.35f * k * track);

    return {o.r, o.g, o.b};
}

juce::Image renderDiscImage(int width, int height, const DiscState& state)
{
    const int w = std::max(1, width);
    const int h = std::max(1, height);
    juce::Image image(juce::Image::RGB, w, h, false);
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);

    for (int i = 0; i < h; ++i)
    {
        // Row 0 is the top but y points up, hence the flip; the added half samples pixel centres.
        // With h = 100, row 0 gives 0.495. x is divided by the height too, or the disc would
        // stretch with the width.
        const float y = ((float)(h - 1 - i) + 0.5f - 0.5f * (float)h) / (float)h;

        for (int j = 0; j < w; ++j)
        {
            const float x = ((float)j + 0.5f - 0.5f * (float)w) / (float)h;
            const auto c = discColour(x, y, (float)h, state);
            pixels.setPixelColour(j, i, juce::Colour(toChannel(c[0]), toChannel(c[1]), toChannel(c[2])));
        }
    }

    return image;
}

void drawGlow(juce::Graphics& g, juce::Colour colour, float centreX, float centreY, float radius)
{
    // The outer stop is the same colour at zero alpha and lies on the ellipse's edge, so the fill
    // ends without a visible rim.
    g.setGradientFill(juce::ColourGradient(colour, centreX, centreY, colour.withAlpha(0.0f), centreX + radius,
                                           centreY, true));
    g.fillEllipse(centreX - radius, centreY - radius, 2.0f * radius, 2.0f * radius);
}

juce::Image renderStillBackground(int themeId, int width, int height, const DiscState& state)
{
    if (themeId == 2)
        return renderDiscImage(width, height, state);

    juce::Image image(juce::Image::RGB, std::max(1, width), std::max(1, height), true);
    juce::Graphics g(image);
    g.fillAll(getTheme(themeId).background);

    const auto w = (float)image.getWidth();
    const auto h = (float)image.getHeight();

    if (themeId == 0)
    {
        drawSpots(g, glowSpots, w, h);
    }
    else if (themeId == 1)
    {
        drawSpots(g, dropletSpots, w, h);
    }
    else if (themeId == 3)
    {
        // Sized from the height and centred across: at 200 by 100 the box spans x 58 to 142 and y
        // 18 to 122, so the ring's foot runs off the bottom edge.
        const juce::Rectangle<float> box(0.5f * w - 0.42f * h, 0.18f * h, 0.84f * h, 1.04f * h);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF5B79FF).withAlpha(0.45f), box.getX(),
                                               box.getCentreY(), juce::Colour(0xFFFFD66B).withAlpha(0.45f),
                                               box.getRight(), box.getCentreY(), false));
        g.drawEllipse(box, 0.05f * h);
    }

    return image;
}
