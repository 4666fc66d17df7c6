// The JSON reader: its limits (a file of very many keys is refused before
// JUCE's parser, whose time grows with the square of their number, sees it),
// and how it reads a file's bytes.
#include "core/JsonReader.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// One object with the given number of members, keys in falling order as the
// slowest case for JUCE's sorted key pool.
juce::String objectWithMembers(int members)
{
    juce::StringArray parts;
    for (int i = members; i > 0; --i)
        parts.add("\"key" + juce::String(i).paddedLeft('0', 6) + "\": " + juce::String(i));
    return "{" + parts.joinIntoString(", ") + "}";
}

// An array of one-member objects, all with different keys.
juce::String objectsWithOneMember(int count)
{
    juce::StringArray parts;
    for (int i = count; i > 0; --i)
        parts.add("{\"item" + juce::String(i) + "\": true}");
    return "[" + parts.joinIntoString(", ") + "]";
}

TEST(JsonReader, MemberLimitCountsEveryObjectMemberOutsideStrings)
{
    EXPECT_TRUE(isJsonMemberCountWithinLimit(objectWithMembers(maxJsonMembers)));
    EXPECT_FALSE(isJsonMemberCountWithinLimit(objectWithMembers(maxJsonMembers + 1)));
    EXPECT_FALSE(isJsonMemberCountWithinLimit(objectsWithOneMember(maxJsonMembers + 1)));
    EXPECT_TRUE(
        isJsonMemberCountWithinLimit("{\"a:b\": \"" + juce::String::repeatedString(":", 10000) + "\"}"));

    EXPECT_EQ((int)parseJsonText(objectWithMembers(maxJsonMembers)).getProperty("key000001", 0), 1);
    EXPECT_TRUE(parseJsonText(objectWithMembers(maxJsonMembers + 1)).isVoid());
    EXPECT_TRUE(parseJsonText(objectsWithOneMember(maxJsonMembers + 1)).isVoid());
    EXPECT_TRUE(parseJsonText(objectsWithOneMember(maxJsonMembers)).isArray());
}

TEST(JsonReader, AFileOfVeryManyKeysReadsAsVoid)
{
    const auto file =
        juce::File(zelvorin::test::makeTempFolder("json-many-keys")).getChildFile("keys.zelvorin");
    ASSERT_TRUE(file.replaceWithText(objectWithMembers(200000)));
    EXPECT_LT(file.getSize(), maxJsonFileBytes);
    EXPECT_TRUE(readJsonFile(file).isVoid());
}
TEST(JsonReader, BytesReadAsUtf8AfterAnyByteOrderMarkAlikeFromMemoryAndFromAFile)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        juce::String expectedName;
    };

    const Case cases[] = {
        {"plain", "{\"name\": \"Glue\"}", "Glue"},
        {"byte-order mark", "\xef\xbb\xbf{\"name\": \"Glue\"}", "Glue"},
        {"ill-formed UTF-8", "{\"name\": \"a\xff\xc3\"}",
         juce::String::fromUTF8("a\xef\xbf\xbd\xef\xbf\xbd")},
    };

    const auto folder = juce::File(zelvorin::test::makeTempFolder("json-bytes"));

    for (const auto& c : cases)
    {
        const juce::MemoryBlock bytes(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(parseJsonBytes(bytes).getProperty("name", {}).toString(), c.expectedName) << c.what;

        const auto file = folder.getChildFile("preset.zelvorin");
        ASSERT_TRUE(file.replaceWithData(c.bytes.data(), c.bytes.size()));
        juce::MemoryBlock loaded;
        ASSERT_TRUE(loadJsonFileBytes(file, loaded)) << c.what;
        EXPECT_EQ(loaded, bytes) << c.what;
        EXPECT_EQ(readJsonFile(file).getProperty("name", {}).toString(), c.expectedName) << c.what;
    }
}
} // namespace
