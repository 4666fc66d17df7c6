#pragma once

#include "pipeline/ParamInfo.h"

#include <string>

namespace zelvorin
{
// A control value as a knob position from 0 to 1.
float normalise(const ParamInfo& param, float value);

// A knob position from 0 to 1 as the control's own value.
float denormalise(const ParamInfo& param, float position);

// The text the host and the control cards show for a control value.
std::string valueText(const ParamInfo& param, float value);
} // namespace zelvorin
