/*
 * Mixes each audio block down to mono and appends it to the ring.
 */
#include "core/ScopeRing.h"

void pushScope(ScopeRing& ring, const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels <= 0 || numSamples <= 0)
        return;

    const float scale = 1.0f / (float)numChannels;
    // A relaxed load is enough because the calling thread is the count's only writer.
    auto n = ring.writeCount.load(std::memory_order_relaxed);
    for (int s = 0; s < numSamples; ++s, ++n)
    {
        float sum = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            sum += channels[c][s];
        // The count never wraps at the ring size; the mask does, sending 8193 to slot 1.
        ring.samples[n & ScopeRing::mask].store(sum * scale, std::memory_order_relaxed);
    }
    ring.writeCount.store(n, std::memory_order_release);
}
