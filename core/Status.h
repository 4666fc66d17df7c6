#pragma once

#include "pipeline/ParamInfo.h"

#include <juce_core/juce_core.h>

#include <vector>

// What the editor shows about the effect; copied out whole under the state lock.
struct Status
{
    enum Kind
    {
        idle = 0,
        building = 1,
        ready = 2,
        failed = 3,
        stoppedByGuard = 4
    };

    int kind = idle;
    juce::String message;
    juce::String details;
    std::vector<zelvorin::ParamInfo> params;
    juce::String engineName;
    bool lastBuildFailed = false;
};
