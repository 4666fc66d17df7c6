#pragma once

#include "core/AudioAnalyzer.h"
#include "core/EffectSlot.h"
#include "core/FinishedBuild.h"
#include "core/Identity.h"
#include "core/JobThread.h"
#include "core/PresetLibrary.h"
#include "core/SavedAttributes.h"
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

    //==============================================================================
    // Builds and status
    Status getStatus() const;
    void requestBuild(const juce::String& source, const juce::String& request,
                      std::optional<Knobs> knobs = std::nullopt,
                      std::optional<Identity> identity = std::nullopt);
    void clearEffect();

    // Identity, snapshots and change tracking
    juce::String getSource() const;
    juce::String getRequest() const;
    void setRequest(const juce::String& text);
    juce::String getEffectName() const;
    void setEffectName(const juce::String& name);
    juce::String getPresetId() const;
    void markSaved(const juce::String& presetId, const juce::String& name);
    void presetDeleted(const juce::String& presetId);
    void presetRenamed(const juce::String& oldId, const juce::String& newId, const juce::String& newName);
    Snapshot takeSnapshot() const;
    void restoreSnapshot(const Snapshot& snapshot);
    bool isModified() const;
    bool knobsMovedFromHome() const;
    bool hasUnsavedChanges() const;
    void resetKnobsToHome();

    // Preset JSON
    bool loadPresetJson(const juce::var& preset, juce::String& error,
                        std::optional<Identity> identity = std::nullopt);
    static juce::var makePresetJson(const Snapshot& snapshot, const juce::String& name);
    juce::var currentPresetJson(const juce::String& name) const;

    // Project description and prompts
    juce::String hostSummary() const;
    juce::String makePrompt(const juce::String& request) const;
    juce::String makeFixPrompt() const;

    // Knob lists of the saved state
    static juce::String formatKnobs(const Knobs& knobs);
    static Knobs parseKnobs(const juce::String& text);

    // Reads the host's play head into the effect's transport; audio thread.
    zelvorin::TransportInfo readPlayHead();

    // Synchronous build, as the build thread and a state restore run it.
    zelvorin::BuildResult runBuild(const juce::String& source, double rate, bool strictCpu) const;

    // The effect slot's guard counter, for tests and the editor's diagnostics.
    const EffectSlot& getEffectSlot() const { return effectSlot; }

private:
    juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    juce::String knobValueText(int knobIndex, float value) const;
    void publishParams(std::vector<zelvorin::ParamInfo> params);
    void setStatus(int kind, const juce::String& message, const juce::String& details);
    // The change message to the editor; the host too hears of it when the
    // saved state changed with it.
    void announceChange();
    SavedAttributes savedAttributes() const; // call with stateLock held
    void tellHostIfStateChanged();
    // Sets the request as a restore or a build keeps it, and tells the window
    // when that changed it, or always for a restore: the window's own build
    // that it dropped answers nothing any more. Call without stateLock held.
    void keepRequest(const juce::String& text, bool restoring = false);
    void processAudio(juce::AudioBuffer<float>& buffer, bool forceBypass) noexcept;
    Knobs currentKnobs() const;
    juce::RangedAudioParameter* knobParameter(size_t index) const;
    size_t shownKnobCount() const; // call with stateLock held

    void buildJob(juce::String source, juce::String request, std::optional<Knobs> knobs,
                  std::optional<Identity> identity, bool isModification, int generation);
    void applyBuildResult(FinishedBuild finished);
    void installEffect(std::unique_ptr<zelvorin::EffectInstance> instance);
    void dropEffectAndGoIdle(bool resetFailure);
    std::string projectInfo() const;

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

public:
    PresetLibrary presetLibrary;

private:
    mutable std::mutex stateLock;
    Status status;
    Identity identity;
    juce::String source, request, failedSource, failedReport;
    std::optional<FinishedBuild> pendingResult;
    SavedAttributes lastToldAttributes; // the saved state as the host last heard of it
    int lastGuardTrips = 0;
    // A typed request is told once the typing pauses: the ticks it has waited.
    std::atomic<bool> typedRequestWaits{false};
    int typedRequestTicks = 0;
    static constexpr int typingPauseTicks = 5;
    std::atomic<bool> restoringState{false};

public:
    juce::ChangeBroadcaster changeBroadcaster;
    // Tells the window of a request it did not type: a restore's, or one a
    // build keeps. At once on the message thread, so that the next key lands
    // on the new text; through the message loop from any other.
    juce::ChangeBroadcaster requestChanges;

private:
    // Declared last so that it is destroyed first: a running build job uses the
    // members above until the thread has ended. A build renames the thread
    // "Zelvorin build" as it begins, which tells a build under way apart.
    JobThread buildThread{"Zelvorin queue", 32 * 1024 * 1024};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZelvorinProcessor)
};
