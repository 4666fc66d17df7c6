#pragma once

#include "pipeline/CompiledEffect.h"
#include "pipeline/ParamInfo.h"
#include "pipeline/TransportInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class dsp;

namespace zelvorin
{
// One runnable stereo copy of a compiled effect with its controls and transport
// bindings. Made by CompiledEffect::createInstance; created and destroyed under
// compileMutex, never on the audio thread.
class EffectInstance
{
public:
    // Takes ownership of the dsp and discovers its controls; does not call init.
    EffectInstance(std::shared_ptr<CompiledEffect> compiledEffect, std::unique_ptr<::dsp> faustDsp);

    // Deletes the dsp under compileMutex, then releases the compiled effect.
    ~EffectInstance();

    EffectInstance(const EffectInstance&) = delete;
    EffectInstance& operator=(const EffectInstance&) = delete;

    // Resets the effect's state and every control to its default.
    void initInstance(double sampleRate);

    // The operations below may run on the audio thread: no lock, no allocation.

    // Two input and two output channel pointers (left, right).
    void computeInstance(float* const* inputs, float* const* outputs, int frames);

    // A knob position 0..1 for control `index`; indices past the controls are ignored.
    void setControl(std::size_t index, float position);

    // Writes the transport values into the bound zones, clamped to their ranges.
    void setTransport(const TransportInfo& transport);

    // Every bound zone at its max for 0.5 or more, else at its min.
    void setTransportExtremes(float extreme);

    std::shared_ptr<CompiledEffect> effect;
    std::unique_ptr<::dsp> dsp;
    std::vector<ParamInfo> params;
    std::vector<float*> zones; // zones[i] is the value cell of params[i]
    std::vector<TransportBinding> bindings;
};

// "Compiled", "Interpreter" or "Auto" for a back-end number.
std::string engineName(std::int32_t engine);
} // namespace zelvorin
