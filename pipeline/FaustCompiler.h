#pragma once

#include "pipeline/CompiledEffect.h"
#include "pipeline/CompilerHelper.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelvorin
{
// The outcome of compileEffect.
struct CompileResult
{
    std::shared_ptr<CompiledEffect> effect; // null on failure
    std::string error;                      // empty on success
    double compileMs = 0.0;                 // 0 unless libfaust's factory call ran
};

// Effects whose fixed arrays need more than this many bytes are refused.
constexpr std::uint64_t effectMemoryLimit = 268435456;

// The eight arguments every compilation passes to libfaust, in order.
std::vector<std::string> compilerArguments(const std::string& libraryFolder);

// Compiles a Faust source against the library folder with the requested engine
// (engineAuto, engineCompiled or engineInterpreter): checks the library references
// here, runs the memory estimate and the factory in the helper, then, under
// compileMutex, reads the LLVM factory's machine code back or makes the interpreter
// factory the helper has shown to compile. Safe from any thread; never throws.
CompileResult compileEffect(const std::string& source, std::int32_t engine, const std::string& libraryFolder);
CompileResult compileEffect(const std::string& source, std::int32_t engine, const std::string& libraryFolder,
                            const CompileLimits& limits);

// The same compilation inside this process under compileMutex, with no time limit:
// for comparisons and tools, never for the plug-in.
CompileResult compileEffectInProcess(const std::string& source, std::int32_t engine,
                                     const std::string& libraryFolder);

// The compiler's own work on code whose library references already point into the
// folder: the memory estimate, then, within effectMemoryLimit, the factory.
struct FactoryAttempt
{
    bool estimated = false;  // the estimate produced C++
    std::uint64_t bytes = 0; // the estimate
    bool factoryCallRan = false;
    std::shared_ptr<CompiledEffect> effect; // null unless a factory was made
    std::vector<std::string> libraries;     // the files the factory read
    std::string error;                      // libfaust's text when the estimate or factory failed
};

// Runs the work for engineCompiled or engineInterpreter under compileMutex;
// onEstimated, when given, runs between the estimate and the factory call.
FactoryAttempt attemptFactory(const std::string& code, std::int32_t engine, const std::string& libraryFolder,
                              const std::function<void(std::uint64_t)>& onEstimated = {});

// Generates C++ for the code and counts the bytes of its fixed-size arrays. False
// with libfaust's message (possibly empty) in error when no C++ came out.
bool estimateMemory(const std::string& code, const std::vector<std::string>& arguments, std::uint64_t& bytes,
                    std::string& error);

// The bytes of the fixed-size arrays declared in generated C++ text.
std::uint64_t countArrayBytes(const std::string& cppText);
} // namespace zelvorin
