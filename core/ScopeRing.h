#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// The mono feed of the background visuals: the audio thread writes the mean of
// every processed block, the editor reads the newest samples without a lock.
struct ScopeRing
{
    static constexpr int size = 8192;
    static constexpr uint64_t mask = size - 1;

    std::array<std::atomic<float>, size> samples{};
    std::atomic<uint64_t> writeCount{0};
    std::atomic<double> sampleRate{48000.0};

    ScopeRing()
    {
        for (auto& sample : samples)
            sample.store(0.0f, std::memory_order_relaxed);
    }
};

// Audio thread: no lock, no allocation. The samples are in the ring before the
// count that covers them is published.
void pushScope(ScopeRing& ring, const float* const* channels, int numChannels, int numSamples) noexcept;
