#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// The status line of a successful build: its time, its CPU load and, for an
// effect with more controls than knobs, how many of them are shown.
juce::String readyText(double compileMs, double testMs, double cpuPercent, std::size_t controlCount,
                       int shownControls);
