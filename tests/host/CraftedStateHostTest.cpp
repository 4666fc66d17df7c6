// Saved states from damaged or deliberately crafted project files, restored by
// the built bundle in the project's host over an effect that already plays:
// each one restores or is ignored whole, the host survives it, and the plug-in
// plays finite audio after. States the plug-in wrote come back byte for byte.
#include "support/CraftedStates.h"
#include "support/HostRunner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
using namespace zelvorin::test;

const char* const effectSource = "import(\"stdfaust.lib\");\n"
                                 "gain = hslider(\"gain\", 0.5, 0, 1, 0.01) : si.smoo;\n"
                                 "process = *(gain), *(gain);\n";

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string line(const std::string& output, const std::string& start)
{
    const auto at = output.find(start);
    return at == std::string::npos ? std::string() : output.substr(at, output.find('\n', at) - at);
}

// A host state file as JUCE's VST3 host saves it, around the plug-in's own blob.
std::string writeHostState(const std::string& name, const juce::MemoryBlock& own)
{
    juce::XmlElement wrapper("VST3PluginState");
    wrapper.createNewChildElement("IComponent")->addTextElement(own.toBase64Encoding());
    juce::MemoryBlock host;
    juce::AudioProcessor::copyXmlToBinary(wrapper, host);
    const auto path = hostScratchFile(name);
    std::ofstream(path, std::ios::binary)
        .write(static_cast<const char*>(host.getData()), (std::streamsize)host.getSize());
    return path;
}

// The plug-in's own blob inside a host state file, without the trailer JUCE's
// wrapper adds after it.
std::string ownState(const std::string& path)
{
    juce::MemoryBlock saved, component;
    if (!juce::File(path).loadFileAsData(saved))
        return {};
    const auto outer = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int)saved.getSize());
    if (outer == nullptr || outer->getChildByName("IComponent") == nullptr ||
        !component.fromBase64Encoding(outer->getChildByName("IComponent")->getAllSubText()) ||
        component.getSize() < 9)
        return {};
    const auto textLength =
        (size_t)juce::ByteOrder::littleEndianInt(static_cast<const char*>(component.getData()) + 4);
    return std::string(static_cast<const char*>(component.getData()),
                       std::min(component.getSize(), textLength + 9));
}

TEST(CraftedStateHost, EachStateRestoresOrIsIgnoredAndTheEffectPlaysAfter)
{
    const auto wav = hostScratchFile("crafted.wav");
    const auto prior = writeHostState("prior.state", binaryState(*writtenState(effectSource, 0.2f)));
    const auto priorRun = runHost({"--restore", prior, "--input", "noise", "--render", wav});
    ASSERT_EQ(priorRun.exitCode, 0) << priorRun.output;
    const auto priorPeak = line(priorRun.output, "output peak: ");
    std::string restoredPeak;

    for (const auto& crafted : craftedStates(effectSource))
    {
        const auto run =
            runHost({"--restore", prior, "--restore", writeHostState("crafted.state", crafted.blob),
                     "--input", "noise", "--render", wav});
        const auto context = crafted.name + "\n" + run.output.substr(0, 4000);
        ASSERT_EQ(run.exitCode, 0) << context;
        EXPECT_TRUE(contains(run.output, "max difference from input: ")) << context;
        EXPECT_FALSE(contains(run.output, "non-finite")) << context;

        if (!crafted.readable)
            EXPECT_EQ(line(run.output, "output peak: "), priorPeak) << "the effect before it plays on\n"
                                                                    << context;
        else if (contains(run.output, "  source = \n"))
            EXPECT_TRUE(contains(run.output, "max difference from input: 0 (bit-exact)")) << context;
        else
        {
            // The first state is the one the plug-in writes; the others play as it does.
            if (restoredPeak.empty())
                restoredPeak = line(run.output, "output peak: ");
            EXPECT_EQ(line(run.output, "output peak: "), restoredPeak) << context;
            EXPECT_NE(restoredPeak, priorPeak) << context;
        }
    }
}

TEST(CraftedStateHost, StatesThePluginWroteRoundTripByteForByte)
{
    const auto dsp = hostScratchFile("round-trip.dsp");
    std::ofstream(dsp) << effectSource;
    const auto written = hostScratchFile("round-trip-written.state");
    const auto first =
        runHost({"--source", dsp, "--set", "Macro 1=0.3", "--set", "Macro 4=0.9", "--save", written});
    ASSERT_EQ(first.exitCode, 0) << first.output;

    // The same state after a long session of requests, as the plug-in writes it.
    const auto own = ownState(written);
    auto withHistory = juce::AudioProcessor::getXmlFromBinary(own.data(), (int)own.size());
    ASSERT_NE(withHistory, nullptr);
    withHistory->setAttribute("history", longHistory(300));
    const auto longOwn = binaryState(*withHistory);

    const std::pair<const char*, std::string> states[] = {
        {"as saved", written},
        {"with a long history", writeHostState("round-trip-history.state", longOwn)},
    };
    for (const auto& [name, path] : states)
    {
        const auto again = hostScratchFile("round-trip-again.state");
        const auto run = runHost({"--restore", path, "--save", again});
        ASSERT_EQ(run.exitCode, 0) << name << "\n" << run.output;
        const auto before = ownState(path);
        ASSERT_GT(before.size(), 9u) << name;
        EXPECT_EQ(ownState(again), before) << name;
    }
    EXPECT_EQ(ownState(states[1].second).size(), longOwn.getSize());
}
} // namespace
