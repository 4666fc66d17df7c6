#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelvorin
{
// How a control is shown; the numbers travel in saved state and status copies.
enum class ParamKind : std::int32_t
{
    knob = 0,
    toggle = 1, // a switch: from a button or check button
    radio = 2,
    menu = 3,
    note = 4
};

// One choice of a radio, menu or note control.
struct MenuItem
{
    std::string label;
    float value = 0.0f;
};

// One control of an effect, as discovered from its Faust user interface.
struct ParamInfo
{
    std::string label;
    std::string unit;
    float min = 0.0f;
    float max = 1.0f;
    float init = 0.0f;
    float step = 0.0f; // 0 or less: continuous
    bool isButton = false;
    bool isLog = false;
    ParamKind kind = ParamKind::knob;
    std::vector<MenuItem> items;
};

// Which host transport value a bound zone receives.
enum class TransportKey : std::int32_t
{
    bpm = 0,
    beat = 1,
    barbeat = 2,
    barlength = 3,
    playing = 4
};

// A zone fed from the host transport instead of being shown as a control.
struct TransportBinding
{
    TransportKey kind = TransportKey::bpm;
    float* zone = nullptr;
    float min = 0.0f;
    float max = 0.0f;
};
} // namespace zelvorin
