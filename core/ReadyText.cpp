#include "core/ReadyText.h"

#include "core/StatusTexts.h"

#include <cmath>

juce::String readyText(double compileMs, double testMs, double cpuPercent, std::size_t controlCount,
                       int shownControls)
{
    // The default rounding mode rounds halves to even: 2.5 ms reads 2 ms, 3.5 ms 4 ms.
    const auto totalMs = std::nearbyint(compileMs + testMs);
    auto text = juce::String(StatusTexts::readyPrefix) + juce::String((juce::int64)totalMs) + " ms, using " +
                juce::String(cpuPercent, 1) + "% of a CPU core.";
    if (controlCount > (std::size_t)shownControls)
        text << "\nOnly the first " << shownControls << " of " << (int)controlCount << " controls are shown.";
    return text;
}
