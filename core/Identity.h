#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The name and preset bookkeeping of the effect that plays.
struct Identity
{
    using Knobs = std::array<float, 8>;

    juce::String effectName;
    juce::String presetId; // "factory:<id>" or "user:<file name>", empty when none
    juce::String category;
    juce::StringArray uses;
    juce::String history; // the requests that shaped the effect, joined by "\nThen: "
    juce::String baseSource;
    Knobs baseKnobs{};
    bool rebasePending = false;
    bool unsaved = false;
    Knobs homeKnobs{};
    bool keepHomeKnobs = false;

    // Now saved as the preset `id` named `name`: the effect with these knobs
    // is what later changes are measured from.
    void markSaved(const juce::String& id, const juce::String& name, const juce::String& source,
                   const Knobs& knobs)
    {
        presetId = id;
        effectName = name;
        baseSource = source;
        unsaved = false;
        baseKnobs = knobs;
        homeKnobs = knobs;
    }
};

// A whole effect as the editor keeps it for previews and undo.
struct Snapshot
{
    bool hasEffect = false;
    juce::String source;
    juce::String request;
    Identity::Knobs knobs{};
    Identity identity;
};

// Two knob positions differ when they are more than this apart.
inline constexpr float knobTolerance = 0.0005f;

// Whether any of the first `shownKnobs` positions differ beyond the tolerance.
inline bool knobsDiffer(const Identity::Knobs& a, const Identity::Knobs& b, size_t shownKnobs)
{
    for (size_t i = 0; i < std::min<size_t>(shownKnobs, a.size()); ++i)
        if (std::abs(a[i] - b[i]) > knobTolerance)
            return true;
    return false;
}
