/*
 * Runs one build as a chain of stages that share a single result: check the source, compile it,
 * test the effect, start an instance. Each stage is recorded before its work begins, so a refusal
 * or an exception leaves the result naming where the build stopped. Expected failures return early
 * with a message, and anything thrown is turned into a failed result at the outer call.
 */
#include "pipeline/BuildSequence.h"

#include "pipeline/CodeChecks.h"
#include "pipeline/FaustCompiler.h"
#include "pipeline/SafetyTests.h"

namespace zelvorin
{
namespace
{
// Only a library that breaks its own promise not to throw can land here.
const char* const didNotCompileText = "The code did not compile.";
const char* const couldNotStartText = "The compiled effect could not be started.";

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        // The break goes before each line but the first, so "a" and "b" give "a\nb" with none at
        // the end.
        if (i > 0)
            joined += '\n';
        joined += lines[i];
    }
    return joined;
}

void copyReport(BuildResult& result, TestReport& report)
{
    result.testPassed = report.passed;
    result.failures = std::move(report.failures);
    result.testNotes = std::move(report.notes);
    result.gain = report.gain;
    result.maxGain = report.maxGain;
    result.tailDb = report.tailDb;
    result.cpuPercent = report.cpuPercent;
    result.testMs = report.testMs;
    // Copies from the result because the report's own notes were moved out above; this must stay
    // after that move.
    result.notes = result.testNotes;
}

void runStages(const BuildRequest& request, BuildResult& result)
{
    const auto check = checkCode(request.source);
    if (!check.ok)
    {
        result.message = check.message;
        return;
    }

    result.stage = stageCompile;
    auto compiled = compileEffect(request.source, request.engine, request.libraryFolder);
    // Taken before the null test so that a failed compilation still reports its time.
    result.compileMs = compiled.compileMs;
    if (compiled.effect == nullptr)
    {
        result.message = compiled.error;
        return;
    }

    // The effect goes with `compiled` when this returns: a failed build frees its
    // factory at once, a started instance keeps it through its own reference.
    auto& effect = *compiled.effect;
    result.engine = effect.engine;
    result.stage = stageTest;
    TestReport report;
    runSafetyTests(report, effect, request.sampleRate, request.strictCpu);
    // Copied before the verdict is read, so a build that fails its tests keeps its measurements.
    copyReport(result, report);
    if (!result.testPassed)
    {
        result.message = joinLines(result.failures);
        return;
    }

    std::string error;
    auto instance = effect.createInstance(request.sampleRate, error);
    if (instance == nullptr)
    {
        result.message = error;
        return;
    }
    result.instance = std::move(instance);
    result.stage = stageInstance;
    result.ok = true;
}
} // namespace

BuildResult buildEffect(const BuildRequest& request)
{
    BuildResult result;
    try
    {
        runStages(request, result);
    }
    catch (...)
    {
        result.ok = false;
        result.instance.reset();
        // Stages 0 and 1 give the first text, 2 and 3 the second.
        result.message = result.stage <= stageCompile ? didNotCompileText : couldNotStartText;
    }
    return result;
}
} // namespace zelvorin
