/*
 * Checks the exact bytes that toJsonText and writeJsonFile produce, then what the reader refuses.
 * The writer tests build a value with object(), write it as text or into a file of a temporary
 * folder, and compare through bytesOf or readBytes, so that line ends and encoding count as much
 * as content. The reader tests at the end hand over text or files that are too deep, broken, too
 * large or no regular file, and expect a void var. Each test has its own values and folder name,
 * so their order does not matter.
 */
#include "core/JsonReader.h"
#include "core/JsonWriter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <sys/stat.h>

namespace
{
// Takes a list, not a map: a DynamicObject keeps new names in the order they are set, and the
// layout test relies on that.
juce::var object(std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* dynamicObject = new juce::DynamicObject();

    for (const auto& [name, value] : properties)
        dynamicObject->setProperty(name, value);

    // The var holds the object by reference count from here on, so nothing deletes it by hand.
    return juce::var(dynamicObject);
}

std::string bytesOf(const juce::String& text)
{
    return text.toStdString();
}

std::string readBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    // The result is dropped: an unreadable file gives an empty string, and the caller's comparison
    // fails on that.
    file.loadFileAsData(block);
    return std::string((const char*)block.getData(), block.getSize());
}
} // namespace

TEST(JsonWriter, WritesTheLayoutWithCrLfAndKeysInOrder)
{
    // A list within the list makes the indent grow by two spaces a level: 2 for the key, 4 for the
    // 1, 6 for true and null.
    juce::Array<juce::var> inner{true, juce::var()};
    juce::Array<juce::var> list{1, juce::var(inner)};
    const auto value = object({{"zeta", 1},
                               {"alpha", "text"},
                               {"list", list},
                               {"empty", juce::Array<juce::var>()},
                               {"nested", object({{"b", false}})},
                               {"none", object({})}});

    // Keys stay as given (zeta before alpha), empty containers close on the line that opens them,
    // and no line break follows the last brace.
    EXPECT_EQ(bytesOf(toJsonText(value)), "{\r\n"
                                          "  \"zeta\": 1,\r\n"
                                          "  \"alpha\": \"text\",\r\n"
                                          "  \"list\": [\r\n"
                                          "    1,\r\n"
                                          "    [\r\n"
                                          "      true,\r\n"
                                          "      null\r\n"
                                          "    ]\r\n"
                                          "  ],\r\n"
                                          "  \"empty\": [],\r\n"
                                          "  \"nested\": {\r\n"
                                          "    \"b\": false\r\n"
                                          "  },\r\n"
                                          "  \"none\": {}\r\n"
                                          "}");
}

TEST(JsonWriter, WritesUtf8AndEscapesOnlyWhatJsonRequires)
{
    const auto text =
        juce::String::fromUTF8("Caf\xc3\xa9 \xe2\x80\x9cq\xe2\x80\x9d \xf0\x9f\x8e\xb8 \"\\/\n\r\t\b\f") +
        juce::String::charToString(1) + juce::String::charToString(0x1f) + "\x7f";

    // Quote, backslash and the characters below 0x20 are escaped, those without a short form by
    // number; the slash, 0x7f and the multi-byte characters pass through as they are.
    EXPECT_EQ(bytesOf(toJsonText(text)), "\"Caf\xc3\xa9 \xe2\x80\x9cq\xe2\x80\x9d \xf0\x9f\x8e\xb8 "
                                         "\\\"\\\\/\\n\\r\\t\\b\\f\\u0001\\u001f\x7f\"");

    // The text reads back unchanged.
    EXPECT_EQ(juce::JSON::parse(toJsonText(juce::Array<juce::var>{text}))[0].toString(), text);
}

TEST(JsonWriter, NumbersHaveAtMostFifteenDecimals)
{
    struct Case
    {
        juce::var value;
        const char* expected;
    };

    // A double keeps a decimal part (1.0) where an int has none (0). 0.3f widened is
    // 0.30000001192092895..., rounded here to 15 decimals. 1e-20 rounds to zero, and its negative
    // loses the sign with it; 1e20 takes an exponent.
    const Case cases[] = {
        {juce::var(0), "0"},
        {juce::var(-42), "-42"},
        {juce::var((juce::int64)1 << 40), "1099511627776"},
        {juce::var(0.5), "0.5"},
        {juce::var(1.0), "1.0"},
        {juce::var(-2.25), "-2.25"},
        {juce::var((double)0.3f), "0.300000011920929"},
        {juce::var(0.1), "0.1"},
        {juce::var(1.0 / 3.0), "0.333333333333333"},
        {juce::var(2.0 / 3.0), "0.666666666666667"},
        {juce::var(1.0e-20), "0.0"},
        {juce::var(-1.0e-20), "0.0"},
        {juce::var(123456.789), "123456.789"},
        {juce::var(1.0e20), "1e+20"},
        {juce::var(std::numeric_limits<double>::quiet_NaN()), "null"},
        {juce::var(std::numeric_limits<double>::infinity()), "null"},
    };

    for (const auto& c : cases)
        EXPECT_EQ(bytesOf(toJsonText(c.value)), c.expected) << c.expected;
}

TEST(JsonWriter, ValuesJsonCannotHoldBecomeNull)
{
    EXPECT_EQ(bytesOf(toJsonText(juce::var())), "null");
    EXPECT_EQ(bytesOf(toJsonText(juce::var::undefined())), "null");
    // Binary data has no JSON form; null in its place keeps the text parseable.
    EXPECT_EQ(bytesOf(toJsonText(juce::var(juce::MemoryBlock(4, true)))), "null");
}

TEST(JsonWriter, FileHasExactBytesWithoutByteOrderMark)
{
    const auto folder = juce::File(zelvorin::test::makeTempFolder("json-writer"));
    const auto file = folder.getChildFile("out.json");
    // 43 bytes against the 34 of the new text: an overwrite that did not shorten the file would
    // leave a tail behind.
    ASSERT_TRUE(file.replaceWithText("old content that is longer than the new one"));

    ASSERT_TRUE(writeJsonFile(file, object({{"name", juce::String::fromUTF8("\xc3\xa9")}, {"k", 0.25}})));

    EXPECT_EQ(readBytes(file), "{\r\n  \"name\": \"\xc3\xa9\",\r\n  \"k\": 0.25\r\n}");
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1)
        << "no temporary file is left";
}

// A String made from raw bytes elsewhere (JUCE keeps them as they came) still
// gives a whole file, with U+FFFD where the bytes were ill-formed.
TEST(JsonWriter, IllFormedTextStillGivesAWholeReadableFile)
{
    const auto folder = juce::File(zelvorin::test::makeTempFolder("json-writer-bytes"));
    const auto file = folder.getChildFile("out.json");
    // 0xf0 announces a four-byte character, so a decoder that trusted it would swallow the quote,
    // comma and space that follow.
    const juce::String lone(juce::CharPointer_UTF8("// Tape echo \xf0\", 0.5"));
    // 0xc0 0xaf is an overlong slash. The literal is split because the b would otherwise be read
    // as a further hex digit.
    const juce::String overlong(juce::CharPointer_UTF8("a\xc0\xaf"
                                                       "b"));

    ASSERT_TRUE(writeJsonFile(file, object({{"source", lone}, {"name", overlong}, {"k", 1}})));

    // One U+FFFD for the lone lead byte, with the quote after it kept and escaped, and two for the
    // overlong pair, one per byte.
    EXPECT_EQ(readBytes(file), "{\r\n  \"source\": \"// Tape echo \xef\xbf\xbd\\\", 0.5\",\r\n"
                               "  \"name\": \"a\xef\xbf\xbd\xef\xbf\xbd"
                               "b\",\r\n  \"k\": 1\r\n}");
    EXPECT_EQ((int)readJsonFile(file)["k"], 1);
}

TEST(JsonWriter, WritingIntoAMissingFolderFails)
{
    const auto folder = juce::File(zelvorin::test::makeTempFolder("json-writer-missing"));
    EXPECT_FALSE(writeJsonFile(folder.getChildFile("no/such/folder/out.json"), juce::var(1)));
}

TEST(JsonReader, NestingLimitCountsOnlyBracketsOutsideStrings)
{
    const auto nested = [](int depth)
    { return juce::String::repeatedString("[", depth) + juce::String::repeatedString("]", depth); };

    EXPECT_TRUE(isJsonNestingWithinLimit(nested(maxJsonNesting)));
    EXPECT_FALSE(isJsonNestingWithinLimit(nested(maxJsonNesting + 1)));
    EXPECT_TRUE(isJsonNestingWithinLimit("[\"" + juce::String::repeatedString("[{", 500) + "\"]"));
    // The escaped quote must not end the string; a scan that took it for the end would count the
    // 500 brackets after it.
    EXPECT_TRUE(isJsonNestingWithinLimit("[\"\\\"" + juce::String::repeatedString("[", 500) + "\"]"));
    EXPECT_TRUE(parseJsonText(nested(maxJsonNesting)).isArray());
    EXPECT_TRUE(parseJsonText(nested(maxJsonNesting + 1)).isVoid());
}

TEST(JsonReader, DeeplyNestedTextIsRefusedNotParsed)
{
    // Deep enough to overflow the stack in JUCE's recursive parser.
    EXPECT_TRUE(parseJsonText(juce::String::repeatedString("[", 1000000)).isVoid());
    // Braces must count as brackets do. Nothing is closed here, so a syntax error would give void
    // as well; that the test process survives the call is the other half of the check.
    EXPECT_TRUE(parseJsonText(juce::String::repeatedString("{\"a\":", 1000000)).isVoid());
}

TEST(JsonReader, FilesThatAreNotPlainJsonFilesReadAsVoid)
{
    const auto folder = juce::File(zelvorin::test::makeTempFolder("json-reader"));

    // A file that does load, so that the void results below cannot come from a reader that refuses
    // everything in this folder.
    const auto good = folder.getChildFile("good.json");
    ASSERT_TRUE(good.replaceWithText("{\"a\": [1, 2]}"));
    EXPECT_EQ((int)readJsonFile(good)["a"][1], 2);

    const auto broken = folder.getChildFile("broken.json");
    ASSERT_TRUE(broken.replaceWithText("{\"a\": "));
    EXPECT_TRUE(readJsonFile(broken).isVoid());

    // With its two quotes the file is two bytes over the limit, and it is valid JSON, so its size
    // is the one reason to refuse it.
    const auto large = folder.getChildFile("large.json");
    ASSERT_TRUE(
        large.replaceWithText("\"" + juce::String::repeatedString("x", (int)maxJsonFileBytes) + "\""));

    // A pipe would block a plain read forever.
    const auto pipe = folder.getChildFile("pipe.json");
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // Refused before a byte is read, by the bytes step as by the whole read.
    for (const auto& file : {large, folder.getChildFile("missing.json"), folder, pipe})
    {
        // Starts filled so that a refusal has to empty the block; old bytes left in it could pass
        // for the file's content.
        juce::MemoryBlock bytes("left over", 9);
        EXPECT_FALSE(loadJsonFileBytes(file, bytes)) << file.getFullPathName();
        EXPECT_EQ(bytes.getSize(), 0u) << file.getFullPathName();
        EXPECT_TRUE(readJsonFile(file).isVoid()) << file.getFullPathName();
    }
}
