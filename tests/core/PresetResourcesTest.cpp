/*
 * Compares the preset files built into the program with the same files in the source tree, so the
 * source folder must exist when the tests run. Two lookups are checked: by resource name, giving a
 * pointer and a size, and by file name, giving text. Both have to return the file's bytes
 * unchanged and to refuse names that are only nearly right. Sizes start at -1, so that a size of 0
 * after a failed lookup must have been written by the call.
 */
#include "core/PresetResources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
const juce::File presetSourceFolder = juce::File(ZELVORIN_SOURCE_DIR).getChildFile("resources/presets");

std::string bytesOnDisk(const juce::String& fileName)
{
    juce::MemoryBlock block;
    presetSourceFolder.getChildFile(fileName).loadFileAsData(block);
    return std::string((const char*)block.getData(), block.getSize());
}
} // namespace

TEST(PresetResources, EveryFileOfTheFolderIsEmbeddedWithItsExactBytes)
{
    juce::StringArray onDisk;

    // The scan does not enter subfolders. CMakeLists.txt has to be excluded by name because its
    // .txt extension passes the filter.
    for (const auto& file : presetSourceFolder.findChildFiles(juce::File::findFiles, false))
        if (file.hasFileExtension(".dsp;.json;.txt") && file.getFileName() != "CMakeLists.txt")
            onDisk.add(file.getFileName());

    // Equal counts here, together with the check below that each embedded name exists on disk,
    // also expose a file that was added to the folder but not embedded.
    ASSERT_EQ(presetResourceCount, onDisk.size());

    for (int i = 0; i < presetResourceCount; ++i)
    {
        const juce::String fileName = presetResourceFileNames[i];
        SCOPED_TRACE(fileName);
        EXPECT_TRUE(onDisk.contains(fileName));

        int size = -1;
        const auto* data = findPresetResource(presetResourceNames[i], size);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string(data, (size_t)size), bytesOnDisk(fileName));
        EXPECT_EQ(readEmbeddedText(fileName).toStdString(), bytesOnDisk(fileName));
    }
}

TEST(PresetResources, ResourceNamesAreMadeFromFileNames)
{
    // The dot becomes an underscore and a hyphen is dropped: "effect-names.txt" gives
    // "effectnames_txt". The way back therefore needs a stored file name, as the hyphen cannot be
    // worked out from the resource name.
    EXPECT_STREQ(presetResourceFileName("presets_json"), "presets.json");
    EXPECT_STREQ(presetResourceFileName("effectnames_txt"), "effect-names.txt");
    EXPECT_STREQ(presetResourceFileName("robot_voice_dsp"), "robot_voice.dsp");
    EXPECT_EQ(presetResourceFileName("presets.json"), nullptr);
    EXPECT_EQ(presetResourceFileName(""), nullptr);
    EXPECT_EQ(presetResourceFileName(nullptr), nullptr);
}

TEST(PresetResources, LookupsAreExactAndCaseSensitive)
{
    const auto catalogue = readEmbeddedText("presets.json");
    // The carriage return must survive embedding, since the text is compared byte for byte with
    // the disk.
    EXPECT_TRUE(catalogue.startsWith("{\r\n"));
    EXPECT_TRUE(readEmbeddedText("Presets.json").isEmpty());
    EXPECT_TRUE(readEmbeddedText("presets_json").isEmpty());
    EXPECT_TRUE(readEmbeddedText("").isEmpty());
    EXPECT_TRUE(readEmbeddedText("resources/presets/presets.json").isEmpty());

    int size = -1;
    EXPECT_NE(findPresetResource("effectnames_txt", size), nullptr);
    EXPECT_EQ(size, (int)bytesOnDisk("effect-names.txt").size());

    for (const char* unknown : {"effect-names.txt", "", "Presets_json"})
    {
        size = -1;
        EXPECT_EQ(findPresetResource(unknown, size), nullptr) << unknown;
        EXPECT_EQ(size, 0);
    }

    size = -1;
    EXPECT_EQ(findPresetResource(nullptr, size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(PresetResources, ANameThatOnlySharesAHashFindsNothing)
{
    // Raising one character by 1 and lowering the next by 31 keeps
    // h = 31 * h + c unchanged: "presets_jspO" hashes like "presets_json".
    const auto hash = [](const char* text)
    {
        unsigned int h = 0;

        while (*text != 0)
            h = 31 * h + (unsigned int)*text++;

        return h;
    };

    // The premise of the test: 'o' to 'p' adds 1 * 31 and 'n' (110) to 'O' (79) takes away 31, so
    // the sums agree. A lookup that trusted the hash alone would return the catalogue here.
    ASSERT_EQ(hash("presets_jspO"), hash("presets_json"));

    int size = -1;
    EXPECT_EQ(findPresetResource("presets_jspO", size), nullptr);
    EXPECT_EQ(size, 0);
}
