#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class dsp_factory;

namespace zelvorin
{
class EffectInstance;

// Back ends, as requested and as recorded in a compiled effect.
constexpr std::int32_t engineAuto = 0;
constexpr std::int32_t engineCompiled = 1;    // LLVM JIT
constexpr std::int32_t engineInterpreter = 2; // libfaust's bytecode interpreter

// The one process-wide recursive lock around every compilation and every creation
// and deletion of a Faust factory or instance. libfaust's factory tables are not
// safe to touch from two threads at once.
std::recursive_mutex& compileMutex();

// A shared holder of one libfaust factory and the back end that made it. Always
// owned through std::shared_ptr: instances keep their factory alive through it.
class CompiledEffect : public std::enable_shared_from_this<CompiledEffect>
{
public:
    // Takes ownership of the factory: an llvm_dsp_factory for engineCompiled, an
    // interpreter_dsp_factory for any other engine.
    CompiledEffect(dsp_factory* factory, std::int32_t engine);

    // Deletes the factory, and for the LLVM back end the JIT engine libfaust would keep,
    // under compileMutex. Every instance made from it must be gone.
    ~CompiledEffect();

    CompiledEffect(const CompiledEffect&) = delete;
    CompiledEffect& operator=(const CompiledEffect&) = delete;

    // A new stereo instance initialised at the sample rate, or null with the
    // reason in error. Runs under compileMutex; never call it on the audio thread.
    std::unique_ptr<EffectInstance> createInstance(double sampleRate, std::string& error);

    // The factory as bytes (machine code for the LLVM back end, bytecode for the
    // interpreter), so a factory compiled elsewhere can be brought into this process.
    // Empty on failure.
    std::string writeFactoryCode() const;

    // The inverse of writeFactoryCode: null with libfaust's message in error on failure.
    static std::shared_ptr<CompiledEffect> readFactoryCode(const std::string& code, std::int32_t engine,
                                                           std::string& error);

    // The EffectInstances made from this effect that are still alive.
    int liveInstances() const;

    dsp_factory* const factory;
    const std::int32_t engine;

private:
    friend class EffectInstance;

    // A libfaust instance holds no reference to its factory, yet runs the JIT engine's
    // code: the engine is released only while no instance is counted here.
    std::atomic<int> instanceCount{0};
};
} // namespace zelvorin
