// The tempo helpers of zelvorin.lib against a host transport, through the JIT.

#include "pipeline/TransportInfo.h"
#include "ZelvorinLibSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelvorin::test
{
namespace
{
// Sample indices where a ramp falls back (wraps).
std::vector<int> wrapsOf(const std::vector<float>& ramp)
{
    // The scan starts at the second sample because a fall needs a predecessor, so index 0 is never
    // reported. Equal neighbours do not count as a wrap: 0.8, 0.9, 0.0, 0.1 gives just index 2.
    std::vector<int> wraps;
    for (int i = 1; i < static_cast<int>(ramp.size()); ++i)
        if (ramp[i] < ramp[i - 1])
            wraps.push_back(i);
    return wraps;
}

std::vector<int> multiplesBelow(int period, int frames)
{
    std::vector<int> multiples;
    // Starts at one period and not at 0, matching wrapsOf() and a trigger that stays silent on the
    // first sample. With period 24000 and 97000 frames the result is 24000, 48000, 72000, 96000.
    for (int i = period; i < frames; i += period)
        multiples.push_back(i);
    return multiples;
}

std::vector<int> onesOf(const std::vector<float>& trigger)
{
    std::vector<int> ones;
    for (int i = 0; i < static_cast<int>(trigger.size()); ++i)
        if (trigger[i] != 0.0f)
        {
            // An EXPECT lets the scan go on after a trigger value other than 1, so the caller
            // still compares the full list of positions.
            EXPECT_EQ(trigger[i], 1.0f) << "at sample " << i;
            ones.push_back(i);
        }
    return ones;
}

// Ramps on the left output, the matching note trigger (or 0) on the right.
struct RampCase
{
    const char* name;
    const char* outputs;
    double bpm;
    int numerator;
    int denominator;
    bool hostReports; // false: nothing is written, the entries keep their defaults
    // The length in quarter notes times 60 / bpm times 48000. A quarter at 90 bpm gives 32000,
    // four quarters at 150 bpm give 76800, and a 6/8 bar at 120 bpm is three quarters long, so
    // 72000.
    int period;       // samples per ramp at 48 kHz
};

class TempoRamp : public testing::TestWithParam<RampCase>
{
};

TEST_P(TempoRamp, StartsAtZeroAndWrapsOnEveryPeriodFromSampleZero)
{
    const auto& c = GetParam();
    // The two "!" discard the stereo input, so the outputs carry nothing but the two expressions
    // under test.
    LibEffect effect(std::string("!, !, (") + c.outputs + ")");
    ASSERT_TRUE(effect) << effect.error;

    TransportInfo transport;
    transport.bpm = c.bpm;
    transport.numerator = c.numerator;
    transport.denominator = c.denominator;
    const int blockSize = 256;
    // Four periods and 1000 samples more, so the fourth wrap falls inside the render and is
    // checked as well.
    const auto output = effect.render(silence(c.period * 4 + 1000), blockSize,
                                      [&](int)
                                      {
                                          if (!c.hostReports)
                                              return;
                                          // The report must go out before the transport advances:
                                          // it describes the position at the block's first sample,
                                          // and the advanced copy is kept for the next block.
                                          effect.instance->setTransport(transport);
                                          transport = advanceTransport(transport, blockSize, libSampleRate);
                                      });

    EXPECT_EQ(output.left[0], 0.0f);
    EXPECT_EQ(wrapsOf(output.left), multiplesBelow(c.period, output.frames()));
    // 97 shares no factor with the periods in the table, so the samples checked fall at different
    // phases from one period to the next.
    for (int i = 0; i < output.frames(); i += 97)
        EXPECT_NEAR(output.left[i], double(i % c.period) / c.period, 1e-4) << "at sample " << i;
    // The bar cases put a constant 0 on the right output, so there is no trigger to compare with
    // the wraps.
    if (std::string(c.outputs).find("note_trigger") != std::string::npos)
        EXPECT_EQ(onesOf(output.right), multiplesBelow(c.period, output.frames()));
}

// The first two rows expect the same ramp, once from the defaults alone and once with reports in
// every block. That holds the helpers to running on by themselves and to not being disturbed by a
// host that agrees with them.
INSTANTIATE_TEST_SUITE_P(
    ZelvorinLib, TempoRamp,
    testing::Values(
        RampCase{"QuarterAtDefaultsWithoutReports", "zvn.beat_phase(1), zvn.note_trigger(1)", 120, 4, 4,
                 false, 24000},
        RampCase{"QuarterAt120", "zvn.beat_phase(1), zvn.note_trigger(1)", 120, 4, 4, true, 24000},
        RampCase{"EighthAt120", "zvn.beat_phase(0.5), zvn.note_trigger(0.5)", 120, 4, 4, true, 12000},
        RampCase{"QuarterAt90", "zvn.beat_phase(1), zvn.note_trigger(1)", 90, 4, 4, true, 32000},
        RampCase{"WholeNoteAt150", "zvn.beat_phase(4), zvn.note_trigger(4)", 150, 4, 4, true, 76800},
        RampCase{"BarIn4_4", "zvn.bar_phase, 0", 120, 4, 4, true, 96000},
        RampCase{"BarIn3_4", "zvn.bar_phase, 0", 120, 3, 4, true, 72000},
        RampCase{"BarIn6_8", "zvn.bar_phase, 0", 120, 6, 8, true, 72000}),
    [](const auto& info) { return std::string(info.param.name); });

// A report that moves the position lands on the first sample of its block.
struct ReportCase
{
    const char* name;
    const char* outputs; // the followed position on the left, a ramp on the right
    TransportKey key;
    float reported;
    // The ramp's value at the reported position: beat 2.5 is halfway through a quarter, so 0.5,
    // and beat 1 of a four-beat bar is 0.25.
    float rampThere;
};

class TempoReport : public testing::TestWithParam<ReportCase>
{
};

TEST_P(TempoReport, NewHostValueLandsOnItsSample)
{
    const auto& c = GetParam();
    LibEffect effect(std::string("!, !, (") + c.outputs + ")");
    ASSERT_TRUE(effect) << effect.error;
    float* zone = effect.transportZone(c.key);
    ASSERT_NE(zone, nullptr);

    // Has to be a multiple of the block size, or the callback never sees this index and the report
    // is never written. 4800 is 75 blocks of 64.
    const int reportAt = 4800;
    const auto output = effect.render(silence(9600), 64,
                                      [&](int first)
                                      {
                                          // Writes the one entry directly instead of going through
                                          // setTransport(), so the other entries keep their
                                          // defaults.
                                          if (first == reportAt)
                                              *zone = c.reported;
                                      });

    // Up to the report the position runs freely from 0. A quarter lasts 24000 samples at the
    // defaults, so each sample adds 1/24000 of a beat.
    EXPECT_NEAR(output.left[reportAt - 1], (reportAt - 1) / 24000.0, 1e-6);
    // Exact equality works because the reported values, 2.5 and 1.0, have exact float forms, and
    // the position must be taken over without smoothing or delay.
    EXPECT_EQ(output.left[reportAt], c.reported);
    EXPECT_NEAR(output.left[reportAt + 1], c.reported + 1 / 24000.0, 1e-6);
    EXPECT_EQ(output.right[reportAt], c.rampThere);
}

INSTANTIATE_TEST_SUITE_P(ZelvorinLib, TempoReport,
                         testing::Values(ReportCase{"SongPosition", "zvn.beats, zvn.beat_phase(1)",
                                                    TransportKey::beat, 2.5f, 0.5f},
                                         ReportCase{"BarPosition",
                                                    "zvn.bar_phase * zvn.bar_beats, zvn.bar_phase",
                                                    TransportKey::barbeat, 1.0f, 0.25f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZelvorinLibTempo, PositionsWrapAtTheSongWindowAndAtTheBarEnd)
{
    LibEffect effect("!, !, (zvn.bar_phase, zvn.beats)");
    ASSERT_TRUE(effect) << effect.error;
    TransportInfo transport;
    // A quarter beat before beat 48, where the song position starts again from 0. The bar began at
    // 44, so the bar position is 3.75 of 4 beats, or 0.9375, and both ramps have 0.25 * 24000 =
    // 6000 samples left.
    transport.ppq = 47.75;
    transport.barStart = 44.0;
    effect.instance->setTransport(transport);

    const auto output = effect.render(silence(12000));

    EXPECT_EQ(output.right[0], 47.75f);
    EXPECT_EQ(output.left[0], 0.9375f);
    EXPECT_EQ(wrapsOf(output.right), std::vector<int>{6000});
    EXPECT_EQ(wrapsOf(output.left), std::vector<int>{6000});
    // One sample after the wrap both count up from 0 again, the beat by 1/24000 and the four-beat
    // bar by 1/96000.
    EXPECT_NEAR(output.right[6001], 1 / 24000.0, 1e-6);
    EXPECT_NEAR(output.left[6001], 1 / 96000.0, 1e-6);
}

// Values that follow the tempo and the time signature without a position.
struct TempoValueCase
{
    const char* name;
    const char* outputs;
    double bpm;
    int numerator;
    int denominator;
    bool playing;
    float left;
    float right;
};

class TempoValue : public testing::TestWithParam<TempoValueCase>
{
};

TEST_P(TempoValue, FollowsTheTransport)
{
    const auto& c = GetParam();
    LibEffect effect(std::string("!, !, (") + c.outputs + ")");
    ASSERT_TRUE(effect) << effect.error;
    TransportInfo transport;
    transport.bpm = c.bpm;
    transport.numerator = c.numerator;
    transport.denominator = c.denominator;
    transport.playing = c.playing;
    effect.instance->setTransport(transport);

    const auto output = effect.render(silence(512));

    // The left value is read on the first sample and the right one on the last, so a value that
    // needs time to arrive or drifts during the render fails.
    EXPECT_FLOAT_EQ(output.left[0], c.left);
    EXPECT_FLOAT_EQ(output.right[511], c.right);
}

// Note lengths are in quarter notes: 0.75 at 90 bpm lasts 0.75 * 60 / 90 = 0.5 s, which is 2 Hz.
// The bar length is numerator * 4 / denominator, so 6/8 gives 3 and 7/4 gives 7.
INSTANTIATE_TEST_SUITE_P(
    ZelvorinLib, TempoValue,
    testing::Values(
        TempoValueCase{"NoteSecondsAndHz", "zvn.note_seconds(1), zvn.note_hz(0.5)", 120, 4, 4, true, 0.5f,
                       4.0f},
        TempoValueCase{"DottedEighthAt90", "zvn.note_seconds(0.75), zvn.note_hz(0.75)", 90, 4, 4, true, 0.5f,
                       2.0f},
        TempoValueCase{"TempoAndBarIn6_8", "zvn.bpm, zvn.bar_beats", 97.5, 6, 8, true, 97.5f, 3.0f},
        TempoValueCase{"Stopped", "zvn.playing, zvn.bar_beats", 120, 7, 4, false, 0.0f, 7.0f},
        TempoValueCase{"Playing", "zvn.playing, zvn.note_seconds(4)", 120, 4, 4, true, 1.0f, 2.0f}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
} // namespace zelvorin::test
