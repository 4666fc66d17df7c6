#pragma once

#include <juce_core/juce_core.h>

// The plug-in's own attributes of the saved state, as the host stores them
// beside the parameters. Two of them compare equal exactly when the state
// would read the same apart from the parameters, which the host follows itself.
struct SavedAttributes
{
    juce::String source, request, effectName, presetId, category, uses, history, baseSource, baseKnobs;
    bool unsaved = false;
    juce::String homeKnobs;

    bool operator==(const SavedAttributes& other) const
    {
        return source == other.source && request == other.request && effectName == other.effectName &&
               presetId == other.presetId && category == other.category && uses == other.uses &&
               history == other.history && baseSource == other.baseSource && baseKnobs == other.baseKnobs &&
               unsaved == other.unsaved && homeKnobs == other.homeKnobs;
    }
    bool operator!=(const SavedAttributes& other) const { return !(*this == other); }
};
