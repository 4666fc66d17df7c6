// The status line of a successful build.
#include "core/ReadyText.h"

#include <gtest/gtest.h>

namespace
{
// The two times are added first and the sum is rounded: 2.0 + 0.5 = 2.5 gives 2, while 3.0 + 0.5 =
// 3.5 gives 4. These sums are exact in binary, so they are true ties.
TEST(ReadyText, RoundsTheTotalTimeHalfToEvenAndShowsOneDecimalOfCpu)
{
    struct Case
    {
        const char* name;
        double compileMs, testMs, cpuPercent;
        const char* expected;
    };
    const Case cases[] = {
        {"12.4 + 1587.6 ms at 3.26 %", 12.4, 1587.6, 3.26,
         "Ready. Compiled and tested in 1600 ms, using 3.3% of a CPU core."},
        {"2.5 ms rounds down to even", 2.0, 0.5, 1.0,
         "Ready. Compiled and tested in 2 ms, using 1.0% of a CPU core."},
        {"3.5 ms rounds up to even", 3.0, 0.5, 1.0,
         "Ready. Compiled and tested in 4 ms, using 1.0% of a CPU core."},
        {"0.5 ms rounds to 0", 0.25, 0.25, 0.0,
         "Ready. Compiled and tested in 0 ms, using 0.0% of a CPU core."},
        {"2.6 ms rounds up", 2.6, 0.0, 12.04,
         "Ready. Compiled and tested in 3 ms, using 12.0% of a CPU core."},
        {"long build", 4210.49, 8000.0, 49.96,
         "Ready. Compiled and tested in 12210 ms, using 50.0% of a CPU core."},
    };
    // Two controls against a limit of 8 keep the second line of the message out of these cases.
    for (const auto& c : cases)
        EXPECT_EQ(readyText(c.compileMs, c.testMs, c.cpuPercent, 2, 8), juce::String(c.expected)) << c.name;
}

// The limit itself still fits: 8 of 8 gives the first line alone, and 9 is the first count that
// adds the second line. That line starts with a line break and the text does not end in one.
TEST(ReadyText, NamesHowManyControlsAreShownOnlyBeyondTheKnobCount)
{
    const juce::String head = "Ready. Compiled and tested in 100 ms, using 1.5% of a CPU core.";
    EXPECT_EQ(readyText(40.0, 60.0, 1.5, 0, 8), head);
    EXPECT_EQ(readyText(40.0, 60.0, 1.5, 8, 8), head);
    EXPECT_EQ(readyText(40.0, 60.0, 1.5, 9, 8), head + "\nOnly the first 8 of 9 controls are shown.");
    EXPECT_EQ(readyText(40.0, 60.0, 1.5, 11, 8), head + "\nOnly the first 8 of 11 controls are shown.");
}
} // namespace
