#pragma once

#include <juce_core/juce_core.h>

// zvhost --check: loads the bundle through JUCE's own VST3 hosting and walks the
// plug-in through the calls that strict VST3 validators and hosts make (instances,
// sample rates and block sizes, state, parameters, automation, bypass, odd audio,
// the editor). Prints one line per step and returns the process exit code: 0 when
// every step passed. effectSource, when not empty, is a Faust source restored into
// every instance, so the steps run with that effect playing.
int runHostCheck(const juce::String& bundlePath, const juce::String& effectSource, bool haveDisplay);
