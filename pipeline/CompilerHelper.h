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
    bool reuseHelper = true;                    // keep the helper for the next compilation
};

extern const char* const compilerHelperName;

// The path in the environment variable ZELVORIN_FAUSTC when set, else the helper
// beside the module that holds this code: inside the VST3 bundle, next to the
// plug-in's shared library.
std::string compilerHelperPath();

// The helper's command-line arguments for these limits.
std::vector<std::string> compilerHelperArguments(const CompileLimits& limits);

// Runs the request in a helper and returns how the exchange ended and what the helper
// wrote. A helper that answered in full is kept for the next compilation with the
// same program and arguments: starting one costs about 0.1 s of loading libfaust and
// LLVM, and its first compilation runs markedly slower than later ones. A helper that
// timed out, crashed or ran out of memory is gone.
ChildRun runCompilerHelper(const CompileRequest& request, const CompileLimits& limits);
} // namespace zelvorin
