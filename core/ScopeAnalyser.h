#pragma once

#include "core/Fft.h"
#include "core/ScopeRing.h"

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

// Display-ready values of one scope analysis, each 0..1.
struct ScopeLevels
{
    static constexpr int numBands = 64;

    float low = 0.0f;
    float mid = 0.0f;
    float high = 0.0f;
    float level = 0.0f;
    float kick = 0.0f;
    // Peak-hold spectrum, logarithmic bands from 40 Hz to 16 kHz.
    std::array<float, numBands> bands{};
};

// Turns the newest samples of a ScopeRing into smoothed levels for the
// background. Message thread only; all buffers are allocated at construction.
struct ScopeAnalyser
{
    static constexpr int windowSize = 2048;
    static constexpr int numBins = windowSize / 2;

    ScopeAnalyser();

    // dt is the time since the previous call. The reference stays valid until the next call.
    const ScopeLevels& analyseScope(const ScopeRing& ring, float dt);

    // Mean of the magnitudes over a frequency range; the DC bin never counts.
    float bandAverage(float loHz, float hiHz) const;

    std::vector<float> samples;
    std::vector<float> window;
    std::vector<std::complex<float>> spectrum;
    std::vector<float> magnitudes;
    ScopeLevels levels;
    uint64_t lastWriteCount = 0;
    float stalledFor = 0.0f;
    float kickTracker = 0.0f;
    float kickCooldown = 0.0f;
    // Bin width of the last analysis, from the ring's sample rate.
    float binHz = 48000.0f / (float)windowSize;
};
