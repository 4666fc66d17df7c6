#pragma once

#include "pipeline/EffectInstance.h"
#include "pipeline/TransportInfo.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Plays effects on the audio thread. New effects arrive from the message thread
// through one atomic pending pointer and are crossfaded in; the slot applies the
// knobs and the transport, ramps between effect and dry signal for bypass, limits
// the output peak and stops an effect that produces unsafe audio (the safety
// guard). Effects the audio thread is done with go back through a fixed set of
// atomic retire slots and are freed by the message thread, so the audio thread
// never locks, allocates or frees.
class EffectSlot
{
public:
    static constexpr int numKnobs = 8;
    static constexpr int numRetireSlots = 32;

    EffectSlot();
    ~EffectSlot();

    EffectSlot(const EffectSlot&) = delete;
    EffectSlot& operator=(const EffectSlot&) = delete;

    // Message thread, while the host is not processing. A posted effect that is
    // still waiting becomes current at once, without a crossfade.
    void prepareSlot(double rate, int maxBlock);

    // Audio thread. Processes channels 0 and 1 in place (a mono bus feeds channel 0
    // to both effect inputs); further channels are left alone. knobs points at
    // numKnobs positions 0..1; transport is the host's at the block start.
    void processSlot(float* const* channels, int numChannels, int numSamples, const float* knobs, bool bypass,
                     const zelvorin::TransportInfo& transport) noexcept;

    // Message thread. Takes ownership; an empty instance fades to the dry signal.
    // An effect posted earlier that the audio thread has not taken yet is freed.
    void postInstance(std::unique_ptr<zelvorin::EffectInstance> instance);

    // Message thread: frees every effect waiting in the retire slots.
    void freeRetired();

    // Safety-guard trips since construction, of any effect; only ever grows.
    int guardTrips() const noexcept { return guardTripCount.load(std::memory_order_acquire); }

    // True when the guard has stopped the newest posted effect, so the dry signal
    // now stands in for the effect that was last installed. Stays false when the
    // trip was an older effect's: one fading out under a crossfade, or one whose
    // successor is already posted. Message thread, like postInstance.
    bool newestEffectStopped() const noexcept;

private:
    struct EffectHolder
    {
        std::unique_ptr<zelvorin::EffectInstance> instance;
        bool failed = false;      // set by the guard: the holder passes the dry signal from then on
        std::uint32_t serial = 0; // order of posting, 1 for the first
    };

    void processChunk(float* left, float* right, int n, const float* knobs, bool bypass,
                      const zelvorin::TransportInfo& transport) noexcept;
    void runHolder(EffectHolder* holder, float* outLeft, float* outRight, int n, const float* knobs,
                   const zelvorin::TransportInfo& transport) noexcept;
    void mixRamped(float* left, float* right, int n, float target, bool limiterActive) noexcept;
    bool mixSteady(float* left, float* right, int n, bool limiterActive) noexcept;
    static float limiterNeed(float peak) noexcept;
    bool retire(EffectHolder* holder) noexcept;

    double sampleRate = 48000.0;
    int blockSize = 0;
    int fadeLength = 1;
    int fadePos = 0;
    float wetMix = 1.0f;
    float mixStep = 0.01f;
    float limiterGain = 1.0f;
    float releaseCoef = 0.001f;

    std::unique_ptr<EffectHolder> current;
    std::unique_ptr<EffectHolder> incoming;
    std::atomic<EffectHolder*> pending{nullptr};
    std::array<std::atomic<EffectHolder*>, numRetireSlots> retired{};
    std::atomic<int> guardTripCount{0};
    std::atomic<std::uint32_t> postedSerial{0};
    std::atomic<std::uint32_t> stoppedSerial{0};

    std::vector<float> dryLeft, dryRight, currentLeft, currentRight, incomingLeft, incomingRight, monoRight;
};
