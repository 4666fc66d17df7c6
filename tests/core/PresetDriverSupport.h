#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace zelvorin::test
{
// Runs one zelvorin-preset-driver per script, as separate processes sharing the
// presets and settings folders of the environment, and returns each one's
// output lines (one per command; see tests/tools/PresetDriver.cpp). All start
// before any runs its first command: each waits for a gate file in scratch.
inline std::vector<juce::StringArray> runPresetDrivers(const std::vector<juce::StringArray>& scripts,
                                                       const juce::File& scratch,
                                                       const juce::StringArray& options = {})
{
    scratch.createDirectory();
    const auto gate = scratch.getChildFile("gate");
    gate.deleteFile();
    std::vector<std::unique_ptr<juce::ChildProcess>> drivers;

    for (size_t i = 0; i < scripts.size(); ++i)
    {
        const auto script = scratch.getChildFile("script-" + juce::String((int)i) + ".txt");
        script.replaceWithText("wait\t" + gate.getFullPathName() + "\n" + scripts[i].joinIntoString("\n"));

        juce::StringArray arguments(ZELVORIN_PRESET_DRIVER_PATH);
        arguments.addArray(options);
        arguments.add("@" + script.getFullPathName());
        drivers.push_back(std::make_unique<juce::ChildProcess>());
        EXPECT_TRUE(drivers.back()->start(arguments, juce::ChildProcess::wantStdOut));
    }

    gate.create();
    std::vector<juce::StringArray> outputs;

    for (auto& driver : drivers)
    {
        auto lines = juce::StringArray::fromLines(driver->readAllProcessOutput());
        lines.removeEmptyStrings();
        EXPECT_EQ(driver->getExitCode(), 0u);

        lines.remove(0); // the gate's own line

        outputs.push_back(lines);
    }

    return outputs;
}
} // namespace zelvorin::test
