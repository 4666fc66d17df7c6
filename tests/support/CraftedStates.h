#pragma once

// Saved states that a damaged or deliberately crafted project file could hand
// the plug-in, shared by the host tests and the restore benchmark. Each one
// either restores (knob 1 then stands at 0.8) or is ignored whole.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelvorin::test
{
// The knob 1 position that every readable crafted state carries.
constexpr float craftedKnob1 = 0.8f;

// JUCE's binary XML form around a text: "VC2!", a little-endian byte count (the
// text's own unless another is given), the text and a zero byte.
inline juce::MemoryBlock binaryState(const std::string& xml, int64_t claimedLength = -1)
{
    const auto length = (uint32_t)(claimedLength < 0 ? (int64_t)xml.size() : claimedLength);
    juce::MemoryOutputStream out;
    out.write("VC2!", 4);
    out.writeInt((int)length);
    out.write(xml.data(), xml.size());
    out.writeByte(0);
    return out.getMemoryBlock();
}

// The XML text inside a binary state.
inline std::string stateText(const juce::MemoryBlock& blob)
{
    if (blob.getSize() < 9)
        return {};
    return std::string(static_cast<const char*>(blob.getData()) + 8, blob.getSize() - 9);
}

// A state laid out as the plug-in writes it: the eleven attributes in order and
// the nine parameters.
inline std::unique_ptr<juce::XmlElement> writtenState(const juce::String& source, float knob1 = craftedKnob1)
{
    auto state = std::make_unique<juce::XmlElement>("ZelvorinState");
    state->setAttribute("source", source);
    state->setAttribute("request", "warm slapback");
    state->setAttribute("effectName", "Warm Slap");
    state->setAttribute("presetId", "");
    state->setAttribute("category", "Delay");
    state->setAttribute("uses", "Vocals|Drums");
    state->setAttribute("history", "slapback\nThen: warm slapback");
    state->setAttribute("baseSource", source);
    state->setAttribute("baseKnobs",
                        "0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000");
    state->setAttribute("unsaved", "1");
    state->setAttribute("homeKnobs",
                        "0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000");
    for (int i = 1; i <= 9; ++i)
    {
        auto* parameter = state->createNewChildElement("PARAM");
        parameter->setAttribute("id", i <= 8 ? "knob" + juce::String(i) : juce::String("bypass"));
        parameter->setAttribute("value", i == 1 ? (double)knob1 : i <= 8 ? 0.5 : 0.0);
    }
    return state;
}

inline juce::MemoryBlock binaryState(const juce::XmlElement& state)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(state, blob);
    return blob;
}

// A history as a musician builds it: many requests joined by "\nThen: ", with
// quotes, ampersands and accented words along the way.
inline juce::String longHistory(int requests)
{
    juce::StringArray parts;
    for (int i = 0; i < requests; ++i)
        parts.add("make the \"tail\" " + juce::String(i) +
                  juce::String::fromUTF8(" longer & darker, caf\xc3\xa9 tone"));
    return parts.joinIntoString("\nThen: ");
}

struct CraftedState
{
    std::string name;
    juce::MemoryBlock blob;
    bool readable; // restores; otherwise ignored whole
};

inline std::string repeated(const std::string& part, int count)
{
    std::string text;
    text.reserve(part.size() * (size_t)count);
    for (int i = 0; i < count; ++i)
        text += part;
    return text;
}

// The table of crafted states around an effect source.
inline std::vector<CraftedState> craftedStates(const juce::String& source)
{
    const auto written = stateText(binaryState(*writtenState(source)));
    const std::string rootStart = "<ZelvorinState";
    const std::string rootEnd = "</ZelvorinState>";
    const auto attributesAt = written.find(rootStart) + rootStart.size();
    const auto childrenEnd = written.rfind(rootEnd);

    const auto withChildren = [&](const std::string& extra)
    { return written.substr(0, childrenEnd) + extra + written.substr(childrenEnd); };
    const auto withAttributes = [&](const std::string& extra)
    { return written.substr(0, attributesAt) + extra + written.substr(attributesAt); };
    const auto nested = [&](int depth)
    { return withChildren(repeated("<n>", depth - 1) + repeated("</n>", depth - 1)); };
    const auto withRawText = [&](const std::string& name, const std::string& raw)
    {
        const auto start = written.find(" " + name + "=\"") + name.size() + 3;
        return written.substr(0, start) + raw + written.substr(written.find('"', start));
    };
    const auto withTexts = [&](const std::vector<std::pair<const char*, juce::String>>& texts)
    {
        auto state = writtenState(source);
        for (const auto& [name, text] : texts)
            state->setAttribute(name, text);
        return binaryState(*state);
    };

    std::string parameters;
    for (int i = 0; i < 20000; ++i)
        parameters += i % 2 == 0 ? "<PARAM id=\"knob1\" value=\"" + std::to_string(i % 7 * 0.1) + "\"/>"
                                 : "<PARAM id=\"extra" + std::to_string(i) + "\" value=\"1\"/>";
    parameters += "<PARAM id=\"knob1\" value=\"0.8\"/>";

    std::string attributes;
    for (int i = 0; i < 100000; ++i)
        attributes += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";

    const auto blob = binaryState(written);
    juce::MemoryBlock truncated(blob.getData(), blob.getSize() / 2);

    // JUCE's VST3 wrapper strips a trailer that ends in "JUCEPrivateData" and takes
    // its length from the data: this one makes the wrapper hand the plug-in a size
    // 1,000,000 bytes larger than the data.
    juce::MemoryOutputStream trailer;
    trailer.write(blob.getData(), blob.getSize());
    trailer.writeInt64(0);
    trailer.writeInt64((juce::int64)(0 - (uint64_t)1000031));
    trailer << "JUCEPrivateData";

    return {
        {"a state as the plug-in writes it", blob, true},
        {"without a source", binaryState(*writtenState("")), true},
        {"a long legitimate history", withTexts({{"history", longHistory(300)}}), true},
        {"nested 3 deep", binaryState(nested(3)), true},
        {"nested 100 deep", binaryState(nested(100)), false},
        {"nested 20,000 deep", binaryState(nested(20000)), false},
        {"nested 200,000 deep", binaryState(nested(200000)), false},
        {"a 3 MB history and a 1 MB effect name",
         withTexts({{"history", juce::String(repeated("louder ", 3000000 / 7))},
                    {"effectName", juce::String(repeated("N", 1000000))}}),
         true},
        {"a history of 600,000 escaped characters",
         withTexts({{"history", juce::String::fromUTF8(repeated("\n\"\xc3\xa9", 200000).c_str())}}), true},
        {"a source beyond the size bound", withTexts({{"source", juce::String(repeated("// x\n", 600000))}}),
         false},
        {"100,000 unknown attributes", binaryState(withAttributes(attributes)), true},
        {"20,000 parameter children", binaryState(withChildren(parameters)), true},
        {"knob lists of 500,000 numbers",
         withTexts({{"homeKnobs", juce::String(repeated("0.5 ", 500000))},
                    {"baseKnobs", juce::String(repeated("1 ", 500000))}}),
         true},
        {"a megabyte of bare ampersands", binaryState(withRawText("history", repeated("&", 1000000))), false},
        {"a size field larger than the data", binaryState(written, (int64_t)written.size() + 100), false},
        {"a size field smaller than the text", binaryState(written, (int64_t)written.size() - 10), false},
        {"a size field of 4 GB", binaryState(written, 0xfffffff0), false},
        {"truncated in the middle", truncated, false},
        {"a wrapper trailer claiming extra data", trailer.getMemoryBlock(), true},
        {"entity declarations",
         binaryState("<?xml version=\"1.0\"?><!DOCTYPE ZelvorinState [<!ENTITY a \"aaaaaaaaaa\">"
                     "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
                     "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>" +
                     written.substr(written.find(rootStart))),
         false},
    };
}
} // namespace zelvorin::test
