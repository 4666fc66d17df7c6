// zelvorin-faustc: runs Faust compilations for the plug-in in a process of its own,
// so that a compile that never ends, crashes or eats all memory costs the plug-in one
// build and nothing more. Reads requests on standard input one at a time and writes
// only the replies on standard output; the plug-in kills it at its time limit and
// closes its input when done with it.

#include "pipeline/ChildProcess.h"
#include "pipeline/CompilerProtocol.h"
#include "pipeline/FaustCompiler.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace
{
using namespace zelvorin;

constexpr std::size_t maxErrorBytes = 65536;
constexpr auto idleBeforeRelease = std::chrono::milliseconds(1000);
constexpr std::uint64_t keptResidentBytes = 256u << 20;

// Written by the allocation failure handler, which must not allocate: the records
// alone once a reply has begun, else a whole reply.
std::string outOfMemoryRecords;
std::string outOfMemoryReply;
bool replyStarted = false;

[[noreturn]] void reportOutOfMemory()
{
    writeStandardOutput(replyStarted ? outOfMemoryRecords : outOfMemoryReply);
    std::_Exit(4);
}

bool parseLimit(const char* text, std::uint64_t& value)
{
    const auto end = text + std::strlen(text);
    const auto parsed = std::from_chars(text, end, value);
    return parsed.ec == std::errc() && parsed.ptr == end && value > 0;
}

std::string errorRecord(char tag, const std::string& error)
{
    return replyRecord(tag, error.substr(0, maxErrorBytes));
}

std::string libraryRecords(const FactoryAttempt& attempt)
{
    std::string records;
    for (const auto& library : attempt.libraries)
        records += replyRecord('L', library);
    return records;
}

// The reply after the estimate record: the factory's code and libraries, or why
// there is none.
std::string finalRecords(const FactoryAttempt& attempt)
{
    std::string records;
    if (!attempt.estimated)
        records = errorRecord('E', attempt.error);
    else if (attempt.effect != nullptr && attempt.effect->engine == engineInterpreter)
    {
        // Interpreter bitcode keeps only 7 digits of each constant, so the plug-in
        // makes its own interpreter factory once this one has shown the code compiles.
        records = replyRecord('V', {}) + libraryRecords(attempt);
    }
    else if (attempt.effect != nullptr)
    {
        const auto code = attempt.effect->writeFactoryCode();
        records = code.empty() ? errorRecord('F', {}) : replyRecord('C', code) + libraryRecords(attempt);
    }
    else if (attempt.factoryCallRan)
        records = errorRecord('F', attempt.error);
    return records + replyRecord('Z', {});
}

// Answers one request on standard output, record by record.
void serve(const CompileRequest& request)
{
    writeStandardOutput(replyHeader());
    replyStarted = true;
    // The estimate record goes out before the factory call, so the plug-in knows
    // which stage a time-out or crash interrupted.
    const auto attempt = attemptFactory(request.code, request.engine, request.libraryFolder,
                                        [](std::uint64_t bytes)
                                        { writeStandardOutput(replyRecord('M', std::to_string(bytes))); });
    writeStandardOutput(finalRecords(attempt));
    replyStarted = false;
}
} // namespace

int main(int argc, char** argv)
{
    std::uint64_t addressSpace = CompileLimits().helperMemory;
    std::uint64_t cpuSeconds = 31;
    for (int i = 1; i < argc; i += 2)
    {
        const std::string option = argv[i];
        const bool known =
            i + 1 < argc && (option == "--address-space" ? parseLimit(argv[i + 1], addressSpace)
                             : option == "--cpu-seconds" ? parseLimit(argv[i + 1], cpuSeconds)
                                                         : false);
        if (!known)
            return 2;
    }
    if (!limitThisProcess(addressSpace))
        return 2;

    outOfMemoryRecords = replyRecord('O', {}) + replyRecord('Z', {});
    outOfMemoryReply = replyHeader() + outOfMemoryRecords;
    std::set_new_handler(reportOutOfMemory);

    // Requests come one at a time until the plug-in closes the connection.
    std::string input;
    for (;;)
    {
        // Memory freed by the last compilation stays with the process, its pages ready
        // for the next one (handing them back and faulting them in again costs about
        // 50 ms for a reverb), unless a large compilation left much of it and the
        // plug-in pauses.
        if (!inputWithin(idleBeforeRelease))
            releaseFreeMemory(keptResidentBytes);
        CompileRequest request;
        auto state = RequestState::incomplete;
        while ((state = decodeRequest(input, request)) == RequestState::incomplete)
            if (!readMoreInput(input, maxRequestBytes))
                std::_Exit(0);
        if (state != RequestState::complete || !limitCpuTimeFromNow(cpuSeconds))
            std::_Exit(2);
        input.clear();
        serve(request);
    }
}
