#pragma once

// What a component paints as text: JUCE's software renderer with every glyph
// noted on the way, so a test reads back the words, where they stand and in
// which colour, from the same painting whose pixels it checks.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <map>
#include <vector>

namespace zelvorin::test
{
// One run of text on one baseline in one font, as painted.
struct PaintedText
{
    juce::String text;
    juce::Point<float> start; // the first glyph's baseline origin, in image pixels
    float fontHeight = 0.0f;
    juce::Colour colour;
};

class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit GlyphRecorder(const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer(image) {}

    void drawGlyph(int glyphNumber, const juce::AffineTransform& transform) override
    {
        const auto& font = getFont();
        const auto full = stack->transform.getTransformWith(transform);
        const float scale = std::hypot(full.mat00, full.mat10);

        Glyph glyph;
        glyph.character = characterOf(font, glyphNumber);
        glyph.position = {full.getTranslationX(), full.getTranslationY()};
        glyph.advance = font.getStringWidthFloat(juce::String::charToString(glyph.character)) * scale;
        glyph.space = font.getStringWidthFloat(" ") * scale;
        glyph.fontHeight = font.getHeight() * scale;
        glyph.colour = stack->fillType.colour;
        glyphs.push_back(glyph);

        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph(glyphNumber, transform);
    }

    // The glyphs joined into runs: glyphs follow on in one run while they keep
    // to one baseline and font and stand at most a few spaces apart; the
    // spaces between them, which JUCE does not draw, are put back from the gaps.
    std::vector<PaintedText> texts() const
    {
        std::vector<PaintedText> runs;
        const Glyph* previous = nullptr;

        for (const auto& glyph : glyphs)
        {
            const float gap =
                previous != nullptr ? glyph.position.x - (previous->position.x + previous->advance) : 0.0f;
            const bool followsOn = previous != nullptr &&
                                   std::abs(glyph.position.y - previous->position.y) < 0.5f &&
                                   std::abs(glyph.fontHeight - previous->fontHeight) < 0.01f &&
                                   gap > -0.5f * glyph.space && gap < 3.5f * glyph.space;

            if (!followsOn)
                runs.push_back({{}, glyph.position, glyph.fontHeight, glyph.colour});
            else if (gap > 0.5f * glyph.space)
                runs.back().text << juce::String::repeatedString(" ", juce::roundToInt(gap / glyph.space));

            runs.back().text << juce::String::charToString(glyph.character);
            previous = &glyph;
        }

        for (auto& run : runs)
            run.text = run.text.trim();

        return runs;
    }

private:
    struct Glyph
    {
        juce::juce_wchar character = 0;
        juce::Point<float> position;
        float advance = 0.0f, space = 0.0f, fontHeight = 0.0f;
        juce::Colour colour;
    };

    // The character a glyph number stands for in the font's typeface, looked
    // up among the characters the window's texts use.
    juce::juce_wchar characterOf(const juce::Font& font, int glyphNumber)
    {
        auto& table = tables[font.getTypefacePtr().get()];

        if (table.empty())
        {
            juce::String candidates;
            for (juce::juce_wchar c = 32; c < 0x250; ++c)
                candidates << juce::String::charToString(c);
            for (juce::juce_wchar c = 0x2000; c < 0x2800; ++c)
                candidates << juce::String::charToString(c);

            juce::Array<int> numbers;
            juce::Array<float> offsets;
            font.getGlyphPositions(candidates, numbers, offsets);

            int index = 0;
            for (auto character = candidates.getCharPointer(); !character.isEmpty() && index < numbers.size();
                 ++character, ++index)
                if (numbers[index] > 0)
                    table.emplace(numbers[index], *character);
        }

        const auto found = table.find(glyphNumber);
        return found != table.end() ? found->second : (juce::juce_wchar)'?';
    }

    std::vector<Glyph> glyphs;
    std::map<const juce::Typeface*, std::map<int, juce::juce_wchar>> tables;
};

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
    painting.texts = recorder.texts();
    return painting;
}
} // namespace zelvorin::test
