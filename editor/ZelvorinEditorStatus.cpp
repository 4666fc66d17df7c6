#include "editor/ZelvorinEditor.h"

void ZelvorinEditor::changeListenerCallback(juce::ChangeBroadcaster*)
{
    refreshFromProcessor();
}

void ZelvorinEditor::refreshFromProcessor() {}

void ZelvorinEditor::updateStatus() {}

juce::String ZelvorinEditor::effectTitle() const
{
    return hasEffect ? effectName + (modified ? "*" : "") : juce::String("No effect yet");
}

void ZelvorinEditor::showCallout(const juce::String&, const juce::String&, double) {}

void ZelvorinEditor::showNotice(const juce::String&) {}

void ZelvorinEditor::paintStatusPanel(juce::Graphics&, juce::Component&) {}

void ZelvorinEditor::drawStepGuide(juce::Graphics&) {}
