#pragma once

#include "pipeline/EffectInstance.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelvorin
{
// The stages of a build, in the order they run; a result records the last one entered.
constexpr std::int32_t stageCheck = 0;
constexpr std::int32_t stageCompile = 1;
constexpr std::int32_t stageTest = 2;
constexpr std::int32_t stageInstance = 3;

// One build's input, filled by the processor.
struct BuildRequest
{
    std::string source;      // exactly as taken from the reply, the code panel or a preset
    std::int32_t engine = 0; // 0 automatic, 1 compiled (LLVM JIT), 2 interpreter
    double sampleRate = 48000.0;
    std::string libraryFolder; // from installFaustLibraries, the compiler's import path
    bool strictCpu = true;     // false: a high CPU load is only a note (state restore)
};

// One build's outcome. Owns the started instance, which keeps its compiled
// effect alive; a failed build has released its factory by the time it returns.
struct BuildResult
{
    bool ok = false;                    // true only when an instance was started
    std::int32_t stage = stageCheck;    // the last stage entered
    std::string message;                // why the build stopped; empty on success
    std::vector<std::string> notes;     // the test notes as shown to the musician
    bool testPassed = true;             // stays true when the tests never ran
    std::vector<std::string> failures;  // the test failures, in the order found
    std::vector<std::string> testNotes; // the test notes
    float gain = 0.0f;
    float maxGain = 0.0f;
    float tailDb = -200.0f;
    double cpuPercent = 0.0;
    double testMs = 0.0;
    std::int32_t engine = 0; // the back end that compiled the effect; 0 when compilation failed
    double compileMs = 0.0;
    std::unique_ptr<EffectInstance> instance; // set only at stageInstance
};

// Checks, compiles, tests and starts one effect on the calling thread. The first
// stage that fails ends the build; failures are results, never exceptions. Takes
// no lock of its own: compilation and instance creation serialise on compileMutex.
BuildResult buildEffect(const BuildRequest& request);
} // namespace zelvorin
