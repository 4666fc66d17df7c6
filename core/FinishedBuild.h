#pragma once

#include "core/Identity.h"
#include "pipeline/BuildSequence.h"

#include <optional>

// One build's outcome on its way from the build thread to the message thread.
struct FinishedBuild
{
    zelvorin::BuildResult result;
    juce::String source;
    juce::String request;
    Identity::Knobs knobs{};
    bool knobsGiven = false;
    std::optional<Identity> identity;
    bool resetKnobs = true;
    bool isModification = false;
};
