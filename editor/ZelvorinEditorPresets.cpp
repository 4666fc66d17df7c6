#include "editor/ZelvorinEditor.h"

// The preset flows of the window. Empty until they are written here.

void ZelvorinEditor::showSavePopover() {}

juce::String ZelvorinEditor::checkPresetName(const juce::String&) const
{
    return {};
}

void ZelvorinEditor::savePresetFromPopover() {}

void ZelvorinEditor::saveNamedPreset() {}

void ZelvorinEditor::loadPreset(const juce::String&) {}

void ZelvorinEditor::askBeforeLoading(const juce::String&) {}

void ZelvorinEditor::stepPreset(int) {}

void ZelvorinEditor::openPresetExplorer() {}

void ZelvorinEditor::handleExplorerRename(const juce::String&, const juce::String&) {}

void ZelvorinEditor::handleExplorerDelete(const juce::String&) {}

void ZelvorinEditor::handleExplorerLoad(PresetExplorer::LoadMode) {}
