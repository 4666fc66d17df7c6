#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Prints a line each time a plug-in tells the host that its state changed
// apart from its parameters (the VST3 "dirty" call, which JUCE's host side
// passes on as a non-parameter state change): what a host's project follows
// to know it has something to save. The lines are numbered per plug-in, so a
// reader can wait for the next one.
class StateChangeLog : private juce::AudioProcessorListener
{
public:
    // `window` names the plug-in in the lines when the host shows more than one.
    StateChangeLog(juce::AudioProcessor& plugin, int window);
    ~StateChangeLog() override;

private:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override;

    juce::AudioProcessor& plugin;
    const int window;
    int changes = 0;

    JUCE_DECLARE_NON_COPYABLE(StateChangeLog)
};
