/*
 * Turns the newest 2048 samples of the ring into display levels: it copies and windows them,
 * transforms them, and maps the bins to a 0 to 1 scale that the bands, the kick and the level
 * meters are drawn from. The smoothed magnitudes, the kick follower and the peak-hold bands carry
 * over between calls, so the result depends on the calls before it and on dt being the real
 * elapsed time.
 */
#include "core/ScopeAnalyser.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float twoPi = 6.28318530717958647692f;

// After this long without new samples the host has stopped playing: show silence.
constexpr float stallSeconds = 0.1f;
// The low band must stand more than this above its follower to count as a kick.
constexpr float kickRise = 0.06f;
constexpr float kickMinLevel = 0.02f;
// Seconds that must pass between two kicks, which allows about seven a second.
constexpr float kickHoldOff = 0.14f;

// Closes a share of the gap that depends on elapsed time, so the speed does not change with the
// frame rate. At rate 20 and dt 1/60 s the share is 1 - exp(-0.333), about 28 %.
void smoothTowards(float& current, float target, float riseRate, float fallRate, float dt)
{
    const float rate = target > current ? riseRate : fallRate;
    current += (1.0f - std::exp(-rate * dt)) * (target - current);
}
} // namespace

ScopeAnalyser::ScopeAnalyser()
    : samples((size_t)windowSize, 0.0f), window((size_t)windowSize), spectrum((size_t)windowSize),
      magnitudes((size_t)numBins, 0.0f)
{
    // A Hann window: it fades both ends to zero, so the cut edges of the block do not smear energy
    // across the spectrum.
    for (int i = 0; i < windowSize; ++i)
        window[(size_t)i] = 0.5f - 0.5f * std::cos(twoPi * (float)i / (float)(windowSize - 1));
}

const ScopeLevels& ScopeAnalyser::analyseScope(const ScopeRing& ring, float dt)
{
    // A long pause between calls counts as a quarter second at most, and a negative dt as none.
    dt = std::clamp(dt, 0.0f, 0.25f);

    // Pairs with the release store in pushScope, so the samples this count covers are visible to
    // the copy below.
    const uint64_t n = ring.writeCount.load(std::memory_order_acquire);
    stalledFor = n == lastWriteCount ? stalledFor + dt : 0.0f;
    lastWriteCount = n;

    // Slots the audio thread overwrites during the copy only tear one frame.
    if (stalledFor > stallSeconds)
        std::fill(samples.begin(), samples.end(), 0.0f);
    else
        for (uint64_t i = 0; i < (uint64_t)windowSize; ++i)
            samples[i] = n + i >= (uint64_t)windowSize
                             ? ring.samples[(n + i - (uint64_t)windowSize) & ScopeRing::mask].load(
                                   std::memory_order_relaxed)
                             : 0.0f;

    double sumOfSquares = 0.0;
    float windowSum = 0.0f;
    for (size_t i = 0; i < (size_t)windowSize; ++i)
    {
        spectrum[i] = {samples[i] * window[i], 0.0f};
        sumOfSquares += (double)samples[i] * (double)samples[i];
        windowSum += window[i];
    }

    fftInPlace(spectrum);

    // -90 dBFS maps to 0 and -20 dBFS to 1; at 60 ticks a second each keeps 55 % of the old value.
    const float keep = std::pow(0.55f, 60.0f * dt);
    for (size_t k = 0; k < (size_t)numBins; ++k)
    {
        const float m = std::hypot(spectrum[k].real(), spectrum[k].imag());
        // Dividing by half the window sum turns a bin into a sine's amplitude: 0.01 is -40 dBFS
        // and gives 50 / 70, about 0.71. The tiny addend keeps the logarithm finite for a silent
        // bin.
        const float v =
            std::clamp((20.0f * std::log10(2.0f * m / windowSum + 1.0e-9f) + 90.0f) / 70.0f, 0.0f, 1.0f);
        magnitudes[k] = (1.0f - keep) * v + keep * magnitudes[k];
    }

    // Set before the bandAverage calls, which convert their frequencies with it; at 48000 Hz a bin
    // is about 23.4 Hz wide.
    binHz = (float)ring.sampleRate.load() * (1.0f / (float)windowSize);

    const float lowRaw = std::min(1.0f, 1.15f * bandAverage(30.0f, 150.0f));
    const float midRaw = std::min(1.0f, 1.3f * bandAverage(150.0f, 2000.0f));
    const float highRaw = std::min(1.0f, 1.6f * bandAverage(2000.0f, 12000.0f));
    const float levelRaw = std::min(1.0f, 3.2f * (float)std::sqrt(sumOfSquares / (double)windowSize));

    // A kick is a fast rise of the low band above its slow follower.
    const float rise = lowRaw - kickTracker;
    // Moves only after rise is taken, or the follower would swallow part of the jump. The cap at 1
    // keeps a dt above 0.2 s from overshooting.
    kickTracker += std::min(5.0f * dt, 1.0f) * (lowRaw - kickTracker);
    kickCooldown -= dt;
    if (rise > kickRise && kickCooldown <= 0.0f && levelRaw > kickMinLevel)
    {
        levels.kick = 1.0f;
        kickCooldown = kickHoldOff;
    }

    smoothTowards(levels.low, lowRaw, 20.0f, 6.0f, dt);
    smoothTowards(levels.mid, midRaw, 14.0f, 5.0f, dt);
    smoothTowards(levels.high, highRaw, 20.0f, 8.0f, dt);
    smoothTowards(levels.level, levelRaw, 14.0f, 4.0f, dt);
    // Runs in the same call that starts a kick, so at 60 calls a second a new kick first reads
    // about 0.90.
    levels.kick *= std::exp(-6.5f * dt);

    // Narrow low bands share bins; bands above Nyquist hold nothing and decay.
    const float hold = std::pow(0.86f, 60.0f * dt);
    for (int b = 0; b < ScopeLevels::numBands; ++b)
    {
        // Each band is about 10 % wider in frequency than the one before; band 32 starts at 40 *
        // 20 = 800 Hz.
        const float fLo = 40.0f * std::pow(400.0f, (float)b / (float)ScopeLevels::numBands);
        const float fHi = 40.0f * std::pow(400.0f, (float)(b + 1) / (float)ScopeLevels::numBands);
        const int first = (int)(fLo / binHz);
        const int last = std::min(std::max(first, (int)std::ceil(fHi / binHz)), numBins - 1);
        float peak = 0.0f;
        for (int k = first; k <= last; ++k)
            peak = std::max(peak, magnitudes[(size_t)k]);
        auto& band = levels.bands[(size_t)b];
        band = std::max(hold * band, peak);
    }

    return levels;
}

float ScopeAnalyser::bandAverage(float loHz, float hiHz) const
{
    // At 48000 Hz the range 30 to 150 Hz covers bins 1 to 7: the lower edge rounds down, the upper
    // one up.
    const int first = std::max(1, (int)(loHz / binHz));
    const int last = std::min(std::max(first, (int)std::ceil(hiHz / binHz)), numBins - 1);
    // A range wholly above the last bin is empty; returning here avoids dividing by a count of
    // zero or less.
    if (last < first)
        return 0.0f;

    float sum = 0.0f;
    for (int k = first; k <= last; ++k)
        sum += magnitudes[(size_t)k];
    return sum / (float)(last - first + 1);
}
