#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

// One of the theme's faces, completed from the system: a character the face
// lacks (a script it was not made for, U+FFFD) is drawn from an installed face
// that has it, scaled to the same ascent, in the same colour; every other
// character, with its kerning, is the theme's own. When no installed face has
// the character, the theme's face draws it as it always did.
//
// The faces' outlines carry no hinting JUCE uses, so at the window's small
// sizes an x-height between two pixel rows blurs the top of every lower-case
// letter into the row above it, where Inter keeps the dot of its "i" less than
// a pixel away: "Disc" read "Dlsc". Below 20 px the theme's own glyphs are
// fitted to the pixel rows: the x-height and the capital height land on whole
// pixels, and a dot or accent over a lower-case letter keeps a clear row
// between itself and the letter.
class ThemeTypeface : public juce::Typeface
{
public:
    ThemeTypeface(juce::Typeface::Ptr face, bool medium);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth(const juce::String& text) override;
    void getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs,
                           juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph(int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph(int glyphNumber, const juce::AffineTransform& transform,
                                          float fontHeight) override;
    bool isHinted() const override;

    // Whether the face draws the character with a glyph of its own rather than
    // its missing-glyph box. Blanks count as its own.
    static bool hasOwnGlyph(juce::Typeface& face, juce::juce_wchar character);

private:
    struct Fill
    {
        juce::Typeface::Ptr face; // null: the theme's face draws the character
        float scale = 1.0f;       // the fill face's units in the theme face's
    };

    Fill fillFor(juce::juce_wchar character);
    void fitToPixelRows(juce::Path& path, float fontHeight) const;
    Fill findFill(juce::juce_wchar character);

    const juce::Typeface::Ptr face;
    const bool medium;
    float xHeight = 0.0f, capHeight = 0.0f; // above the baseline, in units of the font's height
    juce::CriticalSection lock;
    std::map<juce::juce_wchar, Fill> fills;
    std::vector<juce::Typeface::Ptr> found; // tried first: one script's characters tend to come together

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ThemeTypeface)
};
