// The project description and the two prompts the musician pastes into a chat.
#include "core/ProjectDescription.h"
#include "core/ZelvorinProcessor.h"
#include "pipeline/PromptTexts.h"

namespace
{
// The caller passes in the playback values; only the host's description and the plug-in format's
// name, such as VST3, are looked up here.
HostFacts readHostFacts(double rate, double bpm, int numerator, int denominator, bool playing,
                        juce::AudioProcessor::WrapperType wrapper)
{
    HostFacts facts;
    facts.hostDescription = juce::PluginHostType().getHostDescription();
    facts.wrapperName = juce::AudioProcessor::getWrapperTypeDescription(wrapper);
    facts.sampleRate = rate;
    facts.bpm = bpm;
    facts.numerator = numerator;
    facts.denominator = denominator;
    facts.playing = playing;
    return facts;
}
} // namespace

std::string ZelvorinProcessor::projectInfo() const
{
    // Each atomic is loaded on its own, and relaxed order doesn't promise that tempo, meter and
    // playing flag stem from the same moment.
    const auto facts = readHostFacts(sampleRate.load(), hostBpm.load(std::memory_order_relaxed),
                                     hostNumerator.load(std::memory_order_relaxed),
                                     hostDenominator.load(std::memory_order_relaxed),
                                     hostPlaying.load(std::memory_order_relaxed), wrapperType);
    std::string track;
    {
        // The name is copied under the lock, so describeProject runs without holding it.
        std::lock_guard<std::mutex> lock(stateLock);
        track = trackName.toStdString();
    }
    return describeProject(facts, track, analyzer);
}

juce::String ZelvorinProcessor::hostSummary() const
{
    // Uses the same facts as projectInfo but neither track name nor analyzer, so no lock is
    // needed.
    const auto facts = readHostFacts(sampleRate.load(), hostBpm.load(std::memory_order_relaxed),
                                     hostNumerator.load(std::memory_order_relaxed),
                                     hostDenominator.load(std::memory_order_relaxed),
                                     hostPlaying.load(std::memory_order_relaxed), wrapperType);
    return juce::String::fromUTF8(summariseHost(facts).c_str());
}

juce::String ZelvorinProcessor::makePrompt(const juce::String& newRequest) const
{
    // Takes the request from the argument, not the stored one. Text crosses to std::string and
    // back as UTF-8, which keeps accented letters whole.
    return juce::String::fromUTF8(zelvorin::buildPrompt(newRequest.toStdString(), projectInfo()).c_str());
}

juce::String ZelvorinProcessor::makeFixPrompt() const
{
    // Must come before the lock: projectInfo takes stateLock itself, and locking a std::mutex
    // twice on one thread can deadlock.
    const auto description = projectInfo();
    std::lock_guard<std::mutex> lock(stateLock);
    return juce::String::fromUTF8(zelvorin::buildFixPrompt(request.toStdString(), failedSource.toStdString(),
                                                           failedReport.toStdString(), description)
                                      .c_str());
}
