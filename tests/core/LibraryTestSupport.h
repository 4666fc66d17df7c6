#pragma once

#include "core/JsonWriter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace zelvorin::test
{
// Each test gets its own presets, settings and Trash folders; the folder
// variables point at the first two, XDG_DATA_HOME (where the Trash lives) at
// the third.
class LibraryFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto name = std::string(info->test_suite_name()) + "-" + info->name();
        root = juce::File(makeTempFolder("library-" + name));
        presets = root.getChildFile("presets");
        settings = root.getChildFile("settings");
        dataHome = root.getChildFile("data");
        ::setenv("ZELVORIN_PRESET_DIR", presets.getFullPathName().toRawUTF8(), 1);
        ::setenv("ZELVORIN_SETTINGS_DIR", settings.getFullPathName().toRawUTF8(), 1);
        ::setenv("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        ::unsetenv("ZELVORIN_PRESET_DIR");
        ::unsetenv("ZELVORIN_SETTINGS_DIR");
        ::unsetenv("XDG_DATA_HOME");
    }

    // Writes text into a file of the presets folder, creating the folder.
    juce::File writePresetFile(const juce::String& fileName, const juce::String& text)
    {
        presets.createDirectory();
        auto file = presets.getChildFile(fileName);
        EXPECT_TRUE(file.replaceWithText(text));
        return file;
    }

    juce::File writeSettings(const juce::String& text)
    {
        settings.createDirectory();
        auto file = settings.getChildFile("settings.json");
        EXPECT_TRUE(file.replaceWithText(text));
        return file;
    }

    juce::File settingsFile() const { return settings.getChildFile("settings.json"); }

    juce::File root, presets, settings, dataHome;
};

// The bytes of a file as a std::string, for exact comparisons.
inline std::string fileBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return std::string((const char*)block.getData(), block.getSize());
}
} // namespace zelvorin::test
