// The loop reverb of zelvorin.lib on generated signals, through the JIT.

#include "pipeline/SafetyTests.h"
#include "ZelvorinLibSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelvorin::test
{
namespace
{
// Reverberation time from the impulse response's Schroeder decay curve: the time
// from -5 to -25 dB, times three.
double rt60Seconds(const Stereo& response)
{
    // remaining[i] is the energy of both channels from frame i to the end, summed backwards; the
    // extra last element is the zero the sum starts from. The curve never rises, so a level once
    // crossed stays crossed.
    std::vector<double> remaining(response.frames() + 1, 0.0);
    for (int i = response.frames() - 1; i >= 0; --i)
        remaining[i] = remaining[i + 1] + double(response.left[i]) * response.left[i] +
                       double(response.right[i]) * response.right[i];
    // Returns the frame count if the level is never reached. A silent response divides zero by
    // zero, and NaN fails the comparison, so both calls return the same frame and the measured
    // time is 0.
    const auto firstBelow = [&](double db)
    {
        for (int i = 0; i < response.frames(); ++i)
            if (10.0 * std::log10(remaining[i] / remaining[0]) <= db)
                return i;
        return response.frames();
    };
    // For a 2 s decay, -5 dB comes at about 0.167 s and -25 dB at 0.833 s; three times the
    // difference is 2 s.
    return 3.0 * (firstBelow(-25.0) - firstBelow(-5.0)) / libSampleRate;
}

struct DecayCase
{
    const char* name;
    const char* process;
    double seconds;
};

class ReverbDecay : public testing::TestWithParam<DecayCase>
{
};

TEST_P(ReverbDecay, ImpulseResponseDecaysInTheSetTime)
{
    const auto& c = GetParam();
    LibEffect effect(c.process);
    ASSERT_TRUE(effect) << effect.error;

    // Twice the decay time plus a second keeps the cut end of the tail far below the -25 dB point,
    // where it would otherwise bend the curve.
    const auto response = effect.render(impulse(framesFor(2.0 * c.seconds + 1.0), 1.0f));

    const double measured = rt60Seconds(response);
    RecordProperty("rt60", std::to_string(measured));
    EXPECT_NEAR(measured, c.seconds, 0.1 * c.seconds);
}

// The first argument is the decay time and must agree with the seconds field. The last is the mix,
// set to 1 so that the dry impulse doesn't count towards the curve.
INSTANTIATE_TEST_SUITE_P(
    ZelvorinLib, ReverbDecay,
    testing::Values(DecayCase{"TwoSeconds", "zvn.loop_reverb(2, 0, 1, 0, 0, 1)", 2.0},
                    DecayCase{"TwoSecondsModulated", "zvn.loop_reverb(2, 0, 1, 1, 0, 1)", 2.0},
                    DecayCase{"OneSecondSmallRoom", "zvn.loop_reverb(1, 0, 0.5, 0.5, 0, 1)", 1.0},
                    DecayCase{"ThreeSecondsLargeHall", "zvn.loop_reverb(3, 0, 2, 0.5, 0.1, 1)", 3.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZelvorinLibReverb, MixZeroPassesTheDrySignalUnchanged)
{
    LibEffect effect("zvn.loop_reverb(2, 0.5, 1, 0.5, 0.02, 0)");
    ASSERT_TRUE(effect) << effect.error;

    const auto input = noise(framesFor(0.5), 0.5f);
    const auto output = effect.render(input);

    // Compares whole channels bit for bit, so the dry path may add neither delay nor rounding.
    EXPECT_EQ(output.left, input.left);
    EXPECT_EQ(output.right, input.right);
}

TEST(ZelvorinLibReverb, DecayAboveThirtySecondsActsAsThirty)
{
    LibEffect longest("zvn.loop_reverb(30, 0.3, 1, 0.5, 0, 1)");
    LibEffect beyond("zvn.loop_reverb(100, 0.3, 1, 0.5, 0, 1)");
    ASSERT_TRUE(longest) << longest.error;
    ASSERT_TRUE(beyond) << beyond.error;

    // The half second of silence brings the decaying tail into the comparison, where a different
    // decay time would show.
    const auto input = joined(noise(framesFor(0.2), 0.5f), silence(framesFor(0.5)));

    const auto expected = longest.render(input);
    const auto actual = beyond.render(input);
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.right, expected.right);
}

// The settings the prompt allows, at their extremes: the tail must pass the safety
// tests' fade-out rule.
class ReverbTail : public testing::TestWithParam<DecayCase>
{
};

TEST_P(ReverbTail, FadesOutWithinTheSafetyTests)
{
    const auto& c = GetParam();
    // Compiles directly instead of through LibEffect, because the safety tests take the compiled
    // effect and not a started instance. The seconds field is not read here.
    const auto result =
        compileEffect(std::string("import(\"stdfaust.lib\");\nprocess = ") + c.process + ";\n",
                      engineCompiled, installedLibraryFolder());
    ASSERT_NE(result.effect, nullptr) << result.error;

    TestReport report;
    runSafetyTests(report, *result.effect, libSampleRate, false);

    RecordProperty("tailDb", std::to_string(report.tailDb));
    EXPECT_TRUE(report.passed) << testing::PrintToString(report.failures);
    // A 6 s decay falls 10 dB per second, so it needs about 4 s to drop by 40 dB.
    EXPECT_LE(report.tailDb, -40.0f);
}

// Decay time and mix stay at 6 and 1, while the arguments between them move to the ends of their
// ranges.
INSTANTIATE_TEST_SUITE_P(
    ZelvorinLib, ReverbTail,
    testing::Values(DecayCase{"LargestUndamped", "zvn.loop_reverb(6, 0, 2, 1, 0.5, 1)", 6.0},
                    DecayCase{"SmallestUndamped", "zvn.loop_reverb(6, 0, 0.25, 0, 0, 1)", 6.0},
                    DecayCase{"SmallestFullyModulated", "zvn.loop_reverb(6, 0, 0.25, 1, 0.5, 1)", 6.0},
                    DecayCase{"LargestDamped", "zvn.loop_reverb(6, 1, 2, 0, 0, 1)", 6.0}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
} // namespace zelvorin::test
