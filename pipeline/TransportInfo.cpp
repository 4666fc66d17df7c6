#include "pipeline/TransportInfo.h"

#include <algorithm>
#include <cmath>

namespace zelvorin
{
namespace
{
// The top of the beat range: the song position wraps every 48 quarter notes.
constexpr double beatWrap = 48.0;
} // namespace

double barLength(const TransportInfo& transport)
{
    return static_cast<double>(std::max(1, transport.numerator)) * 4.0 /
           static_cast<double>(std::max(1, transport.denominator));
}

double transportValue(TransportKey kind, const TransportInfo& transport)
{
    switch (kind)
    {
        case TransportKey::bpm:
            return transport.bpm;
        case TransportKey::beat:
            return transport.ppq - std::floor(transport.ppq / beatWrap) * beatWrap;
        case TransportKey::barbeat:
            return std::fmod(std::max(transport.ppq - transport.barStart, 0.0), barLength(transport));
        case TransportKey::barlength:
            return barLength(transport);
        case TransportKey::playing:
            return transport.playing ? 1.0 : 0.0;
    }
    return 0.0;
}

TransportInfo advanceTransport(const TransportInfo& transport, int frames, double sampleRate)
{
    TransportInfo moved = transport;
    const double ppq = transport.ppq + frames * transport.bpm / (std::max(1.0, sampleRate) * 60.0);
    if (std::isfinite(ppq))
        moved.ppq = ppq;

    // Whole bars in one step rather than a loop: a host may report any position.
    const double length = barLength(moved);
    const double sinceBar = moved.ppq - moved.barStart;
    if (std::isfinite(sinceBar) && sinceBar >= length)
    {
        moved.barStart += std::floor(sinceBar / length) * length;
        // Rounding may leave the start one bar off either way.
        if (moved.ppq - moved.barStart >= length)
            moved.barStart += length;
        else if (moved.ppq < moved.barStart)
            moved.barStart -= length;
    }
    return moved;
}
} // namespace zelvorin
