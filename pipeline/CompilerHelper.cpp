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

// A helper serves this many compilations at most: libfaust keeps a little memory
// from each.
constexpr int maxCompilationsPerHelper = 50;

struct Helper
{
    std::unique_ptr<ChildProcess> process;
    int served = 0;
};

// The helper kept between compilations, with libfaust and LLVM loaded and warmed up.
// Compilations take it in turn; one that finds it taken starts another.
class IdleHelper
{
public:
    Helper take(const std::string& program, const std::vector<std::string>& arguments)
    {
        Helper helper;
        {
            std::lock_guard<std::mutex> lock(mutex);
            std::swap(helper, idle);
        }
        if (helper.process != nullptr && helper.process->program == program &&
            helper.process->arguments == arguments && helper.process->isRunning())
            return helper;
        return {}; // a helper of other limits, or one that has ended, goes here
    }

    void giveBack(Helper helper)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (idle.process == nullptr)
            std::swap(helper, idle);
        // Otherwise another compilation gave one back first; this one ends after the
        // lock is released.
    }

private:
    std::mutex mutex;
    Helper idle;
};

IdleHelper& idleHelper()
{
    static IdleHelper helper;
    return helper;
}

// libfaust carries its lexer state from one compilation into the next (an
// unclosed comment, a documentation tag), so only a helper whose last
// compilation went through cleanly is kept for another one.
bool compiledCleanly(const std::string& output)
{
    CompileReply reply;
    return decodeReply(output, reply) && reply.complete && !reply.outOfMemory && reply.error.empty() &&
           !reply.factoryFailed && (!reply.factoryCode.empty() || reply.factoryVerified);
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
    // The helper's own CPU limit for each compilation is a backstop a second past the
    // time limit, for when this process cannot kill it.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(limits.timeLimit).count() + 1;
    return {"--address-space", std::to_string(limits.helperMemory), "--cpu-seconds", std::to_string(seconds)};
}

ChildRun runCompilerHelper(const CompileRequest& request, const CompileLimits& limits)
{
    const auto program = limits.helperPath.empty() ? compilerHelperPath() : limits.helperPath;
    if (program.empty())
        return {};
    const auto arguments = compilerHelperArguments(limits);
    const auto input = encodeRequest(request);
    auto helper = limits.reuseHelper ? idleHelper().take(program, arguments) : Helper();
    const bool reused = helper.process != nullptr;
    if (!reused)
        helper.process = std::make_unique<ChildProcess>(program, arguments);
    auto run = helper.process->exchange(input, limits.timeLimit, maxReplyBytes, isWholeReply);
    if (reused && run.output.empty() && run.end != ChildEnd::answered && run.end != ChildEnd::timedOut)
    {
        // The kept helper went away while it waited; a fresh one takes the request.
        helper = Helper{std::make_unique<ChildProcess>(program, arguments), 0};
        run = helper.process->exchange(input, limits.timeLimit, maxReplyBytes, isWholeReply);
    }
    ++helper.served;
    if (limits.reuseHelper && run.end == ChildEnd::answered && helper.served < maxCompilationsPerHelper &&
        compiledCleanly(run.output))
        idleHelper().giveBack(std::move(helper));
    return run;
}
} // namespace zelvorin
