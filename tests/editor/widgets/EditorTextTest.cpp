/*
 * Checks the editor's text helpers: which typeface each theme's fonts resolve to, how wide text
 * measures, and how it is drawn, spaced and wrapped. Most drawing checks paint black text on a
 * cleared image and judge the result by where the alpha shows ink, so they need no stored
 * reference pictures. Where an exact width would depend on the font, two measurements are compared
 * with each other instead.
 */
#include "editor/widgets/EditorText.h"
#include "support/JuceTestEnvironment.h"
#include "editor/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace zelvorin::test;

namespace
{
// One expected result: the typeface and style names that a theme's font for the given role must
// resolve to.
struct FaceCase
{
    int themeId;
    const char* role; // "body", "medium" or "title"
    const char* typeface;
    const char* style;
};

juce::Font fontFor(const FaceCase& c)
{
    const auto& theme = getTheme(c.themeId);
    // Wrapping the role in a juce::String compares the characters; two plain char pointers would
    // be compared by address. A role that is neither "title" nor "medium" gives the regular body
    // font.
    if (juce::String(c.role) == "title")
        return titleFontAt(theme, 16.0f);
    return themeFont(theme, 16.0f, juce::String(c.role) == "medium");
}

// Leftmost and rightmost columns with any ink; last is -1 when there is none.
struct Ink
{
    int first, last;
};

// Alpha above 40 of 255 counts as ink, about 16 %, so the faintest edge pixels do not widen the
// result.
Ink inkColumns(const juce::Image& image)
{
    // Both start outside the image, so the first inked column replaces them. A blank image of
    // width 80 returns {80, -1}, which is why callers test last.
    int first = image.getWidth(), last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt(x, y).getAlpha() > 40)
            {
                first = juce::jmin(first, x);
                last = juce::jmax(last, x);
            }
    return {first, last};
}
} // namespace

TEST(EditorText, EveryThemeFaceIsAnEmbeddedStandIn)
{
    ensureJuceInitialised();

    // Themes may share a body face and still differ in the title, as 0 and 3 do, so each role has
    // its own row.
    const FaceCase cases[] = {
        {0, "body", "Lato", "Regular"},           {0, "medium", "Lato", "Medium"},
        {0, "title", "DejaVu Serif", "Bold"},     {1, "body", "Inter", "Regular"},
        {1, "medium", "Inter", "Medium"},         {1, "title", "Inter", "Medium"},
        {2, "body", "Inter", "Regular"},          {2, "title", "Inter", "Medium"},
        {3, "body", "Lato", "Regular"},           {3, "medium", "Lato", "Medium"},
        {3, "title", "EB Garamond", "12 Italic"},
    };

    for (const auto& c : cases)
    {
        const auto font = fontFor(c);
        // Asks for the face that was really loaded. The names on the font object alone would only
        // repeat the request and would not show that a substitute had been used.
        const auto face = font.getTypefacePtr();
        ASSERT_NE(face, nullptr) << themeKey(c.themeId) << " " << c.role;
        EXPECT_EQ(face->getName(), c.typeface) << themeKey(c.themeId) << " " << c.role;
        EXPECT_EQ(face->getStyle(), c.style) << themeKey(c.themeId) << " " << c.role;
        EXPECT_FLOAT_EQ(font.getHeight(), 16.0f);
    }
}

TEST(EditorText, EmbeddedFacesDrawTheWindowsPunctuation)
{
    ensureJuceInitialised();

    // Typographic quotes, the ellipsis and the separator appear in the window's texts.
    const juce::String marks[] = {juce::String::fromUTF8("\xe2\x80\x9c"),
                                  juce::String::fromUTF8("\xe2\x80\x9d"), ellipsis,
                                  juce::String::fromUTF8("\xc2\xb7"), "'"};

    for (int id : getThemeIds())
        for (const auto& font : {themeFont(getTheme(id), 40.0f), themeFont(getTheme(id), 40.0f, true),
                                 titleFontAt(getTheme(id), 40.0f)})
            for (const auto& mark : marks)
            {
                // A new image for each mark, so ink from one cannot count for the next. At size 40
                // the baseline at 50 leaves room above for quotes and below for the rest.
                juce::Image image(juce::Image::ARGB, 80, 80, true);
                juce::Graphics g(image);
                g.setColour(juce::Colours::black);
                g.setFont(font);
                g.drawSingleLineText(mark, 10, 50);
                // A mark that draws nothing leaves last at -1; a single inked column is enough to
                // pass.
                EXPECT_GE(inkColumns(image).last, 0)
                    << font.getTypefaceName() << " " << font.getTypefaceStyle() << " lacks " << mark;
            }
}

TEST(EditorText, TextWidthCountsTrailingBlanks)
{
    ensureJuceInitialised();
    const auto font = themeFont(getTheme(2), 15.0f, true);

    EXPECT_GT(textWidth(font, "Zelvorin"), 40.0f);
    // The two blanks must add more than 2 pixels; a measurement taken from the ink alone would
    // give the same width for both texts.
    EXPECT_GT(textWidth(font, "Zelvorin  "), textWidth(font, "Zelvorin") + 2.0f);
    EXPECT_NEAR(textWidth(font, "Zelvorin"), font.getStringWidthFloat("Zelvorin"), 0.5f);
    EXPECT_FLOAT_EQ(textWidth(font, ""), 0.0f);
    // Medium is wider than regular: the weights really differ.
    EXPECT_GT(textWidth(font, "Zelvorin"), textWidth(themeFont(getTheme(2), 15.0f), "Zelvorin"));
}

TEST(EditorText, SharedTexts)
{
    // The non-ASCII characters are written as UTF-8 bytes and go through fromUTF8, because a
    // juce::String built from a plain char pointer expects ASCII.
    EXPECT_EQ(dotSeparator, juce::String::fromUTF8(" \xc2\xb7 "));
    EXPECT_EQ(ellipsis, juce::String::fromUTF8("\xe2\x80\xa6"));
    // A hex escape takes in every hex digit after it. "T" is not one, so \x9c ends where it
    // should; a sample starting with a digit or a letter from a to f would need the literal split.
    EXPECT_EQ(quoted("Tape echo"), juce::String::fromUTF8("\xe2\x80\x9cTape echo\xe2\x80\x9d"));
    EXPECT_EQ(exampleRequests, juce::StringArray({"Make the drums ring like bells", "Tape wobble delay",
                                                  "Gate the reverb to 1/16 notes", "Glue for the drum bus"}));
}

TEST(EditorText, ApplyThemeFontStylesExistingText)
{
    ensureJuceInitialised();
    ScopedTheme theme(1);
    juce::TextEditor editor;
    // The text goes in before the first styling, since a TextEditor's setFont alone affects only
    // text added later.
    editor.setText("already here");

    applyThemeFont(editor, themeFont(getTheme(1), 15.0f), getTheme(1).mutedText);
    const int smallWidth = editor.getTextWidth();
    // Only the font and the text colour are passed in, so the selection and caret colours checked
    // below have to come from the current theme.
    applyThemeFont(editor, themeFont(getTheme(1), 30.0f), getTheme(1).mutedText);

    EXPECT_EQ(editor.getFont().getTypefaceName(), "Inter");
    EXPECT_EQ(editor.findColour(juce::TextEditor::textColourId), getTheme(1).mutedText);
    EXPECT_EQ(editor.findColour(juce::TextEditor::highlightColourId), getTheme(1).accent.withAlpha(0.2f));
    EXPECT_EQ(editor.findColour(juce::TextEditor::highlightedTextColourId), getTheme(1).text);
    EXPECT_EQ(editor.findColour(juce::CaretComponent::caretColourId), getTheme(1).text);
    // The text already there grew with the font.
    EXPECT_NEAR(editor.getTextWidth() - smallWidth,
                textWidth(themeFont(getTheme(1), 30.0f), "already here") -
                    textWidth(themeFont(getTheme(1), 15.0f), "already here"),
                2.0f);
}

TEST(EditorText, DrawCapsSpacesLettersByANinthOfTheSize)
{
    ensureJuceInitialised();
    const float size = 20.0f;

    juce::Image empty(juce::Image::ARGB, 200, 40, true);
    {
        juce::Graphics g(empty);
        // Empty text must be accepted and leave no ink.
        drawCaps(g, "", 10.0f, 30.0f, size, juce::Colours::black);
    }
    EXPECT_LT(inkColumns(empty).last, 0);

    juce::Image spaced(juce::Image::ARGB, 200, 40, true), plain(juce::Image::ARGB, 200, 40, true);
    {
        juce::Graphics g(spaced);
        // Passed in lower case and compared with "IIII", so the check also fails if the text is
        // not turned into capitals. The inner blocks finish each drawing before its pixels are
        // read.
        drawCaps(g, "iiii", 10.0f, 30.0f, size, juce::Colours::black);
    }
    {
        juce::Graphics g(plain);
        g.setColour(juce::Colours::black);
        g.setFont(themeFont(size, true));
        g.drawSingleLineText("IIII", 10, 30);
    }

    // Three gaps of 0.09 em between four glyphs; the text is set in capitals.
    const auto spacedInk = inkColumns(spaced), plainInk = inkColumns(plain);
    // Spacing starts after the first letter, so both texts begin in the same column. The last
    // letter then moves by 3 × 20 × 0.09 = 5.4 pixels, give or take one for rounding to whole
    // columns.
    EXPECT_EQ(spacedInk.first, plainInk.first);
    EXPECT_NEAR(spacedInk.last - plainInk.last, 3 * size * 0.09f, 1.0f);
}

TEST(EditorText, TextLayoutWrapsByWord)
{
    ensureJuceInitialised();
    const auto font = themeFont(getTheme(2), 13.0f);
    const juce::String text = "Put every control back where it was when this effect was made";

    const auto wide = makeTextLayout(text, font, juce::Colours::black, 1000.0f);
    const auto narrow = makeTextLayout(text, font, juce::Colours::black, 120.0f);

    EXPECT_EQ(wide.getNumLines(), 1);
    // At least three lines, which fits the next check that the height more than doubles. The lines
    // may pass the 120-pixel limit by half a pixel, to allow for rounding.
    EXPECT_GT(narrow.getNumLines(), 2);
    EXPECT_GT(narrow.getHeight(), wide.getHeight() * 2.0f);
    for (int i = 0; i < narrow.getNumLines(); ++i)
        EXPECT_LE(narrow.getLine(i).getLineBoundsX().getEnd(), 120.5f);
}

// Draws a single "i" at the small sizes and turns the picture into a string with one character per
// pixel row, so that the gap under the dot can be found by searching text.
TEST(EditorText, TheDotOfAnIStandsClearOfItsStemAtSmallSizes)
{
    ensureJuceInitialised();

    for (const int id : getThemeIds())
        for (const float size : {11.0f, 11.5f, 12.0f, 12.5f, 13.0f, 14.0f})
            for (const bool medium : {false, true})
            {
                juce::Image image(juce::Image::ARGB, 16, 24, true);
                {
                    juce::Graphics g(image);
                    g.setColour(juce::Colours::black);
                    g.setFont(themeFont(getTheme(id), size, medium));
                    g.drawSingleLineText("i", 4, 18);
                }

                // Rows with ink, top to bottom: the dot, then at least one blank row, then the stem.
                juce::String rows;
                for (int y = 0; y < image.getHeight(); ++y)
                {
                    // The strongest pixel decides for the whole row. With the limit at 12 of 255
                    // even a faint smear counts as ink, so a gap has to be almost empty to pass.
                    int ink = 0;
                    for (int x = 0; x < image.getWidth(); ++x)
                        ink = juce::jmax(ink, (int)image.getPixelAt(x, y).getAlpha());
                    rows << (ink > 12 ? "#" : ".");
                }
                // The blank rows above and below the letter are cut off first, otherwise the one
                // under the stem would look like the gap. "...#.#####.." becomes "#.#####" and
                // passes; a letter whose dot touches its stem becomes "#######" and fails.
                const auto inked = rows.trimCharactersAtStart(".").trimCharactersAtEnd(".");
                EXPECT_TRUE(inked.contains("#.") &&
                            inked.fromFirstOccurrenceOf(".", false, false).contains("#"))
                    << getTheme(id).key << " at " << size << (medium ? " medium" : "") << ": " << rows;
            }
}
