/*
 * Tests the path from audio blocks to the levels a display can follow. pushScope mixes blocks down
 * into a ScopeRing, and analyseScope takes the newest 2048 samples from it, updates the magnitudes
 * and moves the smoothed levels by a given time step. The tests feed sines, noise or numbered
 * samples and read the analyser's fields directly, often saving a value just before a call to work
 * out what the call should make of it. State carries over from one call to the next, so the order
 * of pushes and analyses matters throughout.
 */
#include "core/ScopeAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
// One frame at 60 per second. At 48 kHz that is 800 samples, which is why many loops push 800
// samples for each analysis with this step.
constexpr float tick = 1.0f / 60.0f;

// With a single channel the mean is the sample itself, so the ring receives the block's values
// unchanged.
void pushMono(ScopeRing& ring, const std::vector<float>& block)
{
    const float* channels[] = {block.data()};
    pushScope(ring, channels, 1, (int)block.size());
}

// A sine that keeps its phase from one block to the next.
struct Sine
{
    double hz;
    float amplitude;
    double rate = 48000.0;
    // Counts samples handed out so far. Starting again at 0 for each block would put a jump at the
    // block edges and spread energy outside the sine's own band.
    uint64_t position = 0;

    std::vector<float> next(int count)
    {
        std::vector<float> block((size_t)count);
        for (auto& x : block)
            x = amplitude * (float)std::sin(2.0 * pi * hz * (double)position++ / rate);
        return block;
    }
};

// The unsmoothed low band of the analysis just made, from its magnitudes.
float lowRaw(const ScopeAnalyser& analyser)
{
    // Repeats the gain of 1.15 and the cap at 1 so that tests can compare the result with the kick
    // tracker. It reads the current magnitudes, so call it after analyseScope and before the next
    // one.
    return std::min(1.0f, 1.15f * analyser.bandAverage(30.0f, 150.0f));
}
} // namespace

// Ten samples of 0.5 go in first, so an unwanted write would show as a count other than 10 or a
// 0.9 in slot 10. The channel pointers are valid in every case; just the counts make the block
// empty.
TEST(PushScope, EmptyBlocksLeaveTheRingUnchanged)
{
    struct Case
    {
        const char* name;
        int channels;
        int samples;
    };
    const Case cases[] = {{"no channels", 0, 64},
                          {"no samples", 2, 0},
                          {"negative channels", -1, 64},
                          {"negative samples", 2, -5}};

    for (const auto& c : cases)
    {
        ScopeRing ring;
        pushMono(ring, std::vector<float>(10, 0.5f));
        std::vector<float> data(64, 0.9f);
        const float* channels[] = {data.data(), data.data()};
        pushScope(ring, channels, c.channels, c.samples);

        EXPECT_EQ(ring.writeCount.load(), 10u) << c.name;
        EXPECT_EQ(ring.samples[10].load(), 0.0f) << c.name;
        EXPECT_EQ(ring.samples[9].load(), 0.5f) << c.name;
    }
}

// Four different values rule out a sum or a single channel: (1 + 2 + 3 + 6) / 4 = 3.
TEST(PushScope, StoresTheMeanOfTheChannels)
{
    ScopeRing ring;
    const float one = 1.0f, two = 2.0f, three = 3.0f, six = 6.0f;
    const float* channels[] = {&one, &two, &three, &six};
    pushScope(ring, channels, 4, 1);

    EXPECT_EQ(ring.samples[0].load(), 3.0f);
    EXPECT_EQ(ring.writeCount.load(), 1u);
}

// The window is symmetric over an even 2048 points, so its peak falls between indices 1023 and
// 1024. That leaves window[1023] a hair below 1, hence the tolerance, while both ends are exactly
// 0.
TEST(ScopeAnalyser, WindowIsHannWithZeroEnds)
{
    const ScopeAnalyser analyser;
    EXPECT_EQ(analyser.window.front(), 0.0f);
    EXPECT_EQ(analyser.window.back(), 0.0f);
    EXPECT_NEAR(analyser.window[1023], 1.0f, 1.0e-5f);
    EXPECT_EQ(analyser.magnitudes.size(), 1024u);
}

TEST(ScopeAnalyser, TakesTheNewestSamplesInTimeOrder)
{
    // Each ring sample holds its own number, so the window shows which samples it took.
    for (const uint64_t written : {uint64_t{100}, uint64_t{2048}, uint64_t{9000}})
    {
        ScopeRing ring;
        std::vector<float> block((size_t)written);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = (float)(i + 1);
        pushMono(ring, block);

        ScopeAnalyser analyser;
        analyser.analyseScope(ring, tick);

        for (uint64_t i = 0; i < 2048; ++i)
        {
            // With 100 written, indices 0 to 1947 are 0 and index 1948 holds 1, up to 100 at the
            // end. With 9000 written the window runs from 6953 to 9000. For 100 the unsigned
            // subtraction wraps, but adding i wraps it back to the right number.
            const float expected = written + i >= 2048 ? (float)(written - 2048 + i + 1) : 0.0f;
            ASSERT_EQ(analyser.samples[i], expected) << "written " << written << ", index " << i;
        }
    }
}

TEST(ScopeAnalyser, AStalledRingTurnsToSilence)
{
    // Noise reaches every band.
    ScopeRing ring;
    // The fixed seed makes every run use the same noise.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-0.9f, 0.9f);
    auto noise = [&]
    {
        std::vector<float> block(800);
        for (auto& x : block)
            x = value(random);
        return block;
    };
    ScopeAnalyser analyser;
    for (int t = 0; t < 30; ++t)
    {
        pushMono(ring, noise());
        analyser.analyseScope(ring, tick);
    }

    // Stalled for 0.04 and 0.08 s: still the last window.
    for (int t = 0; t < 2; ++t)
    {
        const float before = analyser.levels.level;
        analyser.analyseScope(ring, 0.04f);
        // The noise is loud enough for the raw level to sit at its cap of 1, so the level still
        // rises towards 1, covering a share of 1 - exp(-14 dt) of the remaining gap.
        EXPECT_FLOAT_EQ(analyser.levels.level, before + (1.0f - std::exp(-14.0f * 0.04f)) * (1.0f - before));
        EXPECT_NE(analyser.samples.back(), 0.0f);
    }

    // Past 0.1 s: silence, so the raw level is 0 and every magnitude decays by the smoothing factor.
    const float dt = 0.04f;
    // Copies, not references, because the next call overwrites both in place. Its 0.04 s brings
    // the stall to 0.12 s, past the limit.
    const auto magnitudesBefore = analyser.magnitudes;
    const auto levelsBefore = analyser.levels;
    const auto& levels = analyser.analyseScope(ring, dt);

    for (const float x : analyser.samples)
        ASSERT_EQ(x, 0.0f);
    // Falling is slower than rising: the rate is 4 per second here against 14 on the way up, so
    // this step keeps exp(-0.16), about 85% of the level.
    EXPECT_FLOAT_EQ(levels.level, levelsBefore.level * std::exp(-4.0f * dt));
    // The factor is 0.55 for a step of 1/60 s, and the exponent scales it to other steps: 0.04 s
    // gives 0.55 to the power 2.4, about 0.24.
    const float keep = std::pow(0.55f, 60.0f * dt);
    for (size_t k = 0; k < analyser.magnitudes.size(); ++k)
        ASSERT_FLOAT_EQ(analyser.magnitudes[k], keep * magnitudesBefore[k]) << k;
    EXPECT_LT(levels.low, levelsBefore.low);
    EXPECT_LT(levels.mid, levelsBefore.mid);
    EXPECT_LT(levels.high, levelsBefore.high);
    EXPECT_LT(levels.level, levelsBefore.level);

    // New samples end the stall at once.
    pushMono(ring, noise());
    analyser.analyseScope(ring, tick);
    EXPECT_EQ(analyser.stalledFor, 0.0f);
    EXPECT_NE(analyser.samples.back(), 0.0f);
}

// Steps are held to the range 0 to 0.25 s. Each case runs the raw step on one analyser and the
// clamped step on its twin, then demands equal results.
TEST(ScopeAnalyser, TimeStepsAreClamped)
{
    struct Case
    {
        const char* name;
        float dt;
        float actsAs;
    };
    const Case cases[] = {{"zero", 0.0f, 0.0f},
                          {"negative", -0.5f, 0.0f},
                          {"just over", 0.3f, 0.25f},
                          {"far over", 10.0f, 0.25f}};

    for (const auto& c : cases)
    {
        // Two analysers in the same state with a kick in progress, fed the same ring.
        ScopeRing ring;
        Sine sine{80.0, 0.5f};
        auto given = std::make_unique<ScopeAnalyser>();
        for (int t = 0; t < 3; ++t)
        {
            pushMono(ring, sine.next(800));
            given->analyseScope(ring, tick);
        }
        // Without a kick under way both pulses would be 0, and the comparisons below would say
        // nothing about its decay.
        ASSERT_GT(given->levels.kick, 0.5f) << c.name;
        // Copied before the next push, so the two analysers differ solely in the step they are
        // given.
        auto reference = std::make_unique<ScopeAnalyser>(*given);
        const auto levelsBefore = given->levels;
        const auto magnitudesBefore = given->magnitudes;

        pushMono(ring, sine.next(800));
        given->analyseScope(ring, c.dt);
        reference->analyseScope(ring, c.actsAs);

        // Exact comparison is right here, since a clamped step goes through the same arithmetic as
        // the step it acts as.
        EXPECT_EQ(given->magnitudes, reference->magnitudes) << c.name;
        EXPECT_EQ(given->levels.low, reference->levels.low) << c.name;
        EXPECT_EQ(given->levels.mid, reference->levels.mid) << c.name;
        EXPECT_EQ(given->levels.high, reference->levels.high) << c.name;
        EXPECT_EQ(given->levels.level, reference->levels.level) << c.name;
        EXPECT_EQ(given->levels.kick, reference->levels.kick) << c.name;
        EXPECT_EQ(given->levels.bands, reference->levels.bands) << c.name;

        // A step of 0 must leave the state alone even though new samples have arrived, because
        // every smoothing share is then 0.
        if (c.actsAs == 0.0f)
        {
            EXPECT_EQ(given->magnitudes, magnitudesBefore) << c.name;
            EXPECT_EQ(given->levels.low, levelsBefore.low) << c.name;
            EXPECT_EQ(given->levels.mid, levelsBefore.mid) << c.name;
            EXPECT_EQ(given->levels.high, levelsBefore.high) << c.name;
            EXPECT_EQ(given->levels.level, levelsBefore.level) << c.name;
            EXPECT_EQ(given->levels.kick, levelsBefore.kick) << c.name;
        }
    }
}

// Four seconds of signal. The raw level is capped at 1, and at 14 per second the remaining gap
// shrinks far below float precision.
TEST(ScopeAnalyser, AFullScaleSineSettlesTheLevelAtOne)
{
    ScopeRing ring;
    Sine sine{1000.0, 1.0f};
    ScopeAnalyser analyser;
    for (int t = 0; t < 240; ++t)
    {
        pushMono(ring, sine.next(800));
        analyser.analyseScope(ring, tick);
    }
    EXPECT_FLOAT_EQ(analyser.levels.level, 1.0f);
}

TEST(ScopeAnalyser, AQuietLowBurstFiresNoKick)
{
    // RMS 0.0042 gives a raw level of 0.0136, under the 0.02 a kick needs.
    ScopeRing ring;
    Sine sine{80.0, 0.006f};
    ScopeAnalyser analyser;
    // Fills the whole window at once, so the first analysis already sees the full low band.
    pushMono(ring, sine.next(2048));
    const float trackerBefore = analyser.kickTracker;
    analyser.analyseScope(ring, tick);

    // Shows that the rise condition for a kick is met, which leaves the level threshold as the
    // reason none fires.
    EXPECT_GT(lowRaw(analyser) - trackerBefore, 0.06f);
    EXPECT_EQ(analyser.levels.kick, 0.0f);
}

TEST(ScopeAnalyser, KicksFireOnceWithinTheHoldOff)
{
    ScopeRing ring;
    Sine sine{80.0, 0.5f};
    ScopeAnalyser analyser;
    const float dt = 0.05f;

    // The tick that fires returns the pulse already decayed once; the next two
    // rise as fast but fall within 0.14 s; the fourth fires again.
    const bool fires[] = {true, false, false, true};
    float previousKick = 0.0f;
    for (int t = 0; t < 4; ++t)
    {
        pushMono(ring, sine.next(2048));
        // Has to be read before the analysis, which moves the tracker towards the new low band.
        const float trackerBefore = analyser.kickTracker;
        analyser.analyseScope(ring, dt);
        ASSERT_GT(lowRaw(analyser) - trackerBefore, 0.06f) << t;

        // A kick sets the pulse to 1, otherwise the old value carries on; both then decay by
        // exp(-0.325), so a fresh kick reads about 0.72.
        const float expected = (fires[t] ? 1.0f : previousKick) * std::exp(-6.5f * dt);
        EXPECT_FLOAT_EQ(analyser.levels.kick, expected) << t;
        previousKick = analyser.levels.kick;
    }
}

// Two seconds of a steady tone let the tracker settle, then one more second is checked tick by
// tick: the low band never leads the tracker by over 0.06, and the pulse just keeps decaying.
TEST(ScopeAnalyser, NoKickOnceTheTrackerHasCaughtUp)
{
    ScopeRing ring;
    Sine sine{80.0, 0.5f};
    ScopeAnalyser analyser;
    for (int t = 0; t < 120; ++t)
    {
        pushMono(ring, sine.next(800));
        analyser.analyseScope(ring, tick);
    }

    for (int t = 0; t < 60; ++t)
    {
        pushMono(ring, sine.next(800));
        const float trackerBefore = analyser.kickTracker;
        const float kickBefore = analyser.levels.kick;
        analyser.analyseScope(ring, tick);
        ASSERT_LE(lowRaw(analyser) - trackerBefore, 0.06f) << t;
        ASSERT_FLOAT_EQ(analyser.levels.kick, kickBefore * std::exp(-6.5f * tick)) << t;
    }
}

TEST(ScopeAnalyser, BandAverageCoversTheBinsOfTheRange)
{
    ScopeRing ring;
    // Set before the analysis, because analyseScope is what turns the ring's rate into binHz,
    // about 21.53 Hz here.
    ring.sampleRate.store(44100.0);
    ScopeAnalyser analyser;
    analyser.analyseScope(ring, tick);
    ASSERT_FLOAT_EQ(analyser.binHz, 44100.0f / 2048.0f);

    // Each bin holds its own index, so an average tells which bins were taken.
    for (size_t k = 0; k < analyser.magnitudes.size(); ++k)
        analyser.magnitudes[k] = (float)k;

    struct Case
    {
        const char* name;
        float loHz, hiHz;
        float mean;
    };
    // The lower edge rounds down and the upper edge up: 100 and 101 Hz are bins 4.64 and 4.69, so
    // bins 4 and 5 count and the mean is 4.5. The result is then held to bins 1 to 1023, so 0 to
    // 10 Hz reads bin 1 alone.
    const Case cases[] = {
        {"30-150 Hz is bins 1 to 7", 30.0f, 150.0f, 4.0f},
        {"the DC bin never counts", 0.0f, 10.0f, 1.0f},
        {"a range inside one bin", 100.0f, 101.0f, 4.5f},
        {"the top stops at bin 1023", 21000.0f, 30000.0f, (975.0f + 1023.0f) / 2.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(analyser.bandAverage(c.loHz, c.hiHz), c.mean) << c.name;
}

