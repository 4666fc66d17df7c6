/*
 * Checks how text is shortened to a maximum length, both through the input filter on a real JUCE
 * text editor and through the helper functions alone. Pastes go through insertTextAtCaret, so the
 * results include what the editor itself does with line breaks and the selection.
 */
#include "editor/widgets/TextLimit.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

using namespace zelvorin::test;

namespace
{
struct LimitCase
{
    const char* name;
    bool multiLine;
    const char* before; // the box's text
    // Replaced by the paste. An empty range only places the caret, as {2, 2} does after "ab".
    juce::Range<int> selected;
    const char* pasted;
    const char* after; // the box's text after the paste
    bool cut;
};

TEST(TextLimit, KeepsPastesWithinTheLimitAndSaysWhenItCut)
{
    ensureJuceInitialised();
    // The limit is 8 in every case. In a multi-line box "\r\n" counts as one character, so the 12
    // characters of "a\r\nb\r\nc\r\nd\r\n" become 8 and fit. In a single-line box the two become
    // two spaces, so "abc\r\ndefgh" counts 10 and loses "gh".
    const LimitCase cases[] = {
        {"fits", true, "", {}, "abc", "abc", false},
        {"fits exactly", true, "ab", {2, 2}, "cdefgh", "abcdefgh", false},
        {"cut", true, "ab", {2, 2}, "cdefghi", "abcdefgh", true},
        {"selection makes room", true, "abcdefgh", {0, 8}, "12345678", "12345678", false},
        {"full box takes nothing", true, "abcdefgh", {8, 8}, "x", "abcdefgh", true},
        {"line breaks become plain", true, "", {}, "a\r\nb\r\nc", "a\nb\nc", false},
        {"line breaks count once", true, "", {}, "a\r\nb\r\nc\r\nd\r\n", "a\nb\nc\nd\n", false},
        {"cut inside a line break", true, "abcdefg", {7, 7}, "\r\n", "abcdefg\n", false},
        {"cut after a line break", true, "abcdef", {6, 6}, "\r\nxy", "abcdef\nx", true},
        {"single line counts both", false, "", {}, "abc\r\ndefgh", "abc  def", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::TextEditor box;
        box.setMultiLine(c.multiLine);
        int cuts = 0;
        const auto countCut = [&cuts](int maxLength)
        {
            EXPECT_EQ(maxLength, 8);
            ++cuts;
        };
        // The box owns the filter because of the second argument, so nothing here deletes it.
        box.setInputFilter(new TextLimit(8, countCut), true);
        box.setText(c.before, false);
        box.setHighlightedRegion(c.selected);
        box.insertTextAtCaret(c.pasted);
        EXPECT_EQ(box.getText(), c.after);
        // One paste reports at most one cut, however many characters it loses, and a paste that
        // fits exactly reports none.
        EXPECT_EQ(cuts, c.cut ? 1 : 0);
    }
}

// JUCE's own paste keeps the clipboard's bytes as they came; the box and the
// window's own texts hold U+FFFD in place of ill-formed ones.
TEST(TextLimit, IllFormedBytesBecomeReplacementCharacters)
{
    ensureJuceInitialised();
    // The quote after the lone lead byte f0 must survive: only the broken byte is replaced, not
    // what follows it. The pair c0 af gives two replacement characters, one for each byte.
    const juce::String raw(juce::CharPointer_UTF8("g\xf0\", 0.5 \xc0\xaf."));
    const auto expected = juce::String::fromUTF8("g\xef\xbf\xbd\", 0.5 \xef\xbf\xbd\xef\xbf\xbd.");

    juce::TextEditor box;
    box.setMultiLine(true);
    box.setInputFilter(new TextLimit(100), true);
    box.insertTextAtCaret(raw);
    EXPECT_EQ(box.getText(), expected);
    EXPECT_EQ(limitText(raw, 100), expected);
}

TEST(TextLimit, HelpersAndNotice)
{
    EXPECT_EQ(limitText("abcdef", 4), "abcd");
    EXPECT_EQ(limitText("abc", 4), "abc");
    // Line breaks are converted before counting: "a\nb\n" is already 4 characters, so "cd" goes.
    EXPECT_EQ(limitText("a\r\nb\r\ncd", 4), "a\nb\n");
    // Only the pair "\r\n" is converted; a lone "\r" stays.
    EXPECT_EQ(withPlainLineBreaks("a\r\n\r\nb\rc\n"), "a\n\nb\rc\n");
    EXPECT_EQ(textCutNotice(80), "Only the first 80 characters were kept.");
    EXPECT_EQ(textCutNotice(4000), "Only the first 4,000 characters were kept.");
    EXPECT_EQ(textCutNotice(65536), "Only the first 65,536 characters were kept.");
    EXPECT_EQ(textCutNotice(1234567), "Only the first 1,234,567 characters were kept.");
}
} // namespace
