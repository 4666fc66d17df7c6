#pragma once

#include "pipeline/ParamInfo.h"

#include <cstdint>

namespace zelvorin
{
// The host transport as an effect sees it.
struct TransportInfo
{
    double bpm = 120.0;    // quarter notes per minute
    double ppq = 0.0;      // song position in quarter notes
    double barStart = 0.0; // start of the current bar in quarter notes
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;
    bool playing = true;
};

// Quarter notes per bar; a numerator or denominator below 1 counts as 1.
double barLength(const TransportInfo& transport);

// The value a binding of this kind receives, before clamping to its range.
double transportValue(TransportKey kind, const TransportInfo& transport);

// A copy moved on by the given number of samples. Runs on the audio thread:
// constant time, and non-finite positions are left as they were.
TransportInfo advanceTransport(const TransportInfo& transport, int frames, double sampleRate);
} // namespace zelvorin
