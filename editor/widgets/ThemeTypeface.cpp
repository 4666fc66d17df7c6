#include "editor/widgets/ThemeTypeface.h"

#include "editor/widgets/SystemFaces.h"

namespace
{
// A private-use character no face draws: what a face gives it is its missing-glyph box.
constexpr int unassigned = 0x10FFFD;
} // namespace

ThemeTypeface::ThemeTypeface(juce::Typeface::Ptr faceToUse, bool isMedium)
    : juce::Typeface(faceToUse->getName(), faceToUse->getStyle()), face(std::move(faceToUse)),
      medium(isMedium)
{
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
                xOffsets.add(x + runOffsets[i + 1]);
            }
            x += runOffsets.getLast();
        }

        if (t.isEmpty())
            break;

        const auto character = t.getAndAdvance();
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

juce::EdgeTable* ThemeTypeface::getEdgeTableForGlyph(int glyphNumber, const juce::AffineTransform& transform,
                                                     float fontHeight)
{
    if (fillFor((juce::juce_wchar)glyphNumber).face == nullptr)
        return face->getEdgeTableForGlyph(glyphNumber, transform, fontHeight);

    juce::Path path;
    if (!getOutlineForGlyph(glyphNumber, path) || path.isEmpty())
        return nullptr;

    return new juce::EdgeTable(
        path.getBoundsTransformed(transform).getSmallestIntegerContainer().expanded(1, 0), path, transform);
}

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
        return {fillFace, face->getHeightToPointsFactor() / fillFace->getHeightToPointsFactor()};
    };

    for (const auto& candidate : found)
        if (hasOwnGlyph(*candidate, character))
            return scaled(candidate);

    auto candidate = loadSystemFaceWith(character, medium);
    if (candidate == nullptr || candidate->getHeightToPointsFactor() <= 0.0f ||
        !hasOwnGlyph(*candidate, character))
        return {};

    found.push_back(candidate);
    return scaled(candidate);
}
