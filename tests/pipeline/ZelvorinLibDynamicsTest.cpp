// Compressors, limiters, gates and expanders of zelvorin.lib on generated signals,
// through the JIT.

#include "ZelvorinLibSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zelvorin::test
{
namespace
{
// Turns a case's name into the std::string that the test suite generators return. GoogleTest
// accepts only letters, digits and underscores there, and names must be unique within a suite.
std::string caseName(const char* name)
{
    return name;
}

// ------------------------------------------------------------------ compressors

// An impulse under the threshold comes out once, at the lookahead delay, at full
// value: the dry half of the mix is delayed with the compressed half.
struct AlignmentCase
{
    const char* name;
    const char* process;
    // In samples at 48 kHz: a lookahead of 0.005 s is 240 and 0.001 s is 48.
    int delay;
};

class CompressorAlignment : public testing::TestWithParam<AlignmentCase>
{
};

TEST_P(CompressorAlignment, ImpulseComesOutOnceAtTheLookaheadDelay)
{
    const auto& c = GetParam();
    LibEffect effect(c.process);
    // Must stop the test here, because render() dereferences the instance, which is null after a
    // failed build.
    ASSERT_TRUE(effect) << effect.error;

    // 0.5 is about -6 dB, under the 0 dB threshold, so no gain change is expected. The 2048 frames
    // leave room for the longest delay, 240.
    const auto output = effect.render(impulse(2048, 0.5f));

    for (int i = 0; i < output.frames(); ++i)
    {
        // With a mix of 0.5, a dry half that was not delayed would show up as a 0.25 impulse at
        // sample 0 and another 0.25 at the delay.
        const float expected = i == c.delay ? 0.5f : 0.0f;
        ASSERT_FLOAT_EQ(output.left[i], expected) << "at sample " << i;
        ASSERT_FLOAT_EQ(output.right[i], expected) << "at sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ZelvorinLib, CompressorAlignment,
    testing::Values(
        AlignmentCase{"Lookahead5ms",
                      "zvn.compressor_ext(2, 0.75, 0, 0.01, 0.1, 0, 1, 0, 0, 0, 0, 0, 0.005, 0, 0.5)", 240},
        AlignmentCase{"FeedbackLookahead1ms",
                      "zvn.compressor_ext(2, 0.75, 0, 0.01, 0.1, 6, 1, 1, 1, 1, 0.5, 80, 0.001, 0, 0.5)", 48},
        AlignmentCase{"Compressor", "zvn.compressor(4, 0, 0.01, 0.1, 0, 0, 0.5)", 0},
        AlignmentCase{"BusCompressor", "zvn.bus_compressor(4, 0, 0.01, 0.1, 0, 0.5)", 0},
        AlignmentCase{"VintageCompressor", "zvn.vintage_compressor(4, 0, 0.01, 0.1, 0, 0.5)", 0}),
    [](const auto& info) { return caseName(info.param.name); });

// A steady level settles on the static curve: feed-forward and feedback designs
// give the same curve for the same ratio.
struct CurveCase
{
    // Input and settled output levels in dB. The expander tests further down use the same type, so
    // a change here reaches them too.
    const char* name;
    const char* process;
    double inputDb;
    double outputDb;
};

class CompressorCurve : public testing::TestWithParam<CurveCase>
{
};

TEST_P(CompressorCurve, SteadyLevelSettlesOnTheStaticCurve)
{
    const auto& c = GetParam();
    LibEffect effect(c.process);
    ASSERT_TRUE(effect) << effect.error;

    // A constant has the same peak and RMS level, so one expected value serves both kinds of
    // detector. Only the last sample is read, after 1.5 s, which is 30 times the 0.05 s release.
    const auto output = effect.render(constant(framesFor(1.5), dbToGain(c.inputDb)));

    EXPECT_NEAR(gainToDb(output.left.back()), c.outputDb, 0.05);
    EXPECT_NEAR(gainToDb(output.right.back()), c.outputDb, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    ZelvorinLib, CompressorCurve,
    testing::Values(
        CurveCase{"CompressorRatio4", "zvn.compressor(4, -20, 0.001, 0.05, 0, 0, 1)", -10, -17.5},
        CurveCase{"CompressorMakeup", "zvn.compressor(2, -20, 0.001, 0.05, 0, 3, 1)", -10, -12},
        CurveCase{"CompressorBelowThreshold", "zvn.compressor(4, -20, 0.001, 0.05, 6, 0, 1)", -30, -30},
        CurveCase{"FeedbackRatio4",
                  "zvn.compressor_ext(2, 0.75, -20, 0.001, 0.05, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1)", -10, -17.5},
        // 2.21 dB over the threshold at the output, inside the 10 dB knee.
        CurveCase{"VintageInsideItsKnee", "zvn.vintage_compressor(4, -20, 0.001, 0.05, 0, 1)", -10,
                  -20 - 5 + (std::sqrt(10.0) - 1) / 0.3},
        CurveCase{"LevelSmoothingStrengthHalf",
                  "zvn.compressor_ext(2, 0.5, -20, 0.001, 0.05, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1)", -10, -15},
        CurveCase{"RmsDetector",
                  "zvn.compressor_ext(2, 0.75, -20, 0.001, 0.05, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1)", -10, -17.5}),
    [](const auto& info) { return caseName(info.param.name); });

// ------------------------------------------------------------------ limiters

// Bursts 18 dB over the ceiling from the first sample on: noise, whose peaks between
// samples run higher still, and a 1 kHz tone, whose sample peaks reach its true peak.
Stereo burstsOver(double ceilingDb)
{
    const float loud = dbToGain(ceilingDb + 18.0);
    Stereo signal = silence(0);
    // Eight rounds of 30 ms loud and 70 ms quiet make 0.8 s. The quiet stretches, 30 dB under the
    // ceiling, let the gain recover, so later bursts meet a limiter that has to clamp down again.
    for (unsigned burst = 0; burst < 8; ++burst)
    {
        // Even rounds are noise with a seed of their own, odd rounds the tone. At 1 kHz a cycle is
        // 48 samples, so sample 12 falls right on the crest.
        signal = joined(signal, burst % 2 == 0 ? noise(framesFor(0.03), loud, 100 + burst)
                                               : sine(framesFor(0.03), 1000.0, loud));
        signal = joined(signal, sine(framesFor(0.07), 440.0, dbToGain(ceilingDb - 30.0)));
    }
    return signal;
}

struct CeilingCase
{
    const char* name;
    const char* process;
    // Has to repeat the ceiling written inside the process string; nothing derives one from the
    // other.
    double ceilingDb;
};

class LimiterCeiling : public testing::TestWithParam<CeilingCase>
{
};

TEST_P(LimiterCeiling, HoldsTheCeilingOnBurstsFar18dBOver)
{
    const auto& c = GetParam();
    LibEffect effect(c.process);
    ASSERT_TRUE(effect) << effect.error;

    const auto output = effect.render(burstsOver(c.ceilingDb));

    const float outputPeak = peak(output, 0, output.frames());
    // No tolerance above the ceiling, and the peak covers the output from its first sample, so an
    // overshoot in the first attack fails too. The lower bound keeps a limiter that merely turns
    // everything down from passing.
    EXPECT_LE(outputPeak, dbToGain(c.ceilingDb));
    EXPECT_GE(outputPeak, dbToGain(c.ceilingDb - 1.0)) << "limits at the ceiling, not far under it";
}

// MonoPairs runs two one-channel limiters side by side, because render() always feeds and reads
// two channels.
INSTANTIATE_TEST_SUITE_P(
    ZelvorinLib, LimiterCeiling,
    testing::Values(CeilingCase{"Limiter", "zvn.limiter(-1, 0.1)", -1.0},
                    CeilingCase{"SamplePeakNoLookahead", "zvn.limiter_ext(2, 0, -3, 0, 0.05, 0)", -3.0},
                    CeilingCase{"TruePeakHold20ms", "zvn.limiter_ext(2, 0.002, -0.5, 0.02, 0.05, 1)", -0.5},
                    CeilingCase{"MonoPairs", "par(i, 2, zvn.limiter_ext(1, 0.001, -2, 0, 0.05, 1))", -2.0},
                    CeilingCase{"Maximizer", "zvn.maximizer(12, -1, 0.1)", -1.0}),
    [](const auto& info) { return caseName(info.param.name); });

// A sine at a quarter of the sample rate, 45 degrees off its peaks: every sample
// misses the peak by 3 dB, so only true-peak detection sees the level between.
struct TruePeakCase
{
    const char* name;
    const char* process;
    // Expected settled level between the samples, not the level of the samples themselves.
    double truePeakDb;
};

class LimiterTruePeak : public testing::TestWithParam<TruePeakCase>
{
};

TEST_P(LimiterTruePeak, QuarterRateSineBetweenSamples)
{
    const auto& c = GetParam();
    LibEffect effect(c.process);
    ASSERT_TRUE(effect) << effect.error;

    // The phase puts the samples at plus or minus 0.707, about -3 dB, while the wave between them
    // reaches 0 dB.
    const auto output = effect.render(sine(framesFor(0.5), libSampleRate / 4, 1.0f, M_PI / 4));

    // After the gain settles the output is the same sine, so its peak between
    // samples is sqrt(2) times its sample peak.
    const int settled = framesFor(0.2);
    EXPECT_LE(peak(output, 0, output.frames()), dbToGain(-1.0));
    // With true-peak detection the 0 dB crest is brought down to -1, leaving the samples near -4
    // dB. Without it the limiter sees -3 dB, under its -1 dB ceiling, and lets the 0 dB crest
    // through.
    EXPECT_NEAR(gainToDb(peak(output, settled, output.frames()) * std::sqrt(2.0)), c.truePeakDb, 0.05);
}

INSTANTIATE_TEST_SUITE_P(ZelvorinLib, LimiterTruePeak,
                         testing::Values(TruePeakCase{"TruePeakOn", "zvn.limiter(-1, 0.1)", -1.0},
                                         TruePeakCase{"TruePeakOffMisses1dB",
                                                      "zvn.limiter_ext(2, 0.005, -1, 0.002, 0.1, 0)", 0.0}),
                         [](const auto& info) { return caseName(info.param.name); });

struct LatencyCase
{
    const char* name;
    const char* process;
    // In samples, and longer than the lookahead alone: 0.001 s is 48 samples, yet the expected
    // latency is 64.
    int latency;
};

class LimiterLatency : public testing::TestWithParam<LatencyCase>
{
};

TEST_P(LimiterLatency, ImpulseUnderTheCeilingComesOutUnchangedAfterTheLatency)
{
    const auto& c = GetParam();
    LibEffect effect(c.process);
    ASSERT_TRUE(effect) << effect.error;

    const auto output = effect.render(impulse(1024, 0.25f));

    for (int i = 0; i < output.frames(); ++i)
    {
        const float expected = i == c.latency ? 0.25f : 0.0f;
        // Exact equality, unlike the compressor test: under the ceiling the gain has to be exactly
        // 1 and the delay a whole number of samples.
        ASSERT_EQ(output.left[i], expected) << "at sample " << i;
        ASSERT_EQ(output.right[i], expected) << "at sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(ZelvorinLib, LimiterLatency,
                         testing::Values(LatencyCase{"NoLookaheadStillLooks5Samples",
                                                     "zvn.limiter_ext(2, 0, -1, 0.01, 0.1, 1)", 21},
                                         LatencyCase{"Lookahead1ms",
                                                     "zvn.limiter_ext(2, 0.001, -1, 0, 0.1, 0)", 64},
                                         LatencyCase{"Limiter", "zvn.limiter(-1, 0.1)", 256}),
                         [](const auto& info) { return caseName(info.param.name); });

// The limiter starts at unity gain: no silence after a build, whatever the release.
struct StartCase
{
    const char* name;
    const char* process;
    float amplitude;
    double firstTenthDb; // output level over the first 0.1 s after the latency
    int latency;
};

class LimiterStart : public testing::TestWithParam<StartCase>
{
};

TEST_P(LimiterStart, NoSilenceAtStartUp)
{
    const auto& c = GetParam();
    LibEffect effect(c.process);
    ASSERT_TRUE(effect) << effect.error;

    // 0.2 s is 9600 frames, enough for the largest window end, 256 + 4800 = 5056.
    const auto input = sine(framesFor(0.2), 1000.0, c.amplitude);
    const auto output = effect.render(input);

    const int end = c.latency + framesFor(0.1);
    EXPECT_NEAR(rmsDb(output, c.latency, end), c.firstTenthDb, 0.3);
    // Only inputs safely under the -1 dB ceiling can be compared sample by sample. The full-scale
    // sine is changed by limiting and is judged by its level alone.
    if (c.amplitude < dbToGain(-1.5))
        for (int i = c.latency; i < end; ++i)
            ASSERT_NEAR(output.left[i], input.left[i - c.latency], 1e-6) << "at sample " << i;
}

// A sine's RMS is 3.01 dB under its peak: amplitude 0.5 gives -9.03 dB, and the loud sine held at
// -1 dB gives -4.01 dB. The 1 s releases matter most, since a gain starting at zero would climb
// slowest there.
INSTANTIATE_TEST_SUITE_P(ZelvorinLib, LimiterStart,
                         testing::Values(StartCase{"QuietSinePassesUnchanged", "zvn.limiter(-1, 1)", 0.5f,
                                                   gainToDb(0.5 / std::sqrt(2.0)), 256},
                                         StartCase{"QuietSineShortRelease", "zvn.limiter(-1, 0.1)", 0.5f,
                                                   gainToDb(0.5 / std::sqrt(2.0)), 256},
                                         StartCase{"LoudSineLimitedNotSilenced", "zvn.limiter(-1, 1)", 1.0f,
                                                   -1.0 - gainToDb(std::sqrt(2.0)), 256},
                                         StartCase{"NoLookahead", "zvn.limiter_ext(2, 0, -1, 0, 1, 1)", 0.5f,
                                                   gainToDb(0.5 / std::sqrt(2.0)), 21}),
                         [](const auto& info) { return caseName(info.param.name); });

// ------------------------------------------------------------------ gates and expanders

// Settings that must leave the sound exactly as it is.
class ExpanderIdentity : public testing::TestWithParam<AlignmentCase>
{
};

// Borrows AlignmentCase for its name and process; the delay is not read, because input and output
// are compared at the same index.
TEST_P(ExpanderIdentity, LeavesTheSignalUnchanged)
{
    const auto& c = GetParam();
    LibEffect effect(c.process);
    ASSERT_TRUE(effect) << effect.error;

    // The first half lies under the -20 and -30 dB thresholds and the second half over them, so
    // both sides of the curve are covered, as well as the jump between them.
    const auto input = joined(noise(framesFor(0.1), dbToGain(-50)), noise(framesFor(0.1), dbToGain(-6), 7));
    const auto output = effect.render(input);

    for (int i = 0; i < output.frames(); ++i)
    {
        ASSERT_EQ(output.left[i], input.left[i]) << "at sample " << i;
        ASSERT_EQ(output.right[i], input.right[i]) << "at sample " << i;
    }
}

// Each case switches the effect off in its own way: a ratio of 1, a ratio below 1 that is treated
// as 1, a range of 0 dB, or a strength of 0.
INSTANTIATE_TEST_SUITE_P(
    ZelvorinLib, ExpanderIdentity,
    testing::Values(
        AlignmentCase{"UpwardCompressorRatio1", "zvn.upward_compressor(1, -30, 12, 0.01, 0.1)", 0},
        AlignmentCase{"ExpanderRatio1", "zvn.expander(1, -20, 40, 0.005, 0.1)", 0},
        AlignmentCase{"ExpanderBelowRatio1ActsAs1", "zvn.expander(0.5, -20, 40, 0.005, 0.1)", 0},
        AlignmentCase{"GateWithoutRange", "zvn.gate(-20, 0, 0.001, 0.05, 0.1)", 0},
        AlignmentCase{"StrengthZero", "zvn.expander_ext(2, 0, -20, 40, 0.001, 0, 0.1, 6, 2, 1, 100, 5000, 0)",
                      0}),
    [](const auto& info) { return caseName(info.param.name); });

// A steady level settles on the static curve.
class ExpanderCurve : public testing::TestWithParam<CurveCase>
{
};

TEST_P(ExpanderCurve, SteadyLevelSettlesOnTheStaticCurve)
{
    const auto& c = GetParam();
    LibEffect effect(c.process);
    ASSERT_TRUE(effect) << effect.error;

    const auto output = effect.render(constant(framesFor(1.0), dbToGain(c.inputDb)));

    EXPECT_NEAR(gainToDb(output.left.back()), c.outputDb, 0.05);
    EXPECT_NEAR(gainToDb(output.right.back()), c.outputDb, 0.05);
}

// At -50 dB the signal is 10 dB under the -40 dB threshold: ratio 2 takes off 10 dB more, and
// ratio 4 would take 30 but its range stops it at 12. Upward, 20 dB under -30 is raised by 10 at
// ratio 2, and by 15 capped to 6 at ratio 4. The closed gate subtracts its full 80. The side-chain
// case splits the input into two equal pairs, so it must match ExpanderRatio2.
INSTANTIATE_TEST_SUITE_P(
    ZelvorinLib, ExpanderCurve,
    testing::Values(
        CurveCase{"ExpanderRatio2", "zvn.expander(2, -40, 40, 0.001, 0.01)", -50, -60},
        CurveCase{"ExpanderRange", "zvn.expander(4, -40, 12, 0.001, 0.01)", -50, -62},
        CurveCase{"UpwardCompressorRatio2", "zvn.upward_compressor(2, -30, 12, 0.001, 0.01)", -50, -40},
        CurveCase{"UpwardCompressorRange", "zvn.upward_compressor(4, -30, 6, 0.001, 0.01)", -50, -44},
        CurveCase{"GateClosed", "zvn.gate(-40, 80, 0.001, 0.01, 0.01)", -50, -130},
        CurveCase{"GateOpen", "zvn.gate(-40, 80, 0.001, 0.01, 0.01)", -20, -20},
        CurveCase{"SideChainKeysFromTheSecondPair",
                  "_, _ <: _, _, _, _ : zvn.expander_sc(2, 1, -40, 40, 0.001, 0, 0.01, 0, 0, 1, 0, 0, 0)",
                  -50, -60}),
    [](const auto& info) { return caseName(info.param.name); });

// Gates and expanders start where a silent key puts them: a gate closed, so quiet
// noise under the threshold never passes, not even on the first samples.
class ExpanderStart : public testing::TestWithParam<CurveCase>
{
};

TEST_P(ExpanderStart, QuietNoiseGetsTheSilentGainFromTheFirstSample)
{
    const auto& c = GetParam();
    LibEffect effect(c.process);
    ASSERT_TRUE(effect) << effect.error;

    const auto input = noise(framesFor(0.1), dbToGain(c.inputDb));
    const auto output = effect.render(input);

    const int firstMs = framesFor(0.001);
    // Compares the change in peak level, because the peak of random noise only comes near its
    // nominal amplitude. The first 48 samples are checked alone, so a gain that starts elsewhere
    // and settles later is caught.
    EXPECT_NEAR(gainToDb(peak(output, 0, firstMs)) - gainToDb(peak(input, 0, firstMs)),
                c.outputDb - c.inputDb, 0.01);
    EXPECT_NEAR(gainToDb(peak(output, 0, output.frames())) - gainToDb(peak(input, 0, input.frames())),
                c.outputDb - c.inputDb, 0.01);
}

// The input is 20 dB under the gate's and expander's thresholds: the gate takes 80, and the
// expander's 60 is capped at 40. The upward compressor sits 30 dB under its own, and its raise of
// 15 is capped at 12.
INSTANTIATE_TEST_SUITE_P(
    ZelvorinLib, ExpanderStart,
    testing::Values(CurveCase{"GateStartsClosed", "zvn.gate(-40, 80, 0.001, 0.05, 0.1)", -60, -140},
                    CurveCase{"ExpanderStartsAtItsRange", "zvn.expander(4, -40, 40, 0.005, 0.1)", -60, -100},
                    CurveCase{"UpwardCompressorStartsRaised", "zvn.upward_compressor(2, -30, 12, 0.01, 0.1)",
                              -60, -48}),
    [](const auto& info) { return caseName(info.param.name); });

// A loud start ramps in from silence with the gate's attack.
TEST(ZelvorinLibGate, RampsInFromSilenceWithItsAttack)
{
    LibEffect effect("zvn.gate(-40, 80, 0.002, 0.05, 0.1)");
    ASSERT_TRUE(effect) << effect.error;

    const auto input = sine(framesFor(0.1), 1000.0, 0.5f);
    const auto output = effect.render(input);

    // Sample 12 is the sine's first crest, 0.25 ms into a 2 ms attack, and must still be 60 dB
    // down. A ramp linear in amplitude over those 96 samples would already be at 0.125.
    EXPECT_LT(std::fabs(output.left[12]), 1e-3f * std::fabs(input.left[12]));
    // By 20 ms, ten attack times in, the gate must be fully open. The 10 ms window holds ten whole
    // cycles of the tone.
    EXPECT_NEAR(rmsDb(output, framesFor(0.02), framesFor(0.03)) -
                    rmsDb(input, framesFor(0.02), framesFor(0.03)),
                0.0, 0.1);
}

// After the sound falls under the threshold the gate stays open for its hold time,
// and for at least 10 ms, then closes.
struct HoldCase
{
    const char* name;
    double hold;
    // How long the gate is expected to stay open, which differs from the setting when that is
    // under 10 ms.
    double heldSeconds;
};

class GateHold : public testing::TestWithParam<HoldCase>
{
};

TEST_P(GateHold, StaysOpenForTheHoldTimeThenCloses)
{
    const auto& c = GetParam();
    LibEffect effect("zvn.gate(-40, 80, 0.0005, " + std::to_string(c.hold) + ", 0.002)");
    ASSERT_TRUE(effect) << effect.error;

    const int fall = framesFor(0.1);
    // The loud part is exactly 100 cycles, so the quiet sine continues from phase zero without a
    // click that could reopen the gate. At -50 dB it lies 10 dB under the threshold.
    const auto input = joined(sine(fall, 1000.0, 0.5f), sine(framesFor(0.2), 1000.0, dbToGain(-50), 0.0));
    const auto output = effect.render(input);

    // Gain in dB over a window given in seconds after the fall, not from the start of the signal.
    const auto gainDb = [&](double from, double to)
    {
        const int begin = fall + framesFor(from), end = fall + framesFor(to);
        return rmsDb(output, begin, end) - rmsDb(input, begin, end);
    };
    // For a 0.03 s hold this checks 1 to 28 ms as open and 50 to 80 ms as closed. The gap between
    // the windows leaves room for the 2 ms release.
    EXPECT_NEAR(gainDb(0.001, c.heldSeconds - 0.002), 0.0, 0.1);
    EXPECT_LT(gainDb(c.heldSeconds + 0.02, c.heldSeconds + 0.05), -60.0);
}

INSTANTIATE_TEST_SUITE_P(ZelvorinLib, GateHold,
                         testing::Values(HoldCase{"HoldZeroStillHolds10ms", 0.0, 0.01},
                                         HoldCase{"Hold30ms", 0.03, 0.03}),
                         [](const auto& info) { return caseName(info.param.name); });
} // namespace
} // namespace zelvorin::test
