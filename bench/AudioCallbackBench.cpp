// The cost of the audio path. For a trivial gain effect it prints nanoseconds per
// sample of the effect slot (chunking, knobs, transport, guard, bypass ramp and
// limiter around the effect) against the effect's own compute, at three block
// sizes, and their ratio: the slot's overhead.

#include "core/EffectSlot.h"
#include "pipeline/FaustCompiler.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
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
} // namespace

int main()
{
    const auto folder = std::filesystem::temp_directory_path() / "zelvorin-bench-libraries";
    std::filesystem::create_directories(folder);
    auto compiled = zelvorin::compileEffect(gainSource, zelvorin::engineCompiled, folder.string());
    if (compiled.effect == nullptr)
    {
        std::fprintf(stderr, "The gain effect did not compile: %s\n", compiled.error.c_str());
        return 1;
    }

    std::printf("Audio callback, gain effect, %.0f Hz, best of %d runs of %ld samples\n", sampleRate, runs,
                samplesPerRun);
    std::printf("%8s %14s %14s %8s\n", "block", "slot ns/smp", "compute ns/smp", "ratio");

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

        // The same instance playing in the slot, after its crossfade has finished.
        EffectSlot slot;
        slot.prepareSlot(sampleRate, blockSize);
        slot.postInstance(std::move(instance));
        std::array<float, EffectSlot::numKnobs> knobs{};
        // Unity gain: the slot works in place, so the signal must not decay into denormals.
        knobs.fill(1.0f);
        zelvorin::TransportInfo transport;
        float* const channels[2] = {left.data(), right.data()};
        for (int done = 0; done < static_cast<int>(sampleRate); done += blockSize)
            slot.processSlot(channels, 2, blockSize, knobs.data(), false, transport);

        const double slotNs = nanosecondsPerSample(
            blockSize, [&] { slot.processSlot(channels, 2, blockSize, knobs.data(), false, transport); });

        std::printf("%8d %14.3f %14.3f %8.2f\n", blockSize, slotNs, computeNs, slotNs / computeNs);
    }
    return 0;
}
