#pragma once

// A processor with real libfaust builds, driven the way a host and the editor
// drive it: requests on the message thread, results applied by the message
// loop, audio through processBlock.
#include "core/ZelvorinProcessor.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace zelvorin::test
{
// Tiny effects. None imports a library unless its name says so.
namespace effects
{
inline const char* const half = "process = *(0.5), *(0.5);";
inline const char* const quarter = "process = *(0.25), *(0.25);";
inline const char* const twoControls = "a = hslider(\"a\", 0.25, 0, 1, 0.01);\n"
                                       "b = hslider(\"b\", 200, 100, 1100, 1);\n"
                                       "process = *(a), *(b / 1000);";
inline const char* const threeControls = "a = hslider(\"a\", 0.2, 0, 1, 0.01);\n"
                                         "b = hslider(\"b\", 0.4, 0, 1, 0.01);\n"
                                         "c = hslider(\"c\", 0.6, 0, 1, 0.01);\n"
                                         "process = *(a), *(b + c);";
inline const char* const elevenControls = "g = sum(i, 11, hslider(\"g%i\", 0, 0, 1, 0.01));\n"
                                          "process = *(1 - g / 100), *(1 - g / 100);";
inline const char* const withLibrary = "import(\"stdfaust.lib\");\n"
                                       "process = fi.lowpass(1, 2000), fi.lowpass(1, 2000);";
// Refused by the code checks, by the compiler and by the safety tests.
inline const char* const refusedByChecks = "process = ffunction(float sinf(float), <math.h>, \"\"), _;";
inline const char* const doesNotCompile = "process = nonexistent_thing;";
inline const char* const failsSafetyTest = "process = *(10), *(10);";
// Halves the input and adds 1001 once, at its sample 600000: later than the
// 12 s of the safety tests at 48 kHz, so it builds and then trips the guard.
inline const char* const spikeAfterTests = "spike = 1001 * ((+(1) ~ _) == 600001);\n"
                                           "process = *(0.5) + spike, *(0.5) + spike;";
constexpr int spikeSample = 600000;
} // namespace effects

constexpr double testRate = 48000.0;
constexpr int testBlock = 512;

class ProcessorFixture : public ::testing::Test
{
protected:
    using Knobs = ZelvorinProcessor::Knobs;

    void SetUp() override
    {
        ensureJuceInitialised();
        processor = std::make_unique<ZelvorinProcessor>();
        processor->prepareToPlay(testRate, testBlock);
    }

    void TearDown() override { processor.reset(); }

    // Lets the message loop run until no build is waiting to run or to be applied.
    static bool waitForBuild(ZelvorinProcessor& target)
    {
        const auto end = juce::Time::getMillisecondCounter() + 120000;
        while (juce::Time::getMillisecondCounter() < end)
        {
            runMessageLoopFor(5);
            if (target.getStatus().kind != Status::building && !target.isUpdatePending())
                return true;
        }
        return false;
    }

    // Waits, without letting the message loop run, until a build has posted its result.
    static bool waitUntilPosted(ZelvorinProcessor& target)
    {
        const auto end = juce::Time::getMillisecondCounter() + 120000;
        while (juce::Time::getMillisecondCounter() < end)
        {
            if (target.isUpdatePending())
                return true;
            juce::Thread::sleep(2);
        }
        return false;
    }

    Status build(const juce::String& source, const juce::String& request = "a request",
                 std::optional<Knobs> knobs = std::nullopt,
                 std::optional<ZelvorinProcessor::Identity> identity = std::nullopt)
    {
        processor->requestBuild(source, request, knobs, identity);
        EXPECT_TRUE(waitForBuild(*processor)) << "the build never finished";
        return processor->getStatus();
    }

    juce::RangedAudioParameter& knob(int index) const
    {
        return *processor->parameters.getParameter("knob" + juce::String(index + 1));
    }

    float knobValue(int index) const { return knob(index).getValue(); }
    void setKnob(int index, float value) { knob(index).setValueNotifyingHost(value); }

    Knobs allKnobs() const
    {
        Knobs knobs{};
        for (int i = 0; i < ZelvorinProcessor::numKnobs; ++i)
            knobs[(size_t)i] = knobValue(i);
        return knobs;
    }

    std::unique_ptr<juce::XmlElement> savedState() const
    {
        juce::MemoryBlock data;
        processor->getStateInformation(data);
        return juce::AudioProcessor::getXmlFromBinary(data.getData(), (int)data.getSize());
    }

    void restoreState(const juce::XmlElement& state)
    {
        juce::MemoryBlock data;
        juce::AudioProcessor::copyXmlToBinary(state, data);
        processor->setStateInformation(data.getData(), (int)data.getSize());
    }

    // Plays length samples of a constant stereo input and returns the last output sample of each channel.
    std::pair<float, float> playConstant(float input, int length, int block = testBlock)
    {
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        std::pair<float, float> last{input, input};
        for (int done = 0; done < length; done += block)
        {
            const int n = std::min(block, length - done);
            juce::AudioBuffer<float> part(buffer.getArrayOfWritePointers(), 2, 0, n);
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill(part.getWritePointer(c), input, n);
            processor->processBlock(part, midi);
            last = {part.getSample(0, n - 1), part.getSample(1, n - 1)};
        }
        return last;
    }

    std::unique_ptr<ZelvorinProcessor> processor;
};

// Records what a processor reports to its host, in order.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        parameterChanges.push_back({index, value});
    }

    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.parameterInfoChanged)
            ++parameterInfoChanges;
        if (details.nonParameterStateChanged)
        {
            ++stateChanges;
            if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
                ++stateChangesOffTheMessageThread;
        }
    }

    std::vector<std::pair<int, float>> parameterChanges;
    int parameterInfoChanges = 0;
    int stateChanges = 0, stateChangesOffTheMessageThread = 0;
};
} // namespace zelvorin::test
