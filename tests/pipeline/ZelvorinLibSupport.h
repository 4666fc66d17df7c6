#pragma once

// Shared fixtures of the building-block library tests: generated stereo signals,
// an effect compiled against the installed library folder, and level measures.

#include "pipeline/CompiledEffect.h"
#include "pipeline/EffectInstance.h"
#include "pipeline/FaustCompiler.h"
#include "pipeline/LibraryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace zelvorin::test
{
constexpr double libSampleRate = 48000.0;

inline int framesFor(double seconds)
{
    return static_cast<int>(seconds * libSampleRate + 0.5);
}

inline float dbToGain(double db)
{
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

inline double gainToDb(double gain)
{
    return 20.0 * std::log10(std::max(gain, 1e-30));
}

// The plug-in's own library folder (standard texts and zelvorin.lib), installed
// under the test's isolated home.
inline const std::string& installedLibraryFolder()
{
    static const std::string folder = installFaustLibraries();
    return folder;
}

struct Stereo
{
    std::vector<float> left, right;

    int frames() const { return static_cast<int>(left.size()); }
};

inline Stereo silence(int frames)
{
    return {std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
}

inline Stereo constant(int frames, float value)
{
    return {std::vector<float>(frames, value), std::vector<float>(frames, value)};
}

inline Stereo impulse(int frames, float value)
{
    auto signal = silence(frames);
    signal.left[0] = signal.right[0] = value;
    return signal;
}

// Independent uniform noise on each channel, from -amplitude to amplitude.
inline Stereo noise(int frames, float amplitude, unsigned seed = 12345)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    auto signal = silence(frames);
    for (int i = 0; i < frames; ++i)
    {
        signal.left[i] = uniform(generator);
        signal.right[i] = uniform(generator);
    }
    return signal;
}

inline Stereo sine(int frames, double hz, float amplitude, double phase = 0.0)
{
    auto signal = silence(frames);
    for (int i = 0; i < frames; ++i)
        signal.left[i] = signal.right[i] =
            amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * i / libSampleRate + phase));
    return signal;
}

inline Stereo joined(Stereo first, const Stereo& second)
{
    first.left.insert(first.left.end(), second.left.begin(), second.left.end());
    first.right.insert(first.right.end(), second.right.begin(), second.right.end());
    return first;
}

// Largest magnitude of both channels over [begin, end).
inline float peak(const Stereo& signal, int begin, int end)
{
    float largest = 0.0f;
    for (int i = begin; i < end; ++i)
        largest = std::max({largest, std::fabs(signal.left[i]), std::fabs(signal.right[i])});
    return largest;
}

// RMS level of both channels over [begin, end), in dB.
inline double rmsDb(const Stereo& signal, int begin, int end)
{
    double sum = 0.0;
    for (int i = begin; i < end; ++i)
        sum += double(signal.left[i]) * signal.left[i] + double(signal.right[i]) * signal.right[i];
    return 10.0 * std::log10(std::max(sum / (2.0 * std::max(1, end - begin)), 1e-60));
}

// One compiled effect and a started instance at 48 kHz. `process` is the right-hand
// side of the effect's process definition, after the usual stdfaust.lib import.
class LibEffect
{
public:
    explicit LibEffect(const std::string& process, std::int32_t engine = engineCompiled)
    {
        auto result = compileEffect("import(\"stdfaust.lib\");\nprocess = " + process + ";\n", engine,
                                    installedLibraryFolder());
        error = result.error;
        if (result.effect != nullptr)
            instance = result.effect->createInstance(libSampleRate, error);
    }

    explicit operator bool() const { return instance != nullptr; }

    // The zone of the first binding of that transport quantity, or null.
    float* transportZone(TransportKey kind) const
    {
        for (const auto& binding : instance->bindings)
            if (binding.kind == kind)
                return binding.zone;
        return nullptr;
    }

    // Plays the input in blocks; beforeBlock(firstFrame) runs before each block, so
    // it may write zones that take effect on that block's first sample.
    Stereo render(const Stereo& input, int blockSize = 256, const std::function<void(int)>& beforeBlock = {})
    {
        auto output = silence(input.frames());
        for (int start = 0; start < input.frames(); start += blockSize)
        {
            const int frames = std::min(blockSize, input.frames() - start);
            if (beforeBlock)
                beforeBlock(start);
            float* inputs[2] = {const_cast<float*>(input.left.data()) + start,
                                const_cast<float*>(input.right.data()) + start};
            float* outputs[2] = {output.left.data() + start, output.right.data() + start};
            instance->computeInstance(inputs, outputs, frames);
        }
        return output;
    }

    std::unique_ptr<EffectInstance> instance;
    std::string error;
};
} // namespace zelvorin::test
