/*
 * Supplies the editor's fonts and the text measuring, wrapping and shortening built on them. A
 * theme names a family and a style; fontFor tries the embedded faces first and then the installed
 * fonts. Two levels of fitting rest on textWidth: shortenName cuts a single name, and
 * fitQuotedNames searches for the width at which the quoted names in a sentence must be cut. The
 * curly quotation marks written by quoted are what the wrapping and fitting code looks for, so
 * they have to change together.
 */
#include "editor/widgets/EditorText.h"

#include "editor/widgets/ThemeTypeface.h"

#include <FontData.h>

#include <array>

const juce::String dotSeparator = juce::String::fromUTF8(" \xc2\xb7 ");
const juce::String ellipsis = juce::String::fromUTF8("\xe2\x80\xa6");
const juce::StringArray exampleRequests{"Make the drums ring like bells", "Tape wobble delay",
                                        "Gate the reverb to 1/16 notes", "Glue for the drum bus"};

namespace
{
// The themes keep the faces they were designed with; none of them exists on
// Linux, and a missing family falls back to a face with other metrics and no
// medium weight. These free faces stand in for them.
struct StandIn
{
    const char* family;
    const char* style;
    const char* file;
};

constexpr std::array<StandIn, 6> standIns{{
    {"Avenir Next", "Regular", "Lato-Regular.ttf"},
    {"Avenir Next", "Medium", "Lato-Medium.ttf"},
    {"Helvetica Neue", "Regular", "Inter-Regular.otf"},
    {"Helvetica Neue", "Medium", "Inter-Medium.otf"},
    {"Georgia", "Bold", "DejaVuSerif-Bold.ttf"},
    {"Baskerville", "Italic", "EBGaramond12-Italic.otf"},
}};

// Finds the face by its original file name and loads it through the resource name at the same
// index. On a miss a debug build stops here; otherwise the null result leaves that entry empty,
// and fontFor turns to the installed fonts.
juce::Typeface::Ptr loadEmbedded(const char* file)
{
    for (int i = 0; i < ZelvorinFontData::namedResourceListSize; ++i)
    {
        if (juce::String(ZelvorinFontData::originalFilenames[i]) != file)
            continue;

        int size = 0;
        const auto* data = ZelvorinFontData::getNamedResource(ZelvorinFontData::namedResourceList[i], size);
        return juce::Typeface::createSystemTypefaceFor(data, (size_t)size);
    }

    jassertfalse; // a face listed above is missing from resources/fonts
    return nullptr;
}

// Loaded once, on first use; released with JUCE's other shutdown objects,
// before the font machinery they belong to.
class StandInFaces : public juce::DeletedAtShutdown
{
public:
    StandInFaces()
    {
        for (size_t i = 0; i < standIns.size(); ++i)
            if (auto face = loadEmbedded(standIns[i].file))
                faces[i] = new ThemeTypeface(face, juce::String(standIns[i].style) != "Regular" &&
                                                       juce::String(standIns[i].style) != "Italic");
    }

    // Resets the singleton's pointer, so a later getInstance builds the faces anew instead of
    // returning a deleted object.
    ~StandInFaces() override { clearSingletonInstance(); }

    juce::Typeface::Ptr find(const juce::String& family, const juce::String& style) const
    {
        // Family and style must both match exactly. "Avenir Next" with "Medium" gives the second
        // entry, while "Georgia" with "Regular" has none and returns null.
        for (size_t i = 0; i < standIns.size(); ++i)
            if (family == standIns[i].family && style == standIns[i].style)
                return faces[i];

        return nullptr;
    }

    JUCE_DECLARE_SINGLETON(StandInFaces, false)

private:
    std::array<juce::Typeface::Ptr, standIns.size()> faces;
};

JUCE_IMPLEMENT_SINGLETON(StandInFaces)

juce::Font fontFor(const juce::String& family, const juce::String& style, float height)
{
    if (auto face = StandInFaces::getInstance()->find(family, style))
        return juce::Font(face).withHeight(height);

    return juce::Font(family, style, height);
}
} // namespace

juce::Font themeFont(const Theme& theme, float height, bool medium)
{
    return fontFor(theme.bodyFont, medium ? theme.mediumStyle : theme.regularStyle, height);
}

juce::Font themeFont(float height, bool medium)
{
    return themeFont(getCurrentTheme(), height, medium);
}

juce::Font titleFontAt(const Theme& theme, float height)
{
    return fontFor(theme.titleFont, theme.titleStyle, height);
}

float textWidth(const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    // The last argument counts white space, so trailing spaces add to the width; callers that
    // don't want them have to trim first.
    return glyphs.getBoundingBox(0, -1, true).getWidth();
}

void applyThemeFont(juce::TextEditor& editor, const juce::Font& font, juce::Colour colour)
{
    const auto& theme = getCurrentTheme();
    editor.setFont(font);
    // setFont and the text colour govern text entered later; the two calls for all text bring what
    // is already in the editor into line, as a theme change needs.
    editor.applyFontToAllText(font);
    editor.setColour(juce::TextEditor::textColourId, colour);
    editor.applyColourToAllText(colour);
    editor.setColour(juce::TextEditor::highlightColourId, theme.accent.withAlpha(0.2f));
    editor.setColour(juce::TextEditor::highlightedTextColourId, theme.text);
    editor.setColour(juce::CaretComponent::caretColourId, theme.text);
}

void drawCaps(juce::Graphics& g, const juce::String& text, float x, float baselineY, float size,
              juce::Colour colour)
{
    if (text.isEmpty())
        return;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(themeFont(size, true), text.toUpperCase(), x, baselineY);

    const float spacing = size * 0.09f;
    // The shift grows with the index: at size 10 the spacing is 0.9 px, so the glyph at index 3
    // moves 2.7 px. The drawn text is therefore wider than textWidth reports for the same
    // capitals.
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        glyphs.getGlyph(i).moveBy(spacing * (float)i, 0.0f);

    g.setColour(colour);
    glyphs.draw(g);
}

void drawCheckMark(juce::Graphics& g, float left, float top, float size)
{
    // The mark fills only half of size, and it is stroked in the colour already set on g. At size
    // 20 it is about 10 px wide with a 1.8 px line; the 1.2 px minimum takes over below a size of
    // about 13.
    const float side = 0.5f * size;
    juce::Path mark;
    mark.startNewSubPath(left, top + 0.55f * side);
    mark.lineTo(left + 0.36f * side, top + 0.92f * side);
    mark.lineTo(left + side, top + 0.05f * side);
    g.strokePath(mark, juce::PathStrokeType(juce::jmax(1.2f, 0.09f * size), juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded));
}

juce::TextLayout makeTextLayout(const juce::String& text, const juce::Font& font, juce::Colour colour,
                                float width)
{
    juce::AttributedString attributed;
    attributed.append(text, font, colour);
    attributed.setJustification(juce::Justification::topLeft);
    attributed.setWordWrap(juce::AttributedString::byWord);

    juce::TextLayout layout;
    layout.createLayout(attributed, width);
    return layout;
}

namespace
{
// The text with line breaks where it wraps by word at the width, a quoted
// name kept whole on one line when it fits on one.
juce::String breakLines(const juce::String& text, const juce::Font& font, float width)
{
    const auto open = juce::String::charToString((juce::juce_wchar)0x201C);
    const auto close = juce::String::charToString((juce::juce_wchar)0x201D);

    juce::StringArray lines;
    for (const auto& paragraph : juce::StringArray::fromLines(text))
    {
        // Words, with the words of a quoted name joined into one.
        juce::StringArray words;
        juce::String name;
        for (const auto& word : juce::StringArray::fromTokens(paragraph, " ", ""))
        {
            // An open name collects words until one holds the closing mark, so “Tape wobble delay”
            // becomes a single entry. A word with both marks, such as “Glue”, needs no joining and
            // is added as it is.
            if (name.isNotEmpty())
                name << " " << word;
            else if (word.contains(open) && !word.fromFirstOccurrenceOf(open, false, false).contains(close))
                name = word;
            else
                words.add(word);

            if (name.isNotEmpty() && word.contains(close))
            {
                // A name wider than a whole line goes back to separate words, since keeping it
                // together could not work.
                if (textWidth(font, name) <= width)
                    words.add(name);
                else
                    words.addTokens(name, " ", "");
                name.clear();
            }
        }
        // The closing mark never came in this paragraph, so the collected words are returned and
        // no text is lost.
        if (name.isNotEmpty())
            words.addTokens(name, " ", "");

        juce::String line;
        for (const auto& word : words)
        {
            const auto longer = line.isEmpty() ? word : line + " " + word;
            // A first word that is too wide stays on its line without an empty line before it.
            // Double spaces arrive as empty words and leave a space at the end of longer, which
            // the trim keeps out of the measurement.
            if (line.isNotEmpty() && textWidth(font, longer.trimEnd()) > width)
            {
                lines.add(line);
                line = word;
            }
            else
            {
                line = longer;
            }
        }
        lines.add(line);
    }
    return lines.joinIntoString("\n");
}
} // namespace

juce::TextLayout makeWrappedLayout(const juce::String& text, const juce::Font& font, juce::Colour colour,
                                   float width, juce::Justification justification)
{
    juce::AttributedString attributed;
    attributed.append(breakLines(text, font, width), font, colour);
    attributed.setJustification(justification);
    // The breaks are already in the text; wrapping stays on for a single word wider than the line.
    attributed.setWordWrap(juce::AttributedString::byWord);

    juce::TextLayout layout;
    layout.createLayout(attributed, width);
    return layout;
}

juce::String shortenName(const juce::String& name, const juce::Font& font, float width)
{
    if (textWidth(font, name) <= width)
        return name;

    // A third of what is kept comes from the end, where names that differ
    // only in their ending (a version's number) tell themselves apart; the
    // end starts with a whole word when that word is not too long.
    const int length = name.length();
    // Tries the longest result first and drops one character at a time, so the first that fits is
    // returned. For "Resonator low band" with kept at 9, the tail grows from 3 to the 4 letters of
    // the last word, giving "Reson…band".
    for (int kept = length - 1; kept > 1; --kept)
    {
        int tail = juce::jmax(1, kept / 3);
        const int wordStart = name.substring(0, length - tail).lastIndexOfChar(' ') + 1;
        // The limit of half leaves at least one character for the front, even when kept is 2.
        if (wordStart > 0 && length - wordStart <= kept / 2)
            tail = length - wordStart;
        const auto shortened =
            name.substring(0, kept - tail).trimEnd() + ellipsis + name.substring(length - tail).trimStart();
        if (textWidth(font, shortened) <= width)
            return shortened;
    }
    // The last resort is not measured and can be wider than a very small width.
    return name.substring(0, 1) + ellipsis;
}

juce::String fitQuotedNames(const juce::String& text, const juce::Font& font, float width, int maxLines)
{
    const auto fits = [&](const juce::String& candidate)
    {
        // One line is measured as drawText cuts it; more as the text layout wraps them.
        if (maxLines <= 1)
            return textWidth(font, candidate) <= width - 0.5f;
        // Counts lines with the layout that keeps quoted names whole, so the count holds for text
        // drawn through makeWrappedLayout.
        return makeWrappedLayout(candidate, font, juce::Colours::black, width, juce::Justification::topLeft)
                   .getNumLines() <= maxLines;
    };

    if (fits(text))
        return text;

    // The text split at its quotation marks: even parts are the sentence, odd parts the names.
    const auto open = juce::String::charToString((juce::juce_wchar)0x201C);
    const auto close = juce::String::charToString((juce::juce_wchar)0x201D);
    juce::StringArray parts;
    for (int from = 0;;)
    {
        const int start = text.indexOf(from, open);
        const int end = start < 0 ? -1 : text.indexOf(start + 1, close);
        if (end < 0)
        {
            parts.add(text.substring(from));
            break;
        }
        parts.add(text.substring(from, start + 1));
        parts.add(text.substring(start + 1, end));
        // The closing mark starts the next sentence part, so both marks survive when the name
        // between them is cut. “A” and “B” splits into five parts, with A and B at the odd places.
        // A mark that is never closed leaves the rest as plain sentence.
        from = end;
    }

    const auto withNamesAt = [&](float nameWidth)
    {
        juce::String shortened;
        for (int i = 0; i < parts.size(); ++i)
            shortened << (i % 2 == 1 ? shortenName(parts[i], font, nameWidth) : parts[i]);
        return shortened;
    };

    // The widest names that still fit, found by halving.
    float fitting = 0.0f, tooWide = 0.0f;
    for (int i = 1; i < parts.size(); i += 2)
        tooWide = juce::jmax(tooWide, textWidth(font, parts[i]));
    // Twelve halvings narrow a 400 px range to about 0.1 px. All names share one limit, so a name
    // already narrower than it stays whole.
    for (int i = 0; i < 12; ++i)
    {
        const float middle = 0.5f * (fitting + tooWide);
        (fits(withNamesAt(middle)) ? fitting : tooWide) = middle;
    }
    // Uses the last width that passed. If none did, this is still 0 and the names come out in
    // their shortest form, which may not fit; text without quoted names comes back unchanged.
    return withNamesAt(fitting);
}

juce::String quoted(const juce::String& text)
{
    return juce::String::fromUTF8("\xe2\x80\x9c") + text + juce::String::fromUTF8("\xe2\x80\x9d");
}
