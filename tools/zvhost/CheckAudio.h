#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <thread>

// Audio for zvhost --check: test signals, playing them through a hosted plug-in
// and looking at what came out.
namespace zvcheck
{
using Plugin = juce::AudioPluginInstance;

// Noise at a quarter of full scale, the same for the same seed.
juce::AudioBuffer<float> makeNoise(int channels, int length, juce::int64 seed);

struct Levels
{
    float peak = 0.0f; // of the finite samples
    juce::int64 nonFinite = 0, subnormal = 0;

    void add(const float* samples, int count);
    // Finite, no denormals, and no louder than full scale.
    bool clean() const;
    juce::String describe() const;
};

// Levels of every channel from start, over length samples (-1: to the end).
Levels measure(const juce::AudioBuffer<float>& buffer, int start = 0, int length = -1);

// Bit for bit, from start to the end.
bool sameSamples(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start = 0);

// Index of the last sample that is NaN or infinite in any channel, or -1.
int lastNonFinite(const juce::AudioBuffer<float>& buffer);

// Plays a buffer through the plug-in in place, in host blocks of the sizes that
// nextSize returns.
void playInPlace(Plugin& plugin, juce::AudioBuffer<float>& buffer, const std::function<int()>& nextSize);

juce::AudioBuffer<float> play(Plugin& plugin, const juce::AudioBuffer<float>& input, int blockSize);

// Processes noise through a plug-in on a thread of its own, as a host's audio
// thread does, until stopped. Every bypassEvery-th block (0: none) goes through
// processBlockBypassed. Results are read after stop().
class AudioThread
{
public:
    AudioThread(Plugin& plugin, int blockSize, int bypassEvery);
    ~AudioThread();

    void stop();

    juce::int64 blocks() const { return blockCount; }
    juce::int64 changedBlocks() const { return changedCount; } // blocks whose output is not the input
    const Levels& levels() const { return outputLevels; }
    double slowestMs() const { return slowest; }

private:
    void run();

    Plugin& plugin;
    const int blockSize, bypassEvery;
    juce::AudioBuffer<float> input;
    Levels outputLevels;
    juce::int64 blockCount = 0, changedCount = 0;
    double slowest = 0.0;
    std::atomic<bool> running{true};
    std::thread thread;
};
} // namespace zvcheck
