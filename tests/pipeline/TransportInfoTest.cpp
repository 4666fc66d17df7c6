/*
 * Checks the musical position arithmetic: the length of a bar, the values read out by kind, and
 * how a position moves on by a number of samples. The tests build their input with one helper that
 * sets position, bar start and time signature and leaves tempo and play state at their defaults.
 * Tests that need another tempo or a stopped transport overwrite those fields first. Expected
 * values are exact quarter-note counts, so cases can be worked out by hand.
 */
#include "pipeline/TransportInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelvorin
{
namespace
{
TransportInfo transportAt(double ppq, double barStart = 0.0, int numerator = 4, int denominator = 4)
{
    TransportInfo transport;
    transport.ppq = ppq;
    transport.barStart = barStart;
    transport.numerator = numerator;
    transport.denominator = denominator;
    return transport;
}

struct BarLengthCase
{
    const char* name;
    int numerator;
    int denominator;
    double quarterNotes;
};

TEST(TransportInfoTest, BarLengthFollowsTheTimeSignature)
{
    // Lengths are in quarter notes, numerator * 4 / denominator: 6/8 gives 3 and 3/16 gives 0.75.
    // A part below 1 counts as 1, so -3/-2 becomes 1/1 and gives 4.
    const BarLengthCase cases[] = {
        {"four four", 4, 4, 4.0},  {"zero over zero counts as one over one", 0, 0, 4.0},
        {"six eight", 6, 8, 3.0},  {"seven four", 7, 4, 7.0},
        {"negative", -3, -2, 4.0}, {"three sixteen", 3, 16, 0.75},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(barLength(transportAt(0.0, 0.0, c.numerator, c.denominator)), c.quarterNotes)
            << c.name;
}

struct ValueCase
{
    const char* name;
    TransportKey key;
    TransportInfo transport;
    double expected;
};

TEST(TransportInfoTest, ValuesPerKind)
{
    TransportInfo stopped = transportAt(0.0);
    stopped.playing = false;
    TransportInfo fast = transportAt(0.0);
    fast.bpm = 240.0;
    // 100.5 is 4.5 past two wraps of 48, and -1 wraps up to 47 instead of going negative. For
    // barbeat, 13 - 8 = 5 wraps in a 4/4 bar to 1, while a position before the bar start clamps to
    // 0.
    const ValueCase cases[] = {
        {"bpm", TransportKey::bpm, fast, 240.0},
        {"beat wraps every 48 quarter notes", TransportKey::beat, transportAt(100.5), 4.5},
        {"beat of a negative position", TransportKey::beat, transportAt(-1.0), 47.0},
        {"barbeat inside the bar", TransportKey::barbeat, transportAt(9.5, 8.0), 1.5},
        {"barbeat before the bar start", TransportKey::barbeat, transportAt(7.0, 8.0), 0.0},
        {"barbeat past a stale bar start", TransportKey::barbeat, transportAt(13.0, 8.0), 1.0},
        {"bar length in six eight", TransportKey::barlength, transportAt(0.0, 0.0, 6, 8), 3.0},
        {"playing", TransportKey::playing, transportAt(0.0), 1.0},
        {"stopped", TransportKey::playing, stopped, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(transportValue(c.key, c.transport), c.expected) << c.name;
}

TEST(TransportInfoTest, AdvanceMovesThePositionByTempo)
{
    auto transport = transportAt(3.0);
    transport.bpm = 120.0;
    // 48000 samples at 48 kHz last one second, which is 2 quarter notes at 120 bpm.
    const auto moved = advanceTransport(transport, 48000, 48000.0);
    EXPECT_DOUBLE_EQ(moved.ppq, 5.0);
    EXPECT_DOUBLE_EQ(transport.ppq, 3.0) << "the original stays unchanged";
    EXPECT_EQ(moved.numerator, 4);
    EXPECT_TRUE(moved.playing);
}

TEST(TransportInfoTest, AdvanceMovesTheBarStartIntoTheCurrentBar)
{
    auto transport = transportAt(3.5, 0.0);
    const auto moved = advanceTransport(transport, 48000, 48000.0);
    EXPECT_DOUBLE_EQ(moved.ppq, 5.5);
    EXPECT_DOUBLE_EQ(moved.barStart, 4.0);
}

TEST(TransportInfoTest, AdvanceSkipsManyBarsAtOnce)
{
    // A 6/8 bar is 3 long and 1001 = 333 * 3 + 2, so the bar start lands on 999. Zero samples are
    // enough to bring it up to date.
    const auto moved = advanceTransport(transportAt(1001.0, 0.0, 6, 8), 0, 48000.0);
    EXPECT_DOUBLE_EQ(moved.barStart, 999.0);
}

TEST(TransportInfoTest, AdvanceMovesWhileStoppedAndGuardsTheSampleRate)
{
    auto transport = transportAt(0.0);
    transport.playing = false;
    transport.bpm = 60.0;
    EXPECT_DOUBLE_EQ(advanceTransport(transport, 1, 0.0).ppq, 1.0) << "a sample rate below 1 counts as 1";
}

TEST(TransportInfoTest, HugeAndNonFinitePositionsNeverHang)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const double notANumber = std::numeric_limits<double>::quiet_NaN();

    // At 1e300 the step vanishes in rounding, so only a finite bar start at or before the position
    // is required.
    const auto huge = advanceTransport(transportAt(1.0e300), 512, 48000.0);
    EXPECT_TRUE(std::isfinite(huge.barStart));
    EXPECT_LE(huge.barStart, huge.ppq);

    auto endless = transportAt(infinity);
    const auto fromInfinity = advanceTransport(endless, 512, 48000.0);
    EXPECT_DOUBLE_EQ(fromInfinity.barStart, 0.0);

    auto runaway = transportAt(2.0);
    runaway.bpm = infinity;
    EXPECT_DOUBLE_EQ(advanceTransport(runaway, 512, 48000.0).ppq, 2.0) << "a non-finite step is ignored";

    auto broken = transportAt(notANumber);
    const auto fromNaN = advanceTransport(broken, 512, 48000.0);
    EXPECT_DOUBLE_EQ(fromNaN.barStart, 0.0);
}
} // namespace
} // namespace zelvorin
