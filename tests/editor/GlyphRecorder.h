#pragma once

// What a component draws as text: every glyph that goes through the renderer,
// with the font it was drawn in, whatever drew it (text, text layouts, text
// boxes, the look-and-feel).
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace zelvorin::test
{
struct DrawnGlyph
{
    juce::Font font;
    juce::juce_wchar character; // the window's faces number their glyphs by character
    juce::AffineTransform transform;
};

class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit GlyphRecorder(const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer(image) {}

    void drawGlyph(int glyphNumber, const juce::AffineTransform& transform) override
    {
        glyphs.push_back({getFont(), (juce::juce_wchar)glyphNumber, transform});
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
