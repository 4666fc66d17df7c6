// Bytes from outside become well-formed text in one way, wherever they enter.
#include "pipeline/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// U+FFFD, the Unicode replacement character, as its three UTF-8 bytes.
const std::string replacement = "\xef\xbf\xbd";

TEST(Utf8Text, EachIllFormedPartBecomesOneReplacementCharacter)
{
    struct Case
    {
        const char* name;
        std::string bytes, expected;
    };
    const auto& r = replacement;
    // A truncated but so far valid sequence, such as e2 82, becomes one replacement. Bytes that
    // can't begin or continue a valid sequence count singly: ed can't be followed by a0, so the
    // surrogate gives three. The zero byte is replaced too, and its string needs the explicit
    // length 3 because a C string would end there.
    const Case cases[] = {
        {"well-formed text stays", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8"},
        {"a lone lead byte", "g\xf0\", 0.5", "g" + r + "\", 0.5"},
        {"an overlong slash",
         "a\xc0\xaf"
         "b",
         "a" + r + r + "b"},
        {"a surrogate", "a\xed\xa0\x80z", "a" + r + r + r + "z"},
        {"a sequence cut at the end", "end \xe2\x82", "end " + r},
        {"a stray continuation byte", "a\x80z", "a" + r + "z"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r},
        {"a zero byte", std::string("a\0z", 3), "a" + r + "z"},
        {"Latin-1 bytes", "caf\xe9!", "caf" + r + "!"},
    };
    for (const auto& c : cases)
    {
        // Text is well formed exactly when repair leaves it unchanged, so the table needs no
        // separate flag.
        EXPECT_EQ(zelvorin::isWellFormedText(c.bytes), c.bytes == c.expected) << c.name;
        EXPECT_EQ(zelvorin::wellFormedText(c.bytes), c.expected) << c.name;
    }
}

TEST(Utf8Text, CutsOnlyBetweenWholeCharacters)
{
    // Two letters and a three-byte character: limits 3 and 4 fall inside it and back up to 2.
    const std::string text = "ab\xe2\x82\xac";
    EXPECT_EQ(zelvorin::wholeCharactersWithin(text, 5), 5u);
    EXPECT_EQ(zelvorin::wholeCharactersWithin(text, 4), 2u);
    EXPECT_EQ(zelvorin::wholeCharactersWithin(text, 3), 2u);
    EXPECT_EQ(zelvorin::wholeCharactersWithin(text, 2), 2u);
    EXPECT_EQ(zelvorin::wholeCharactersWithin(text, 9), 5u);
}
} // namespace
