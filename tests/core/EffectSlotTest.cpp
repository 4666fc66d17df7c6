#include "core/EffectSlot.h"
#include "pipeline/FaustCompiler.h"
#include "support/AllocationCounter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Knobs = std::array<float, EffectSlot::numKnobs>;

constexpr double rate = 48000.0;
constexpr int fadeSamples = 2400;  // 50 ms at 48 kHz
constexpr int bypassSamples = 480; // 10 ms at 48 kHz

// Tiny effects, compiled once for the whole suite. None imports a library.
const std::map<std::string, std::string> effectSources = {
    {"double", "process = *(2), *(2);"},
    {"half", "process = *(0.5), *(0.5);"},
    {"triple", "process = *(3), *(3);"},
    {"constant", "process = *(0) + 0.25, *(0) + 0.25;"},
    {"level", "level = hslider(\"level\", 0, 0, 1, 0); process = *(0) + level, *(0) + level;"},
    {"beat", "beat = hslider(\"pos[zvn:beat]\", 0, 0, 48, 0); process = *(0) + beat, *(0) + beat;"},
    {"rate",
     "sr = fconstant(int fSamplingFreq, <math.h>); process = *(0) + sr / 1000000, *(0) + sr / 1000000;"},
    // Left output half the right input, right output three times it.
    {"monoProbe", "process = _, _ : !, _ <: *(0.5), *(3);"},
    // Doubles the input and adds 1001 once, at the effect's sample 3000 or 1000.
    {"spikeLate", "spike = 1001 * ((+(1) ~ _) == 3001); process = *(2) + spike, *(2) + spike;"},
    {"spikeEarly", "spike = 1001 * ((+(1) ~ _) == 1001); process = *(2) + spike, *(2) + spike;"},
};

class EffectSlotTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const auto folder = zelvorin::test::makeTempFolder("effect-slot-libraries");
        for (const auto& [name, source] : effectSources)
        {
            auto result = zelvorin::compileEffect(source, zelvorin::engineCompiled, folder);
            ASSERT_NE(result.effect, nullptr) << name << ": " << result.error;
            compiled()[name] = std::move(result.effect);
        }
    }

    static void TearDownTestSuite() { compiled().clear(); }

    static std::map<std::string, std::shared_ptr<zelvorin::CompiledEffect>>& compiled()
    {
        static std::map<std::string, std::shared_ptr<zelvorin::CompiledEffect>> effects;
        return effects;
    }

    static const std::shared_ptr<zelvorin::CompiledEffect>& effect(const std::string& name)
    {
        return compiled().at(name);
    }

    static std::unique_ptr<zelvorin::EffectInstance> instance(const std::string& name,
                                                              double sampleRate = rate)
    {
        std::string error;
        auto made = effect(name)->createInstance(sampleRate, error);
        EXPECT_NE(made, nullptr) << name << ": " << error;
        return made;
    }

    // Instances alive for a compiled effect: every instance holds one reference.
    static long liveInstances(const std::string& name) { return effect(name).use_count() - 1; }
};

struct Stereo
{
    Stereo(int length, float value) : left(static_cast<std::size_t>(length), value), right(left) {}

    std::vector<float> left, right;
};

// Runs a signal through the slot in host blocks of hostBlock samples, in place.
// Touches nothing but the slot and the given buffers, so it allocates nothing.
void render(EffectSlot& slot, Stereo& signal, int hostBlock, const Knobs& knobs = {}, bool bypass = false,
            const zelvorin::TransportInfo& transport = {})
{
    const int length = static_cast<int>(signal.left.size());
    for (int offset = 0; offset < length; offset += hostBlock)
    {
        float* channels[2] = {signal.left.data() + offset, signal.right.data() + offset};
        slot.processSlot(channels, 2, std::min(hostBlock, length - offset), knobs.data(), bypass, transport);
    }
}

// Renders length samples of a constant input and returns the output.
Stereo renderConstant(EffectSlot& slot, int length, float input, int hostBlock = 256, const Knobs& knobs = {},
                      bool bypass = false)
{
    Stereo signal(length, input);
    render(slot, signal, hostBlock, knobs, bypass);
    return signal;
}

// The crossfade weight of the incoming effect at sample i of a fade.
float fadeWeight(int i)
{
    return std::min(1.0f, static_cast<float>(i) / static_cast<float>(fadeSamples));
}
} // namespace

TEST_F(EffectSlotTest, UnpreparedSlotLeavesAudioUntouched)
{
    EffectSlot slot;
    slot.postInstance(instance("double"));

    auto out = renderConstant(slot, 1000, 0.3f);

    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ(out.left[i], 0.3f) << i;
        ASSERT_EQ(out.right[i], 0.3f) << i;
    }
}

TEST_F(EffectSlotTest, FirstEffectFadesInFromDryOver50ms)
{
    EffectSlot slot;
    slot.prepareSlot(rate, 512);
    slot.postInstance(instance("double"));

    auto out = renderConstant(slot, 4000, 0.25f, 512);

    for (int i = 0; i < 4000; ++i)
    {
        const float expected = 0.25f + 0.25f * fadeWeight(i);
        ASSERT_NEAR(out.left[i], expected, 1e-6f) << i;
        ASSERT_NEAR(out.right[i], expected, 1e-6f) << i;
    }
    EXPECT_EQ(out.left[0], 0.25f);
    EXPECT_EQ(out.left[fadeSamples], 0.5f);
}

TEST_F(EffectSlotTest, EmptyInstanceFadesToDryWithTheLimiterActingOnlyDuringTheFade)
{
    EffectSlot slot;
    // Chunks of 240 samples, so that the fade ends on a chunk boundary.
    slot.prepareSlot(rate, 240);
    slot.postInstance(instance("double"));
    renderConstant(slot, 2880, 1.5f, 480);

    slot.postInstance(nullptr);
    auto out = renderConstant(slot, 3360, 1.5f, 480);

    // The effect gives 3.0 and the dry signal is 1.5: the whole fade lies above
    // the ceiling and the limiter keeps it at or below 0.98. Afterwards nothing limits.
    EXPECT_NEAR(out.left[0], 0.98f, 1e-6f);
    for (int i = 0; i < fadeSamples; ++i)
    {
        ASSERT_LE(out.left[i], 0.98f + 1e-6f) << i;
        ASSERT_LE(out.right[i], 0.98f + 1e-6f) << i;
    }
    for (int i = fadeSamples; i < 3360; ++i)
    {
        ASSERT_EQ(out.left[i], 1.5f) << i;
        ASSERT_EQ(out.right[i], 1.5f) << i;
    }

    slot.freeRetired();
    EXPECT_EQ(liveInstances("double"), 0);
}

TEST_F(EffectSlotTest, TwoPostsInOneBlockPlayOnlyTheSecond)
{
    EffectSlot slot;
    slot.prepareSlot(rate, 256);
    slot.postInstance(instance("constant"));
    slot.postInstance(instance("double"));

    EXPECT_EQ(liveInstances("constant"), 0) << "the first post is freed by the second";

    auto out = renderConstant(slot, 3000, 0.1f);
    for (int i = 0; i < 3000; ++i)
        ASSERT_NEAR(out.left[i], 0.1f + 0.1f * fadeWeight(i), 1e-6f) << i;
}

TEST_F(EffectSlotTest, LongHostBlockIsCutIntoChunksWithTheTransportAdvancedPerChunk)
{
    EffectSlot slot;
    slot.prepareSlot(rate, 256);
    slot.postInstance(instance("beat"));
    renderConstant(slot, 3000, 0.0f);

    zelvorin::TransportInfo transport;
    transport.bpm = 120.0;
    transport.ppq = 0.5;

    Stereo signal(1000, 0.0f);
    float* channels[2] = {signal.left.data(), signal.right.data()};
    Knobs knobs{};
    slot.processSlot(channels, 2, 1000, knobs.data(), false, transport);

    // The effect outputs its beat position, which the slot sets once per chunk.
    const int chunkStarts[] = {0, 256, 512, 768, 1000};
    for (int chunk = 0; chunk < 4; ++chunk)
    {
        const double ppq = 0.5 + chunkStarts[chunk] * 120.0 / (rate * 60.0);
        const float expected = static_cast<float>(ppq);
        for (int i = chunkStarts[chunk]; i < chunkStarts[chunk + 1]; ++i)
        {
            ASSERT_FLOAT_EQ(signal.left[i], expected) << "chunk " << chunk << ", sample " << i;
            ASSERT_FLOAT_EQ(signal.right[i], expected) << "chunk " << chunk << ", sample " << i;
        }
    }
    EXPECT_NE(signal.left[767], signal.left[768]);
}

TEST_F(EffectSlotTest, MonoBusFeedsBothInputsAndKeepsOnlyTheLeftOutput)
{
    EffectSlot slot;
    slot.prepareSlot(rate, 256);
    slot.postInstance(instance("monoProbe"));

    std::vector<float> mono(4000, 0.2f);
    std::vector<float> untouched(4000, 0.7f);
    float* channels[2] = {mono.data(), untouched.data()};
    Knobs knobs{};
    for (int offset = 0; offset < 4000; offset += 500)
    {
        float* block[2] = {channels[0] + offset, channels[1] + offset};
        slot.processSlot(block, 1, 500, knobs.data(), false, {});
    }

    // The effect's left output is half its right input: the right input is the mono signal.
    for (int i = 3000; i < 4000; ++i)
        ASSERT_NEAR(mono[i], 0.1f, 1e-6f) << i;
    for (float sample : untouched)
        ASSERT_EQ(sample, 0.7f);
}

TEST_F(EffectSlotTest, OutputOf1001TripsTheGuardOnceAndPlaysDryFromThatChunkOn)
{
    EffectSlot slot;
    slot.prepareSlot(rate, 256);
    slot.postInstance(instance("spikeLate"));

    auto out = renderConstant(slot, 8000, 0.25f, 1024);

    // The spike falls at sample 3000, inside the chunk of samples 2816 to 3071.
    for (int i = fadeSamples; i < 2816; ++i)
        ASSERT_EQ(out.left[i], 0.5f) << i;
    for (int i = 2816; i < 8000; ++i)
    {
        ASSERT_EQ(out.left[i], 0.25f) << i;
        ASSERT_EQ(out.right[i], 0.25f) << i;
    }
    EXPECT_EQ(slot.guardTrips(), 1);
    EXPECT_TRUE(slot.newestEffectStopped()) << "the playing effect stopped: the dry signal plays";
}

// Which effect the guard stops during a crossfade decides whether the effect the
// musician installed last still plays.
struct CrossfadeTripCase
{
    const char* name;
    const char* outgoing;
    const char* incomingEffect;
    bool newestStopped;
};

void PrintTo(const CrossfadeTripCase& crossfadeCase, std::ostream* stream)
{
    *stream << crossfadeCase.name;
}

class EffectSlotCrossfadeTripTest : public EffectSlotTest,
                                    public ::testing::WithParamInterface<CrossfadeTripCase>
{
};

TEST_P(EffectSlotCrossfadeTripTest, GuardTripDuringCrossfade)
{
    const auto& param = GetParam();
    EffectSlot slot;
    slot.prepareSlot(rate, 256);
    slot.postInstance(instance(param.outgoing));
    renderConstant(slot, 2560, 0.25f);
    ASSERT_EQ(slot.guardTrips(), 0);

    slot.postInstance(instance(param.incomingEffect));
    auto out = renderConstant(slot, 5000, 0.25f);

    EXPECT_EQ(slot.guardTrips(), 1);
    EXPECT_EQ(slot.newestEffectStopped(), param.newestStopped);

    // After the crossfade the newest effect plays, or the dry signal if it was stopped.
    const float expectedEnd = param.newestStopped ? 0.25f : 0.75f;
    for (int i = 3000; i < 5000; ++i)
        ASSERT_NEAR(out.left[i], expectedEnd, 1e-6f) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EffectSlotCrossfadeTripTest,
    ::testing::Values(
        // spikeLate reaches its sample 3000 at slot sample 3000, 440 samples into the fade.
        CrossfadeTripCase{"OutgoingEffectTripsAndTheNewOneKeepsPlaying", "spikeLate", "triple", false},
        // spikeEarly, created with the fade, trips at its own sample 1000.
        CrossfadeTripCase{"IncomingEffectTripsAndTheDrySignalPlays", "half", "spikeEarly", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EffectSlotTest, OutgoingTripDuringCrossfadeStillCrossfadesFromTheDrySignal)
{
    EffectSlot slot;
    slot.prepareSlot(rate, 256);
    slot.postInstance(instance("spikeLate"));
    renderConstant(slot, 2560, 0.25f);
    slot.postInstance(instance("triple"));

    auto out = renderConstant(slot, 2560, 0.25f);

    // The outgoing effect gives 0.5 until its chunk with the spike (slot samples
    // 2816 on, 256 into the fade), then the dry 0.25; the new effect gives 0.75.
    for (int i = 0; i < 2400; ++i)
    {
        const float outgoing = i < 256 ? 0.5f : 0.25f;
        ASSERT_NEAR(out.left[i], outgoing + (0.75f - outgoing) * fadeWeight(i), 1e-6f) << i;
    }
}

TEST_F(EffectSlotTest, LimiterAttacksInstantlyAtTheCeilingAndReleasesWithA100msTimeConstant)
{
    EffectSlot slot;
    slot.prepareSlot(rate, 256);
    slot.postInstance(instance("double"));
    renderConstant(slot, 3000, 0.0f);

    // A steady peak of 1.96 is brought to 0.98 from its first sample on.
    auto loud = renderConstant(slot, 1000, 0.98f);
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_NEAR(loud.left[i], 0.98f, 1e-6f) << i;
        ASSERT_NEAR(loud.right[i], 0.98f, 1e-6f) << i;
    }

    // Back to a peak of 0.5, the gain climbs from 0.5 toward 1 with time constant 100 ms.
    auto quiet = renderConstant(slot, 20000, 0.25f);
    for (int i : {0, 480, 4799, 9599, 19999})
    {
        const double gain = 1.0 - 0.5 * std::exp(-(i + 1) / (rate * 0.1));
        EXPECT_NEAR(quiet.left[i], 0.5 * gain, 2e-4) << i;
    }
    EXPECT_LT(quiet.left[0], 0.26f);
    EXPECT_NEAR(quiet.left[4799], 0.5 * (1.0 - 0.5 * std::exp(-1.0)), 2e-4);
}

TEST_F(EffectSlotTest, LimiterKeepsItsCeilingAfterTheReleaseHasSettled)
{
    EffectSlot slot;
    slot.prepareSlot(rate, 256);
    slot.postInstance(instance("double"));
    renderConstant(slot, 3000, 0.0f);
    renderConstant(slot, 100, 0.98f);

    // Ten seconds on, the gain has settled and stays put: single precision stops
    // the release a hair (about 0.001 dB) below 1.
    auto settled = renderConstant(slot, 480000, 0.25f);
    for (int i = 479000; i < 480000; ++i)
    {
        ASSERT_EQ(settled.left[i], settled.left[479999]) << i;
        ASSERT_NEAR(settled.left[i], 0.5f, 1e-4f) << i;
    }

    auto loud = renderConstant(slot, 256, 0.98f);
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR(loud.left[i], 0.98f, 1e-6f) << i;
}

TEST_F(EffectSlotTest, BypassRampsToDryIn10msAndTheLimiterStopsThere)
{
    EffectSlot slot;
    slot.prepareSlot(rate, 256);
    slot.postInstance(instance("half"));
    renderConstant(slot, 3000, 0.0f);

    // Effect 0.75, dry 1.5: the later part of the ramp rises above the ceiling,
    // where the limiter holds it, until the mix reaches the dry signal.
    auto bypassed = renderConstant(slot, 2000, 1.5f, 256, {}, true);
    for (int i = 0; i < bypassSamples - 1; ++i)
    {
        const float mix = 1.0f - static_cast<float>(i + 1) / bypassSamples;
        ASSERT_NEAR(bypassed.left[i], std::min(1.5f - 0.75f * mix, 0.98f), 1e-5f) << i;
    }
    for (int i = bypassSamples - 1; i < 2000; ++i)
    {
        ASSERT_EQ(bypassed.left[i], 1.5f) << i;
        ASSERT_EQ(bypassed.right[i], 1.5f) << i;
    }

    // And back to the effect (0.2 on a dry 0.4) in another 10 ms.
    auto active = renderConstant(slot, 2000, 0.4f);
    for (int i = 0; i < bypassSamples; ++i)
    {
        const float mix = static_cast<float>(i + 1) / bypassSamples;
        ASSERT_NEAR(active.left[i], 0.4f - 0.2f * mix, 1e-5f) << i;
    }
    for (int i = bypassSamples - 1; i < 2000; ++i)
        ASSERT_NEAR(active.left[i], 0.2f, 1e-6f) << i;
}

TEST_F(EffectSlotTest, FullRetireSlotsHoldBothEffectsUntilOneIsFreed)
{
    EffectSlot slot;
    slot.prepareSlot(rate, 256);
    Knobs knobs{};
    knobs[0] = 0.1f;

    // Thirty-three effects in turn: each finished crossfade retires the one before.
    for (int i = 0; i <= EffectSlot::numRetireSlots; ++i)
    {
        slot.postInstance(instance("level"));
        renderConstant(slot, 2560, 0.0f, 256, knobs);
    }
    ASSERT_EQ(liveInstances("level"), EffectSlot::numRetireSlots + 1);

    // The next crossfade completes with nowhere to retire the old effect: both
    // keep running, the sound is the new effect's alone (the old one keeps 0.1).
    knobs[0] = 0.3f;
    slot.postInstance(instance("level"));
    auto held = renderConstant(slot, 5000, 0.0f, 256, knobs);
    for (int i = fadeSamples; i < 5000; ++i)
        ASSERT_NEAR(held.left[i], 0.3f, 1e-6f) << i;
    EXPECT_EQ(liveInstances("level"), EffectSlot::numRetireSlots + 2);

    // A post now waits: the crossfade has not handed over yet.
    knobs[0] = 0.6f;
    slot.postInstance(instance("level"));
    auto waiting = renderConstant(slot, 1000, 0.0f, 256, knobs);
    for (int i = 0; i < 1000; ++i)
        ASSERT_NEAR(waiting.left[i], 0.6f, 1e-6f)
            << "the still-incoming effect takes the knobs, sample " << i;
    EXPECT_EQ(liveInstances("level"), EffectSlot::numRetireSlots + 3);

    // Freeing the slots lets the hand-over happen, after which the waiting effect fades in.
    slot.freeRetired();
    EXPECT_EQ(liveInstances("level"), 3);
    renderConstant(slot, 256, 0.0f, 256, knobs);
    knobs[0] = 0.9f;
    auto next = renderConstant(slot, 3000, 0.0f, 256, knobs);
    for (int i = 0; i < fadeSamples; ++i)
        ASSERT_NEAR(next.left[i], 0.6f + 0.3f * fadeWeight(i), 1e-6f) << i;
    EXPECT_NEAR(next.left[2999], 0.9f, 1e-6f);

    slot.freeRetired();
    EXPECT_EQ(liveInstances("level"), 1);
}

TEST_F(EffectSlotTest, PrepareMakesAWaitingEffectCurrentAtOnceAtTheNewRate)
{
    EffectSlot slot;
    slot.prepareSlot(rate, 256);
    slot.postInstance(instance("rate", rate));

    slot.prepareSlot(96000.0, 128);
    auto out = renderConstant(slot, 300, 0.0f);

    for (int i = 0; i < 300; ++i)
        ASSERT_NEAR(out.left[i], 0.096f, 1e-6f) << "no crossfade, sample " << i;
}

TEST_F(EffectSlotTest, DestroyingTheSlotFreesEveryEffect)
{
    {
        EffectSlot slot;
        slot.prepareSlot(rate, 256);
        slot.postInstance(instance("level"));
        renderConstant(slot, 3000, 0.0f);
        slot.postInstance(instance("level"));
        renderConstant(slot, 3000, 0.0f); // one retired, one current
        slot.postInstance(instance("level"));
        renderConstant(slot, 300, 0.0f);      // one incoming
        slot.postInstance(instance("level")); // one pending
        EXPECT_EQ(liveInstances("level"), 4);
    }
    EXPECT_EQ(liveInstances("level"), 0);
}

TEST_F(EffectSlotTest, AudioThreadNeitherAllocatesNorFrees)
{
    EffectSlot slot;
    slot.prepareSlot(rate, 256);
    Knobs knobs{};
    knobs.fill(0.4f);
    Stereo signal(4096, 0.25f);

    struct Phase
    {
        const char* name;
        std::function<void()> before; // message-thread work, not counted
        bool bypass;
    };
    const Phase phases[] = {
        {"first effect fading in", [&] { slot.postInstance(instance("level")); }, false},
        {"effect playing", [] {}, false},
        {"crossfade and retirement", [&] { slot.postInstance(instance("double")); }, false},
        {"bypass ramp down", [] {}, true},
        {"bypass ramp up", [] {}, false},
        {"guard tripping", [&] { slot.postInstance(instance("spikeEarly")); }, false},
        {"guard tripped, two posts waiting in turn",
         [&]
         {
             slot.postInstance(instance("level"));
             slot.postInstance(instance("half"));
         },
         false},
    };

    for (const auto& phase : phases)
    {
        phase.before();
        std::fill(signal.left.begin(), signal.left.end(), 0.25f);
        std::fill(signal.right.begin(), signal.right.end(), 0.25f);

        zelvorin::test::ScopedAllocationCounter counter;
        render(slot, signal, 1000, knobs, phase.bypass);
        const auto counts = counter.counts();

        EXPECT_EQ(counts.allocations, 0) << phase.name;
        EXPECT_EQ(counts.frees, 0) << phase.name;
    }
    EXPECT_EQ(slot.guardTrips(), 1);
    slot.freeRetired();
}

TEST(AllocationCounter, CountsThisThreadsNewAndDelete)
{
    zelvorin::test::ScopedAllocationCounter counter;
    void* single = ::operator new(16);
    void* block = ::operator new[](64);
    // Keeps the compiler from pairing up and removing the calls.
    asm volatile("" : : "r"(single), "r"(block) : "memory");
    ::operator delete(single);
    ::operator delete[](block);
    const auto counts = counter.counts();

    EXPECT_EQ(counts.allocations, 2);
    EXPECT_EQ(counts.frees, 2);
}

TEST(AllocationCounter, LeavesOtherThreadsOut)
{
    zelvorin::test::ScopedAllocationCounter counter;
    zelvorin::test::AllocationCounts inOther;
    std::thread other(
        [&inOther]
        {
            zelvorin::test::ScopedAllocationCounter otherCounter;
            for (int i = 0; i < 100; ++i)
            {
                void* p = ::operator new(8);
                asm volatile("" : : "r"(p) : "memory");
                ::operator delete(p);
            }
            inOther = otherCounter.counts();
        });
    other.join();

    EXPECT_EQ(inOther.allocations, 100);
    EXPECT_EQ(inOther.frees, 100);
    EXPECT_LT(counter.counts().allocations, 100) << "only the thread's start-up counts here";
}
