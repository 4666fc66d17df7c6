/*
 * Tests the scanner that finds library, import and component references in Faust source, and the
 * rewriting that points them into one folder. Results are checked in two independent ways: against
 * a table written by hand, and against a regular expression for the same grammar, which also
 * judges random texts. Further tests cover the offsets reported for a single reference, the
 * clean-up of the folder's name, and very long inputs that only the scanner is given.
 */
#include "pipeline/LibraryReferences.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

namespace zelvorin
{
namespace
{
// The reference pattern the scanner stands in for. std::regex recurses per byte
// here, so it only ever sees the short texts of these tests.
const std::regex& referencePattern()
{
    // The groups are the keyword, the opening parenthesis and quotation mark with their blanks,
    // the optional directory, the file name, and the closing part. The name cannot contain a
    // slash, so the directory group reaches to the last one. Both helpers below rely on this
    // numbering.
    static const std::regex pattern(
        R"(\b(library|import|component)(\s*\(\s*")([^"]*/)?([A-Za-z0-9_]+\.lib)("\s*\)))",
        std::regex::ECMAScript);
    return pattern;
}

// Group 4 is the bare file name. Names come in text order and repeats are kept, as listLibraries
// is expected to do.
std::vector<std::string> listWithPattern(const std::string& text)
{
    std::vector<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), referencePattern()), end; it != end; ++it)
        names.push_back((*it)[4].str());
    return names;
}

// Copies the text between matches unchanged and leaves out group 3, the directory. The folder is
// inserted as given, without the clean-up tested in PreparesTheFolder, so callers must pass it
// without a trailing slash.
std::string rewriteWithPattern(const std::string& text, const std::string& folder)
{
    std::string result;
    auto last = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), referencePattern()), end; it != end; ++it)
    {
        const auto& match = *it;
        result.append(last, match[0].first);
        result += match[1].str() + match[2].str() + folder + "/" + match[4].str() + match[5].str();
        last = match[0].second;
    }
    // The rest after the last match. With no match at all, this is the whole text.
    result.append(last, text.cend());
    return result;
}

// A text with the names expected from it, in order and with repeats. When both names and rewritten
// are empty, the text must come back unchanged.
struct ReferenceCase
{
    const char* what;
    std::string text;
    std::vector<std::string> names;
    std::string rewritten; // with the folder /lib
};

// Both table tests use this list. In the string literal case a backslash stands between the
// parenthesis and the quotation mark, which breaks the pattern. In the unclosed case the search
// has to resume soon after the failed keyword, or it would skip the good reference on the next
// line.
const std::vector<ReferenceCase> referenceCases = {
    {"plain import", R"(import("stdfaust.lib");)", {"stdfaust.lib"}, R"(import("/lib/stdfaust.lib");)"},
    {"library binding",
     R"(fi = library("filters.lib");)",
     {"filters.lib"},
     R"(fi = library("/lib/filters.lib");)"},
    {"component",
     R"(process = component("reverbs.lib");)",
     {"reverbs.lib"},
     R"(process = component("/lib/reverbs.lib");)"},
    {"blanks around the parentheses stay",
     "import ( \t\"maths.lib\" \r\n) ;",
     {"maths.lib"},
     "import ( \t\"/lib/maths.lib\" \r\n) ;"},
    {"directory part is dropped",
     R"(import("libs/filters.lib");)",
     {"filters.lib"},
     R"(import("/lib/filters.lib");)"},
    {"deep and absolute directory parts",
     R"(import("/a/b/c/x_1.lib") import("../y.lib"))",
     {"x_1.lib", "y.lib"},
     R"(import("/lib/x_1.lib") import("/lib/y.lib"))"},
    {"three references to one file",
     R"(import("a.lib");import("a.lib");library("a.lib"))",
     {"a.lib", "a.lib", "a.lib"},
     R"(import("/lib/a.lib");import("/lib/a.lib");library("/lib/a.lib"))"},
    {"reference in a line comment",
     "// import(\"old.lib\")\nx=1;",
     {"old.lib"},
     "// import(\"/lib/old.lib\")\nx=1;"},
    {"reference in a block comment",
     R"(/* library("b.lib") */)",
     {"b.lib"},
     R"(/* library("/lib/b.lib") */)"},
    {"reference in a string literal", R"x(s = "import(\"c.lib\")";)x", {}, ""},
    {"keyword inside a longer word", R"(reimport("a.lib") my_library("b.lib"))", {}, ""},
    {"keyword after punctuation", R"(x:import("a.lib"))", {"a.lib"}, R"(x:import("/lib/a.lib"))"},
    {"no closing parenthesis", R"(import("a.lib";)", {}, ""},
    {"no quotation marks", R"(import(a.lib))", {}, ""},
    {"upper-case keyword", R"(Import("a.lib"))", {}, ""},
    {"hyphen in the name", R"(import("my-lib.lib"))", {}, ""},
    {"two dots in the name", R"(import("a.b.lib"))", {}, ""},
    {"bare extension", R"(import(".lib"))", {}, ""},
    {"directory with bare extension", R"(import("x/.lib"))", {}, ""},
    {"other extension", R"(import("a.dsp"))", {}, ""},
    {"URL keeps only its file name",
     R"(import("https://example.org/f/d.lib"))",
     {"d.lib"},
     R"(import("/lib/d.lib"))"},
    {"blank inside the name", R"(import("a b.lib"))", {}, ""},
    {"directory with a blank", R"(import("my dir/a.lib"))", {"a.lib"}, R"(import("/lib/a.lib"))"},
    {"unclosed reference then a good one",
     "import(\"a.lib\nimport(\"b.lib\")",
     {"b.lib"},
     "import(\"a.lib\nimport(\"/lib/b.lib\")"},
    {"good one after a failed keyword",
     R"(import(x) import("b.lib"))",
     {"b.lib"},
     R"(import(x) import("/lib/b.lib"))"},
    {"non-ASCII before the keyword",
     "\xc3\xa9import(\"a.lib\")",
     {"a.lib"},
     "\xc3\xa9import(\"/lib/a.lib\")"},
    {"empty text", "", {}, ""},
};

TEST(LibraryReferences, ListsAndRewritesEachCase)
{
    for (const auto& c : referenceCases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(listLibraries(c.text), c.names);
        // Spares the cases without a reference from repeating their text as the expected result.
        const auto expected = c.rewritten.empty() && c.names.empty() ? c.text : c.rewritten;
        EXPECT_EQ(rewriteLibraryPaths(c.text, "/lib"), expected);
    }
}

// Holds the pattern to the same table, so that its verdict on random texts, where no expected
// result is written down, can be relied on.
TEST(LibraryReferences, MatchesTheRegularExpressionOnEveryCase)
{
    for (const auto& c : referenceCases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(listLibraries(c.text), listWithPattern(c.text));
        EXPECT_EQ(rewriteLibraryPaths(c.text, "/lib"), rewriteWithPattern(c.text, "/lib"));
    }
}

// Random texts made of the pattern's own pieces find the corners a table misses.
TEST(LibraryReferences, MatchesTheRegularExpressionOnRandomTexts)
{
    // Keywords, blanks and punctuation are whole pieces, so random joins often come close to a
    // reference. The hyphen, the non-ASCII letter and the lone dot supply characters that a file
    // name must not contain.
    const std::vector<std::string> pieces = {"import", "library", "component", "(",        ")", "\"", "/",
                                             "a",      "Z9",      "_",         ".lib",     ".", " ",  "\n",
                                             "\t",     "x",       "-",         "\xc3\xa9", "//"};
    // The C++ standard fixes the numbers this generator yields for a given seed, so each run tests
    // the same texts and a failure can be repeated.
    std::mt19937 random(20240607);
    for (int round = 0; round < 4000; ++round)
    {
        std::string text;
        // From 0 to 23 pieces, so the empty text can occur too.
        const auto count = random() % 24;
        for (unsigned i = 0; i < count; ++i)
            text += pieces[random() % pieces.size()];
        // Stops at the first text on which the two disagree and prints it.
        ASSERT_EQ(listLibraries(text), listWithPattern(text)) << text;
        ASSERT_EQ(rewriteLibraryPaths(text, "/f"), rewriteWithPattern(text, "/f")) << text;
    }
}

TEST(LibraryReferences, ReportsThePartsOfAReference)
{
    const std::string text = "x = library ( \"dir/sub/name.lib\" ) ;";
    // The offsets rise in the order begin, opening, directory, name, closing, end, and each part
    // stops where the next one starts. Here they are 4, 11, 15, 23, 31 and 34, with end just past
    // the closing parenthesis.
    const auto reference = findLibraryReference(text);
    ASSERT_TRUE(reference.has_value());
    EXPECT_EQ(text.substr(reference->begin, reference->opening - reference->begin), "library");
    EXPECT_EQ(text.substr(reference->opening, reference->directory - reference->opening), " ( \"");
    EXPECT_EQ(text.substr(reference->directory, reference->name - reference->directory), "dir/sub/");
    EXPECT_EQ(text.substr(reference->name, reference->closing - reference->name), "name.lib");
    EXPECT_EQ(text.substr(reference->closing, reference->end - reference->closing), "\" )");
    // A search that starts one byte into the keyword sees only "ibrary", so it finds nothing.
    EXPECT_FALSE(findLibraryReference(text, reference->begin + 1).has_value());
}

// A folder as a caller might pass it, and the import expected after the rewrite.
struct FolderCase
{
    const char* what;
    std::string folder;
    std::string rewritten;
};

// Each folder is applied to the same import, whose own directory x/ must vanish. For the root,
// removing the trailing slash leaves nothing, and the slash put before the file name gives /a.lib.
TEST(LibraryReferences, PreparesTheFolder)
{
    const std::vector<FolderCase> cases = {
        {"trailing slashes removed", "/home/u/lib///", R"(import("/home/u/lib/a.lib"))"},
#ifdef _WIN32
        {"backslashes become slashes", "C:\\Users\\u\\lib\\", R"(import("C:/Users/u/lib/a.lib"))"},
#else
        // A backslash is a legal character of a folder name here.
        {"backslashes stay", "/tmp/odd\\name", R"(import("/tmp/odd\name/a.lib"))"},
        {"a trailing backslash stays", "/tmp/odd\\", R"(import("/tmp/odd\/a.lib"))"},
#endif
        {"root folder", "/", R"(import("/a.lib"))"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rewriteLibraryPaths(R"(import("x/a.lib"))", c.folder), c.rewritten);
    }
}

// std::regex overflowed an 8 MiB stack on this input; the scanner stays linear.
TEST(LibraryReferences, LongUnterminatedReferencesAreHarmless)
{
    // None of these contains a complete reference, and each breaks off at a different point. The
    // repeated openings matter for speed: if each of the 100,000 made the scanner read on to the
    // end of the text, the time would grow with the square of the length.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"unterminated comment reference", "// import(\"" + std::string(30000, 'a')},
        {"unterminated reference with slashes", "import(\"" + std::string(30000, '/')},
        {"name without its closing parenthesis",
         "import(\"" + std::string(30000, 'b') + ".lib\"" + std::string(30000, ' ')},
        {"many openings",
         []
         {
             std::string text;
             for (int i = 0; i < 100000; ++i)
                 text += "import(\"";
             return text;
         }()},
        {"a megabyte of keywords",
         []
         {
             std::string text;
             for (int i = 0; i < 100000; ++i)
                 text += "library (";
             return text;
         }()},
    };
    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE(what);
        EXPECT_TRUE(listLibraries(text).empty());
        EXPECT_EQ(rewriteLibraryPaths(text, "/lib"), text);
    }

    // The opposite case: a long text in which every line holds a valid reference, and none may be
    // lost.
    std::string many;
    for (int i = 0; i < 50000; ++i)
        many += "import(\"x/y/z.lib\");\n";
    EXPECT_EQ(listLibraries(many).size(), 50000u);
}
} // namespace
} // namespace zelvorin
