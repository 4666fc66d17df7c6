#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// zvhost --check: loads the bundle through JUCE's own VST3 hosting and walks the
// plug-in through the calls that strict VST3 validators and hosts make (instances,
// sample rates and block sizes, state, parameters, automation, bypass, odd audio,
// the editor). Prints one line per step and returns the process exit code: 0 when
// every step passed. effectSource, when not empty, is a Faust source restored into
// every instance, so the steps run with that effect playing.
int runHostCheck(const juce::String& bundlePath, const juce::String& effectSource, bool haveDisplay);

namespace zvcheck
{
// The check's steps, one member function each: instances, audio set-ups, odd
// audio, buses and the editor in HostCheck.cpp, state in HostCheckState.cpp,
// parameters in HostCheckParameters.cpp.
class HostCheck
{
public:
    HostCheck(juce::PluginDescription description, juce::String effectSource, bool haveDisplay);

    int run();

private:
    using Plugin = juce::AudioPluginInstance;

    struct Report
    {
        juce::StringArray problems, notes;
        bool skipped = false;

        void expect(bool ok, const juce::String& problem)
        {
            if (!ok)
                problems.add(problem);
        }
    };
    using Step = void (HostCheck::*)(Report&);

    static constexpr double checkRate = 48000.0;
    static constexpr int checkBlock = 512;
    static const char* const builtInEffect;

    void runStep(const char* name, Step step);

    // A new instance with the given layout, playing the check's effect if it has one.
    std::unique_ptr<Plugin> open(Report& report,
                                 const juce::AudioChannelSet& channels = juce::AudioChannelSet::stereo());

    // Plays noise and expects clean output, and the input itself when no effect plays.
    void expectCleanAudio(Report& report, Plugin& plugin, int blockSize, const juce::String& when);

    // Random values for every parameter (switches get 0 or 1; bypass stays off
    // unless included), set as a host sets them.
    void setRandomValues(Plugin& plugin, std::vector<float>& values, bool includeBypass);
    void expectValues(Report& report, Plugin& plugin, const std::vector<float>& values,
                      const juce::String& when);
    juce::MemoryBlock randomBytes(int size);

    // Runs the host's message queue for a while, so that its timers fire.
    static void pumpMessages(int milliseconds);
    // One line per parameter: id, name, label, steps, default and flags.
    static juce::StringArray parameterSignature(Plugin& plugin);
    static juce::String signatureDifference(const juce::StringArray& expected,
                                            const juce::StringArray& actual);
    static bool isSwitch(const juce::AudioProcessorParameter& parameter);

    void openAndClose(Report& report);
    void processBeforePrepare(Report& report);
    void ratesAndBlockSizes(Report& report);
    void releaseAndPrepareAgain(Report& report);
    void silence(Report& report);
    void nonFiniteInput(Report& report);
    void busLayouts(Report& report);
    void editor(Report& report);

    void stateRoundTrip(Report& report);
    void stateRestoresValues(Report& report);
    void brokenStates(Report& report);
    void oddStateValues(Report& report);
    void stateWhileProcessing(Report& report);

    void freshParameters(Report& report);
    void parameterValuesAndTexts(Report& report);
    void parametersStayTheSame(Report& report);
    void automationWhileProcessing(Report& report);
    void bypassWhileProcessing(Report& report);

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    juce::String effectSource;
    bool haveDisplay;
    bool expectDry;              // no effect plays: every sample must come out as it went in
    juce::StringArray reference; // the first instance's parameters
    juce::Random random{20240611};
    int passed = 0, failed = 0, skipped = 0;
};
} // namespace zvcheck
