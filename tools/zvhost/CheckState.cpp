/*
 * Takes apart and builds the layers around a plug-in's state: the host's binary XML, the base64
 * component inside it, and the plug-in's own binary XML inside that. Reading goes from ownXml
 * through ownState to componentState, and writing from stateFromSource through wrapXml to
 * wrapComponentState, one layer at each call. A layer that is missing gives an empty block or a
 * null pointer, which callers must expect.
 */
#include "CheckState.h"

namespace zvcheck
{
juce::MemoryBlock getState(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    return state;
}

void setState(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    plugin.setStateInformation(state.getData(), (int)state.getSize());
}

juce::MemoryBlock componentState(const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int)hostState.getSize()))
        if (auto* element = xml->getChildByName("IComponent"))
            component.fromBase64Encoding(element->getAllSubText());
    return component;
}

// The blob is JUCE's binary XML: a magic number, the text's length, the text and a
// terminating zero.
juce::MemoryBlock ownState(const juce::MemoryBlock& hostState)
{
    const auto component = componentState(hostState);
    // The two header fields take 8 bytes, so anything shorter is rejected before they are read.
    if (component.getSize() < 8 || juce::ByteOrder::littleEndianInt(component.getData()) != 0x21324356)
        return {};
    const auto length =
        (size_t)juce::ByteOrder::littleEndianInt(static_cast<const char*>(component.getData()) + 4);
    // A text of 100 bytes gives 8 + 100 + 1 = 109, which cuts off whatever follows the terminating
    // zero. The minimum keeps a stated length larger than the data from reading past its end.
    return {component.getData(), std::min(component.getSize(), 8 + length + 1)};
}

std::unique_ptr<juce::XmlElement> ownXml(const juce::MemoryBlock& hostState)
{
    const auto own = ownState(hostState);
    return juce::AudioProcessor::getXmlFromBinary(own.getData(), (int)own.getSize());
}

juce::MemoryBlock wrapComponentState(const void* data, size_t size)
{
    // componentState finds the data by the child's name, so the two must agree on it.
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")
        ->addTextElement(juce::MemoryBlock(data, size).toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary(state, wrapped);
    return wrapped;
}

juce::MemoryBlock wrapXml(const juce::XmlElement& element)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(element, blob);
    return wrapComponentState(blob.getData(), blob.getSize());
}

juce::MemoryBlock stateFromSource(const juce::String& source)
{
    juce::XmlElement state("ZelvorinState");
    state.setAttribute("source", source);
    return wrapXml(state);
}

// The first attribute or child that differs.
juce::String stateDifference(const juce::MemoryBlock& expected, const juce::MemoryBlock& actual)
{
    auto a = ownXml(expected), b = ownXml(actual);
    if (a == nullptr || b == nullptr)
        return "the plug-in's blob is unreadable";
    // Attributes are compared by position, so a changed order counts as a difference. Going up to
    // the larger count also finds attributes present on one side only.
    for (int i = 0; i < std::max(a->getNumAttributes(), b->getNumAttributes()); ++i)
    {
        const auto name = a->getAttributeName(i);
        if (name != b->getAttributeName(i) || a->getAttributeValue(i) != b->getAttributeValue(i))
            return "attribute " + name + " was \"" + a->getAttributeValue(i).substring(0, 60) + "\", now " +
                   b->getAttributeName(i) + "=\"" + b->getAttributeValue(i).substring(0, 60) + "\"";
    }
    for (int i = 0; i < std::max(a->getNumChildElements(), b->getNumChildElements()); ++i)
    {
        // Past the last child this is null, which is reported as "nothing".
        auto* x = a->getChildElement(i);
        auto* y = b->getChildElement(i);
        const auto left = x != nullptr ? x->toString(juce::XmlElement::TextFormat().singleLine()) : "nothing";
        const auto right =
            y != nullptr ? y->toString(juce::XmlElement::TextFormat().singleLine()) : "nothing";
        if (left != right)
            return "child " + left.substring(0, 80) + " became " + right.substring(0, 80);
    }
    // The bytes themselves are not compared here: the text presumes that the caller has already
    // found the two states unequal.
    return "the bytes differ, the XML does not";
}
} // namespace zvcheck
