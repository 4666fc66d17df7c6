#include "pipeline/CompilerHelper.h"

#include <cstdlib>
#include <memory>
#include <mutex>

namespace zelvorin
{
const char* const compilerHelperName = "zelvorin-faustc";

namespace
{
const char* const helperPathVariable = "ZELVORIN_FAUSTC";

// The one helper started ahead of the next compilation. It waits for its request
// on standard input and ends by itself if this process goes away.
class SpareHelper
{
public:
    std::unique_ptr<ChildProcess> take(const std::string& program, const std::vector<std::string>& arguments)
    {
        std::unique_ptr<ChildProcess> ready;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ready = std::move(spare);
        }
        if (ready != nullptr && ready->program == program && ready->arguments == arguments &&
            !ready->hasEnded())
            return ready;
        ready.reset(); // killed and reaped outside the lock
        return std::make_unique<ChildProcess>(program, arguments);
    }

    void prepare(const std::string& program, const std::vector<std::string>& arguments)
    {
        auto next = std::make_unique<ChildProcess>(program, arguments);
        if (!next->isStarted())
            return;
        std::lock_guard<std::mutex> lock(mutex);
        if (spare == nullptr)
            spare = std::move(next);
        // Otherwise a concurrent compilation prepared one first; next goes here.
    }

private:
    std::mutex mutex;
    std::unique_ptr<ChildProcess> spare;
};

SpareHelper& spareHelper()
{
    static SpareHelper helper;
    return helper;
}
} // namespace

std::string compilerHelperPath()
{
    const char* chosen = std::getenv(helperPathVariable);
    if (chosen != nullptr && chosen[0] != '\0')
        return chosen;
    return programBesideModule(compilerHelperName);
}

std::vector<std::string> compilerHelperArguments(const CompileLimits& limits)
{
    // The helper's own CPU limit is a backstop a second past the time limit, for
    // when this process cannot kill it.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(limits.timeLimit).count() + 1;
    return {"--address-space", std::to_string(limits.helperMemory), "--cpu-seconds", std::to_string(seconds)};
}

ChildRun runCompilerHelper(const CompileRequest& request, const CompileLimits& limits)
{
    const auto program = limits.helperPath.empty() ? compilerHelperPath() : limits.helperPath;
    if (program.empty())
        return {};
    const auto arguments = compilerHelperArguments(limits);
    auto helper = limits.startSpare ? spareHelper().take(program, arguments)
                                    : std::make_unique<ChildProcess>(program, arguments);
    if (!helper->isStarted())
        return {};
    auto run = helper->communicate(encodeRequest(request), limits.timeLimit, maxReplyBytes);
    helper.reset();
    if (limits.startSpare)
        spareHelper().prepare(program, arguments);
    return run;
}
} // namespace zelvorin
