/*
 * Runs one Faust dsp and feeds it control and transport values. The constructor lets the dsp
 * describe its interface to a ParamCollector and keeps the controls, zones and bindings found
 * there. Later calls write straight into those zones, which belong to the dsp, so they are valid
 * only while it lives. initInstance must come before the first computeInstance, and before any
 * control is set, because it puts the zones back to their defaults.
 */
#include "pipeline/EffectInstance.h"

#include "pipeline/ControlDiscovery.h"
#include "pipeline/ControlValues.h"

#include <faust/dsp/dsp.h>

#include <climits>
#include <cmath>

namespace zelvorin
{
EffectInstance::EffectInstance(std::shared_ptr<CompiledEffect> compiledEffect,
                               std::unique_ptr<::dsp> faustDsp)
    : effect(std::move(compiledEffect)), dsp(std::move(faustDsp))
{
    if (effect != nullptr)
        ++effect->instanceCount;
    ParamCollector collector;
    dsp->buildUserInterface(&collector);
    params = std::move(collector.params);
    zones = std::move(collector.zones);
    bindings = std::move(collector.bindings);
}

EffectInstance::~EffectInstance()
{
    {
        std::lock_guard<std::recursive_mutex> lock(compileMutex());
        // Deleted before the count drops, so the count still includes a dsp that is being torn
        // down.
        dsp.reset();
        if (effect != nullptr)
            --effect->instanceCount;
    }
    // The members follow in reverse order, so the compiled effect goes last.
}

void EffectInstance::initInstance(double sampleRate)
{
    // Converting a double outside int's range is undefined, so the rate is bounded first; NaN and
    // infinities become 0.
    const double rate = std::isfinite(sampleRate) ? std::trunc(sampleRate) : 0.0;
    dsp->init(rate >= static_cast<double>(INT_MAX) ? INT_MAX : (rate <= 0.0 ? 0 : static_cast<int>(rate)));
}

// The operations from here on run on the audio thread: no lock, no allocation.

void EffectInstance::computeInstance(float* const* inputs, float* const* outputs, int frames)
{
    // The dsp's compute takes arrays of non-const pointers, so the channel pointers are copied
    // into local ones.
    float* in[2] = {inputs[0], inputs[1]};
    float* out[2] = {outputs[0], outputs[1]};
    dsp->compute(frames, in, out);
}

void EffectInstance::setControl(std::size_t index, float position)
{
    if (index >= params.size())
        return;
    *zones[index] = denormalise(params[index], position);
}

void EffectInstance::setTransport(const TransportInfo& transport)
{
    for (const auto& binding : bindings)
    {
        const auto value = static_cast<float>(transportValue(binding.kind, transport));
        if (std::isnan(value))
            continue; // a host's NaN must not reach the effect
        *binding.zone = value > binding.max ? binding.max : (value < binding.min ? binding.min : value);
    }
}

void EffectInstance::setTransportExtremes(float extreme)
{
    for (const auto& binding : bindings)
        *binding.zone = extreme >= 0.5f ? binding.max : binding.min;
}

std::string engineName(std::int32_t engine)
{
    if (engine == engineCompiled)
        return "Compiled";
    if (engine == engineInterpreter)
        return "Interpreter";
    return "Auto";
}
} // namespace zelvorin
