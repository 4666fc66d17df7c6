/*
 * Feeds short Faust texts to checkCode and stripComments and compares the answers exactly. The
 * check is driven by two tables that share one parameterised test: the first covers each rule and
 * its limits, the second covers texts where comments, literals, numbers or documentation tags
 * decide what counts as code. Small helpers build the expected messages, so a wording is kept in
 * one place. Two further tests run the check on rewritten library references and on the presets in
 * the source tree, and a last table pins how comments are replaced.
 */
#include "pipeline/CodeChecks.h"
#include "pipeline/LibraryReferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

namespace zelvorin
{
namespace
{
// One row of the verdict tables. The suites are instantiated without a name generator, so gtest
// numbers the cases, and the name reaches the report through PrintTo.
struct CheckCase
{
    const char* name;
    std::string source;
    std::string message; // empty: the code passes
};

// Has to stay in the namespace of CheckCase, because gtest finds it by argument-dependent lookup;
// otherwise a failing case would be printed as raw bytes.
void PrintTo(const CheckCase& checkCase, std::ostream* out)
{
    *out << checkCase.name;
}

// Both tables below are instantiated on this fixture, so a new row in either one needs no new test
// code.
class CheckCode : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(CheckCode, GivesTheExpectedVerdict)
{
    // The expected message decides both checks: ok must be true exactly when that message is
    // empty, so a refusal without a text or a pass with one fails.
    const auto result = checkCode(GetParam().source);
    EXPECT_EQ(result.message, GetParam().message);
    EXPECT_EQ(result.ok, GetParam().message.empty());
}

// A minimal program that passes on its own. Cases that put it first show that the verdict comes
// from the text added after it.
const std::string stereo = "import(\"stdfaust.lib\");\nprocess = _,_;\n";
// In this file it is handled purely as text, by checkCode and rewriteLibraryPaths; nothing here
// compiles or calls it.
const std::string exitCall = "ffunction(int exit(int), <stdlib.h>, \"\")";

const std::string emptyText = "The code is empty.";
const std::string tooLargeText = "The code is larger than the 64 KB limit.";
const std::string invalidText = "The code contains invalid characters.";
const std::string unclosedCommentText = "A comment that starts with /* is never closed. Close it with */.";

// The tag is passed with its angle brackets and, for a closing tag, its slash, because the message
// quotes it as it stands in the code.
std::string documentationTag(const std::string& tag)
{
    return "'" + tag + "' is not allowed: generated effects cannot contain documentation tags.";
}

// Takes the bare primitive even when digits touch it in the source: 2fconstant is reported as
// fconstant.
std::string notAllowed(const std::string& primitive)
{
    return "'" + primitive + "' is not allowed: generated effects can only process audio.";
}

// Expected when no quoted name follows the keyword: import stdfaust, library(stdfaust.lib), or a
// keyword that ends the text.
std::string mustName(const std::string& keyword)
{
    return "'" + keyword + "' must name a standard library.";
}

// Expected when a quotation mark follows but no plain lower-case file name does: a directory, a
// URL, a hyphen, capitals, a bare .lib or a missing closing mark.
std::string bundledOnly(const std::string& keyword)
{
    return "'" + keyword + "' can only use bundled libraries such as \"stdfaust.lib\".";
}

// Expected when the name itself is acceptable but the form around it is not: a comment between the
// parts, a missing closing parenthesis, or a digit directly before the keyword.
std::string writtenPlainly(const std::string& keyword)
{
    return "'" + keyword + "' must be written as " + keyword +
           "(\"name.lib\"), with nothing but blanks between its parts.";
}

// Expected when a reference begins inside a comment or literal and its remaining parts lie beyond
// the end of it. One that lies wholly inside a comment passes.
std::string straddling(const std::string& keyword)
{
    return "'" + keyword + "' inside a comment or quoted text must not continue past its end.";
}

// Valid code padded with a comment to exactly the given number of bytes.
std::string codeOfSize(std::size_t size)
{
    std::string code = stereo + "//";
    // The size must be at least the 41 bytes already there, or the unsigned subtraction wraps. For
    // 65536 it appends 65495 letters.
    code.append(size - code.size(), 'x');
    return code;
}

INSTANTIATE_TEST_SUITE_P(
    PartEdgeCases, CheckCode,
    ::testing::Values(
        CheckCase{"EmptyText", "", emptyText},
        CheckCase{"BlanksTabsAndLineBreaks", " \t\r\n \n\t", emptyText},
        CheckCase{"OverlongBlankTextIsEmptyFirst", std::string(65537, ' '), emptyText},
        CheckCase{"ExactlyTheSizeLimitPasses", codeOfSize(65536), ""},
        CheckCase{"OneByteOverTheLimit", codeOfSize(65537), tooLargeText},
        CheckCase{"ZeroByte", stereo + std::string(1, '\0'), invalidText},
        CheckCase{"FfunctionInLineComment", stereo + "// " + exitCall + "\n", ""},
        CheckCase{"FfunctionInBlockComment", stereo + "/* " + exitCall + " */\n", ""},
        CheckCase{"FfunctionInString", stereo + "declare note \"ffunction\";\n", ""},
        CheckCase{"FfunctionInCode", "process = " + exitCall + ";\n", notAllowed("ffunction")},
        CheckCase{"Fconstant", "process = fconstant(int errno, <errno.h>);\n", notAllowed("fconstant")},
        CheckCase{"Fvariable", "process = fvariable(int count, <math.h>);\n", notAllowed("fvariable")},
        CheckCase{"Soundfile", "process = soundfile(\"x\", 2);\n", notAllowed("soundfile")},
        CheckCase{"LongerTokensContainingFfunction",
                  stereo + "myffunction = 1;\nffunction2 = 2;\nx_ffunction = 3;\n_ffunction = 4;\n", ""},
        CheckCase{"UpperCaseIsAnotherName", stereo + "FFUNCTION = 1;\n", ""},
        CheckCase{"RemovedFunctionAfterPrefix", "process = co.limiter_lad_stereo(4);\n",
                  "'limiter_lad_stereo' is not bundled with Zelvorin. Use zvn.limiter, zvn.maximizer or "
                  "zvn.limiter_ext instead."},
        CheckCase{"RemovedFunctionWithDigit", "x = co.ratio2strength(4);\n",
                  "'ratio2strength' is not bundled with Zelvorin. Use zvn.ratio_to_strength instead."},
        CheckCase{"RemovedLibraryFile", "import(\"tubes.lib\");\n",
                  "tubes.lib is not bundled with Zelvorin. Use aa.hardclip, aa.cubic1 or ef.cubicnl for "
                  "tube-style saturation instead."},
        CheckCase{"ImportWithBlanksAndLineBreaks", "import \n( \t\"stdfaust.lib\"\r\n) ;\nprocess = _,_;\n",
                  ""},
        CheckCase{"ImportWithoutParentheses", "import stdfaust;\n", mustName("import")},
        CheckCase{"LibraryWithUnquotedName", "fx = library(stdfaust.lib);\n", mustName("library")},
        CheckCase{"KeywordAtTheEnd", "process = _,_;\nimport", mustName("import")},
        CheckCase{"UpperCaseName", "import(\"StdFaust.lib\");\n", bundledOnly("import")},
        CheckCase{"DirectoryPart", "import(\"libs/filters.lib\");\n", bundledOnly("import")},
        CheckCase{"Url", "import(\"https://example.com/x.lib\");\n", bundledOnly("import")},
        CheckCase{"Hyphen", "fx = component(\"my-fx.lib\");\n", bundledOnly("component")},
        CheckCase{"BareEnding", "import(\".lib\");\n", bundledOnly("import")},
        CheckCase{"NoClosingQuotationMark", "import(\"stdfaust.lib);\n", bundledOnly("import")},
        CheckCase{
            "EarliestOffenceWins",
            "import(\"stdfaust.lib\");\n\nx = co.RMS_compression_gain_mono(1);\n\n\n\n\n\n\ny = " + exitCall +
                ";\n",
            "'RMS_compression_gain_mono' is not bundled with Zelvorin. Use zvn.comp_reduction instead."},
        CheckCase{"AbsentButWellFormedComponentPasses", "fx = component(\"absent_effect.lib\");\n", ""}));

// Each of these once reached Faust as code that the checks had read differently.
INSTANTIATE_TEST_SUITE_P(
    Bypasses, CheckCode,
    ::testing::Values(
        // Faust's literals have no escapes: the literal ends at the backslash's quote.
        CheckCase{"BackslashBeforeQuotationMark", "declare author \"x\\\";\nprocess = " + exitCall + ";\n",
                  notAllowed("ffunction")},
        CheckCase{"EscapedQuotationMarkInsideLiteral", "declare note \"a \\\" ffunction b\";\n",
                  notAllowed("ffunction")},
        CheckCase{"BackslashOnOneLine", "declare a \"\\\"; process = " + exitCall + "; // \"\n",
                  notAllowed("ffunction")},
        // A quotation mark without a partner is a stray byte to Faust, not a literal.
        CheckCase{"LoneQuotationMark", "x = \"abc;\nprocess = fconstant(int errno, <errno.h>);\n",
                  notAllowed("fconstant")},
        // Inside <mdoc> a quotation mark opens no literal.
        CheckCase{"DocumentationBlock", "<mdoc> \" </mdoc>\nprocess = " + exitCall + ";\n// \"\n",
                  documentationTag("<mdoc>")},
        // Closing tags switch Faust's lexer into its documentation mode as well, and
        // libfaust keeps that mode into its next compilation.
        CheckCase{"ClosingEquationTag", "process = _,_; </equation>\n", documentationTag("</equation>")},
        CheckCase{"ClosingDiagramTag", "process = _,_; </diagram>\n", documentationTag("</diagram>")},
        CheckCase{"ClosingMetadataTag", "process = _,_; </metadata>\n", documentationTag("</metadata>")},
        // libfaust keeps its lexer inside a comment that a failed compilation ended
        // in; the next text would start as comment up to its first */.
        CheckCase{"UnclosedBlockCommentAtTheEnd", "process = _, /* _;\n", unclosedCommentText},
        CheckCase{"SlashStarSlashAtTheEnd", stereo + "/*/", unclosedCommentText},
        CheckCase{"ShortestClosedCommentAtTheEnd", stereo + "/**/", ""},
        CheckCase{"DocumentationTagInCommentAndString",
                  stereo + "// <mdoc>\n/* <mdoc> */\ndeclare doc \"<mdoc>\";\n", ""},
        // Faust ends a line comment at a CR, not only at an LF.
        CheckCase{"CarriageReturnEndsLineComment", "// effect\rprocess = " + exitCall + ";\n",
                  notAllowed("ffunction")},
        CheckCase{"DocumentationTagAfterCarriageReturn", "process = _,_; // x\r<mdoc>\n",
                  documentationTag("<mdoc>")},
        CheckCase{"CrLfLineEndsPass", stereo + "// " + exitCall + "\r\n// <mdoc>\r\n", ""},
        // Faust ends a number before the letters that follow it ("2f", "1e5f").
        CheckCase{"PrimitiveAfterDigit", "process = 2fconstant(int errno, <errno.h>);\n",
                  notAllowed("fconstant")},
        CheckCase{"PrimitiveAfterExponentAndSuffix",
                  "process = 1e5ffunction(int exit(int), <stdlib.h>, \"\");\n", notAllowed("ffunction")},
        CheckCase{"PrimitiveAfterFraction", "process = 1.5soundfile(\"x\", 2);\n", notAllowed("soundfile")},
        CheckCase{"KeywordAfterNumber", "x = 1.0e3import(\"https://example.com/x.lib\");\n",
                  bundledOnly("import")},
        // "_" followed by a digit is a wire, not the start of an identifier.
        CheckCase{"PrimitiveAfterWireAndDigit", "process = _9fvariable(int count, <math.h>);\n",
                  notAllowed("fvariable")},
        CheckCase{"UnderscoreLetterIsOneIdentifier", stereo + "__soundfile = 1;\n", ""},
        // The library rewrite before compilation drops a reference's directory part;
        // one that leaves a comment or literal would move code past its boundary.
        CheckCase{"ReferenceLeavingBlockComment",
                  "/* import(\"a */ /stdfaust.lib\") */ process = " + exitCall + ";\n", straddling("import")},
        CheckCase{"ReferenceLeavingLineComment",
                  "// import(\"x\n/stdfaust.lib\")\nprocess = " + exitCall + ";\n", straddling("import")},
        CheckCase{"ReferenceLeavingLiteral",
                  "declare note \"see library(\";\nx = 1; /zelvorin.lib\");\nprocess = _,_;\n",
                  straddling("library")},
        // A reference the rewrite passes over would be looked up on Faust's own search path.
        CheckCase{"CommentBeforeParenthesis", "import /* c */ (\"stdfaust.lib\");\n",
                  writtenPlainly("import")},
        CheckCase{"CommentAfterName", "fx = library(\"stdfaust.lib\" // c\n);\n", writtenPlainly("library")},
        CheckCase{"NoClosingParenthesis", "import(\"stdfaust.lib\";\n", writtenPlainly("import")},
        CheckCase{"KeywordRightAfterNumber", "x = 2import(\"stdfaust.lib\");\n", writtenPlainly("import")},
        CheckCase{"ReferencesInsideCommentsPass",
                  stereo + "// import(\"stdfaust.lib\")\n/* fx = component(\"libs/filters.lib\") */\n", ""},
        CheckCase{"ReferenceFromCommentToNextLinePasses", "// see import(\n\"stdfaust.lib\");\n", ""}));

TEST(CheckCode, BypassesWouldHaveReachedFaustAsCode)
{
    // What the compiler sees after the rewrite, for two of the refused texts: the
    // primitive that the comment or literal hid is code there.
    const std::string leavingComment = "/* import(\"a */ /stdfaust.lib\") */ process = " + exitCall + ";\n";
    // Here the dropped directory part holds the line feed that ended the comment. Without it the
    // comment swallows the rest of the reference, and the process line below becomes code.
    const std::string leavingLine = "// import(\"x\n/stdfaust.lib\")\nprocess = " + exitCall + ";\n";
    for (const auto& source : {leavingComment, leavingLine})
    {
        // The rewrite is applied directly, without checking the source first as a build does.
        // Getting the ffunction message instead of the one about crossing an end shows that the
        // primitive is now read as code.
        const auto rewritten = rewriteLibraryPaths(source, "/libraries");
        EXPECT_EQ(checkCode(rewritten).message, notAllowed("ffunction")) << rewritten;
    }
}

TEST(CheckCode, FactoryPresetsPass)
{
    namespace fs = std::filesystem;
    int checked = 0;
    // Walks the folder in the source tree, so a preset added there is covered without being listed
    // here.
    for (const auto& entry : fs::directory_iterator(fs::path(ZELVORIN_SOURCE_DIR) / "resources" / "presets"))
    {
        if (entry.path().extension() != ".dsp")
            continue;
        // Binary mode keeps the line ends as stored, which matters because a carriage return ends
        // a line comment too.
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        const auto result = checkCode(text.str());
        // EXPECT lets the loop go on, so one run names each preset that is refused.
        EXPECT_TRUE(result.ok) << entry.path().filename() << ": " << result.message;
        ++checked;
    }
    // Without this count a folder with no .dsp files would pass with nothing checked.
    EXPECT_GT(checked, 0);
}

// The stripped text is compared in full, so the number of blanks left behind is part of the
// expectation.
struct StripCase
{
    const char* name;
    std::string source;
    std::string stripped;
};

void PrintTo(const StripCase& stripCase, std::ostream* out)
{
    *out << stripCase.name;
}

class StripComments : public ::testing::TestWithParam<StripCase>
{
};

TEST_P(StripComments, ReplacesCommentsOnly)
{
    EXPECT_EQ(stripComments(GetParam().source), GetParam().stripped);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StripComments,
    ::testing::Values(StripCase{"LineCommentKeepsItsLineFeed", "a // b\nc", "a \nc"},
                      StripCase{"LineCommentAtTheEnd", "a // b", "a \n"},
                      StripCase{"CarriageReturnEndsLineComment", "a // b\r c\nd", "a \r c\nd"},
                      StripCase{"BlockCommentBecomesOneBlank", "a/* b\n c */d", "a d"},
                      StripCase{"SlashStarSlashDoesNotClose", "a /*/ b */c", "a  c"},
                      StripCase{"UnclosedBlockComment", "a /* b", "a  "},
                      StripCase{"BlockCommentsDoNotNest", "a /* /* b */ c */", "a   c */"},
                      StripCase{"CommentMarksInsideLiteral", "x \"// /* \" y", "x \"// /* \" y"},
                      StripCase{"BackslashDoesNotEscape", "a \"x\\\" // c\nb \"", "a \"x\\\" \nb \""},
                      StripCase{"LiteralSpansLines", "\"a\n// b\" c", "\"a\n// b\" c"},
                      StripCase{"LoneQuotationMarkIsAByte", "a \" b // c", "a \" b \n"}));
} // namespace
} // namespace zelvorin
