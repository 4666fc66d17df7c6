// The cost of the audio path. For a trivial gain effect it prints nanoseconds per
// sample, at three block sizes, of the effect's own compute, of the effect slot
// around it (chunking, knobs, transport, guard, bypass ramp and limiter) and of
// the processor's whole processBlock (knob loads, analyser feed, play head, slot,
// scope feed), with the two overheads as ratios to the raw compute.

#include "bench/BenchHome.h"
#include "core/EffectSlot.h"
#include "core/ZelvorinProcessor.h"
#include "pipeline/FaustCompiler.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr long samplesPerRun = 1L << 22; // about 87 s of audio per timed run
constexpr int runs = 5;

const char* const gainSource = "gain = hslider(\"gain\", 0.5, 0, 1, 0); process = *(gain), *(gain);";

// The fastest of several runs of one block size, in nanoseconds per sample.
double nanosecondsPerSample(int blockSize, const std::function<void()>& processBlock)
{
    const long blocks = std::max(1L, samplesPerRun / blockSize);
    double best = 1e300;
    for (int run = 0; run < runs; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        for (long block = 0; block < blocks; ++block)
            processBlock();
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count() / static_cast<double>(blocks * blockSize));
    }
    return best;
}

void fill(std::vector<float>& left, std::vector<float>& right)
{
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.5f * static_cast<float>((i * 37) % 101) / 101.0f - 0.25f;
        right[i] = -left[i];
    }
}

// Loads the gain effect the way a host restores a project: synchronously.
bool loadGain(ZelvorinProcessor& processor)
{
    juce::XmlElement state("ZelvorinState");
    state.setAttribute("source", gainSource);
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary(state, data);
    processor.setStateInformation(data.getData(), static_cast<int>(data.getSize()));
    return processor.getSource() == gainSource;
}

// One row per block size; returns the program's exit code.
int measure(const std::filesystem::path& libraryFolder)
{
    std::filesystem::create_directories(libraryFolder);
    auto compiled = zelvorin::compileEffect(gainSource, zelvorin::engineCompiled, libraryFolder.string());
    if (compiled.effect == nullptr)
    {
        std::fprintf(stderr, "The gain effect did not compile: %s\n", compiled.error.c_str());
        return 1;
    }

    std::printf("Audio path, gain effect, %.0f Hz, best of %d runs of %ld samples, ns per sample\n",
                sampleRate, runs, samplesPerRun);
    std::printf("%8s %10s %10s %14s %12s %14s\n", "block", "compute", "slot", "processBlock", "slot/comp",
                "process/comp");

    for (int blockSize : {32, 256, 1024})
    {
        std::string error;
        auto instance = compiled.effect->createInstance(sampleRate, error);
        if (instance == nullptr)
        {
            std::fprintf(stderr, "No instance: %s\n", error.c_str());
            return 1;
        }

        std::vector<float> left(static_cast<std::size_t>(blockSize)), right(left.size());
        std::vector<float> outLeft(left.size()), outRight(left.size());
        fill(left, right);

        // The raw compute of the instance, with its knob set once per block as the slot does.
        float* const inputs[2] = {left.data(), right.data()};
        float* const outputs[2] = {outLeft.data(), outRight.data()};
        auto* effect = instance.get();
        const double computeNs = nanosecondsPerSample(blockSize,
                                                      [&]
                                                      {
                                                          effect->setControl(0, 1.0f);
                                                          effect->computeInstance(inputs, outputs, blockSize);
                                                      });

        // Unity gain throughout: the slot and processBlock work in place, so the
        // signal must not decay into denormals. Both run past their crossfade
        // from the dry signal before they are timed.
        float* const channels[2] = {left.data(), right.data()};

        EffectSlot slot;
        slot.prepareSlot(sampleRate, blockSize);
        slot.postInstance(std::move(instance));
        std::array<float, EffectSlot::numKnobs> knobs{};
        knobs.fill(1.0f);
        zelvorin::TransportInfo transport;
        for (int done = 0; done < static_cast<int>(sampleRate); done += blockSize)
            slot.processSlot(channels, 2, blockSize, knobs.data(), false, transport);
        const double slotNs = nanosecondsPerSample(
            blockSize, [&] { slot.processSlot(channels, 2, blockSize, knobs.data(), false, transport); });

        ZelvorinProcessor processor;
        processor.prepareToPlay(sampleRate, blockSize);
        if (!loadGain(processor))
        {
            std::fprintf(stderr, "The processor did not load the gain effect: %s\n",
                         processor.getStatus().details.toRawUTF8());
            return 1;
        }
        processor.parameters.getParameter("knob1")->setValueNotifyingHost(1.0f);
        juce::AudioBuffer<float> buffer(channels, 2, blockSize);
        juce::MidiBuffer midi;
        for (int done = 0; done < static_cast<int>(sampleRate); done += blockSize)
            processor.processBlock(buffer, midi);
        const double processNs =
            nanosecondsPerSample(blockSize, [&] { processor.processBlock(buffer, midi); });

        std::printf("%8d %10.3f %10.3f %14.3f %12.2f %14.2f\n", blockSize, computeNs, slotNs, processNs,
                    slotNs / computeNs, processNs / computeNs);
    }
    return 0;
}
} // namespace

int main()
{
    return zelvorin::bench::runInIsolatedHome([](const std::filesystem::path& home) {
        return measure(home / "libraries");
    });
}
