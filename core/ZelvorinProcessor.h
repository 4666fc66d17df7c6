#pragma once

#include "core/AudioAnalyzer.h"
#include "core/EffectSlot.h"
#include "core/Identity.h"
#include "core/ScopeRing.h"
#include "core/Status.h"
#include "pipeline/ParamInfo.h"
#include "pipeline/TransportInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The audio processor the host loads and the hub the editor talks to. It owns
// everything that lives longer than one call and ties the message thread, the
// audio thread and the single build thread together; the logic lives in the
// pieces it owns.
class ZelvorinProcessor : public juce::AudioProcessor, public juce::Timer, public juce::AsyncUpdater
{
public:
    static constexpr int numKnobs = 8;
    using Identity = ::Identity;
    using Snapshot = ::Snapshot;
    using Knobs = ::Identity::Knobs;

    ZelvorinProcessor();
    ~ZelvorinProcessor() override;

    //==============================================================================
    // Host-facing
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override;
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    void updateTrackProperties(const TrackProperties& properties) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void timerCallback() override;
    void handleAsyncUpdate() override;

    Status getStatus() const;
    void resetKnobsToHome();
    zelvorin::TransportInfo readPlayHead();

    // The effect slot's guard counter, for tests and the editor's diagnostics.
    const EffectSlot& getEffectSlot() const { return effectSlot; }

private:
    juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    juce::String knobValueText(int knobIndex, float value) const;
    void publishParams(std::vector<zelvorin::ParamInfo> params);
    void setStatus(int kind, const juce::String& message, const juce::String& details);
    void processAudio(juce::AudioBuffer<float>& buffer, bool forceBypass) noexcept;
    Knobs currentKnobs() const;
    juce::RangedAudioParameter* knobParameter(size_t index) const;


    std::shared_ptr<const std::vector<zelvorin::ParamInfo>> currentParams;

public:
    juce::AudioProcessorValueTreeState parameters;

private:
    std::array<std::atomic<float>*, numKnobs> knobValues{};
    std::atomic<float>* bypassValue = nullptr;
    juce::AudioParameterBool* bypassParam = nullptr;
    EffectSlot effectSlot;
    std::mutex effectLock;
    std::atomic<double> sampleRate{48000.0};
    zelvorin::TransportInfo transport;
    std::atomic<double> hostBpm{0.0};
    std::atomic<int> hostNumerator{0}, hostDenominator{0};

public:
    std::atomic<bool> hostPlaying{false};

private:
    mutable AudioAnalyzer analyzer;

public:
    ScopeRing scopeRing;
    std::atomic<bool> introPlayed{false};

private:
    juce::String trackName;
    std::atomic<int> buildGeneration{0};
    std::string faustLibraryFolder;

private:
    mutable std::mutex stateLock;
    Status status;
    Identity identity;
    juce::String source, request, failedSource, failedReport;
    int lastGuardTrips = 0;

public:
    juce::ChangeBroadcaster changeBroadcaster;

private:
    // Declared last so that it is destroyed first: a running build job uses the
    // members above until the pool's thread has ended.
    juce::ThreadPool buildPool{1, 32 * 1024 * 1024};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZelvorinProcessor)
};
