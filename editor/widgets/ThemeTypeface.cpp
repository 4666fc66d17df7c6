/*
 * Wraps one theme face and decides for each character whether that face or an installed one draws
 * it. Layout and drawing both go through fillFor, so a character's advance and its outline come
 * from the same face at the same scale. The answers are remembered, and system faces once loaded
 * are kept and tried again before the platform is asked. When small text is rasterised, the
 * theme's own outlines are also bent onto whole pixel rows, while widths stay as laid out.
 */
#include "editor/widgets/ThemeTypeface.h"

#include "editor/widgets/SystemFaces.h"

#include <algorithm>
#include <cmath>

namespace
{
// A private-use character no face draws: what a face gives it is its missing-glyph box.
constexpr int unassigned = 0x10FFFD;

// Above this height in pixels a row is small against the letters: no fitting.
constexpr float largestFittedHeight = 20.0f;

// Outlines have their baseline at y = 0 and grow downwards, so the top edge is negative and is
// turned round to give a height. A face without the character gives 0 if its outline is empty.
float topOf(juce::Typeface& face, juce::juce_wchar character)
{
    juce::Path glyph;
    face.getOutlineForGlyph((int)character, glyph);
    return glyph.isEmpty() ? 0.0f : -glyph.getBounds().getY();
}

// The outline's closed contours, each a path of its own.
std::vector<juce::Path> contoursOf(const juce::Path& path)
{
    std::vector<juce::Path> contours;
    for (juce::Path::Iterator i(path); i.next();)
    {
        // The empty check gives a path that does not open with a start element a contour to go
        // into, so back() below is valid.
        if (i.elementType == juce::Path::Iterator::startNewSubPath || contours.empty())
            contours.emplace_back();
        auto& c = contours.back();
        switch (i.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                c.startNewSubPath(i.x1, i.y1);
                break;
            case juce::Path::Iterator::lineTo:
                c.lineTo(i.x1, i.y1);
                break;
            case juce::Path::Iterator::quadraticTo:
                c.quadraticTo(i.x1, i.y1, i.x2, i.y2);
                break;
            case juce::Path::Iterator::cubicTo:
                c.cubicTo(i.x1, i.y1, i.x2, i.y2, i.x3, i.y3);
                break;
            case juce::Path::Iterator::closePath:
                c.closeSubPath();
                break;
        }
    }
    return contours;
}
} // namespace

ThemeTypeface::ThemeTypeface(juce::Typeface::Ptr faceToUse, bool isMedium)
    : juce::Typeface(faceToUse->getName(), faceToUse->getStyle()), face(std::move(faceToUse)),
      medium(isMedium)
{
    // Measured once from flat-topped letters. If either is missing and comes out as 0,
    // fitToPixelRows leaves the outlines alone.
    xHeight = topOf(*face, 'x');
    capHeight = topOf(*face, 'H');
}

float ThemeTypeface::getAscent() const
{
    return face->getAscent();
}

float ThemeTypeface::getDescent() const
{
    return face->getDescent();
}

float ThemeTypeface::getHeightToPointsFactor() const
{
    return face->getHeightToPointsFactor();
}

bool ThemeTypeface::isHinted() const
{
    return face->isHinted();
}

float ThemeTypeface::getStringWidth(const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> xOffsets;
    getGlyphPositions(text, glyphs, xOffsets);
    return xOffsets.getLast();
}

// Offsets number one more than glyphs: a leading 0, then the pen position after each glyph. The
// text is cut into runs for the theme's face, with single filled characters between them.
void ThemeTypeface::getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs,
                                      juce::Array<float>& xOffsets)
{
    xOffsets.add(0.0f);
    float x = 0.0f;
    auto t = text.getCharPointer();

    while (!t.isEmpty())
    {
        // The longest run the theme's face draws, laid out by it so its kerning stays.
        const auto start = t;
        while (!t.isEmpty() && fillFor(*t).face == nullptr)
            ++t;

        if (t != start)
        {
            juce::Array<int> runGlyphs;
            juce::Array<float> runOffsets;
            face->getGlyphPositions(juce::String(start, t), runGlyphs, runOffsets);
            for (int i = 0; i < runGlyphs.size(); ++i)
            {
                glyphs.add(runGlyphs[i]);
                // The run's own offsets also start with a 0, so glyph i ends at i + 1; adding x
                // moves the run to where the text before it ended.
                xOffsets.add(x + runOffsets[i + 1]);
            }
            x += runOffsets.getLast();
        }

        if (t.isEmpty())
            break;

        const auto character = t.getAndAdvance();
        // The loop above stopped at this character because it has a fill, and remembered answers
        // do not change, so fill.face is not null here.
        const auto fill = fillFor(character);
        glyphs.add((int)character); // the faces JUCE loads number their glyphs by character
        x += fill.face->getStringWidth(juce::String::charToString(character)) * fill.scale;
        xOffsets.add(x);
    }
}

bool ThemeTypeface::getOutlineForGlyph(int glyphNumber, juce::Path& path)
{
    const auto fill = fillFor((juce::juce_wchar)glyphNumber);
    if (fill.face == nullptr)
        return face->getOutlineForGlyph(glyphNumber, path);

    if (!fill.face->getOutlineForGlyph(glyphNumber, path))
        return false;

    path.applyTransform(juce::AffineTransform::scale(fill.scale));
    return true;
}

// The caller owns the table returned; null stands for a glyph with nothing to draw. Fill glyphs
// are rasterised here at every size but never fitted, as the measured heights belong to the
// theme's face.
juce::EdgeTable* ThemeTypeface::getEdgeTableForGlyph(int glyphNumber, const juce::AffineTransform& transform,
                                                     float fontHeight)
{
    const bool own = fillFor((juce::juce_wchar)glyphNumber).face == nullptr;
    if (own && fontHeight > largestFittedHeight)
        return face->getEdgeTableForGlyph(glyphNumber, transform, fontHeight);

    juce::Path path;
    if (!getOutlineForGlyph(glyphNumber, path) || path.isEmpty())
        return nullptr;

    if (own)
        fitToPixelRows(path, fontHeight);

    return new juce::EdgeTable(
        path.getBoundsTransformed(transform).getSmallestIntegerContainer().expanded(1, 0), path, transform);
}

// Stretches heights piecewise and leaves x alone. At 12 px with an x-height of 0.45 and capitals
// of 0.6, the tops at 5.4 and 7.2 px go to 5 and 7: a point at 2.7 goes to 2.5, one at 6.3 to 6,
// and one at 8.2 above the capitals just shifts to 8. Points on or below the baseline stay. The
// guard also keeps both divisions from being by zero.
void ThemeTypeface::fitToPixelRows(juce::Path& path, float fontHeight) const
{
    if (fontHeight <= 3.0f || xHeight <= 0.0f || capHeight <= xHeight)
        return;

    // Heights above the baseline in pixels, before and after fitting. The
    // renderer puts baselines on whole pixels.
    const float x = xHeight * fontHeight, c = capHeight * fontHeight;
    const float fittedX = std::max(1.0f, std::round(x));
    const float fittedC = std::max(fittedX + 1.0f, std::round(c));
    const auto fit = [&](float y)
    {
        const float up = -y * fontHeight;
        float fitted = up;
        if (up > 0.0f && up <= x)
            fitted = up * fittedX / x;
        else if (up > x && up <= c)
            fitted = fittedX + (up - x) * (fittedC - fittedX) / (c - x);
        else if (up > c)
            fitted = up + fittedC - c;
        return -fitted / fontHeight;
    };

    // Split up so that a dot or accent can later be moved without the letter under it.
    auto contours = contoursOf(path);
    for (auto& contour : contours)
    {
        juce::Path fitted;
        for (juce::Path::Iterator i(contour); i.next();)
        {
            switch (i.elementType)
            {
                case juce::Path::Iterator::startNewSubPath:
                    fitted.startNewSubPath(i.x1, fit(i.y1));
                    break;
                case juce::Path::Iterator::lineTo:
                    fitted.lineTo(i.x1, fit(i.y1));
                    break;
                case juce::Path::Iterator::quadraticTo:
                    fitted.quadraticTo(i.x1, fit(i.y1), i.x2, fit(i.y2));
                    break;
                case juce::Path::Iterator::cubicTo:
                    fitted.cubicTo(i.x1, fit(i.y1), i.x2, fit(i.y2), i.x3, fit(i.y3));
                    break;
                case juce::Path::Iterator::closePath:
                    fitted.closeSubPath();
                    break;
            }
        }
        contour.swapWithPath(fitted);
    }

    // A lower-case letter (no contour above the x-height that also reaches
    // down to it) with marks floating over it: each mark's foot goes to a
    // whole pixel at least one clear row above the letter.
    const float pixel = 1.0f / fontHeight;
    const float fittedTop = -fittedX * pixel;
    bool lowerCase = true, marked = false;
    for (const auto& contour : contours)
    {
        const auto b = contour.getBounds();
        const bool floating = b.getBottom() < fittedTop - 0.25f * pixel;
        marked = marked || floating;
        // One contour that rises from the letter's body to well above the x-height, such as the
        // stem of "b" or "H", rules the whole glyph out.
        lowerCase = lowerCase && (floating || b.getY() > fittedTop - 0.5f * pixel);
    }

    if (lowerCase && marked)
        for (auto& contour : contours)
        {
            const float foot = -contour.getBounds().getBottom() * fontHeight;
            if (foot <= fittedX + 0.25f)
                continue;
            // With the letter's top at 5, a foot at 5.4 is lifted to 6, and one at 6.2 is lowered
            // to 6. The whole mark moves, so its shape is kept.
            const float fittedFoot = std::max(fittedX + 1.0f, std::round(foot));
            contour.applyTransform(juce::AffineTransform::translation(0.0f, -(fittedFoot - foot) * pixel));
        }

    path.clear();
    for (const auto& contour : contours)
        path.addPath(contour);
}

// There is no direct question to ask a face, so the outline's bounds are compared with those of
// the missing-glyph box. Whitespace is answered first because its outline is rightly empty, which
// would otherwise count as missing.
bool ThemeTypeface::hasOwnGlyph(juce::Typeface& typeface, juce::juce_wchar character)
{
    if (juce::CharacterFunctions::isWhitespace(character))
        return true;

    juce::Path glyph, missing;
    typeface.getOutlineForGlyph((int)character, glyph);
    typeface.getOutlineForGlyph(unassigned, missing);
    return !glyph.isEmpty() && glyph.getBounds() != missing.getBounds();
}

ThemeTypeface::Fill ThemeTypeface::fillFor(juce::juce_wchar character)
{
    // Plain ASCII is every theme face's own: no lookup on the common path.
    if (character < 0x80)
        return {};

    // The lock guards both the map and the list of found faces that findFill reads and extends. An
    // empty answer is stored too, so a character no face has costs one search only.
    const juce::ScopedLock sl(lock);
    const auto known = fills.find(character);
    if (known != fills.end())
        return known->second;

    const auto fill = findFill(character);
    fills[character] = fill;
    return fill;
}

ThemeTypeface::Fill ThemeTypeface::findFill(juce::juce_wchar character)
{
    if (hasOwnGlyph(*face, character))
        return {};

    const auto scaled = [this](juce::Typeface::Ptr fillFace) -> Fill {
        // Multiplying by this ratio brings the fill's ascent to the theme's: factors of 0.8 and
        // 0.64 give a scale of 1.25.
        return {fillFace, face->getHeightToPointsFactor() / fillFace->getHeightToPointsFactor()};
    };

    for (const auto& candidate : found)
        if (hasOwnGlyph(*candidate, character))
            return scaled(candidate);

    auto candidate = loadSystemFaceWith(character, medium);
    // A factor of zero or less would break the division in scaled, and a face that loads but draws
    // only its box is no better than the theme's own.
    if (candidate == nullptr || candidate->getHeightToPointsFactor() <= 0.0f ||
        !hasOwnGlyph(*candidate, character))
        return {};

    found.push_back(candidate);
    return scaled(candidate);
}
