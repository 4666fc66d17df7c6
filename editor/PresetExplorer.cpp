/*
 * Puts the explorer together from three inner components, for the groups, the presets and the
 * details. Their classes are defined here rather than in the header, so they can change without
 * recompiling the code that uses the explorer.
 */
#include "editor/PresetExplorer.h"

class PresetExplorer::GroupList : public juce::Component
{
};

class PresetExplorer::PresetList : public juce::Component
{
};

class PresetExplorer::Details : public juce::Component
{
};

// make_unique needs complete types, so the three nested classes must stay defined above this
// constructor.
PresetExplorer::PresetExplorer(PresetLibrary& lib)
    : library(lib), groupList(std::make_unique<GroupList>()), presetList(std::make_unique<PresetList>()),
      details(std::make_unique<Details>())
{
}

// Defaulted here and not in the header, because destroying the three owned components needs their
// full definitions.
PresetExplorer::~PresetExplorer() = default;

void PresetExplorer::open(const ExplorerContext&) {}
void PresetExplorer::setEditorContext(const ExplorerContext&) {}
void PresetExplorer::reloadLibrary() {}
void PresetExplorer::refresh() {}
bool PresetExplorer::presetMatches(const PresetInfo&, const juce::String&, bool) const
{
    return false;
}
std::vector<const PresetInfo*> PresetExplorer::visiblePresets() const
{
    return {};
}
juce::StringArray PresetExplorer::visibleIds() const
{
    return {};
}
juce::String PresetExplorer::filterSummary() const
{
    return {};
}
juce::String PresetExplorer::emptyMessage() const
{
    return {};
}
void PresetExplorer::selectPreset(const juce::String&, bool) {}
void PresetExplorer::setSelectedId(const juce::String&) {}
void PresetExplorer::setHeardPreset(const juce::String&, bool) {}
void PresetExplorer::moveSelection(int) {}
void PresetExplorer::setAsking(bool) {}
void PresetExplorer::confirmLoad() {}
void PresetExplorer::commitRename() {}
bool PresetExplorer::keyPressed(const juce::KeyPress&)
{
    // False tells JUCE that the key was not used, so it can be offered to the parent component.
    return false;
}
bool PresetExplorer::keyPressed(const juce::KeyPress&, juce::Component*)
{
    return false;
}
void PresetExplorer::paint(juce::Graphics&) {}
void PresetExplorer::paintOverChildren(juce::Graphics&) {}
void PresetExplorer::resized() {}
