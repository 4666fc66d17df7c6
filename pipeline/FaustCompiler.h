#pragma once

#include "pipeline/CompiledEffect.h"

#include <cstdint>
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
// (engineAuto, engineCompiled or engineInterpreter). Holds compileMutex throughout;
// safe from any thread; never throws.
CompileResult compileEffect(const std::string& source, std::int32_t engine, const std::string& libraryFolder);

// Generates C++ for the code and counts the bytes of its fixed-size arrays. False
// with libfaust's message (possibly empty) in error when no C++ came out.
bool estimateMemory(const std::string& code, const std::vector<std::string>& arguments, std::uint64_t& bytes,
                    std::string& error);

// The bytes of the fixed-size arrays declared in generated C++ text.
std::uint64_t countArrayBytes(const std::string& cppText);
} // namespace zelvorin
