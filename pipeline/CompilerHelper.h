#pragma once

#include "pipeline/ChildProcess.h"
#include "pipeline/CompilerProtocol.h"

#include <chrono>
#include <cstdint>
#include <string>

// The compiler runs in a helper process of its own (zelvorin-faustc), so that a
// compile that never ends, crashes or eats all memory costs one build, never the host.
namespace zelvorin
{
struct CompileLimits
{
    std::string helperPath;                     // empty: compilerHelperPath()
    std::chrono::milliseconds timeLimit{30000}; // the helper is killed after this
    std::uint64_t helperMemory = 2147483648;    // the helper's address space in bytes
    bool startSpare = true;                     // start the next compilation's helper ahead
};

extern const char* const compilerHelperName;

// The path in the environment variable ZELVORIN_FAUSTC when set, else the helper
// beside the module that holds this code: inside the VST3 bundle, next to the
// plug-in's shared library.
std::string compilerHelperPath();

// The helper's command-line arguments for these limits.
std::vector<std::string> compilerHelperArguments(const CompileLimits& limits);

// Runs the request in a helper and returns how it ended and what it wrote. Uses the
// helper started ahead by the previous call when it was started with the same
// program and arguments, and then starts the next one, so that loading libfaust
// and LLVM (about 0.1 s) happens between builds rather than during them.
ChildRun runCompilerHelper(const CompileRequest& request, const CompileLimits& limits);
} // namespace zelvorin
