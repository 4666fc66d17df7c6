/*
 * Connects the host to the effect slot: exposes eight knobs and a bypass, runs each audio block
 * through the slot and does housekeeping on a timer. A block loads the knob atomics, feeds the
 * analyser, refreshes the transport from the play head, lets the slot process in place and copies
 * the result to the scope. The timer frees effects the audio path has retired and turns a guard
 * trip into a status. stateLock covers the identity, status and track name, effectLock covers
 * preparing the slot, and the audio path takes neither.
 */
#include "core/ZelvorinProcessor.h"

#include "core/StatusTexts.h"
#include "editor/ZelvorinEditor.h"
#include "pipeline/ControlValues.h"
#include "pipeline/LibraryFolder.h"

namespace
{
// The array position is the knob index everywhere: knobIds[2] is the parameter behind
// knobValues[2] and behind the effect's control 2.
const char* const knobIds[ZelvorinProcessor::numKnobs] = {"knob1", "knob2", "knob3", "knob4",
                                                          "knob5", "knob6", "knob7", "knob8"};
const char* const bypassId = "bypass";
const char* const stateType = "ZelvorinState";
constexpr double tailSeconds = 10.0;
} // namespace

ZelvorinProcessor::ZelvorinProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, juce::Identifier(stateType), createLayout()),
      faustLibraryFolder(zelvorin::installFaustLibraries())
{
    // These pointers are looked up once, so the audio thread only loads atomics and never searches
    // for a parameter by its string id.
    for (int i = 0; i < numKnobs; ++i)
        knobValues[(size_t)i] = parameters.getRawParameterValue(knobIds[i]);
    bypassValue = parameters.getRawParameterValue(bypassId);
    bypassParam = dynamic_cast<juce::AudioParameterBool*>(parameters.getParameter(bypassId));

    status.engineName = StatusTexts::initialEngineName;
    status.message = StatusTexts::idleMessage;
    status.details = StatusTexts::idleDetails;
    lastToldAttributes = savedAttributes();

    // Ten ticks a second also sets the typing pause: typingPauseTicks of 5 comes to about half a
    // second.
    startTimerHz(10);
}

ZelvorinProcessor::~ZelvorinProcessor()
{
    stopTimer();

    // A running job checks the generation before it posts anything, so bumping
    // it first keeps a build that is still running from applying its result.
    // The job is waited for without a time-out: killing it could leave the
    // compile lock held for the rest of the process.
    ++buildGeneration;
    buildThread.removeAllJobs();

    // Only now can no job post again; what was posted is discarded unapplied.
    cancelPendingUpdate();
    std::lock_guard<std::mutex> lock(stateLock);
    pendingResult.reset();
}

juce::AudioProcessorValueTreeState::ParameterLayout ZelvorinProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (int i = 0; i < numKnobs; ++i)
    {
        // Runs while parameters is being constructed. The lambda reads currentParams, which must
        // stay declared before parameters so that it already exists, as a null pointer, if a text
        // is asked for this early.
        auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction(
            [this, i](float value, int) { return knobValueText(i, value); });
        layout.add(std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID{knobIds[i], 1}, "Macro " + juce::String(i + 1), juce::NormalisableRange<float>(0.0f, 1.0f),
            0.5f, attributes));
    }
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{bypassId, 1}, "Bypass", false));
    return layout;
}

juce::String ZelvorinProcessor::knobValueText(int knobIndex, float value) const
{
    // The copied shared_ptr keeps this list alive even if publishParams swaps in another
    // meanwhile. With three controls, knob indices 3 to 7 fall through to the plain number, so 0.5
    // reads "0.50".
    auto params = std::atomic_load(&currentParams);
    if (params != nullptr && params->size() > (size_t)knobIndex)
    {
        const auto& control = (*params)[(size_t)knobIndex];
        return juce::String::fromUTF8(zelvorin::valueText(control, zelvorin::denormalise(control, value)).c_str());
    }
    return juce::String(value, 2);
}

void ZelvorinProcessor::publishParams(std::vector<zelvorin::ParamInfo> params)
{
    // Stored before the host is told, so a host that asks for knob texts in response already gets
    // the new list.
    std::atomic_store(&currentParams,
                      std::shared_ptr<const std::vector<zelvorin::ParamInfo>>(
                          std::make_shared<const std::vector<zelvorin::ParamInfo>>(std::move(params))));
    updateHostDisplay(ChangeDetails().withParameterInfoChanged(true));
}

const juce::String ZelvorinProcessor::getName() const
{
    return "Zelvorin";
}

double ZelvorinProcessor::getTailLengthSeconds() const
{
    return tailSeconds;
}

juce::AudioProcessorParameter* ZelvorinProcessor::getBypassParameter() const
{
    // The same parameter that processAudio reads, so a bypass set by the host and one set
    // elsewhere cannot disagree.
    return bypassParam;
}

// Hosts and validators reject a program list whose only program has no name.
const juce::String ZelvorinProcessor::getProgramName(int)
{
    return "Default";
}

juce::AudioProcessorEditor* ZelvorinProcessor::createEditor()
{
    return new ZelvorinEditor(*this);
}

bool ZelvorinProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    // Input and output must match: stereo to stereo passes, mono to stereo is refused.
    // processAudio relies on this, as it works in place on one set of channels.
    return layouts.getMainInputChannelSet() == output;
}

void ZelvorinProcessor::prepareToPlay(double newSampleRate, int samplesPerBlock)
{
    // installEffect takes the same lock and reads sampleRate under it, so a new instance is
    // initialised either wholly before this change or with the new rate.
    std::lock_guard<std::mutex> lock(effectLock);
    sampleRate.store(newSampleRate);
    effectSlot.prepareSlot(newSampleRate, samplesPerBlock);
    prepareAnalyzer(analyzer, newSampleRate, analysisHistorySeconds);
    scopeRing.sampleRate.store(newSampleRate);
}

void ZelvorinProcessor::releaseResources()
{
}

void ZelvorinProcessor::updateTrackProperties(const TrackProperties& properties)
{
    std::lock_guard<std::mutex> lock(stateLock);
    trackName = properties.name;
}

void ZelvorinProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudio(buffer, false);
}

void ZelvorinProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Only the bypass is forced; the analyser, transport and scope keep running as in a normal
    // block.
    processAudio(buffer, true);
}

// Audio thread: no lock, no allocation, no logging, nothing freed. Only atomics,
// the transport copy and the lock-free writers of the slot, analyser and scope.
void ZelvorinProcessor::processAudio(juce::AudioBuffer<float>& buffer, bool forceBypass) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    Knobs knobs;
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i] = knobValues[i]->load();

    const auto channels = buffer.getNumChannels();
    const auto samples = buffer.getNumSamples();
    auto* const* channelPointers = buffer.getArrayOfWritePointers();

    // Must come before processSlot, which overwrites the buffer: the analyser hears the input, the
    // scope further down sees the output. A mono buffer has no second channel, hence the null
    // pointer.
    if (channels >= 1)
        pushAnalyzer(analyzer, channelPointers[0], channels >= 2 ? channelPointers[1] : nullptr, samples);

    const bool bypass = forceBypass || bypassValue->load() >= 0.5f;
    const auto transportNow = readPlayHead();

    effectSlot.processSlot(channelPointers, channels, samples, knobs.data(), bypass, transportNow);

    pushScope(scopeRing, buffer.getArrayOfReadPointers(), channels, samples);
}

zelvorin::TransportInfo ZelvorinProcessor::readPlayHead()
{
    auto* playHead = getPlayHead();
    // Without a play head or position the last known transport is returned, so tempo and metre
    // hold their values instead of dropping to zero.
    if (playHead == nullptr)
        return transport;

    const auto position = playHead->getPosition();
    if (!position.hasValue())
        return transport;

    // transport belongs to the audio thread; the host atomics carry the same values to other
    // threads.
    if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm > 0.0)
    {
        transport.bpm = *bpm;
        hostBpm.store(*bpm, std::memory_order_relaxed);
    }

    if (const auto signature = position->getTimeSignature();
        signature.hasValue() && signature->numerator > 0 && signature->denominator > 0)
    {
        transport.numerator = signature->numerator;
        transport.denominator = signature->denominator;
        hostNumerator.store(signature->numerator, std::memory_order_relaxed);
        hostDenominator.store(signature->denominator, std::memory_order_relaxed);
    }

    if (const auto ppq = position->getPpqPosition(); ppq.hasValue())
    {
        transport.ppq = *ppq;
        if (const auto barStart = position->getPpqPositionOfLastBarStart(); barStart.hasValue())
            transport.barStart = *barStart;
    }

    transport.playing = position->getIsPlaying();
    hostPlaying.store(transport.playing, std::memory_order_relaxed);
    return transport;
}

void ZelvorinProcessor::timerCallback()
{
    effectSlot.freeRetired();

    // Ticks are counted only while a typed request waits, because the && stops at a false flag.
    if (typedRequestWaits.load() && ++typedRequestTicks >= typingPauseTicks)
    {
        typedRequestWaits = false;
        tellHostIfStateChanged();
    }

    // Comparing with the last count reports each new trip once rather than on every tick.
    const auto trips = effectSlot.guardTrips();
    if (trips == lastGuardTrips)
        return;
    lastGuardTrips = trips;

    // A trip of the effect fading out under a crossfade leaves the new one
    // playing: only a stopped newest effect means the dry signal plays now.
    if (effectSlot.newestEffectStopped())
        setStatus(Status::stoppedByGuard, StatusTexts::guardStopped, {});
}

ZelvorinProcessor::Knobs ZelvorinProcessor::currentKnobs() const
{
    Knobs knobs;
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i] = knobValues[i]->load();
    return knobs;
}

juce::RangedAudioParameter* ZelvorinProcessor::knobParameter(size_t index) const
{
    return parameters.getParameter(knobIds[index]);
}

void ZelvorinProcessor::resetKnobsToHome()
{
    Knobs home;
    size_t count = 0;
    {
        // The values are copied and the lock released before any knob moves, since
        // setValueNotifyingHost calls listeners and the host, which may come back into methods
        // that take stateLock.
        std::lock_guard<std::mutex> lock(stateLock);
        home = identity.homeKnobs;
        // Knobs without a control stay put: an effect with three controls resets knobs 0 to 2
        // only.
        count = std::min<size_t>(status.params.size(), numKnobs);
    }
    for (size_t i = 0; i < count; ++i)
    {
        auto* knob = knobParameter(i);
        // The gesture brackets let the host record the jump as one complete edit, as if the user
        // had moved the knob.
        knob->beginChangeGesture();
        knob->setValueNotifyingHost(home[i]);
        knob->endChangeGesture();
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's plug-in wrapper calls this for each new instance and owns the returned object.
    return new ZelvorinProcessor();
}
