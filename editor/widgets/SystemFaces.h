#pragma once

#include <juce_graphics/juce_graphics.h>

// A face installed on this machine that has the character, the best the
// platform's own font matching offers for a sans-serif text of that weight,
// loaded for drawing; null when no face has it or the platform cannot say.
// The one place that asks the platform which face draws a script the
// window's own faces lack.
juce::Typeface::Ptr loadSystemFaceWith(juce::juce_wchar character, bool medium);
