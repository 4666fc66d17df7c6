// The project's own host check (zvhost --check) on the built bundle: the calls
// that strict VST3 validators and hosts make, with and without an effect playing.
#include "support/HostRunner.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <fstream>

namespace
{
using zelvorin::test::hostScratchFile;
using zelvorin::test::runHost;

// Small, with state (a filter and a feedback delay) and three controls.
const char* const smallEffect = R"(import("stdfaust.lib");
drive = hslider("Drive", 0.8, 0, 1, 0.01);
tone = hslider("Tone [unit:Hz]", 2000, 200, 8000, 1);
feedback = hslider("Feedback", 0.5, 0, 0.9, 0.01);
voice = fi.lowpass(2, tone) : (+ ~ (@(441) : *(feedback))) : *(drive);
process = voice, voice;
)";

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string writeScratchFile(const std::string& name, const void* data, size_t size)
{
    const auto path = hostScratchFile(name);
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), (std::streamsize)size);
    return path;
}

// A host state as JUCE's VST3 host saves it, around the plug-in's own XML.
std::string writeHostState(const std::string& name, const juce::XmlElement& pluginState)
{
    juce::MemoryBlock own, host;
    juce::AudioProcessor::copyXmlToBinary(pluginState, own);
    juce::XmlElement wrapper("VST3PluginState");
    wrapper.createNewChildElement("IComponent")->addTextElement(own.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary(wrapper, host);
    return writeScratchFile(name, host.getData(), host.getSize());
}

TEST(HostCheck, PassesWithoutAnEffect)
{
    const auto run = runHost({"--check"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(contains(run.output, ", no effect\n")) << run.output;
    EXPECT_TRUE(contains(run.output, " steps, 0 failing, ")) << run.output;
}

TEST(HostCheck, PassesWithARestoredFaustEffect)
{
    const std::string source = smallEffect;
    const auto run =
        runHost({"--check", "--source", writeScratchFile("check-effect.dsp", source.data(), source.size())});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(contains(run.output, ", with the given effect\n")) << run.output;
    EXPECT_TRUE(contains(run.output, " steps, 0 failing, ")) << run.output;
}

// JUCE's number reader takes "nan"; a host must never be handed it as a parameter
// value, whether the state brings an effect or not.
TEST(HostCheck, NanParameterValuesInASavedStateAreNotTaken)
{
    for (const char* source : {"", smallEffect})
    {
        juce::XmlElement state("ZelvorinState");
        state.setAttribute("source", source);
        for (const char* id :
             {"knob1", "knob2", "knob3", "knob4", "knob5", "knob6", "knob7", "knob8", "bypass"})
        {
            auto* parameter = state.createNewChildElement("PARAM");
            parameter->setAttribute("id", id);
            parameter->setAttribute("value", "nan");
        }
        const auto run = runHost({"--restore", writeHostState("nan-values.state", state), "--info"});
        const auto when = *source == 0 ? "without an effect" : "with an effect";
        ASSERT_EQ(run.exitCode, 0) << when << "\n" << run.output;
        EXPECT_TRUE(contains(run.output, "parameters: 9\n")) << when << "\n" << run.output;
        EXPECT_FALSE(contains(run.output, "| value nan")) << when << "\n" << run.output;
    }
}
} // namespace
