// Build requests, their results and the status: the one road every effect
// takes from source text to the audio path.
#include "core/ReadyText.h"
#include "core/StatusTexts.h"
#include "core/TextBytes.h"
#include "core/ZelvorinProcessor.h"

#include "pipeline/ControlValues.h"
#include "pipeline/PromptTexts.h"

namespace
{
juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), (int)text.size());
}

// The pipeline's trim ends its result in a line feed, which a history entry must not carry.
juce::String trimmedText(const juce::String& text)
{
    auto trimmed = zelvorin::trimWhitespace(text.toStdString());
    if (!trimmed.empty())
        trimmed.pop_back();
    return fromUtf8(trimmed);
}

juce::String failureHead(int stage)
{
    switch (stage)
    {
        case 0: return StatusTexts::checkFailed;
        case 1: return StatusTexts::compileFailed;
        case 2: return StatusTexts::testFailed;
        default: return {};
    }
}
} // namespace

Status ZelvorinProcessor::getStatus() const
{
    std::lock_guard<std::mutex> lock(stateLock);
    return status;
}

void ZelvorinProcessor::setStatus(int kind, const juce::String& message, const juce::String& details)
{
    {
        std::lock_guard<std::mutex> lock(stateLock);
        status.kind = kind;
        status.message = message;
        status.details = details;
    }
    announceChange();
}

// Every change of the status, the identity or the effect comes through here,
// after the state it changed: the one place where the host hears of them.
void ZelvorinProcessor::announceChange()
{
    changeBroadcaster.sendChangeMessage();
    tellHostIfStateChanged();
}

void ZelvorinProcessor::requestBuild(const juce::String& sourceToBuild, const juce::String& requestToKeep,
                                     std::optional<Knobs> knobs, std::optional<Identity> newIdentity)
{
    // What is built is what is shown and saved afterwards, so it must read the
    // same everywhere: a preset's "\uD800" or JUCE's own paste can carry
    // ill-formed text this far.
    const auto newSource = wellFormed(sourceToBuild);
    const auto newRequest = wellFormed(requestToKeep);
    keepRequest(newRequest);
    bool effectPlaying = false;
    {
        std::lock_guard<std::mutex> lock(stateLock);
        effectPlaying = source.isNotEmpty();
    }
    setStatus(Status::building, StatusTexts::building, {});

    const int generation = ++buildGeneration;
    buildThread.addJob(
        [this, newSource, newRequest, knobs, newIdentity, effectPlaying, generation]
        { buildJob(newSource, newRequest, knobs, newIdentity, effectPlaying, generation); });
}

void ZelvorinProcessor::buildJob(juce::String jobSource, juce::String jobRequest, std::optional<Knobs> knobs,
                                 std::optional<Identity> jobIdentity, bool isModification, int generation)
{
    juce::Thread::setCurrentThreadName("Zelvorin build");
    if (buildGeneration.load() != generation)
        return;

    FinishedBuild finished;
    finished.source = jobSource;
    finished.request = jobRequest;
    finished.knobsGiven = knobs.has_value();
    if (knobs)
        finished.knobs = *knobs;
    finished.identity = std::move(jobIdentity);
    finished.isModification = isModification;
    finished.resetKnobs = !finished.knobsGiven;
    finished.result = runBuild(jobSource, sampleRate.load(), true);

    // Dropped here, on the build thread, when a newer request, a clear, a
    // restore or the destructor overtook this job. The check shares the lock
    // with the clears and restores that empty pendingResult after bumping the
    // generation, so none can slip in between it and the post.
    bool posted = false;
    {
        std::lock_guard<std::mutex> lock(stateLock);
        if (buildGeneration.load() == generation)
        {
            pendingResult = std::move(finished);
            posted = true;
        }
    }
    if (posted)
        triggerAsyncUpdate();
}

zelvorin::BuildResult ZelvorinProcessor::runBuild(const juce::String& buildSource, double rate, bool strictCpu) const
{
    zelvorin::BuildRequest buildRequest;
    buildRequest.source = buildSource.toStdString();
    buildRequest.engine = 0;
    buildRequest.sampleRate = rate;
    buildRequest.libraryFolder = faustLibraryFolder;
    buildRequest.strictCpu = strictCpu;
    return zelvorin::buildEffect(buildRequest);
}

void ZelvorinProcessor::handleAsyncUpdate()
{
    std::optional<FinishedBuild> finished;
    {
        std::lock_guard<std::mutex> lock(stateLock);
        finished.swap(pendingResult);
    }
    if (finished)
        applyBuildResult(std::move(*finished));
}

void ZelvorinProcessor::applyBuildResult(FinishedBuild finished)
{
    auto& result = finished.result;
    if (!result.ok)
    {
        const auto report = fromUtf8(result.message);
        bool effectPlaying = false;
        {
            std::lock_guard<std::mutex> lock(stateLock);
            failedSource = finished.source;
            failedReport = report;
            status.lastBuildFailed = true;
            effectPlaying = source.isNotEmpty();
        }
        auto head = failureHead(result.stage);
        if (effectPlaying)
            head += StatusTexts::previousStillPlaying;
        setStatus(Status::failed, head, report);
        return;
    }

    auto params = result.instance->params;
    const auto label = fromUtf8(zelvorin::engineName(result.engine));

    // Knobs first, so the new effect hears these positions from its first block.
    for (size_t i = 0; i < (size_t)numKnobs; ++i)
    {
        if (finished.knobsGiven)
            knobParameter(i)->setValueNotifyingHost(finished.knobs[i]);
        else if (finished.resetKnobs && i < params.size())
            knobParameter(i)->setValueNotifyingHost(zelvorin::normalise(params[i], params[i].init));
    }

    installEffect(std::move(result.instance));
    const auto ready = readyText(result.compileMs, result.testMs, result.cpuPercent, params.size(), numKnobs);

    {
        std::lock_guard<std::mutex> lock(stateLock);
        source = finished.source;
        failedSource.clear();
        failedReport.clear();
        status.lastBuildFailed = false;
        status.params = params;
        status.engineName = label;
    }
    publishParams(params);

    const auto knobs = currentKnobs();
    juce::String newName;
    if (!finished.identity && !finished.isModification)
        newName = presetLibrary.pickEffectName();

    {
        std::lock_guard<std::mutex> lock(stateLock);
        const auto trimmedRequest = trimmedText(finished.request);
        if (finished.identity)
        {
            identity = *finished.identity;
            if (!identity.keepHomeKnobs)
                identity.homeKnobs = knobs;
            identity.keepHomeKnobs = false;
            if (identity.rebasePending)
            {
                identity.baseSource = finished.source;
                identity.baseKnobs = knobs;
                identity.rebasePending = false;
            }
        }
        else if (!finished.isModification)
        {
            identity = Identity();
            identity.effectName = newName;
            identity.history = trimmedRequest;
            identity.homeKnobs = knobs;
            identity.unsaved = true;
        }
        else
        {
            identity.homeKnobs = knobs;
            if (trimmedRequest.isNotEmpty() && !identity.history.endsWith(trimmedRequest))
                identity.history = identity.history.isEmpty() ? trimmedRequest
                                                              : identity.history + "\nThen: " + trimmedRequest;
            if (identity.presetId.isEmpty())
                identity.unsaved = true;
        }
    }

    juce::StringArray notes;
    for (const auto& note : result.notes)
        notes.add(fromUtf8(note));
    setStatus(Status::ready, ready, notes.joinIntoString("\n"));
}

void ZelvorinProcessor::installEffect(std::unique_ptr<zelvorin::EffectInstance> instance)
{
    std::lock_guard<std::mutex> lock(effectLock);
    if (instance != nullptr)
        instance->initInstance(sampleRate.load());
    effectSlot.postInstance(std::move(instance));
}

// Shared by clearEffect and a restore without a source. Any result already
// posted belongs to the overtaken builds and must not be applied afterwards.
void ZelvorinProcessor::dropEffectAndGoIdle(bool resetFailure)
{
    ++buildGeneration;
    installEffect(nullptr);
    {
        std::lock_guard<std::mutex> lock(stateLock);
        pendingResult.reset();
        source.clear();
        status.params.clear();
        if (resetFailure)
        {
            status.lastBuildFailed = false;
            failedSource.clear();
        }
        identity = Identity();
    }
    publishParams({});
    setStatus(Status::idle, StatusTexts::idleMessage, StatusTexts::idleDetails);
}

void ZelvorinProcessor::clearEffect()
{
    dropEffectAndGoIdle(true);
}
