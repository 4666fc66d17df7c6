/*
 * Pins the prompt texts and the functions that join them with a user's request, project
 * description, failed code and error report. The template is checked by size, hash and known ends;
 * the later tests then use it as a fixed prefix and compare the rest of each prompt literally.
 * Trimming and the project block are tested on their own first, since the expected prompts build
 * on their results.
 */
#include "pipeline/PromptTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

namespace zelvorin
{
namespace
{
// 64-bit FNV-1a: each byte is XORed in before the multiplication, which wraps modulo 2^64. The
// loop variable is unsigned because a negative char would sign-extend and change the upper bits of
// the hash.
uint64_t fnv1a(std::string_view text)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text)
    {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Resumes one character after each match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t countOf(const std::string& text, std::string_view part)
{
    size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The leading line feed makes the empty line before the heading, because the text in front already
// ends in a line feed.
const std::string effectHeading = "\nThe effect I want:\n";
const std::string projectHeading = "\nAbout my project, so the effect suits it:\n";

TEST(PromptTemplate, IsTheExactSixtyOneLineAsciiText)
{
    // Size, line count and last character come before the hash because their failures show what
    // changed, while a hash mismatch only shows that something did. A deliberate edit of the
    // template must update all of these numbers.
    EXPECT_EQ(promptTemplate.size(), 4258u);
    EXPECT_EQ(std::count(promptTemplate.begin(), promptTemplate.end(), '\n'), 61);
    EXPECT_EQ(promptTemplate.back(), '\n');
    EXPECT_EQ(promptTemplate.find('\r'), std::string_view::npos);
    // Without the cast, a platform with signed char would see bytes from 0x80 up as negative and
    // let them pass.
    EXPECT_TRUE(std::all_of(promptTemplate.begin(), promptTemplate.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    // Pins every byte: the chat is taught with this text and the reply format depends on it.
    EXPECT_EQ(fnv1a(promptTemplate), 0xae744d3f4ec88114ull);

    const std::string_view opening =
        "Write one audio effect in the Faust language (version 2.88) for a stereo "
        "plugin.\n\nRules:\n- Start with: import(\"stdfaust.lib\");\n";
    EXPECT_EQ(promptTemplate.substr(0, opening.size()), opening);
    const std::string_view ending = "\nReply with one code block marked ```faust and nothing else.\n";
    EXPECT_EQ(promptTemplate.substr(promptTemplate.size() - ending.size()), ending);
}

TEST(PromptTemplate, EchoLineIsTheFirstLine)
{
    EXPECT_EQ(promptEchoLine,
              "Write one audio effect in the Faust language (version 2.88) for a stereo plugin.");
    // Takes one character more than the echo line, so the line feed must follow at once and the
    // echo line is the complete first line.
    EXPECT_EQ(promptTemplate.substr(0, promptEchoLine.size() + 1), std::string(promptEchoLine) + "\n");
}

struct TrimCase
{
    const char* name;
    std::string text;
    std::string expected;
};

// GoogleTest finds this overload by argument type and prints the case's name in place of the raw
// bytes of the struct.
void PrintTo(const TrimCase& c, std::ostream* out)
{
    *out << c.name;
}

class TrimWhitespace : public ::testing::TestWithParam<TrimCase>
{
};

// Text with any content must end in exactly one line feed, while blank input must give an empty
// string without one.
TEST_P(TrimWhitespace, TrimsCodeWhitespaceAndEndsInOneLineFeed)
{
    EXPECT_EQ(trimWhitespace(GetParam().text), GetParam().expected);
}

// Only space, tab, CR and LF are trimmed; vertical tab, form feed, non-breaking space and NUL
// count as content. The NUL case passes explicit lengths because a string built from the bare
// literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimWhitespace,
    ::testing::Values(TrimCase{"Empty", "", ""}, TrimCase{"OnlyCodeWhitespace", " \t\r\n \n", ""},
                      TrimCase{"PlainWord", "abc", "abc\n"}, TrimCase{"AlreadyTrimmed", "abc\n", "abc\n"},
                      TrimCase{"SurroundingBlankLines", "\r\n  \tabc def \r\n\n\n", "abc def\n"},
                      TrimCase{"InnerLineBreaksKept", "\na\r\n\r\nb\n", "a\r\n\r\nb\n"},
                      TrimCase{"VerticalTabAndFormFeedAreContent", "\v x \f", "\v x \f\n"},
                      TrimCase{"NonAsciiSpaceIsContent", "\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0\n"},
                      TrimCase{"NulIsContent", std::string(" \0 ", 3), std::string("\0\n", 2)}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ProjectBlock, IsEmptyForABlankDescription)
{
    // A blank description must not leave a heading with nothing under it.
    EXPECT_EQ(makeProjectBlock(""), "");
    EXPECT_EQ(makeProjectBlock(" \r\n\t\n"), "");
}

TEST(ProjectBlock, HoldsTheTrimmedDescriptionOnce)
{
    EXPECT_EQ(makeProjectBlock("\n\n  - DAW: Test\n- Tempo 120 BPM\n\n  "),
              projectHeading + "- DAW: Test\n- Tempo 120 BPM\n");
}

TEST(BuildPrompt, WithBlankDescriptionSaysNothingAboutTheProject)
{
    for (const std::string description : {"", "  \n\r\n"})
    {
        const auto prompt = buildPrompt("warm tape echo", description);
        EXPECT_EQ(prompt, std::string(promptTemplate) + effectHeading + "warm tape echo\n");
        EXPECT_EQ(prompt.find("About my project"), std::string::npos);
    }
}

TEST(BuildPrompt, PutsOneEmptyLineBetweenTemplateProjectAndRequest)
{
    const auto prompt = buildPrompt("a chorus", "\n  - DAW: Test (VST3)\n\n");
    EXPECT_EQ(prompt, std::string(promptTemplate) + "\nAbout my project, so the effect suits it:\n"
                                                    "- DAW: Test (VST3)\n\nThe effect I want:\na chorus\n");
}

TEST(BuildPrompt, KeepsTheRequestUnchanged)
{
    // The request is not trimmed, unlike code and description: its own line feed stays and the
    // prompt adds another, hence two at the end.
    EXPECT_EQ(buildPrompt("  spaced request\n", ""),
              std::string(promptTemplate) + effectHeading + "  spaced request\n\n");

    const auto empty = buildPrompt("", "");
    EXPECT_EQ(empty, std::string(promptTemplate) + effectHeading + "\n");
}

TEST(BuildFixPrompt, CarriesTheTrimmedCodeAndTheReportVerbatim)
{
    // The description is the last argument but appears before the request. The code is trimmed,
    // while the report keeps its inner empty line.
    const auto prompt = buildFixPrompt("a phaser", "\r\n\nprocess = _,_;\r\n  \n",
                                       "line 1: error\n\nsecond line", "- DAW: Test\n");
    EXPECT_EQ(prompt, std::string(promptTemplate) + projectHeading + "- DAW: Test\n" + effectHeading +
                          "a phaser\n\nThis attempt failed:\n```faust\nprocess = _,_;\n```\n\n"
                          "The plugin reported:\nline 1: error\n\nsecond line\n\n"
                          "Fix the problem while keeping the sound I asked for.\n");
}

TEST(BuildFixPrompt, BlankCodeLeavesTheFencesOnAdjacentLines)
{
    // Blank code trims to an empty string without a line feed, so the closing fence directly
    // follows the opening line.
    const auto prompt = buildFixPrompt("x", " \n\t", "r", "");
    EXPECT_NE(prompt.find("\nThis attempt failed:\n```faust\n```\n\nThe plugin reported:\nr\n\n"),
              std::string::npos);
}

TEST(Prompts, ContainTheEchoLineOnceAtTheStart)
{
    // Uses a plain and a fix prompt as well as one with empty inputs, so no added section may
    // repeat the line.
    const std::string echo(promptEchoLine);
    for (const auto& prompt :
         {buildPrompt("r", "d"), buildFixPrompt("r", "c", "e", "d"), buildPrompt("", "")})
    {
        EXPECT_EQ(prompt.rfind(echo, 0), 0u);
        EXPECT_EQ(countOf(prompt, echo), 1u);
    }
}
} // namespace
} // namespace zelvorin
