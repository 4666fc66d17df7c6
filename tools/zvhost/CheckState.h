#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's state as JUCE's VST3 host keeps it, for zvhost --check: a
// "VST3PluginState" element whose "IComponent" child holds, in base64, the
// plug-in's own blob followed by the wrapper's private trailer.
namespace zvcheck
{
juce::MemoryBlock getState(juce::AudioPluginInstance& plugin);
void setState(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state);

// The IComponent part: the plug-in's own blob and the wrapper's trailer.
juce::MemoryBlock componentState(const juce::MemoryBlock& hostState);

// The plug-in's own blob alone, and the XML inside it.
juce::MemoryBlock ownState(const juce::MemoryBlock& hostState);
std::unique_ptr<juce::XmlElement> ownXml(const juce::MemoryBlock& hostState);

// Host states around data the host never saw: raw bytes, an XML element, or a
// state whose only content is an effect source (as zvhost --source makes).
juce::MemoryBlock wrapComponentState(const void* data, size_t size);
juce::MemoryBlock wrapXml(const juce::XmlElement& element);
juce::MemoryBlock stateFromSource(const juce::String& source);

// Where two of the plug-in's own states part, for a report.
juce::String stateDifference(const juce::MemoryBlock& expected, const juce::MemoryBlock& actual);
} // namespace zvcheck
