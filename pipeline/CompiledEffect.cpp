/*
 * Turns a libfaust factory into playable stereo instances, writes it out as bytes, reads it back
 * and finally deletes it. The engine number recorded with the factory picks the LLVM or the
 * interpreter call in each direction, so the two must always agree. Work that reaches libfaust
 * holds compileMutex, and exceptions stop here: callers get null or an empty string instead.
 */
#include "pipeline/CompiledEffect.h"

#include "pipeline/EffectInstance.h"
#include "pipeline/JitEngineRelease.h"

#include <faust/dsp/interpreter-dsp.h>
#include <faust/dsp/llvm-dsp.h>

namespace zelvorin
{
namespace
{
const char* const couldNotStartText = "The compiled effect could not be started.";
const char* const unreadableCodeText = "The compiled effect could not be read.";

// The machine the plug-in runs on, in libfaust's terms.
const char* const hostTarget = "";

std::string channelCountText(int inputs, int outputs)
{
    return "The effect must have exactly 2 inputs and 2 outputs, but it has " + std::to_string(inputs) +
           " in and " + std::to_string(outputs) + " out. For a mono effect, use: process = par(i, 2, fx);";
}
} // namespace

std::recursive_mutex& compileMutex()
{
    // Built on the first call, which the language makes thread-safe, so the lock is ready however
    // early it is needed.
    static std::recursive_mutex mutex;
    return mutex;
}

CompiledEffect::CompiledEffect(dsp_factory* factoryToOwn, std::int32_t engineNumber)
    : factory(factoryToOwn), engine(engineNumber)
{
}

CompiledEffect::~CompiledEffect()
{
    if (factory == nullptr)
        return;
    // The lock is recursive because a thread already holding it, as in createInstance, may drop
    // the last reference and arrive here.
    std::lock_guard<std::recursive_mutex> lock(compileMutex());
    try
    {
        if (engine == engineCompiled)
        {
            // The cast is unchecked and relies on engine alone. The JIT engine goes first, while
            // the factory pointer is still valid.
            auto* compiledFactory = static_cast<llvm_dsp_factory*>(factory);
            releaseJitEngine(compiledFactory, liveInstances());
            deleteDSPFactory(compiledFactory);
        }
        else
            deleteInterpreterDSPFactory(static_cast<interpreter_dsp_factory*>(factory));
    }
    catch (...)
    {
        // Nothing sensible is left to do with a factory libfaust refuses to release.
    }
}

std::unique_ptr<EffectInstance> CompiledEffect::createInstance(double sampleRate, std::string& error)
{
    std::lock_guard<std::recursive_mutex> lock(compileMutex());
    try
    {
        // The instance keeps this effect alive, so it must already be shared.
        auto self = weak_from_this().lock();
        // Declared after self, so on an early return the DSP object is destroyed before the
        // reference that keeps its factory alive, and both go while the lock is held.
        std::unique_ptr<::dsp> faustDsp(factory != nullptr ? factory->createDSPInstance() : nullptr);
        if (faustDsp == nullptr || self == nullptr)
        {
            error = couldNotStartText;
            return nullptr;
        }
        const int inputs = faustDsp->getNumInputs();
        const int outputs = faustDsp->getNumOutputs();
        // A mono effect reports 1 in and 1 out and is refused here; wrapped in par(i, 2, fx) it
        // becomes two parallel copies with 2 and 2.
        if (inputs != 2 || outputs != 2)
        {
            error = channelCountText(inputs, outputs);
            return nullptr;
        }
        auto instance = std::make_unique<EffectInstance>(std::move(self), std::move(faustDsp));
        instance->initInstance(sampleRate);
        return instance;
    }
    catch (...)
    {
        error = couldNotStartText;
        return nullptr;
    }
}

int CompiledEffect::liveInstances() const
{
    return instanceCount.load();
}

std::string CompiledEffect::writeFactoryCode() const
{
    std::lock_guard<std::recursive_mutex> lock(compileMutex());
    try
    {
        if (factory == nullptr)
            return {};
        if (engine == engineCompiled)
            return writeDSPFactoryToMachine(static_cast<llvm_dsp_factory*>(factory), hostTarget);
        return writeInterpreterDSPFactoryToBitcode(static_cast<interpreter_dsp_factory*>(factory));
    }
    catch (...)
    {
        return {};
    }
}

std::shared_ptr<CompiledEffect> CompiledEffect::readFactoryCode(const std::string& code, std::int32_t engine,
                                                                std::string& error)
{
    std::lock_guard<std::recursive_mutex> lock(compileMutex());
    try
    {
        std::string faustError;
        dsp_factory* factory = nullptr;
        if (engine == engineCompiled)
            factory = readDSPFactoryFromMachine(code, hostTarget, faustError);
        else
            factory = readInterpreterDSPFactoryFromBitcode(code, faustError);
        if (factory == nullptr)
        {
            // libfaust's own message wins; the fixed text only fills in when it gave none.
            error = faustError.empty() ? unreadableCodeText : faustError;
            return nullptr;
        }
        // Any number but engineCompiled was read as bytecode above, so it is recorded as
        // engineInterpreter: engineAuto (0) becomes 2, and the destructor then picks the matching
        // delete.
        return std::make_shared<CompiledEffect>(factory, engine == engineCompiled ? engineCompiled
                                                                                  : engineInterpreter);
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }
    catch (...)
    {
        error = unreadableCodeText;
    }
    return nullptr;
}
} // namespace zelvorin
