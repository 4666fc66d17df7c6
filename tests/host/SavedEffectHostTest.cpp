// The first end-to-end path: a host restores a state that carries an effect's
// source, hears the effect, and gets the same state back when it saves.
#include "support/HostRunner.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>

namespace
{
using zelvorin::test::hostScratchFile;
using zelvorin::test::runHost;

// Scales both channels by one smoothed slider from 0 to 1, so a settled gain below 1 makes the
// output differ clearly from the input.
const char* const effectSource = "import(\"stdfaust.lib\");\n"
                                 "gain = hslider(\"gain\", 0.5, 0, 1, 0.01) : si.smoo;\n"
                                 "process = *(gain), *(gain);\n";

// The plug-in's own state element inside the state JUCE's VST3 host saved.
std::unique_ptr<juce::XmlElement> pluginState(const std::string& path)
{
    juce::MemoryBlock saved;
    if (!juce::File(path).loadFileAsData(saved))
        return nullptr;
    // Two layers are unpacked: the outer binary XML has an IComponent element whose text encodes
    // the plug-in's own block, and that block is binary XML again. A step that fails yields null,
    // which the tests assert against before reading.
    auto outer = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int)saved.getSize());
    if (outer == nullptr || outer->getChildByName("IComponent") == nullptr)
        return nullptr;
    juce::MemoryBlock component;
    // This is JUCE's own text encoding with the size in front, so a standard Base64 decoder would
    // not read it.
    if (!component.fromBase64Encoding(outer->getChildByName("IComponent")->getAllSubText()))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary(component.getData(), (int)component.getSize());
}

// The map sorts by name, so comparing two of them ignores the order in which attributes were
// written. Child elements are left out, which is why the knob is checked separately.
std::map<juce::String, juce::String> attributes(const juce::XmlElement& state)
{
    std::map<juce::String, juce::String> all;
    for (int i = 0; i < state.getNumAttributes(); ++i)
        all[state.getAttributeName(i)] = state.getAttributeValue(i);
    return all;
}

// The figure after "max difference from input: ", or -1 when the host printed none.
double maxDifference(const std::string& output)
{
    std::smatch match;
    // The character class accepts exponents such as 1e-05 and stops at the blank, so "0
    // (bit-exact)" gives 0. The -1 for a missing figure fails the tests' "greater than 0.1"
    // checks.
    if (!std::regex_search(output, match, std::regex(R"(max difference from input: ([0-9.e+-]+))")))
        return -1.0;
    return std::stod(match[1]);
}

std::string line(const std::string& output, const std::string& start)
{
    const auto at = output.find(start);
    // Without a closing line feed the length is huge, and substr cuts it at the end of the text.
    return at == std::string::npos ? std::string() : output.substr(at, output.find('\n', at) - at);
}

TEST(SavedEffectHost, ARestoredSourceIsHeardAndSavedBackUnchanged)
{
    const auto dsp = hostScratchFile("gain.dsp");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // host reads it.
    std::ofstream(dsp) << effectSource;
    const auto firstState = hostScratchFile("gain-first.state");
    const auto secondState = hostScratchFile("gain-second.state");

    // 0.2 is away from the 0.5 default, so a knob lost on the way through the state would show in
    // the second run.
    const auto first = runHost({"--source", dsp, "--set", "Macro 1=0.2", "--input", "noise", "--render",
                                hostScratchFile("gain-first.wav"), "--save", firstState});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_GT(maxDifference(first.output), 0.1) << first.output;
    EXPECT_EQ(first.output.find("non-finite"), std::string::npos) << first.output;

    // Neither --source nor --set is given, so the effect and the knob position have to come from
    // the saved state.
    const auto second = runHost({"--restore", firstState, "--input", "noise", "--render",
                                 hostScratchFile("gain-second.wav"), "--save", secondState});
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_GT(maxDifference(second.output), 0.1) << second.output;
    // Same effect, same knob, same input: the same output.
    EXPECT_EQ(line(second.output, "output peak: "), line(first.output, "output peak: ")) << second.output;

    const auto saved = pluginState(firstState);
    const auto savedAgain = pluginState(secondState);
    ASSERT_NE(saved, nullptr);
    ASSERT_NE(savedAgain, nullptr);
    EXPECT_EQ(saved->getTagName(), "ZelvorinState");

    const auto before = attributes(*saved);
    // Line feeds and quotation marks in the source must survive being stored as an XML attribute.
    EXPECT_EQ(before.at("source"), juce::String(effectSource));
    EXPECT_TRUE(before.at("effectName").isNotEmpty());
    EXPECT_EQ(before.at("unsaved"), "1");
    EXPECT_EQ(before.at("presetId"), "");
    // These stay at 0.5 although Macro 1 was set to 0.2; the current position is kept in the child
    // elements checked below.
    EXPECT_EQ(before.at("homeKnobs"),
              "0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000");
    // Comparing whole maps also catches an attribute that the second save added or dropped.
    EXPECT_EQ(attributes(*savedAgain), before);

    for (const auto* state : {saved.get(), savedAgain.get()})
    {
        const auto* knob1 = state->getChildByAttribute("id", "knob1");
        ASSERT_NE(knob1, nullptr);
        // The tolerance leaves room for single precision, where 0.2 is off by about 3e-9.
        EXPECT_NEAR(knob1->getDoubleAttribute("value"), 0.2, 1e-6);
    }
}

TEST(SavedEffectHost, ASourceThatNoLongerBuildsPlaysDryAndIsKeptForTheNextSave)
{
    const auto dsp = hostScratchFile("broken.dsp");
    // The name is defined nowhere and nothing is imported, so Faust cannot build this.
    std::ofstream(dsp) << "process = nonexistent_thing;\n";
    const auto state = hostScratchFile("broken.state");

    const auto run = runHost(
        {"--source", dsp, "--input", "noise", "--render", hostScratchFile("broken.wav"), "--save", state});
    // A failed build must not fail the host: the run ends normally with dry audio.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("max difference from input: 0 (bit-exact)"), std::string::npos) << run.output;

    const auto saved = pluginState(state);
    ASSERT_NE(saved, nullptr);
    // The text is compared with its line feed, so the source has to be kept exactly as it was
    // given, not replaced by an empty or repaired one.
    EXPECT_EQ(saved->getStringAttribute("source"), "process = nonexistent_thing;\n");
}
} // namespace
