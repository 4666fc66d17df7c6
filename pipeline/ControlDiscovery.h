#pragma once

#include "pipeline/ParamInfo.h"

#include <faust/gui/UI.h>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zelvorin
{
// The twelve note names of a "control" "note" control, valued 0 to 11.
extern const std::array<const char*, 12> noteNames;

// The display label of a Faust control: metadata groups removed, trailing blanks
// trimmed, "Knob" when nothing is left.
std::string cleanLabel(const char* label);

// The items of a "style" value such as menu{'Low':0;'Mid':0.5;'High':1}.
std::vector<MenuItem> parseMenuItems(const std::string& styleValue);

// Collects an effect's controls, their zones and its transport bindings while the
// effect describes its user interface. Groups are flattened, bargraphs ignored.
class ParamCollector : public UI
{
public:
    ParamCollector() = default;
    ~ParamCollector() override = default;

    void openTabBox(const char*) override {}
    void openHorizontalBox(const char*) override {}
    void openVerticalBox(const char*) override {}
    void closeBox() override {}

    void addButton(const char* label, float* zone) override { addSwitch(label, zone); }
    void addCheckButton(const char* label, float* zone) override { addSwitch(label, zone); }
    void addVerticalSlider(const char* label, float* zone, float init, float min, float max,
                           float step) override
    {
        addKnob(label, zone, init, min, max, step);
    }
    void addHorizontalSlider(const char* label, float* zone, float init, float min, float max,
                             float step) override
    {
        addKnob(label, zone, init, min, max, step);
    }
    void addNumEntry(const char* label, float* zone, float init, float min, float max, float step) override
    {
        addKnob(label, zone, init, min, max, step);
    }

    void addHorizontalBargraph(const char*, float*, float, float) override {}
    void addVerticalBargraph(const char*, float*, float, float) override {}
    void addSoundfile(const char*, const char*, Soundfile**) override {}

    void declare(float* zone, const char* key, const char* value) override;

    void addKnob(const char* label, float* zone, float init, float min, float max, float step);
    void addSwitch(const char* label, float* zone);
    void finishControl(ParamInfo info, float* zone);

    std::vector<ParamInfo> params;
    std::vector<float*> zones; // parallel to params
    std::vector<TransportBinding> bindings;
    std::map<float*, std::vector<std::pair<std::string, std::string>>> metadata;
};
} // namespace zelvorin
