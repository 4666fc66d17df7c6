/*
 * Checks how Faust code is taken out of a chat reply and how a pasted prompt is told apart from a
 * reply. Tables of named cases feed extractCode: small ones fix which block is chosen and how it
 * is trimmed, large ones put the same function under load. The tests for isPromptEcho build their
 * input with buildPrompt and buildFixPrompt, so the prompts and their recognition are held
 * together.
 */
#include "pipeline/PromptTexts.h"
#include "pipeline/ReplyParsing.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zelvorin
{
namespace
{
// The name also becomes the suffix of the generated test's name, so it must be unique in its table
// and hold only letters, digits or underscores.
struct ReplyCase
{
    const char* name;
    std::string reply;
    std::string expected;
};

// Test listings show the case's name, not the whole reply.
void PrintTo(const ReplyCase& replyCase, std::ostream* out)
{
    *out << replyCase.name;
}

class ExtractCode : public ::testing::TestWithParam<ReplyCase>
{
};

// An empty expected string means that no usable code was found.
TEST_P(ExtractCode, FindsTheCodeBlock)
{
    EXPECT_EQ(extractCode(GetParam().reply), GetParam().expected);
}

// Ends in a single line feed, the form extractCode gives its results, so it serves as both input
// and expected output.
const std::string code = "import(\"stdfaust.lib\");\nprocess = _,_;\n";

// The cases fix an order of choice. A block whose info string starts with "faust", in any letter
// case and after optional blanks, wins even over earlier blocks. If it is empty, the result is
// empty and nothing else is tried. Without one, the first block containing "process" is taken.
// Without any block, the whole text is taken if it has both "process" and a semicolon. A fence
// that closes a block never opens another, and an unclosed block runs to the end of the reply.
INSTANTIATE_TEST_SUITE_P(
    Replies, ExtractCode,
    ::testing::Values(
        ReplyCase{"FaustBlockBetweenProse",
                  "Here is your echo:\n\n```faust\n" + code + "```\n\nEnjoy, and tweak the Mix knob.", code},
        ReplyCase{
            "CrLfLineEnds",
            "Here it is:\r\n\r\n```faust\r\n\r\nimport(\"stdfaust.lib\");\r\nprocess = _,_;\r\n```\r\nBye.",
            "import(\"stdfaust.lib\");\r\nprocess = _,_;\n"},
        ReplyCase{"UpperCaseInfoString", "```FAUST\nprocess = _,_;\n```", "process = _,_;\n"},
        ReplyCase{"InfoStringWithRemark", "```faust (stereo delay)\nprocess = _,_;\n```", "process = _,_;\n"},
        ReplyCase{"InfoStringWithMoreLetters", "```faustcode\nprocess = _,_;\n```", "process = _,_;\n"},
        ReplyCase{"InfoStringAfterBlanks", "```  Faust\nprocess = _,_;\n```", "process = _,_;\n"},
        ReplyCase{"CppBlockBeforeFaustBlock",
                  "```cpp\nvoid process() {}\n```\nand in Faust:\n```faust\nprocess = _,_;\n```\n",
                  "process = _,_;\n"},
        ReplyCase{"FaustBlockWinsOverEarlierUnlabelledCode",
                  "```\nprocess = *(0.5), *(0.5);\n```\n```faust\nprocess = _,_;\n```", "process = _,_;\n"},
        ReplyCase{"TwoUnlabelledBlocksGiveTheFirst",
                  "```\nprocess = _,_;\n```\ntext\n```\nprocess = !,!;\n```", "process = _,_;\n"},
        ReplyCase{"FallbackIsTheFirstBlockWithProcess",
                  "```\nno code here\n```\n```text\nprocess = _,_;\n```\n```\nprocess = !,!;\n```",
                  "process = _,_;\n"},
        ReplyCase{"UnclosedFaustBlockRunsToTheEnd", "Sure!\n```faust\nprocess = _,_;\n\n// the end  \n",
                  "process = _,_;\n\n// the end\n"},
        ReplyCase{"EmptyFaustBlockTriesNoFallback", "```\nprocess = _,_;\n```\n```faust\n \n```", ""},
        ReplyCase{"EmptyFaustBlockBeforeCode", "```faust\n```\n```\nprocess = _,_;\n```", ""},
        ReplyCase{"FenceWithoutLineFeed", "process = _,_; ```faust", ""},
        ReplyCase{"ClosingFenceNeverOpensABlock", "```text\nhello\n```faust\nprocess = _,_;\n```", ""},
        ReplyCase{"SecondFenceOnTheOpeningLine", "```faust ``` \nprocess = _,_;\n```", "process = _,_;\n"},
        ReplyCase{"FauIsNotFaustButCanBeFallback", "```fau\nprocess = _,_;\n```", "process = _,_;\n"},
        ReplyCase{"FauWithoutProcessGivesNothing", "```fau\nx = 1;\n```", ""},
        ReplyCase{"BareCodeIsTakenWhole", "\n\nimport(\"stdfaust.lib\");\nprocess = _,_;\n\n", code},
        ReplyCase{"BareTextWithoutSemicolon", "process is what you need", ""},
        ReplyCase{"BareTextWithoutProcess", "x = 1;", ""}, ReplyCase{"Empty", "", ""},
        ReplyCase{"ShorterThanAFence", "``", ""}, ReplyCase{"OnlyAFence", "```", ""},
        ReplyCase{"ProcessNeedsItsOwnCase", "```\nPROCESS = _,_;\n```", ""},
        ReplyCase{"CodeKeepsItsOwnCase", "```Faust\nProcess = _,_; process = _,_;\n```",
                  "Process = _,_; process = _,_;\n"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ContainsProcess, NeedsTheWholeWord)
{
    EXPECT_TRUE(containsProcess("process"));
    EXPECT_TRUE(containsProcess("x = 1; process = _;"));
    // One letter short of the word, so a search that accepts a partial match at the end of the
    // text would fail here.
    EXPECT_FALSE(containsProcess("proces"));
    EXPECT_FALSE(containsProcess(""));
    EXPECT_FALSE(containsProcess("Process"));
}

TEST(IsPromptEcho, RecognisesBothPrompts)
{
    EXPECT_TRUE(isPromptEcho(buildPrompt("a delay", "- DAW: Test\n")));
    EXPECT_TRUE(isPromptEcho(buildFixPrompt("a delay", "process = _,_;", "It failed.", "")));
    // The line counts wherever it stands, so words pasted before or after it do not hide the
    // prompt.
    EXPECT_TRUE(isPromptEcho("Pasted: " + std::string(promptEchoLine) + " and more"));
}

TEST(IsPromptEcho, IgnoresPartsOfTheFirstLine)
{
    const std::string echo(promptEchoLine);
    // Dropping one character at either end, or changing only the letter case, must be enough for
    // no match.
    EXPECT_FALSE(isPromptEcho(echo.substr(0, echo.size() - 1)));
    EXPECT_FALSE(isPromptEcho(echo.substr(1)));
    EXPECT_FALSE(
        isPromptEcho("write one audio effect in the faust language (version 2.88) for a stereo plugin."));
    EXPECT_FALSE(isPromptEcho("```faust\nprocess = _,_;\n```"));
}

// Replies of several megabytes, shaped to defeat a parser that rescans: each must
// come back promptly (CTest's timeout catches a quadratic parser). They are made
// when their case runs, so other tests in this program do not pay for them.
std::string repeated(const std::string& part, size_t totalBytes)
{
    std::string text;
    // Whole parts are appended until the total is reached, so the result can overshoot by up to
    // one part less a byte; the extra room avoids a reallocation. The part must not be empty, or
    // the loop would not end.
    text.reserve(totalBytes + part.size());
    while (text.size() < totalBytes)
        text += part;
    return text;
}

// 4 x 1,048,576 = 4,194,304 bytes.
constexpr size_t manyBytes = 4u << 20;

// Holds plain function pointers, so the lambdas in the table must not capture anything.
struct LargeReplyCase
{
    const char* name;
    std::string (*reply)();
    std::string (*expected)();
};

void PrintTo(const LargeReplyCase& replyCase, std::ostream* out)
{
    *out << replyCase.name;
}

std::string nothing()
{
    return {};
}
std::string shortCode()
{
    return code;
}
// Serves as both reply and expected result, which works because it starts with code and ends in
// exactly one line feed, so trimming changes nothing. One line is 15 bytes, so 279,621 lines make
// 4,194,315 bytes.
std::string manyLinesOfCode()
{
    return repeated("process = _,_;\n", manyBytes);
}

class ExtractCodeLarge : public ::testing::TestWithParam<LargeReplyCase>
{
};

TEST_P(ExtractCodeLarge, ReturnsTheExpectedCode)
{
    EXPECT_EQ(extractCode(GetParam().reply()), GetParam().expected());
}

// Each case stresses another scan: runs of backticks, fences that come to nothing, many candidates
// before the deciding block, or a long opening line. In ManyFallbacksThenFaust the first block
// would already do as a fallback, yet the last one must win. BareProse repeats "proces " so that a
// search for "process" nearly matches again and again.
INSTANTIATE_TEST_SUITE_P(
    Replies, ExtractCodeLarge,
    ::testing::Values(
        LargeReplyCase{"OnlyBackticks", [] { return std::string(manyBytes, '`'); }, nothing},
        LargeReplyCase{"BackticksWithoutLineFeeds", [] { return repeated("``x", manyBytes); }, nothing},
        LargeReplyCase{"ManyEmptyBlocks", [] { return repeated("```\n```", manyBytes); }, nothing},
        LargeReplyCase{
            "ManyBlocksThenFaust",
            [] { return repeated("```text\nno code\n```\n", manyBytes) + "```faust\n" + code + "```"; },
            shortCode},
        LargeReplyCase{"ManyFallbacksThenFaust",
                       [] {
                           return repeated("```\nprocess = _,_;\n```\n", manyBytes) +
                                  "```faust\nprocess = !,!;\n```";
                       },
                       [] { return std::string("process = !,!;\n"); }},
        LargeReplyCase{"HugeOpeningLine",
                       [] { return "```" + std::string(manyBytes, ' ') + "faust\n" + code; }, shortCode},
        LargeReplyCase{"UnclosedHugeBlock", [] { return "```faust\n" + manyLinesOfCode(); }, manyLinesOfCode},
        LargeReplyCase{"BareProse", [] { return repeated("Write one audio effect proces ", manyBytes); },
                       nothing},
        LargeReplyCase{"BareCode", manyLinesOfCode, manyLinesOfCode},
        LargeReplyCase{"WhitespaceOnly", [] { return std::string(manyBytes, '\n'); }, nothing}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(IsPromptEcho, ScansLargeTextsOnce)
{
    const std::string echo(promptEchoLine);
    // Each repetition lacks only the line's last character, so a comparison at its start runs
    // almost to the end before it fails. Appending the full line then gives the one true match, at
    // the very end.
    const auto almost = repeated(echo.substr(0, echo.size() - 1), manyBytes);
    EXPECT_FALSE(isPromptEcho(almost));
    EXPECT_TRUE(isPromptEcho(almost + echo));
}
} // namespace
} // namespace zelvorin
