#pragma once

// What a component draws as text: every glyph that goes through the renderer,
// with the font it was drawn in, where it stands and in which colour, whatever
// drew it (text, text layouts, text boxes, the look-and-feel); and the glyphs
// read back as the texts they spell, from the same painting whose pixels a
// test checks.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

namespace zelvorin::test
{
struct DrawnGlyph
{
    juce::Font font;
    juce::juce_wchar character; // the window's faces number their glyphs by character
    juce::AffineTransform transform;
    juce::Point<float> position; // the baseline origin in image pixels
    float scale = 1.0f;          // image pixels per unit of the font
    juce::Colour colour;
};

class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit GlyphRecorder(const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer(image) {}

    void drawGlyph(int glyphNumber, const juce::AffineTransform& transform) override
    {
        const auto full = stack->transform.getTransformWith(transform);
        glyphs.push_back({getFont(),
                          (juce::juce_wchar)glyphNumber,
                          transform,
                          {full.getTranslationX(), full.getTranslationY()},
                          std::hypot(full.mat00, full.mat10),
                          stack->fillType.colour});
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph(glyphNumber, transform);
    }

    std::vector<DrawnGlyph> glyphs;
};

// Paints the component with its children as the window would and returns the glyphs drawn.
inline std::vector<DrawnGlyph> recordGlyphs(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, component.getWidth()),
                      juce::jmax(1, component.getHeight()), true);
    GlyphRecorder recorder(image);
    {
        juce::Graphics g(recorder);
        component.paintEntireComponent(g, true);
    }
    return recorder.glyphs;
}

// One run of text on one baseline in one font, as painted.
struct PaintedText
{
    juce::String text;
    juce::Point<float> start; // the first glyph's baseline origin, in image pixels
    float fontHeight = 0.0f;
    juce::Colour colour;
};

// The glyphs joined into runs: glyphs follow on in one run while they keep to
// one baseline and font and stand at most a few spaces apart; the spaces
// between them, which JUCE does not draw, are put back from the gaps.
inline std::vector<PaintedText> paintedTexts(const std::vector<DrawnGlyph>& glyphs)
{
    std::vector<PaintedText> runs;
    const DrawnGlyph* previous = nullptr;
    float previousAdvance = 0.0f;

    for (const auto& glyph : glyphs)
    {
        const float space = glyph.font.getStringWidthFloat(" ") * glyph.scale;
        const float height = glyph.font.getHeight() * glyph.scale;
        const float gap =
            previous != nullptr ? glyph.position.x - (previous->position.x + previousAdvance) : 0.0f;
        const bool followsOn = previous != nullptr &&
                               std::abs(glyph.position.y - previous->position.y) < 0.5f &&
                               std::abs(height - previous->font.getHeight() * previous->scale) < 0.01f &&
                               gap > -0.5f * space && gap < 3.5f * space;

        if (!followsOn)
            runs.push_back({{}, glyph.position, height, glyph.colour});
        else if (gap > 0.5f * space)
            runs.back().text << juce::String::repeatedString(" ", juce::roundToInt(gap / space));

        runs.back().text << juce::String::charToString(glyph.character);
        previous = &glyph;
        previousAdvance =
            glyph.font.getStringWidthFloat(juce::String::charToString(glyph.character)) * glyph.scale;
    }

    for (auto& run : runs)
        run.text = run.text.trim();

    return runs;
}

// A component painted with its children on a transparent image of its own
// size, with the texts it painted.
struct Painting
{
    juce::Image image;
    std::vector<PaintedText> texts;

    const PaintedText* find(const juce::String& text) const
    {
        for (const auto& run : texts)
            if (run.text == text)
                return &run;
        return nullptr;
    }

    bool has(const juce::String& text) const { return find(text) != nullptr; }

    // The first run that reads as the text with its spaces collapsed: letters
    // spaced out for headings show as wider gaps.
    const PaintedText* findWords(const juce::String& text) const
    {
        for (const auto& run : texts)
            if (words(run.text) == words(text))
                return &run;
        return nullptr;
    }

    // The texts of the n runs painted right after the first run that reads as the text, spaces aside.
    juce::StringArray following(const juce::String& text, int n = 1) const
    {
        juce::StringArray next;
        for (size_t i = 0; i < texts.size(); ++i)
            if (words(texts[i].text) == words(text))
            {
                for (size_t j = i + 1; j < texts.size() && next.size() < n; ++j)
                    next.add(texts[j].text);
                break;
            }
        return next;
    }

    juce::String after(const juce::String& text) const { return following(text)[0]; }

    static juce::String words(const juce::String& text)
    {
        auto parts = juce::StringArray::fromTokens(text, " ", "");
        parts.removeEmptyStrings();
        return parts.joinIntoString(" ");
    }

    // Every run in painting order, joined by single spaces: a wrapped
    // paragraph reads as one line again.
    juce::String joined() const
    {
        juce::StringArray all;
        for (const auto& run : texts)
            all.add(run.text);
        return all.joinIntoString(" ");
    }

    // Every text painted, one a line, for a failure message.
    juce::String allTexts() const
    {
        juce::StringArray lines;
        for (const auto& run : texts)
            lines.add("\"" + run.text + "\"");
        return lines.joinIntoString("\n");
    }
};

inline Painting paintWithTexts(juce::Component& component, juce::Rectangle<int> area = {})
{
    if (area.isEmpty())
        area = component.getLocalBounds();

    Painting painting;
    painting.image = juce::Image(juce::Image::ARGB, juce::jmax(1, area.getWidth()),
                                 juce::jmax(1, area.getHeight()), true, juce::SoftwareImageType());
    GlyphRecorder recorder(painting.image);
    {
        juce::Graphics g(recorder);
        g.setOrigin(-area.getPosition());
        component.paintEntireComponent(g, true);
    }
    painting.texts = paintedTexts(recorder.glyphs);
    return painting;
}
// Whether the font's face has its own glyph for the character. A face draws a
// character it lacks with its missing-glyph box, the same outline it gives a
// character no face has.
inline bool faceHasGlyph(const juce::Font& font, juce::juce_wchar character)
{
    if (juce::CharacterFunctions::isWhitespace(character))
        return true;

    auto face = font.getTypefacePtr();
    if (face == nullptr)
        return false;

    juce::Path glyph, missing;
    face->getOutlineForGlyph((int)character, glyph);
    face->getOutlineForGlyph(0x10FFFD, missing); // a private-use character
    return !glyph.isEmpty() && glyph.getBounds() != missing.getBounds();
}
} // namespace zelvorin::test
