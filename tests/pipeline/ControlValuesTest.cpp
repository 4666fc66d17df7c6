/*
 * Checks the conversions behind an effect control: normalise maps a value to a position from 0 to
 * 1, denormalise maps a position back to a value, and valueText formats a value for display. Small
 * builders make the ParamInfo records by hand, so nothing has to be compiled first. The table
 * tests run one conversion over many rows and stream the row's name into the failure message. The
 * last test changes the C locale of the whole process and has to put it back.
 */
#include "pipeline/ControlValues.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>

namespace zelvorin
{
namespace
{
// A step of 0 means no grid. The initial value is the minimum, so it equals an end of the range
// even when the range is empty or reversed.
ParamInfo knob(float min, float max, float step = 0.0f, bool isLog = false, const char* unit = "")
{
    ParamInfo param;
    param.label = "Knob";
    param.min = min;
    param.max = max;
    param.init = min;
    param.step = step;
    param.isLog = isLog;
    param.unit = unit;
    return param;
}

ParamInfo switchControl()
{
    ParamInfo param = knob(0.0f, 1.0f, 1.0f);
    param.isButton = true;
    param.kind = ParamKind::toggle;
    return param;
}

// Needs at least one item, because front() and back() are undefined on an empty vector. List the
// items in ascending order: the first and last values become the range.
ParamInfo menu(std::vector<MenuItem> items)
{
    ParamInfo param = knob(items.front().value, items.back().value);
    param.kind = ParamKind::menu;
    param.items = std::move(items);
    return param;
}

const ParamInfo threeChoices = menu({{"Low", 0.0f}, {"Mid", 1.0f}, {"High", 2.0f}});

// Shared by both directions: input is a value in the Normalise table and a position in the
// Denormalise table.
struct MappingCase
{
    const char* name;
    ParamInfo param;
    float input;
    float expected;
};

TEST(ControlValuesTest, Normalise)
{
    // A menu position is the index of the nearest item divided by the last index: 1.6 is closest
    // to 2, index 2 of 2, so 1.0. A linear knob gives (5 + 10) / 20 = 0.75. Empty and reversed
    // ranges give 0 instead of dividing by a zero or negative width.
    const MappingCase cases[] = {
        {"switch on at 0.7", switchControl(), 0.7f, 1.0f},
        {"switch off below a half", switchControl(), 0.49f, 0.0f},
        {"menu middle item", threeChoices, 1.0f, 0.5f},
        {"menu nearest item", threeChoices, 1.6f, 1.0f},
        {"menu tie takes the earlier item", menu({{"A", 0.0f}, {"B", 2.0f}}), 1.0f, 0.0f},
        {"linear", knob(-10.0f, 10.0f), 5.0f, 0.75f},
        {"linear above the range", knob(0.0f, 1.0f), 3.0f, 1.0f},
        {"linear below the range", knob(0.0f, 1.0f), -3.0f, 0.0f},
        {"log below the minimum", knob(20.0f, 20000.0f, 0.0f, true), 5.0f, 0.0f},
        {"log maximum", knob(20.0f, 20000.0f, 0.0f, true), 20000.0f, 1.0f},
        {"empty range", knob(3.0f, 3.0f), 3.0f, 0.0f},
        {"reversed range", knob(5.0f, 1.0f), 3.0f, 0.0f},
        {"not a number", knob(0.0f, 1.0f), std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(normalise(c.param, c.input), c.expected) << c.name;
}

TEST(ControlValuesTest, Denormalise)
{
    // A menu scales the position by its last index and rounds: 0.74 * 2 = 1.48 gives item 1, 0.75
    // * 2 = 1.5 gives item 2. Steps are counted from the minimum: 0.33 of 0..10 is 3.3, or 6.6
    // steps of 0.5, rounded to 7 steps, 3.5. With a step of 0.3 the top position lands on 0.9,
    // since a fourth step would pass the maximum of 1.
    const MappingCase cases[] = {
        {"switch below a half", switchControl(), 0.49f, 0.0f},
        {"switch at a half", switchControl(), 0.5f, 1.0f},
        {"menu rounds down", threeChoices, 0.74f, 1.0f},
        {"menu rounds a half away from zero", threeChoices, 0.75f, 2.0f},
        {"menu clamps the position", threeChoices, 7.0f, 2.0f},
        {"linear", knob(-10.0f, 10.0f), 0.25f, -5.0f},
        {"step grid from the minimum", knob(0.0f, 10.0f, 0.5f), 0.33f, 3.5f},
        {"step grid short of the maximum", knob(0.0f, 1.0f, 0.3f), 1.0f, 0.9f},
        {"step grid with an offset minimum", knob(1.0f, 2.0f, 0.25f), 0.6f, 1.5f},
        {"empty range", knob(3.0f, 3.0f), 0.8f, 3.0f},
        {"position above one", knob(0.0f, 4.0f), 1.5f, 4.0f},
        {"position below zero", knob(0.0f, 4.0f), -1.0f, 0.0f},
        {"not a number counts as zero", knob(2.0f, 4.0f), std::numeric_limits<float>::quiet_NaN(), 2.0f},
        {"not a number on a menu", threeChoices, std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(denormalise(c.param, c.input), c.expected) << c.name;
}

TEST(ControlValuesTest, LogKnobRoundTrips)
{
    const auto param = knob(20.0f, 20000.0f, 0.0f, true);
    // Halfway on a log knob is the geometric mean of the ends: sqrt(20 * 20000) is about 632.456,
    // not the linear middle of 10010.
    const float middle = denormalise(param, 0.5f);
    EXPECT_NEAR(middle, 632.456f, 0.01f);
    EXPECT_NEAR(normalise(param, middle), 0.5f, 1.0e-6f);
}

struct TextCase
{
    const char* name;
    ParamInfo param;
    float value;
    const char* expected;
};

TEST(ControlValuesTest, ValueText)
{
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    // The size of the value picks the decimals, ignoring its sign: two below 10, one from 10, none
    // from 100. The step can only lower that count: 0.25 allows one, 1 and 50 allow none. The
    // value itself is not snapped to the step, so 7.5 with a step of 50 reads 8, not 0.
    const TextCase cases[] = {
        {"switch on", switchControl(), 0.5f, "On"},
        {"switch off", switchControl(), 0.2f, "Off"},
        {"menu nearest label", threeChoices, 1.4f, "Mid"},
        {"menu tie takes the earlier label", menu({{"A", 0.0f}, {"B", 2.0f}}), 1.0f, "A"},
        {"menu never adds a unit",
         []
         {
             auto p = menu({{"A", 0.0f}, {"B", 1.0f}});
             p.unit = "dB";
             return p;
         }(),
         1.0f, "B"},
        {"menu with NaN shows the first item", threeChoices, notANumber, "Low"},
        {"one decimal from ten", knob(-60.0f, 0.0f, 0.0f, false, "dB"), -12.345f, "-12.3 dB"},
        {"two decimals below ten", knob(0.0f, 1.0f, 0.01f), 0.256f, "0.26"},
        {"no decimals from a hundred", knob(20.0f, 20000.0f, 1.0f, false, "Hz"), 440.0f, "440 Hz"},
        {"step limits the decimals", knob(0.0f, 10.0f, 0.25f), 3.14159f, "3.1"},
        {"fine step keeps two decimals", knob(0.0f, 10.0f, 0.001f), 3.14159f, "3.14"},
        {"whole step", knob(0.0f, 10.0f, 1.0f), 3.6f, "4"},
        {"coarse step never goes negative", knob(0.0f, 1000.0f, 50.0f), 7.5f, "8"},
        {"negative zero stays as printf writes it", knob(-1.0f, 1.0f), -0.001f, "-0.00"},
        {"large value", knob(0.0f, 1.0e6f), 123456.7f, "123457"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueText(c.param, c.value), c.expected) << c.name;
}

TEST(ControlValuesTest, ValueTextIgnoresTheProcessLocale)
{
    // A host may switch the C locale to one with a decimal comma.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string behind the returned
    // pointer.
    const std::string saved = previous != nullptr ? previous : "C";
    const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ||
                          std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr;
    // Formatted while the other locale is active; plain printf formatting would give 2,50 there.
    const auto text = valueText(knob(0.0f, 10.0f), 2.5f);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, "2.50");
    if (!switched)
        GTEST_LOG_(INFO) << "no locale with a decimal comma installed; checked the C locale only";
}
} // namespace
} // namespace zelvorin
