#include "pipeline/ControlDiscovery.h"

#include "pipeline/ByteClasses.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace zelvorin
{
const std::array<const char*, 12> noteNames = {"C",  "C#", "D",  "Eb", "E",  "F",
                                               "F#", "G",  "Ab", "A",  "Bb", "B"};

namespace
{
const char* const defaultLabel = "Knob";

// Faust passes an empty label as this text.
const char* const faustEmptyLabel = "0x00";

struct TransportKeyName
{
    const char* name;
    TransportKey key;
};

const TransportKeyName transportKeyNames[] = {{"bpm", TransportKey::bpm},
                                              {"beat", TransportKey::beat},
                                              {"barbeat", TransportKey::barbeat},
                                              {"barlength", TransportKey::barlength},
                                              {"playing", TransportKey::playing}};

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool isNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// The longest prefix of the text that reads as a decimal number, as a finite float.
bool readNumberPrefix(const char* begin, const char* end, float& value)
{
    // from_chars takes no leading plus sign, and a sign must be followed by the number itself.
    if (begin != end && *begin == '+')
    {
        ++begin;
        if (begin != end && (*begin == '+' || *begin == '-'))
            return false;
    }
    double number = 0.0;
    const auto result = std::from_chars(begin, end, number, std::chars_format::general);
    if (result.ec != std::errc() || !std::isfinite(number) ||
        std::fabs(number) > static_cast<double>(std::numeric_limits<float>::max()))
        return false;
    value = static_cast<float>(number);
    return true;
}

// Tries the item pattern '([^']*)'\s*:\s*([-+0-9.eE]+) at a quote; returns the end
// of the match, or npos when there is no match starting here.
std::size_t matchItem(const std::string& text, std::size_t quote, std::string& label,
                      std::size_t& numberBegin, std::size_t& numberEnd)
{
    const auto closing = text.find('\'', quote + 1);
    if (closing == std::string::npos)
        return std::string::npos;
    auto p = skipSpaceBytes(text, closing + 1);
    if (p >= text.size() || text[p] != ':')
        return std::string::npos;
    p = skipSpaceBytes(text, p + 1);
    numberBegin = p;
    while (p < text.size() && isNumberChar(text[p]))
        ++p;
    if (p == numberBegin)
        return std::string::npos;
    numberEnd = p;
    label.assign(text, quote + 1, closing - quote - 1);
    return p;
}

void clampItems(ParamInfo& info)
{
    const auto low = std::min(info.min, info.max);
    const auto high = std::max(info.min, info.max);
    for (auto& item : info.items)
        item.value = std::clamp(item.value, low, high);
}
} // namespace

std::string cleanLabel(const char* label)
{
    const std::string raw = label != nullptr ? label : "";
    // Removing the first "[...]" group and searching again from the start is the same
    // as one pass from left to right: nothing before the removed group holds a "[".
    std::string text;
    std::size_t position = 0;
    for (;;)
    {
        const auto open = raw.find('[', position);
        const auto close = open == std::string::npos ? std::string::npos : raw.find(']', open);
        if (close == std::string::npos)
            break;
        text.append(raw, position, open - position);
        position = close + 1;
    }
    text.append(raw, position, std::string::npos);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (text.empty() || text == faustEmptyLabel)
        return defaultLabel;
    return text;
}

// A scanner rather than a regular expression: libstdc++'s std::regex recurses once
// per matched byte, and a long label would overflow the stack.
std::vector<MenuItem> parseMenuItems(const std::string& styleValue)
{
    std::vector<MenuItem> items;
    std::size_t position = 0;
    while (position < styleValue.size())
    {
        const auto quote = styleValue.find('\'', position);
        if (quote == std::string::npos)
            break;
        std::string label;
        std::size_t numberBegin = 0;
        std::size_t numberEnd = 0;
        const auto end = matchItem(styleValue, quote, label, numberBegin, numberEnd);
        if (end == std::string::npos)
        {
            position = quote + 1;
            continue;
        }
        float value = 0.0f;
        // An item whose number does not read as a finite float is skipped.
        if (readNumberPrefix(styleValue.data() + numberBegin, styleValue.data() + numberEnd, value))
            items.push_back({std::move(label), value});
        position = end;
    }
    return items;
}

void ParamCollector::declare(float* zone, const char* key, const char* value)
{
    if (zone == nullptr || key == nullptr || value == nullptr)
        return;
    metadata[zone].emplace_back(key, value);
}

void ParamCollector::addKnob(const char* label, float* zone, float init, float min, float max, float step)
{
    ParamInfo info;
    info.label = cleanLabel(label);
    info.min = min;
    info.max = max;
    info.init = init;
    info.step = step;
    info.kind = ParamKind::knob;
    finishControl(std::move(info), zone);
}

void ParamCollector::addSwitch(const char* label, float* zone)
{
    ParamInfo info;
    info.label = cleanLabel(label);
    info.min = 0.0f;
    info.max = 1.0f;
    info.init = 0.0f;
    info.step = 1.0f;
    info.isButton = true;
    info.kind = ParamKind::toggle;
    finishControl(std::move(info), zone);
}

void ParamCollector::finishControl(ParamInfo info, float* zone)
{
    static const std::vector<std::pair<std::string, std::string>> noMetadata;
    const auto found = metadata.find(zone);
    const auto& pairs = found != metadata.end() ? found->second : noMetadata;

    const auto transport =
        std::find_if(pairs.begin(), pairs.end(), [](const auto& pair) { return pair.first == "zvn"; });
    if (transport != pairs.end())
    {
        // A transport zone is never a control; an unknown key leaves it at its Faust default.
        for (const auto& name : transportKeyNames)
            if (transport->second == name.name)
                bindings.push_back({name.key, zone, info.min, info.max});
        return;
    }

    for (const auto& [key, value] : pairs)
    {
        if (key == "unit")
        {
            info.unit = value;
        }
        else if (key == "scale" && value == "log")
        {
            if (info.min > 0.0f)
                info.isLog = true;
        }
        else if (key == "style" && !info.isButton &&
                 (startsWith(value, "menu") || startsWith(value, "radio")))
        {
            auto items = parseMenuItems(value);
            if (items.size() >= 2)
            {
                info.kind =
                    startsWith(value, "radio") && items.size() <= 5 ? ParamKind::radio : ParamKind::menu;
                info.items = std::move(items);
            }
        }
        else if (key == "control" && value == "note" && !info.isButton)
        {
            info.items.clear();
            for (std::size_t i = 0; i < noteNames.size(); ++i)
                info.items.push_back({noteNames[i], static_cast<float>(i)});
            info.kind = ParamKind::note;
        }
    }

    clampItems(info);
    params.push_back(std::move(info));
    zones.push_back(zone);
}
} // namespace zelvorin
