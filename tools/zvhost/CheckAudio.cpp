/*
 * Makes repeatable noise, sends it through a plug-in block by block and judges the result by level
 * or by exact bits. play copies its input and hands the copy to playInPlace, which cuts it into
 * host blocks; measure and sameSamples then look at the outcome. AudioThread does the same
 * continuously on a thread of its own and gathers its figures in plain fields. Only the running
 * flag is atomic, so stop must have joined the thread before the figures are read.
 */
#include "CheckAudio.h"

#include <cmath>
#include <cstring>

namespace zvcheck
{
juce::AudioBuffer<float> makeNoise(int channels, int length, juce::int64 seed)
{
    juce::AudioBuffer<float> buffer(channels, length);
    juce::Random random(seed);
    // One generator runs through the channels in turn, so they differ from each other. A nextFloat
    // of 0.75 becomes 0.25 * (1.5 - 1) = 0.125.
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < length; ++i)
            buffer.setSample(channel, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
    return buffer;
}

void Levels::add(const float* samples, int count)
{
    for (int i = 0; i < count; ++i)
    {
        switch (std::fpclassify(samples[i]))
        {
            case FP_NAN:
            case FP_INFINITE:
                ++nonFinite;
                // Goes on with the for loop, past the peak update, so a NaN or an infinity is
                // counted without spoiling peak. A subnormal only leaves the switch and still
                // takes part.
                continue;
            case FP_SUBNORMAL:
                ++subnormal;
                break;
            default:
                break;
        }
        peak = std::max(peak, std::abs(samples[i]));
    }
}

bool Levels::clean() const
{
    return nonFinite == 0 && subnormal == 0 && peak <= 1.0f;
}

juce::String Levels::describe() const
{
    juce::String text = "peak " + juce::String(peak, 6);
    // Zero has no finite decibel value, so silence prints none. The floor of -400 lets tiny peaks
    // show their real level: 1e-10 prints as -200 dB.
    if (peak > 0.0f)
        text << " (" << juce::String(juce::Decibels::gainToDecibels(peak, -400.0f), 1) << " dB)";
    if (nonFinite > 0)
        text << ", " << juce::String(nonFinite) << " non-finite";
    if (subnormal > 0)
        text << ", " << juce::String(subnormal) << " subnormal";
    return text;
}

Levels measure(const juce::AudioBuffer<float>& buffer, int start, int length)
{
    Levels levels;
    // start is clamped first, so the remaining length cannot be negative. Of 100 samples, start 90
    // and length 20 measure the last 10.
    start = juce::jlimit(0, buffer.getNumSamples(), start);
    if (length < 0 || start + length > buffer.getNumSamples())
        length = buffer.getNumSamples() - start;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        levels.add(buffer.getReadPointer(channel, start), length);
    return levels;
}

bool sameSamples(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    // Nothing is left to compare, which counts as equal; it also keeps the byte count below from
    // going negative.
    if (start >= a.getNumSamples())
        return true;
    // Comparing bytes rather than values makes 0.0 and -0.0 differ, and lets NaNs with the same
    // bits match.
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp(a.getReadPointer(channel, start), b.getReadPointer(channel, start),
                        sizeof(float) * (size_t)(a.getNumSamples() - start)) != 0)
            return false;
    return true;
}

int lastNonFinite(const juce::AudioBuffer<float>& buffer)
{
    int last = -1;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(channel, i)))
                last = std::max(last, i);
    return last;
}

void playInPlace(Plugin& plugin, juce::AudioBuffer<float>& buffer, const std::function<int()>& nextSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples();)
    {
        // At least one sample a turn, or a nextSize of 0 would loop forever; the last block is cut
        // to fit. 1000 samples in blocks of 256 end with one of 232.
        const int count = std::min(std::max(1, nextSize()), buffer.getNumSamples() - start);
        // Refers to the buffer's own memory, so the plug-in's output lands there without a copy.
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                       count);
        plugin.processBlock(block, midi);
        start += count;
    }
}

juce::AudioBuffer<float> play(Plugin& plugin, const juce::AudioBuffer<float>& input, int blockSize)
{
    juce::AudioBuffer<float> output(input);
    playInPlace(plugin, output, [blockSize] { return blockSize; });
    return output;
}

AudioThread::AudioThread(Plugin& pluginToPlay, int size, int bypassedCalls)
    : plugin(pluginToPlay), blockSize(size), bypassEvery(bypassedCalls)
{
    // A second of noise, whole blocks of it, played round and round.
    const auto blocksPerLoop = std::max(2, (int)(plugin.getSampleRate() / blockSize));
    // The plug-in must be prepared by now, as its sample rate sets the length: 48000 / 512 gives
    // 93 blocks, 47616 samples. Whole blocks keep each copy in run inside the buffer.
    input = makeNoise(plugin.getTotalNumOutputChannels(), blocksPerLoop * blockSize, 41);
    // Started last, since run reads input at once.
    thread = std::thread([this] { run(); });
}

AudioThread::~AudioThread()
{
    // Destroying a thread that is still joinable would end the program.
    stop();
}

void AudioThread::stop()
{
    running.store(false);
    if (thread.joinable())
        thread.join();
}

void AudioThread::run()
{
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block(input.getNumChannels(), blockSize);
    int position = 0;
    while (running.load())
    {
        // A fresh copy for each block, because processing overwrites it.
        for (int channel = 0; channel < input.getNumChannels(); ++channel)
            block.copyFrom(channel, 0, input, channel, position, blockSize);

        const auto started = juce::Time::getMillisecondCounterHiRes();
        // With bypassEvery at 4, blocks 3, 7, 11 and so on, counted from 0, are bypassed.
        if (bypassEvery > 0 && blockCount % bypassEvery == bypassEvery - 1)
            plugin.processBlockBypassed(block, midi);
        else
            plugin.processBlock(block, midi);
        slowest = std::max(slowest, juce::Time::getMillisecondCounterHiRes() - started);

        bool same = true;
        for (int channel = 0; channel < input.getNumChannels(); ++channel)
        {
            outputLevels.add(block.getReadPointer(channel), blockSize);
            same = same && std::memcmp(block.getReadPointer(channel), input.getReadPointer(channel, position),
                                       sizeof(float) * (size_t)blockSize) == 0;
        }
        changedCount += same ? 0 : 1;
        ++blockCount;
        position = (position + blockSize) % input.getNumSamples();
    }
}
} // namespace zvcheck
