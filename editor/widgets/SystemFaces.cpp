/*
 * Ranks the installed faces with fontconfig for a sans-serif text of the wanted weight, then has
 * FreeType open those that cover the character, best first, until one loads. The face handed back
 * keeps its FreeType handles open for its whole life and converts a glyph to a JUCE path only when
 * that character is first asked for. On platforms other than Linux and BSD the lookup answers
 * null.
 */
#include "editor/widgets/SystemFaces.h"

#if JUCE_LINUX || JUCE_BSD
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace
{
// JUCE 7 finds installed faces only in .ttf, .otf, .pfb and .pcf files, and
// only the first face of a file, while many faces for other scripts come in
// font collections (.ttc). This reads any face fontconfig names, from its file,
// as JUCE's own faces do: outlines in units of the face's height, glyphs
// numbered by character.
class FileFace : public juce::CustomTypeface
{
public:
    // Each face gets a FreeType library of its own, so it shares no FreeType state with another.
    // Every early return has to release what was opened so far; once the constructor has run, the
    // destructor does it.
    static juce::Typeface::Ptr load(const char* file, int index, juce::juce_wchar character)
    {
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0)
            return nullptr;

        FT_Face face = nullptr;
        if (FT_New_Face(library, file, index, &face) != 0)
        {
            FT_Done_FreeType(library);
            return nullptr;
        }

        // Index 0 is FreeType's missing glyph, so the face must really map this character. A
        // bitmap-only face has no outlines to read, and a height of zero or less would spoil the
        // division that makes the scale.
        if (FT_Get_Char_Index(face, (FT_ULong)character) == 0 ||
            (face->face_flags & FT_FACE_FLAG_SCALABLE) == 0 || face->ascender - face->descender <= 0)
        {
            FT_Done_Face(face);
            FT_Done_FreeType(library);
            return nullptr;
        }

        return new FileFace(library, face);
    }

    ~FileFace() override
    {
        // The face goes first: closing the library also frees the faces still open in it, so the
        // other order would release this one twice.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }

    // Called by the base class for a character it has not stored yet. Something is stored in every
    // case, if only an empty shape with no advance, so returning true holds and the same character
    // is not looked up in the file again.
    bool loadGlyphIfPossible(juce::juce_wchar character) override
    {
        const auto index = FT_Get_Char_Index(face, (FT_ULong)character);
        const float scale = 1.0f / (float)(face->ascender - face->descender);

        juce::Path shape;
        float advance = 0.0f;

        // A character the face lacks is blank here, never another face's box.
        if (index != 0 &&
            FT_Load_Glyph(face, index,
                          FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM |
                              FT_LOAD_NO_HINTING) == 0 &&
            face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
        {
            Outline outline{shape, scale};
            FT_Outline_Funcs funcs{
                &Outline::moveTo, &Outline::lineTo, &Outline::conicTo, &Outline::cubicTo, 0, 0};
            // A non-zero result means the walk stopped part way. The half-built shape is dropped,
            // while the advance below is still taken, so the text keeps its spacing.
            if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &outline) != 0)
                shape.clear();
            shape.closeSubPath();
            advance = (float)face->glyph->metrics.horiAdvance * scale;
        }

        addGlyph(character, shape, advance);
        return true;
    }

private:
    FileFace(FT_Library libraryToUse, FT_Face faceToUse) : library(libraryToUse), face(faceToUse)
    {
        // The ascent is a share of the full height, like the outlines: ascender 800 and descender
        // -200 give 800 / 1000 = 0.8.
        setCharacteristics(juce::String::fromUTF8(face->family_name != nullptr ? face->family_name : ""),
                           juce::String::fromUTF8(face->style_name != nullptr ? face->style_name : ""),
                           (float)face->ascender / (float)(face->ascender - face->descender), L' ');
    }

    struct Outline
    {
        juce::Path& path;
        float scale;

        float x(const FT_Vector* v) const { return (float)v->x * scale; }
        // Font units count upwards and JUCE's y downwards, hence the minus. With a height of 1000
        // units the scale is 0.001, so a point 700 units above the baseline lands at y = -0.7.
        float y(const FT_Vector* v) const { return -(float)v->y * scale; }

        static int moveTo(const FT_Vector* to, void* user)
        {
            auto& o = *static_cast<Outline*>(user);
            // FreeType starts each contour with a move and sends no closing call, so the previous
            // contour is closed here and the last one after the walk.
            o.path.closeSubPath();
            o.path.startNewSubPath(o.x(to), o.y(to));
            return 0;
        }

        static int lineTo(const FT_Vector* to, void* user)
        {
            auto& o = *static_cast<Outline*>(user);
            o.path.lineTo(o.x(to), o.y(to));
            return 0;
        }

        static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
        {
            auto& o = *static_cast<Outline*>(user);
            o.path.quadraticTo(o.x(control), o.y(control), o.x(to), o.y(to));
            return 0;
        }

        static int cubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to,
                           void* user)
        {
            auto& o = *static_cast<Outline*>(user);
            o.path.cubicTo(o.x(control1), o.y(control1), o.x(control2), o.y(control2), o.x(to), o.y(to));
            return 0;
        }
    };

    FT_Library library;
    FT_Face face;
};

// A few candidates are enough: the best that loads is taken.
constexpr int maxCandidates = 4;
} // namespace

juce::Typeface::Ptr loadSystemFaceWith(juce::juce_wchar character, bool medium)
{
    FcCharSet* wanted = FcCharSetCreate();
    FcPattern* pattern = FcPatternCreate();
    juce::Typeface::Ptr loaded;

    if (wanted != nullptr && pattern != nullptr)
    {
        FcCharSetAddChar(wanted, (FcChar32)character);
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
        FcPatternAddInteger(pattern, FC_WEIGHT, medium ? FC_WEIGHT_MEDIUM : FC_WEIGHT_REGULAR);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // The user's configuration and the defaults have to be filled in before sorting, since the
        // sort compares complete patterns.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);

        FcResult result = FcResultNoMatch;
        // FcFalse keeps the list untrimmed. The order is by closeness to the whole pattern, so a
        // face high in the list may still lack the character, which is why each one's own
        // character set is checked below.
        if (FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result))
        {
            int tried = 0;
            for (int i = 0; i < sorted->nfont && loaded == nullptr && tried < maxCandidates; ++i)
            {
                FcPattern* font = sorted->fonts[i];
                FcCharSet* has = nullptr;
                FcChar8* file = nullptr;
                int index = 0;
                if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch || has == nullptr ||
                    !FcCharSetHasChar(has, (FcChar32)character) ||
                    FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
                    continue;
                FcPatternGetInteger(font, FC_INDEX, 0, &index);

                // Only faces that claim the character count as tried; those skipped above do not
                // use up the limit.
                ++tried;
                loaded = FileFace::load(reinterpret_cast<const char*>(file), index, character);
            }
            // The file name belongs to a pattern in this set, so the set may go only after the
            // loading is done.
            FcFontSetDestroy(sorted);
        }
    }

    if (pattern != nullptr)
        FcPatternDestroy(pattern);
    if (wanted != nullptr)
        FcCharSetDestroy(wanted);
    return loaded;
}
#else
juce::Typeface::Ptr loadSystemFaceWith(juce::juce_wchar, bool)
{
    return nullptr;
}
#endif
