/*
 * Runs small Faust effects through the safety tests and checks the verdict, measured levels and
 * exact messages, then checks the signals the tests are driven with. Each effect is written so
 * that one property decides the outcome, such as its gain, a constant offset, endless feedback or
 * CPU load. runTests compiles the source and fills a report for the first group. The SignalRunner
 * tests use a pass-through effect instead, so what they measure is the test signal itself.
 */
#include "pipeline/EffectInstance.h"
#include "pipeline/SafetyTests.h"
#include "pipeline/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

namespace zelvorin
{
namespace
{
// These texts are compared word for word with the report, so a change of wording has to be made in
// both places.
const std::string invalidDefaultsText =
    "The effect produced invalid audio (NaN or infinity) at its default settings.";
const std::string farTooLoudText =
    "The effect is far too loud at its default settings (gain above +18 dB). Lower its output or feedback.";
const std::string loudDefaultsNote = "The default settings are loud, so the output limiter will be working.";
const std::string dcOffsetText =
    "The effect adds a large constant (DC) offset, which can damage speakers. Add a DC blocker.";
const std::string noFadeOutText =
    "The effect does not fade out after the input stops. Reduce its feedback below 1.0.";
const std::string loudKnobsNote = "Some knob positions get very loud, so the output limiter will catch them.";

// If there is no compiled effect, the safety tests are skipped and the report comes back as
// constructed.
TestReport runTests(const std::string& source, bool strictCpu = true, double sampleRate = 48000.0)
{
    TestReport report;
    if (const auto effect = test::compileOrFail(source))
        runSafetyTests(report, *effect, sampleRate, strictCpu);
    return report;
}

using Texts = std::vector<std::string>;

TEST(SafetyTests, FiveTimesTheInputPassesWithTheLoudNote)
{
    const auto report = runTests("process = par(i, 2, *(5));");
    EXPECT_TRUE(report.passed);
    EXPECT_FLOAT_EQ(report.gain, 2.5f); // the impulse and the noise reach 0.5 x 5
    EXPECT_FLOAT_EQ(report.maxGain, 2.5f);
    EXPECT_EQ(report.notes, Texts{loudDefaultsNote});
    // -200 is the level reported for a silent tail.
    EXPECT_EQ(report.tailDb, -200.0f);
    EXPECT_GT(report.testMs, 0.0);
}

TEST(SafetyTests, TenTimesTheInputIsFarTooLoud)
{
    // A factor of 10 is +20 dB, past the +18 dB limit the message names; the factor of 5 in the
    // test above is about +14 dB and stays under it.
    const auto report = runTests("process = par(i, 2, *(10));");
    EXPECT_FALSE(report.passed);
    EXPECT_EQ(report.failures, Texts{farTooLoudText});
    EXPECT_TRUE(report.notes.empty());
}

TEST(SafetyTests, ConstantOutputFailsTheOffsetAndTheFadeOut)
{
    const auto report = runTests("process = par(i, 2, *(0) : +(0.3));");
    EXPECT_FALSE(report.passed);
    EXPECT_EQ(report.failures, (Texts{dcOffsetText, noFadeOutText}));
    // The tail level is a mean square in decibels: 0.3 squared is 0.09, which gives about -10.46
    // dB.
    EXPECT_NEAR(report.tailDb, 10.0 * std::log10(0.09), 0.01);
}

TEST(SafetyTests, FeedbackOfOneDoesNotFadeOut)
{
    // The feedback operator adds one sample of delay to the 4799, so the loop repeats every 4800
    // samples, 0.1 s at 48 kHz, without loss. Scaling the input by 0.05 keeps the level low enough
    // that the missing fade-out is the only failure.
    const auto report = runTests("process = par(i, 2, *(0.05) : + ~ @(4799));");
    EXPECT_EQ(report.failures, Texts{noFadeOutText});
    EXPECT_GT(report.tailDb, -40.0f);
}

TEST(SafetyTests, SilencePassesWithNoTail)
{
    const auto report = runTests("process = par(i, 2, *(0));");
    EXPECT_TRUE(report.passed);
    EXPECT_TRUE(report.failures.empty());
    EXPECT_TRUE(report.notes.empty());
    EXPECT_EQ(report.gain, 0.0f);
    EXPECT_EQ(report.tailDb, -200.0f);
}

TEST(SafetyTests, NaNInTheFirstBlockStopsTheDefaultRuns)
{
    // abs plus 1 is at least 1, so the negated value is at most -1 and its square root is NaN for
    // any input, silence included.
    const auto report = runTests("process = par(i, 2, abs : +(1) : *(-1) : sqrt);");
    EXPECT_FALSE(report.passed);
    EXPECT_EQ(report.failures, Texts{invalidDefaultsText});
    EXPECT_EQ(report.gain, 0.0f);
    EXPECT_EQ(report.tailDb, -200.0f);
    EXPECT_GT(report.cpuPercent, 0.0); // the noise run was timed before it stopped
}

TEST(SafetyTests, OneInputEffectFailsAtItsInstance)
{
    const auto report = runTests("process = _ <: _, _;");
    EXPECT_FALSE(report.passed);
    EXPECT_EQ(report.failures,
              Texts{"The effect must have exactly 2 inputs and 2 outputs, but it has 1 in and 2 "
                    "out. For a mono effect, use: process = par(i, 2, fx);"});
    // Zero times show that the report ends before any signal is timed.
    EXPECT_EQ(report.testMs, 0.0);
    EXPECT_EQ(report.cpuPercent, 0.0);
}

TEST(SafetyTests, KnobMaximumThatRunsAwayEndsTheSweep)
{
    // Harmless at its default and at 0; a hundredfold gain only at the top.
    const auto report = runTests("g = hslider(\"Gain\", 0.5, 0, 1, 0.01);\n"
                                 "process = par(i, 2, *(select2(g > 0.99, 1, 100)));");
    EXPECT_FALSE(report.passed);
    EXPECT_EQ(report.failures, Texts{"The effect runs away in volume with all knobs and the tempo at maximum "
                                     "(gain above +30 dB). Limit its feedback range."});
    // At the default 0.5 the factor is 1, so the 0.5 input peak passes unchanged. At the maximum
    // the factor is 100, +40 dB, which gives 0.5 x 100 = 50.
    EXPECT_FLOAT_EQ(report.gain, 0.5f);
    EXPECT_FLOAT_EQ(report.maxGain, 50.0f);
    EXPECT_TRUE(report.notes.empty());
}

TEST(SafetyTests, KnobMaximumThatDividesByZeroGivesInvalidAudio)
{
    // The default divides by 0.5 and is harmless; at the maximum the divisor is 0, which gives
    // infinity, or NaN for a zero sample.
    const auto report = runTests("g = hslider(\"Amount\", 0.5, 0, 1, 0.01);\n"
                                 "process = par(i, 2, /(1 - g));");
    EXPECT_EQ(report.failures, Texts{"The effect produced invalid audio (NaN or infinity) with all knobs and "
                                     "the tempo at maximum."});
}

TEST(SafetyTests, TempoBindingAloneIsSwept)
{
    // No control to show, but the sweep still drives the tempo to its maximum.
    const auto report = runTests("t = hslider(\"Tempo [zvn:bpm]\", 120, 20, 300, 1);\n"
                                 "process = par(i, 2, *(select2(t > 250, 1, 100)));");
    // The default of 120 selects a factor of 1 and only the maximum of 300 passes the threshold of
    // 250, so this failure proves the tempo was moved.
    EXPECT_EQ(report.failures, Texts{"The effect runs away in volume with all knobs and the tempo at maximum "
                                     "(gain above +30 dB). Limit its feedback range."});
}

TEST(SafetyTests, LoudKnobPositionsPassWithANote)
{
    const auto report = runTests("g = hslider(\"Gain\", 0.5, 0, 1, 0.01);\n"
                                 "process = par(i, 2, *(select2(g > 0.99, 1, 20)));");
    EXPECT_TRUE(report.passed);
    // 0.5 x 20 = 10. A factor of 20 is about +26 dB, loud enough for the note but under the +30 dB
    // that counts as running away.
    EXPECT_FLOAT_EQ(report.maxGain, 10.0f);
    EXPECT_EQ(report.notes, Texts{loudKnobsNote});
}

TEST(SafetyTests, DefaultOffTheStepGridIsPlayedSnapped)
{
    // The default 0.55 snaps to 0.5 on the grid of 0.5 steps, below the 0.52 threshold.
    const auto report = runTests("g = hslider(\"Gain\", 0.55, 0, 1, 0.5);\n"
                                 "process = par(i, 2, *(select2(g > 0.52, 1, 10)));");
    // Played unsnapped, 0.55 would pass the threshold, select the factor 10 and give a gain of 5.
    EXPECT_FLOAT_EQ(report.gain, 0.5f);
}

// Remainders of huge numbers, which the math library works out bit by bit: slow for
// noise, quick for silence, so the whole test stays short while the timed second of
// noise is several times over the 50 % limit on any machine.
const std::string cpuHeavySource = "process = par(i, 2, seq(k, 64, *(1e30) : fmod(_, 3.3)) : *(0.1));";

TEST(SafetyTests, CpuHeavyEffectIsANoteWhenNotStrict)
{
    const auto report = runTests(cpuHeavySource, false);
    EXPECT_TRUE(report.passed);
    ASSERT_EQ(report.notes.size(), 1u);
    // The message shows the percentage cut to a whole number. It is rebuilt from the report
    // because the measured value differs from run to run.
    EXPECT_EQ(report.notes[0], "The effect is CPU heavy (" +
                                   std::to_string(static_cast<long long>(report.cpuPercent)) +
                                   "% of a core).");
    EXPECT_GT(report.cpuPercent, 50.0);
}

TEST(SafetyTests, CpuHeavyEffectFailsWhenStrict)
{
    // The same source as above: strict mode moves the finding from the notes to the failures, so
    // the notes must be empty.
    const auto report = runTests(cpuHeavySource, true);
    EXPECT_FALSE(report.passed);
    EXPECT_EQ(report.failures,
              Texts{"The effect uses too much CPU (" +
                    std::to_string(static_cast<long long>(report.cpuPercent)) + "% of a core)."});
    EXPECT_TRUE(report.notes.empty());
}

// The effect passes both channels through unchanged, so peaks and sums in the results are those of
// the generated signal.
class SignalRunnerTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can dereference the
    // instance without checking it.
    void SetUp() override
    {
        effect = test::compileOrFail("process = _, _;");
        ASSERT_NE(effect, nullptr);
        std::string error;
        instance = effect->createInstance(48000.0, error);
        ASSERT_NE(instance, nullptr) << error;
    }

    // Members are destroyed in reverse order, so the instance goes before the effect it was
    // created from.
    std::shared_ptr<CompiledEffect> effect;
    std::unique_ptr<EffectInstance> instance;
};

TEST_F(SignalRunnerTest, NoiseIsTheSeededSequenceAtHalfScale)
{
    SignalRunner runner(*instance, 48000.0);
    const auto result = runner.run(TestSignal::noise, 0.01); // 480 frames: two blocks
    // Repeats the runner's generator with the same seed; any change to the seed, the scaling or
    // the order of draws breaks the exact comparisons below.
    std::mt19937 generator(12345);
    double sumLeft = 0.0;
    double sumRight = 0.0;
    float peak = 0.0f;
    // The shift keeps the upper 24 of 32 bits, which a float holds exactly. Dividing by 2^24 =
    // 16777216 gives 0 up to but not including 1, and the rest maps that to -0.5 up to but not
    // including 0.5.
    const auto next = [&]
    { return 0.5f * (-1.0f + 2.0f * static_cast<float>(generator() >> 8) * (1.0f / 16777216.0f)); };
    for (int frame = 0; frame < 480; ++frame)
    {
        // Two separate statements fix the order of draws, left before right in each frame.
        const float left = next();
        const float right = next();
        sumLeft += left;
        sumRight += right;
        peak = std::max({peak, std::abs(left), std::abs(right)});
    }
    EXPECT_TRUE(result.finite);
    EXPECT_EQ(result.frames, 480);
    EXPECT_EQ(result.peak, peak);
    EXPECT_DOUBLE_EQ(result.sumLeft, sumLeft);
    EXPECT_DOUBLE_EQ(result.sumRight, sumRight);
}

TEST_F(SignalRunnerTest, DurationIsTruncatedToFrames)
{
    SignalRunner runner(*instance, 44100.0);
    EXPECT_EQ(runner.run(TestSignal::silence, 0.00999).frames, 440); // 440.559 frames
    EXPECT_EQ(runner.run(TestSignal::silence, 0.0).frames, 0);
}

TEST_F(SignalRunnerTest, ImpulseComesOncePerRunner)
{
    SignalRunner runner(*instance, 48000.0);
    const auto first = runner.run(TestSignal::impulse, 0.01);
    const auto second = runner.run(TestSignal::impulse, 0.01);
    EXPECT_EQ(first.peak, 0.5f);
    EXPECT_DOUBLE_EQ(first.sumLeft, 0.5);
    // The impulse is a single 0.5 in each channel, so the squares of both add up to 0.25 + 0.25 =
    // 0.5.
    EXPECT_DOUBLE_EQ(first.sumSquares, 0.5);
    EXPECT_EQ(second.peak, 0.0f);
}

TEST_F(SignalRunnerTest, SinePhaseCarriesOverBetweenRuns)
{
    // A quarter of a 1 kHz period at 48 kHz is 12 frames: the second run's
    // first frame is the crest.
    SignalRunner runner(*instance, 48000.0);
    // This run only advances the phase. If the next run started again at zero, its single frame
    // would be sin(0) = 0 and not the crest of 0.5.
    runner.run(TestSignal::sine, 12.0 / 48000.0);
    const auto crest = runner.run(TestSignal::sine, 1.0 / 48000.0);
    EXPECT_FLOAT_EQ(crest.peak, 0.5f);
    EXPECT_EQ(crest.frames, 1);
}
} // namespace
} // namespace zelvorin
