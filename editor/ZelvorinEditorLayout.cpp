#include "editor/ZelvorinEditor.h"

void ZelvorinEditor::resized() {}

void ZelvorinEditor::layoutEditor() {}

void ZelvorinEditor::layoutContent() {}

void ZelvorinEditor::paint(juce::Graphics&) {}

void ZelvorinEditor::updateTitle() {}

void ZelvorinEditor::paintHeader(juce::Graphics&) {}

void ZelvorinEditor::paintStartupOverlay(juce::Graphics&) {}
