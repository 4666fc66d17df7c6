/*
 * Converts a control's value to a knob position from 0 to 1 and back, and turns a value into
 * display text. All three conversions test for a button first, then for items, and treat what is
 * left as a plain range. With items, the position is the item's index divided by the last index,
 * so the stops are evenly spaced whatever values the items hold. Nothing is stored between calls;
 * the ParamInfo passed in decides everything.
 */
#include "pipeline/ControlValues.h"

#include "pipeline/NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace zelvorin
{
namespace
{
const char* const switchOnText = "On";
const char* const switchOffText = "Off";

// The item nearest to the value, the earlier one on equal distance. A NaN value
// compares false everywhere and so stays on the first item.
std::size_t nearestItem(const ParamInfo& param, float value)
{
    std::size_t best = 0;
    float bestDistance = std::fabs(param.items[0].value - value);
    for (std::size_t i = 1; i < param.items.size(); ++i)
    {
        const float distance = std::fabs(param.items[i].value - value);
        if (distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// Clamps into 0..1; NaN counts as 0.
float clampUnit(float value)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

// Starts from the size of the value, then drops decimals the step does not need: 12.5 starts at
// one decimal and, with a step of 1, ends at none.
int decimalsFor(const ParamInfo& param, float value)
{
    const float magnitude = std::fabs(value);
    int decimals = magnitude >= 100.0f ? 0 : (magnitude >= 10.0f ? 1 : 2);
    if (param.step > 0.0f)
    {
        // Subtracting 0.0001 keeps a logarithm that lands a hair above a whole number from adding
        // a decimal, so a step of 0.01 gives 2 and not 3.
        const double stepDecimals = std::ceil(-static_cast<double>(std::log10(param.step)) - 0.0001);
        const int s = stepDecimals > 0.0 && std::isfinite(stepDecimals)
                          ? static_cast<int>(std::min(stepDecimals, 64.0))
                          : 0;
        decimals = std::min(decimals, s);
    }
    return decimals;
}
} // namespace

float normalise(const ParamInfo& param, float value)
{
    if (param.isButton)
        return value >= 0.5f ? 1.0f : 0.0f;
    if (param.items.size() > 1)
        return static_cast<float>(nearestItem(param, value)) / static_cast<float>(param.items.size() - 1);
    if (param.max > param.min)
    {
        // Raising the value to min keeps the logarithm from going negative. On a log range of 20
        // to 20000, 200 gives log 10 / log 1000, a third of the way.
        const float position =
            param.isLog ? std::log(std::max(param.min, value) / param.min) / std::log(param.max / param.min)
                        : (value - param.min) / (param.max - param.min);
        return clampUnit(position);
    }
    return 0.0f;
}

float denormalise(const ParamInfo& param, float position)
{
    const float v = clampUnit(position);
    if (param.isButton)
        return v >= 0.5f ? 1.0f : 0.0f;
    if (param.items.size() >= 2)
    {
        const auto last = static_cast<float>(param.items.size() - 1);
        const auto index = static_cast<std::size_t>(std::round(last * v));
        return param.items[std::min(index, param.items.size() - 1)].value;
    }
    float value = param.isLog ? param.min * std::pow(param.max / param.min, v)
                              : param.min + (param.max - param.min) * v;
    // Steps are counted from min, not from zero. Rounding can pass max, which the tests below
    // catch: from 0 to 1 with step 0.6, position 1 rounds to two steps, 1.2, and returns 1.
    if (param.step > 0.0f)
        value = param.min + std::round((value - param.min) / param.step) * param.step;
    if (value > param.max)
        return param.max;
    if (value < param.min)
        return param.min;
    return value;
}

std::string valueText(const ParamInfo& param, float value)
{
    if (param.isButton)
        return value >= 0.5f ? switchOnText : switchOffText;
    if (!param.items.empty())
        return param.items[nearestItem(param, value)].label;

    auto text = fixedText(static_cast<double>(value), decimalsFor(param, value));
    if (!param.unit.empty())
        text += " " + param.unit;
    return text;
}
} // namespace zelvorin
