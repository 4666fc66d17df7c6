// zelvorin-faustc: runs one Faust compilation for the plug-in in a process of its
// own, so that a compile that never ends, crashes or eats all memory costs the
// plug-in one build and nothing more. Reads a request on standard input and writes
// only the reply on standard output; the plug-in kills it at its time limit.

#include "pipeline/ChildProcess.h"
#include "pipeline/CompilerProtocol.h"
#include "pipeline/FaustCompiler.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace
{
using namespace zelvorin;

constexpr std::size_t maxErrorBytes = 65536;

// Written by the allocation failure handler, which must not allocate.
std::string outOfMemoryReply;

[[noreturn]] void reportOutOfMemory()
{
    writeStandardOutput(outOfMemoryReply);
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
} // namespace

int main(int argc, char** argv)
{
    std::uint64_t addressSpace = CompileLimits().helperMemory;
    std::uint64_t cpuSeconds = 31;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        const bool known = option == "--address-space" ? parseLimit(argv[i + 1], addressSpace)
                           : option == "--cpu-seconds" ? parseLimit(argv[i + 1], cpuSeconds)
                                                       : false;
        if (!known)
            return 2;
    }
    if (argc % 2 == 0 || !limitThisProcess(addressSpace, cpuSeconds))
        return 2;

    outOfMemoryReply = replyRecord('O', {}) + replyRecord('Z', {});
    std::set_new_handler(reportOutOfMemory);

    std::string input;
    CompileRequest request;
    if (!readStandardInput(input, maxRequestBytes) || !decodeRequest(input, request))
        return 2;
    if (!writeStandardOutput(replyHeader()))
        return 3;

    // The estimate record goes out before the factory call, so the plug-in knows
    // which stage a time-out or crash interrupted.
    const auto attempt = attemptFactory(request.code, request.engine, request.libraryFolder,
                                        [](std::uint64_t bytes)
                                        { writeStandardOutput(replyRecord('M', std::to_string(bytes))); });
    if (!writeStandardOutput(finalRecords(attempt)))
        return 3;
    // Skip libfaust's and LLVM's teardown: the plug-in is waiting.
    std::_Exit(0);
}
