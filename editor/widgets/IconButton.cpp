/*
 * Builds line icons as paths and paints them in round buttons. iconPath lays a shape out inside
 * whatever rectangle it gets, without colour or stroke, so other widgets can use it as well.
 * IconButton centres a square in its bounds, asks for the path of its kind and strokes it over the
 * optional disc and the hover tint; the star takes a branch of its own because it can also be
 * filled.
 */
#include "editor/widgets/IconButton.h"

#include "core/Theme.h"

namespace
{
// The angle is in radians, clockwise from the top: angle 0 gives the point straight above the
// centre, since y grows downwards.
juce::Point<float> onCircle(juce::Point<float> centre, float radius, float angle)
{
    return {centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle)};
}
} // namespace

juce::Path iconPath(int kind, juce::Rectangle<float> area)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // Maps fractions of the area to points, (0, 0) being its top-left corner and (1, 1) its
    // bottom-right. Radii below are fractions of the width alone, so the round shapes fit properly
    // only in a square area.
    const auto at = [=](float a, float b) { return juce::Point<float>(x + a * w, y + b * h); };
    const auto centre = area.getCentre();
    const float twoPi = juce::MathConstants<float>::twoPi;

    juce::Path path;
    // Adds one separate sub-path per call. The first point is read before the loop, so the list
    // must not be empty.
    const auto polyline = [&path](std::initializer_list<juce::Point<float>> points, bool closed)
    {
        auto point = points.begin();
        path.startNewSubPath(*point);
        for (++point; point != points.end(); ++point)
            path.lineTo(*point);
        if (closed)
            path.closeSubPath();
    };

    switch (kind)
    {
        case 0:
            polyline({at(0.62f, 0.2f), at(0.34f, 0.5f), at(0.62f, 0.8f)}, false);
            break;
        case 1:
            polyline({at(0.38f, 0.2f), at(0.66f, 0.5f), at(0.38f, 0.8f)}, false);
            break;
        case 2:
        {
            const float radius = 0.34f * w;
            const auto centreAt = at(0.5f, 0.5f);
            // The arc runs clockwise from 0.6 to just short of a full turn, leaving a gap of 0.7
            // radians (about 40 degrees) near the top. The arrowhead's corner sits on the arc's
            // start.
            path.addCentredArc(centreAt.x, centreAt.y, radius, radius, 0.0f, 0.6f, twoPi - 0.1f, true);
            const auto p = onCircle(centreAt, radius, 0.6f);
            polyline({{p.x - 0.2f * w, p.y - 0.02f * h}, p, {p.x + 0.02f * w, p.y - 0.2f * h}}, false);
            break;
        }
        case 3:
            polyline({at(0.25f, 0.25f), at(0.75f, 0.75f)}, false);
            polyline({at(0.75f, 0.25f), at(0.25f, 0.75f)}, false);
            break;
        case 4:
            for (int i = 0; i < 10; ++i)
            {
                // Ten points 36 degrees apart alternate between the outer and inner radius: i = 0
                // is the top tip, i = 1 the notch at 36 degrees.
                const auto p = onCircle(centre, (i % 2 == 0 ? 0.48f : 0.21f) * w, (float)i * twoPi / 10.0f);
                if (i == 0)
                    path.startNewSubPath(p);
                else
                    path.lineTo(p);
            }
            path.closeSubPath();
            break;
        case 5:
            path.addEllipse(juce::Rectangle<float>(at(0.12f, 0.12f), at(0.68f, 0.68f)));
            polyline({at(0.62f, 0.62f), at(0.9f, 0.9f)}, false);
            break;
        case 6:
            polyline(
                {at(0.66f, 0.12f), at(0.88f, 0.34f), at(0.36f, 0.86f), at(0.12f, 0.88f), at(0.14f, 0.64f)},
                true);
            break;
        case 7:
            // Eight teeth and eight gaps of 22.5 degrees, joined by radial edges.
            for (int i = 0; i < 32; ++i)
            {
                // In steps of 11.25 degrees, i = 0 to 3 give -0.5, 1.5, 1.5 and 3.5. Points 0 and
                // 1 span a tooth at the outer radius; point 2 repeats the angle of point 1 at the
                // inner radius, which makes the radial edge.
                const float angle = ((float)(i % 2) + (float)i - 0.5f) * twoPi / 32.0f;
                const auto p = onCircle(centre, ((i & 2) == 0 ? 0.5f : 0.36f) * w, angle);
                if (i == 0)
                    path.startNewSubPath(p);
                else
                    path.lineTo(p);
            }
            path.closeSubPath();
            path.addEllipse(juce::Rectangle<float>(0.32f * w, 0.32f * w).withCentre(centre));
            break;
        default:
            break;
    }

    return path;
}

IconButton::IconButton(int kindToShow, const juce::String& iconText)
    : juce::Button(iconText), kind(kindToShow)
{
    setTitle(iconText);
    setTooltip(iconText);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void IconButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto& theme = getCurrentTheme();
    const auto r = getLocalBounds().toFloat().reduced(0.5f);
    const float a = isEnabled() ? 1.0f : 0.35f;

    if (framed)
    {
        g.setColour(theme.panel.withAlpha(1.0f));
        g.fillEllipse(r);
        g.setColour(theme.outline.withMultipliedAlpha(a));
        g.drawEllipse(r, 1.0f);
    }

    // A disabled button gets no hover or press tint.
    if ((highlighted || down) && isEnabled())
    {
        g.setColour(theme.text.withAlpha(down ? 0.14f : 0.08f));
        g.fillEllipse(r);
    }

    const bool star = kind == 4;
    // The icon's square is sized by the shorter side: a 28 px button leaves 27 after the inset, so
    // the star gets 13.5 px.
    const float side = juce::jmin(r.getWidth(), r.getHeight()) * (star ? 0.5f : 0.46f);
    const auto path = iconPath(kind, juce::Rectangle<float>(side, side).withCentre(r.getCentre()));

    if (star)
    {
        g.setColour(filled ? theme.accent : theme.text.withAlpha(0.45f * a));
        if (filled)
            g.fillPath(path);
        g.strokePath(path, {1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded});
        return;
    }

    g.setColour(theme.text.withAlpha(a));
    g.strokePath(path, {1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded});
}
