#include "core/PresetLibrary.h"
#include "core/PresetResources.h"
#include "pipeline/BuildSequence.h"
#include "pipeline/LibraryFolder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
juce::var catalogue()
{
    return juce::JSON::parse(readEmbeddedText("presets.json"));
}

juce::StringArray embeddedSources()
{
    juce::StringArray names;

    for (int i = 0; i < presetResourceCount; ++i)
        if (juce::String(presetResourceFileNames[i]).endsWith(".dsp"))
            names.add(presetResourceFileNames[i]);

    return names;
}
} // namespace

TEST(FactoryPresets, CatalogueEntriesAreCompleteAndMatchTheirSources)
{
    const auto json = catalogue();
    ASSERT_TRUE(json["presets"].isArray());
    EXPECT_EQ((int)json["schemaVersion"], 1);
    EXPECT_EQ(json["categories"].size(), getCategoryNames().size());
    EXPECT_EQ(json["uses"].size(), getUseOnNames().size());

    std::set<juce::String> ids;
    int lastCategory = -1;

    for (const auto& entry : *json["presets"].getArray())
    {
        const auto id = entry["id"].toString();
        SCOPED_TRACE(id);
        EXPECT_TRUE(ids.insert(id).second) << "ids are unique";
        EXPECT_TRUE(id.containsOnly("abcdefghijklmnopqrstuvwxyz0123456789_"));
        EXPECT_EQ(entry["file"].toString(), id + ".dsp");
        EXPECT_TRUE(entry["name"].toString().isNotEmpty());
        EXPECT_TRUE(entry["request"].toString().isNotEmpty());

        const auto category = getCategoryNames().indexOf(entry["category"].toString());
        EXPECT_GE(category, lastCategory) << "grouped by category in category order";
        lastCategory = category;

        ASSERT_TRUE(entry["uses"].isArray());
        EXPECT_GE(entry["uses"].size(), 1);
        EXPECT_LE(entry["uses"].size(), 3);

        for (const auto& use : *entry["uses"].getArray())
            EXPECT_TRUE(getUseOnNames().contains(use.toString())) << use.toString();

        // The source's first line repeats the description; distorted_drums words its own.
        const auto source = readEmbeddedText(id + ".dsp");
        ASSERT_TRUE(source.isNotEmpty());
        EXPECT_TRUE(source.contains("\r\nimport(\"stdfaust.lib\");\r\n"));

        if (id != "distorted_drums")
            EXPECT_EQ(source.upToFirstOccurrenceOf("\r\n", false, false),
                      "// " + entry["description"].toString());
    }

    EXPECT_EQ((int)ids.size(), embeddedSources().size()) << "every source has its entry";
}

TEST(FactoryPresets, EffectNamesAreTwoTitleCaseWordsWithCrLf)
{
    const auto text = readEmbeddedText("effect-names.txt");
    ASSERT_TRUE(text.endsWith("\r\n"));
    EXPECT_FALSE(text.replace("\r\n", "").containsAnyOf("\r\n")) << "every line ends in CR LF";
    const auto lines =
        juce::StringArray::fromTokens(text.dropLastCharacters(2).replace("\r\n", "\n"), "\n", "");
    std::set<juce::String> seen;

    for (const auto& line : lines)
    {
        const auto words = juce::StringArray::fromTokens(line, " ", "");
        EXPECT_EQ(words.size(), 2) << line;

        for (const auto& word : words)
            EXPECT_TRUE(juce::CharacterFunctions::isUpperCase(word[0])) << line;

        EXPECT_GE(line.length(), 8);
        EXPECT_LE(line.length(), 19);
        EXPECT_TRUE(seen.insert(line).second) << line;
    }
}

// Every factory source goes through the whole build (checks, compilation,
// safety tests, instance), exactly as when a musician loads it.
TEST(FactoryPresets, EverySourceBuildsAndPassesTheSafetyTests)
{
    const auto libraryFolder = zelvorin::installFaustLibraries();

    for (const auto& fileName : embeddedSources())
    {
        SCOPED_TRACE(fileName);
        zelvorin::BuildRequest request;
        request.source = readEmbeddedText(fileName).toStdString();
        request.libraryFolder = libraryFolder;
        request.strictCpu = false; // load figures depend on the machine, not on the preset

        const auto result = zelvorin::buildEffect(request);
        EXPECT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.stage, zelvorin::stageInstance);

        for (const auto& failure : result.failures)
            ADD_FAILURE() << failure;

        if (result.instance != nullptr)
        {
            EXPECT_GE(result.instance->params.size(), 1u);
            EXPECT_LE(result.instance->params.size(), 8u);
        }
    }
}
