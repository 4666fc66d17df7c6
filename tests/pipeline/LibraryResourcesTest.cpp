/*
 * Checks the Faust library texts that are looked up by resource name: their name tables, encoding,
 * version, edits and added definitions. A text comes from findLibraryResource as a pointer and a
 * size, and resourceText turns that pair into a string for the tests that read content. Those
 * tests search the string directly or through definesName, isValidUtf8 and listLibraries. The
 * tests keep no state between them, so they can run in any order.
 */
#include "pipeline/LibraryReferences.h"
#include "pipeline/LibraryResources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace zelvorin
{
namespace
{
// An unknown name gives an empty string, not a failure. The string is built from the returned
// size, so it does not depend on a terminating NUL.
std::string resourceText(const std::string& resourceName)
{
    std::size_t size = 0;
    const char* data = findLibraryResource(resourceName, size);
    return data != nullptr ? std::string(data, size) : std::string();
}

// Walks the text one sequence at a time: the lead byte gives the length, and the bytes after it
// must be continuation bytes. For 0xC3 0xA9, 0xC3 >> 5 is 6, so the length is 2, and 0xA9 & 0xC0
// is 0x80, so the pair is accepted.
bool isValidUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();)
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = byte < 0x80           ? 1
                                   : (byte >> 5) == 0x6  ? 2
                                   : (byte >> 4) == 0xE  ? 3
                                   : (byte >> 3) == 0x1E ? 4
                                                         : 0;
        // Length 0 means a byte that cannot start a sequence, such as a stray continuation byte.
        // The second condition catches a sequence cut off by the end of the text and keeps text[i
        // + k] below in range.
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// A top-level definition or declaration of the name at the start of a line.
bool definesName(const std::string& text, const std::string& name)
{
    for (std::size_t position = 0; position < text.size();)
    {
        // A last line without a line feed makes find return npos; the minimum turns that into the
        // text's end, so position then passes the size and the loop stops.
        const auto lineEnd = std::min(text.find('\n', position), text.size());
        const auto line = text.substr(position, lineEnd - position);
        // The character after the name must end it, so "mo" is not found in a line that starts
        // with "motion". The size comparison comes first because it guards line[name.size()].
        if (line.rfind(name, 0) == 0 && line.size() > name.size() &&
            (line[name.size()] == '(' || line[name.size()] == ' ' || line[name.size()] == '='))
            return true;
        if (line.rfind("declare " + name + " ", 0) == 0)
            return true;
        position = lineEnd + 1;
    }
    return false;
}

// Walks the name table and the file name table with one index, so entry i of both must describe
// the same library.
TEST(LibraryResources, NamesFiftyTextsInParallelTables)
{
    std::set<std::string> names;
    for (std::size_t i = 0; i < libraryResourceCount; ++i)
    {
        const std::string name = libraryResourceNames[i];
        const std::string fileName = libraryResourceFileNames[i];
        SCOPED_TRACE(name);
        names.insert(name);
        // Must stop the test here: with fewer than four characters, name.size() - 4 would wrap
        // around and substr would throw.
        ASSERT_GT(name.size(), 4u);
        EXPECT_EQ(name.substr(name.size() - 4), "_lib");
        // The two tables differ only in the ending: "stdfaust_lib" must pair with "stdfaust.lib".
        EXPECT_EQ(fileName, name.substr(0, name.size() - 4) + ".lib");
        ASSERT_NE(libraryResourceFileName(name), nullptr);
        EXPECT_STREQ(libraryResourceFileName(name), fileName.c_str());
        std::size_t size = 0;
        EXPECT_NE(findLibraryResource(name, size), nullptr);
        EXPECT_GT(size, 0u);
    }
    // The set drops duplicates, so this counts distinct names and a repeated entry cannot make up
    // the number.
    EXPECT_EQ(names.size(), 50u);
    for (const char* missing : {"tubes_lib", "mi_lib", "motion_lib", "doc_lib"})
        EXPECT_EQ(names.count(missing), 0u) << missing;
}

TEST(LibraryResources, UnknownNamesGiveNothing)
{
    // Mostly near misses: a file name in place of a resource name, other letter case, a trailing
    // space and a name without its last letter. The lookup has to match exactly.
    for (const char* name : {"", "stdfaust", "stdfaust.lib", "Stdfaust_lib", "STDFAUST_LIB", "stdfaust_lib ",
                             "tubes_lib", "mi_lib", "motion_lib", "zzz_lib", "aanl_li"})
    {
        SCOPED_TRACE(name);
        // Starts at a nonzero value so that the zero expected below proves the lookup resets the
        // size on a miss.
        std::size_t size = 123;
        EXPECT_EQ(findLibraryResource(name, size), nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(libraryResourceFileName(name), nullptr);
    }
}

TEST(LibraryResources, TextsAreCrlfUtf8WithoutByteOrderMark)
{
    for (const auto* name : libraryResourceNames)
    {
        SCOPED_TRACE(name);
        const auto text = resourceText(name);
        // rfind with position 0 can only match at the very start, so any result other than 0 means
        // the text does not begin with these bytes.
        EXPECT_NE(text.rfind("\xEF\xBB\xBF", 0), 0u);
        EXPECT_TRUE(isValidUtf8(text));
        for (std::size_t i = 0; i < text.size(); ++i)
        {
            // Asserts instead of expecting, so a text with the wrong line ends stops the test at
            // its first bad byte and does not report thousands.
            if (text[i] == '\n')
                ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
            if (text[i] == '\r')
                ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at byte " << i;
        }
    }
}

TEST(LibraryResources, StandardTextsAreVersion2_74_0)
{
    const auto text = resourceText("version_lib");
    const auto start = text.find("\nversion =");
    ASSERT_NE(start, std::string::npos);
    std::string digits;
    // Reads the number from the definition up to its semicolon, keeping digits and turning commas
    // into dots: "2, 74, 0;" becomes "2.74.0".
    for (auto i = start; i < text.size() && text[i] != ';'; ++i)
    {
        // Jumps over a line comment, so digits and commas written in it do not end up in the
        // version.
        if (text.compare(i, 2, "//") == 0)
            i = text.find('\n', i);
        else if (text[i] >= '0' && text[i] <= '9')
            digits += text[i];
        else if (text[i] == ',')
            digits += '.';
    }
    EXPECT_EQ(digits, "2.74.0");
}

// One edited text and the names it must no longer define at the start of a line. With an empty
// list, only the header and the libraries it refers to are checked.
struct ChangedText
{
    const char* resourceName;
    std::vector<std::string> removedNames;
};

TEST(LibraryResources, SixTextsCarryTheirChanges)
{
    const std::vector<ChangedText> changed = {
        {"stdfaust_lib", {"mi", "mo"}},
        {"all_lib", {}},
        {"demos_lib",
         {"vital_rev_demo", "kb_rom_rev1_demo", "jprev_demo", "greyhole_demo", "shock_trigger_demo",
          "projected_gravity_demo", "total_accel_demo", "orientation6_demo", "motion_wrapper_demo", "mo"}},
        {"reverbs_lib", {"vital_rev", "kb_rom_rev1"}},
        {"compressors_lib",
         {"ratio2strength",
          "strength2ratio",
          "peak_compression_gain_mono_db",
          "peak_compression_gain_N_chan_db",
          "FFcompressor_N_chan",
          "FBcompressor_N_chan",
          "FBFFcompressor_N_chan",
          "RMS_compression_gain_mono_db",
          "RMS_compression_gain_N_chan_db",
          "RMS_FBFFcompressor_N_chan",
          "RMS_FBcompressor_peak_limiter_N_chan",
          "peak_compression_gain_mono",
          "peak_compression_gain_N_chan",
          "RMS_compression_gain_mono",
          "RMS_compression_gain_N_chan",
          "peak_expansion_gain_N_chan_db",
          "peak_expansion_gain_mono_db",
          "expander_N_chan",
          "expanderSC_N_chan",
          "limiter_lad_N",
          "limiter_lad_mono",
          "limiter_lad_stereo",
          "limiter_lad_quad",
          "limiter_lad_bw"}},
        {"basics_lib", {"processArray", "tabulateNd"}},
    };
    std::size_t removedFunctions = 0;
    for (const auto& c : changed)
    {
        SCOPED_TRACE(c.resourceName);
        const auto text = resourceText(c.resourceName);
        // The header has to sit at offset 0, end in CRLF and be followed directly by another
        // comment line.
        EXPECT_EQ(text.rfind("// Modified by Zelvorin for distribution in its plugin.\r\n//", 0), 0u);
        for (const auto& name : c.removedNames)
        {
            EXPECT_FALSE(definesName(text, name)) << name;
            // Names of at most two letters, here mi and mo, are checked for absence but left out
            // of the total. The rest add up to 9 in demos_lib, 2 in reverbs_lib, 24 in
            // compressors_lib and 2 in basics_lib, which is the 37 expected below. Change that
            // total together with the lists.
            if (name.size() > 2)
                ++removedFunctions;
        }
        for (const auto& library : listLibraries(text))
            EXPECT_TRUE(library != "mi.lib" && library != "motion.lib" && library != "tubes.lib") << library;
    }
    EXPECT_EQ(removedFunctions, 37u);

    // Unchanged texts have no such header.
    EXPECT_NE(resourceText("filters_lib").rfind("// Modified by Zelvorin", 0), 0u);
}

TEST(LibraryResources, StdfaustBindsTheBuildingBlocksLast)
{
    const auto text = resourceText("stdfaust_lib");
    const auto added =
        text.find("// Added by Zelvorin: its own building blocks.\r\nzvn = library(\"zelvorin.lib\");");
    ASSERT_NE(added, std::string::npos);
    // If the wd line is absent, find returns npos, the largest value, so this comparison fails in
    // that case too.
    EXPECT_GT(added, text.find("wd = library(\"wdmodels.lib\");"));
    const auto libraries = listLibraries(text);
    // Guards the call to back(), which is undefined on an empty vector.
    ASSERT_FALSE(libraries.empty());
    EXPECT_EQ(libraries.back(), "zelvorin.lib");
}

TEST(LibraryResources, BasicsCarriesTheBalancedParallelOperators)
{
    // Each definition is searched with CRLF on both sides, so it must fill a whole line exactly.
    // The general parallelOp splits its inputs in two halves: for n = 5 they hold int(5/2) = 2 and
    // 5 - 2 = 3 inputs, and op joins both results.
    const auto text = resourceText("basics_lib");
    for (const char* line : {"parallelOp(op,1) = _;", "parallelOp(op,2) = op;",
                             "parallelOp(op,n) = parallelOp(op,int(n/2)), parallelOp(op,n-int(n/2)) : op;",
                             "parallelMax(n) = parallelOp(max,n);", "parallelMin(n) = parallelOp(min,n);",
                             "parallelMean(n) = parallelOp(+,n) : /(n);",
                             "parallelRMS(n) = par(i, n, pow(2)) : parallelMean(n) : sqrt;"})
        EXPECT_NE(text.find(std::string("\r\n") + line + "\r\n"), std::string::npos) << line;
}

// libfaust 2.54.9 lacks the round primitive; each text that calls it defines it.
TEST(LibraryResources, TextsUsingRoundDefineIt)
{
    // Halves round away from zero: 2.5 takes floor(3.0) = 3, and -2.5 takes ceil(-3.0) = -3. The
    // search needs this exact line, with its CRLF ends.
    const std::string shim = "\r\nround(x) = select2(x < 0, floor(x + 0.5), ceil(x - 0.5));\r\n";
    for (const char* name : {"basics_lib", "dx7_lib", "env_lib", "misceffects_lib", "operator_lib",
                             "pitchenv_lib", "reverbs_lib"})
        EXPECT_NE(resourceText(name).find(shim), std::string::npos) << name;
    // These texts must not carry the definition, so adding it to every library would fail here.
    for (const char* name : {"filters_lib", "stdfaust_lib", "maths_lib"})
        EXPECT_EQ(resourceText(name).find(shim), std::string::npos) << name;
}
} // namespace
} // namespace zelvorin
