#include "core/EffectSlot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float limiterCeiling = 0.98f;

// 1000.0f as bits. With the sign bit cleared a float's bit pattern orders like
// its magnitude, and infinities and NaNs lie above every finite value, so one
// integer compare rejects all three whatever the compiler's floating-point mode.
constexpr std::uint32_t guardLimitBits = 0x447a0000u;
constexpr std::uint32_t infinityBits = 0x7f800000u;

inline std::uint32_t magnitudeBits(float sample) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &sample, sizeof bits);
    return bits & 0x7fffffffu;
}

// The largest magnitude in a signal, NaNs left out. Works on the bits, where the
// comparison vectorises without relaxed floating-point rules.
inline float finitePeak(const float* signal, int n) noexcept
{
    std::int32_t peak = 0;
    for (int i = 0; i < n; ++i)
    {
        const auto bits = static_cast<std::int32_t>(magnitudeBits(signal[i]));
        peak = std::max(peak, bits > static_cast<std::int32_t>(infinityBits) ? 0 : bits);
    }
    float value;
    std::memcpy(&value, &peak, sizeof value);
    return value;
}
} // namespace

EffectSlot::EffectSlot()
{
    for (auto& slot : retired)
        slot.store(nullptr, std::memory_order_relaxed);
}

EffectSlot::~EffectSlot()
{
    freeRetired();
    current.reset();
    incoming.reset();
    delete pending.exchange(nullptr, std::memory_order_acq_rel);
}

void EffectSlot::prepareSlot(double rate, int maxBlock)
{
    sampleRate = rate;
    blockSize = std::max(1, maxBlock);
    fadeLength = std::max(1, static_cast<int>(rate * 0.05));
    mixStep = 1.0f / std::max(1.0f, static_cast<float>(rate * 0.01));
    limiterGain = 1.0f;
    releaseCoef = 1.0f - std::exp(-1.0f / static_cast<float>(rate * 0.1));

    for (auto* buffer :
         {&dryLeft, &dryRight, &currentLeft, &currentRight, &incomingLeft, &incomingRight, &monoRight})
        buffer->assign(static_cast<std::size_t>(blockSize), 0.0f);

    if (auto* waiting = pending.exchange(nullptr, std::memory_order_acq_rel))
        incoming.reset(waiting);

    if (incoming != nullptr)
        current = std::move(incoming);

    fadePos = 0;

    if (current != nullptr && current->instance != nullptr)
        current->instance->initInstance(rate);
}

void EffectSlot::postInstance(std::unique_ptr<zelvorin::EffectInstance> instance)
{
    auto holder = std::make_unique<EffectHolder>();
    holder->instance = std::move(instance);
    holder->serial = postedSerial.load(std::memory_order_relaxed) + 1;
    postedSerial.store(holder->serial, std::memory_order_release);

    // The audio thread never saw the one this replaces.
    std::unique_ptr<EffectHolder> unseen(pending.exchange(holder.release(), std::memory_order_acq_rel));
}

void EffectSlot::freeRetired()
{
    for (auto& slot : retired)
        delete slot.exchange(nullptr, std::memory_order_acq_rel);
}

bool EffectSlot::newestEffectStopped() const noexcept
{
    const auto newest = postedSerial.load(std::memory_order_acquire);
    return newest != 0 && stoppedSerial.load(std::memory_order_acquire) == newest;
}

// Audio thread from here on: no lock, no allocation, no freeing of an effect, no
// logging and no system call. Holders only move by pointer; the scratch buffers
// were sized by prepareSlot.
void EffectSlot::processSlot(float* const* channels, int numChannels, int numSamples, const float* knobs,
                             bool bypass, const zelvorin::TransportInfo& transport) noexcept
{
    if (numChannels < 1 || blockSize == 0 || channels == nullptr)
        return;

    for (int offset = 0; offset < numSamples; offset += blockSize)
    {
        const int n = std::min(blockSize, numSamples - offset);
        const auto chunkTransport =
            offset == 0 ? transport : zelvorin::advanceTransport(transport, offset, sampleRate);

        float* left = channels[0] + offset;
        float* right = monoRight.data();
        if (numChannels >= 2)
            right = channels[1] + offset;
        else
            std::copy_n(left, n, right);

        processChunk(left, right, n, knobs, bypass, chunkTransport);
    }
}

void EffectSlot::processChunk(float* left, float* right, int n, const float* knobs, bool bypass,
                              const zelvorin::TransportInfo& transport) noexcept
{
    std::copy_n(left, n, dryLeft.data());
    std::copy_n(right, n, dryRight.data());

    if (incoming == nullptr)
    {
        if (auto* taken = pending.exchange(nullptr, std::memory_order_acq_rel))
        {
            incoming.reset(taken); // incoming was empty: nothing is freed
            fadePos = 0;
        }
    }

    // During a crossfade the knobs belong to the incoming effect alone.
    runHolder(current.get(), currentLeft.data(), currentRight.data(), n,
              incoming == nullptr ? knobs : nullptr, transport);

    // Taken before the hand-over below: the whole chunk still carries the faded effect.
    const bool crossfading = incoming != nullptr;

    if (crossfading)
    {
        runHolder(incoming.get(), incomingLeft.data(), incomingRight.data(), n, knobs, transport);

        for (int i = 0; i < n; ++i)
        {
            const float g = std::min(1.0f, static_cast<float>(fadePos + i) / static_cast<float>(fadeLength));
            currentLeft[i] += (incomingLeft[i] - currentLeft[i]) * g;
            currentRight[i] += (incomingRight[i] - currentRight[i]) * g;
        }

        // Capped so that a hand-over held up by full retire slots cannot overflow it.
        fadePos = std::min(fadePos + n, fadeLength);

        if (fadePos >= fadeLength && (current == nullptr || retire(current.get())))
        {
            current.release(); // now owned by its retire slot (or there was none)
            current = std::move(incoming);
            fadePos = 0;
        }
    }

    const float target = bypass ? 0.0f : 1.0f;
    const bool limiterActive =
        (current != nullptr && current->instance != nullptr && !current->failed) || crossfading;

    if (wetMix != target || !mixSteady(left, right, n, limiterActive))
        mixRamped(left, right, n, target, limiterActive);
}

float EffectSlot::limiterNeed(float peak) noexcept
{
    return peak > limiterCeiling ? limiterCeiling / peak : 1.0f;
}

// The sample-by-sample mix: bypass ramp, then the limiter with instant attack and
// a release that never lifts the gain past what the ceiling allows.
void EffectSlot::mixRamped(float* left, float* right, int n, float target, bool limiterActive) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        if (wetMix < target)
            wetMix = std::min(target, wetMix + mixStep);
        else if (wetMix > target)
            wetMix = std::max(target, wetMix - mixStep);

        float outLeft = dryLeft[i] + (currentLeft[i] - dryLeft[i]) * wetMix;
        float outRight = dryRight[i] + (currentRight[i] - dryRight[i]) * wetMix;

        float gain = 1.0f;
        if (limiterActive && wetMix > 0.0f)
        {
            const float need = limiterNeed(std::max(std::abs(outLeft), std::abs(outRight)));
            gain = std::min(need, limiterGain + (1.0f - limiterGain) * releaseCoef);
            outLeft *= gain;
            outRight *= gain;
        }

        limiterGain = gain;
        left[i] = outLeft;
        right[i] = outRight;
    }
}

// The common case in vector-friendly loops, with the same result as mixRamped:
// no ramp is running and the limiter's gain holds still for the whole chunk,
// either because it is not acting or because its release has settled (at 1, or
// where single precision can no longer move it) and no sample needs less.
// Returns false, having changed nothing but the output, when that does not hold.
bool EffectSlot::mixSteady(float* left, float* right, int n, bool limiterActive) noexcept
{
    const float mix = wetMix;
    for (int i = 0; i < n; ++i)
    {
        left[i] = dryLeft[i] + (currentLeft[i] - dryLeft[i]) * mix;
        right[i] = dryRight[i] + (currentRight[i] - dryRight[i]) * mix;
    }

    if (!limiterActive || wetMix <= 0.0f)
    {
        limiterGain = 1.0f;
        return true;
    }

    const float gain = limiterGain;
    if (gain + (1.0f - gain) * releaseCoef != gain ||
        limiterNeed(std::max(finitePeak(left, n), finitePeak(right, n))) < gain)
        return false;

    if (gain != 1.0f)
    {
        for (int i = 0; i < n; ++i)
        {
            left[i] *= gain;
            right[i] *= gain;
        }
    }
    return true;
}

void EffectSlot::runHolder(EffectHolder* holder, float* outLeft, float* outRight, int n, const float* knobs,
                           const zelvorin::TransportInfo& transport) noexcept
{
    if (holder == nullptr || holder->instance == nullptr || holder->failed)
    {
        std::copy_n(dryLeft.data(), n, outLeft);
        std::copy_n(dryRight.data(), n, outRight);
        return;
    }

    auto& effect = *holder->instance;
    if (knobs != nullptr)
        for (std::size_t index = 0; index < numKnobs; ++index)
            effect.setControl(index, knobs[index]);

    effect.setTransport(transport);

    float* const inputs[2] = {dryLeft.data(), dryRight.data()};
    float* const outputs[2] = {outLeft, outRight};
    effect.computeInstance(inputs, outputs, n);

    // One pass without an early exit: the loop vectorises, and a trip is rare.
    std::uint32_t loudest = 0;
    for (int i = 0; i < n; ++i)
        loudest = std::max(loudest, std::max(magnitudeBits(outLeft[i]), magnitudeBits(outRight[i])));

    if (loudest > guardLimitBits)
    {
        holder->failed = true;
        // The serial goes first, so a reader that sees the new count also sees whose trip it was.
        stoppedSerial.store(holder->serial, std::memory_order_release);
        guardTripCount.fetch_add(1, std::memory_order_acq_rel);
        std::copy_n(dryLeft.data(), n, outLeft);
        std::copy_n(dryRight.data(), n, outRight);
    }
}

bool EffectSlot::retire(EffectHolder* holder) noexcept
{
    for (auto& slot : retired)
    {
        EffectHolder* expected = nullptr;
        if (slot.compare_exchange_strong(expected, holder, std::memory_order_acq_rel))
            return true;
    }
    return false;
}
