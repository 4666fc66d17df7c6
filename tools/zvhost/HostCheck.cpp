// zvhost --check: the plug-in driven through JUCE's VST3 hosting the way strict
// validators and real hosts drive it. State calls stay on the message thread, as
// JUCE's VST3 host demands; only processBlock runs on threads of its own. This file
// holds the runner, the instances and audio set-ups, odd audio, buses and the editor.
#include "HostCheck.h"

#include "CheckAudio.h"
#include "CheckState.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <thread>

namespace juce
{
// JUCE's message pump on Linux (juce_linux_Messaging.cpp). runDispatchLoop can run
// only once per process and the modal loops are compiled out, so the check pumps
// the queue itself whenever the host's timers must run.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace zvcheck
{
// A small effect with state and two controls, for the steps that need an effect
// when the check was given none.
const char* const HostCheck::builtInEffect = R"(import("stdfaust.lib");
level = hslider("Level", 0.5, 0, 1, 0.01);
cutoff = hslider("Cutoff [unit:Hz]", 2000, 100, 10000, 1);
process = par(i, 2, fi.lowpass(1, cutoff) : *(level));
)";

// expectDry must look at the member, because the parameter has been moved from by then;
// effectSource therefore has to be declared before it. Without an effect the plug-in is expected
// to pass its input through bit for bit, and many steps add that test when expectDry is set.
HostCheck::HostCheck(juce::PluginDescription pluginDescription, juce::String source, bool display)
    : description(std::move(pluginDescription)), effectSource(std::move(source)), haveDisplay(display),
      expectDry(effectSource.isEmpty())
{
    formats.addFormat(new juce::VST3PluginFormat());
}

int HostCheck::run()
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    std::cout << "check: " << description.name << " " << description.version << " from "
              << description.fileOrIdentifier << (expectDry ? ", no effect" : ", with the given effect")
              << "\n";

    // The steps run in this order on one HostCheck. openAndClose compares with reference, so that
    // has to be filled before it runs.
    runStep("parameters of a fresh instance", &HostCheck::freshParameters);
    runStep("open and close, one at a time and four at once", &HostCheck::openAndClose);
    runStep("processing before prepareToPlay", &HostCheck::processBeforePrepare);
    runStep("sample rates and block sizes", &HostCheck::ratesAndBlockSizes);
    runStep("releaseResources, then process and prepare again", &HostCheck::releaseAndPrepareAgain);
    runStep("state: get, set, get", &HostCheck::stateRoundTrip);
    runStep("state brings parameter values back", &HostCheck::stateRestoresValues);
    runStep("broken states are ignored", &HostCheck::brokenStates);
    runStep("odd values inside a state", &HostCheck::oddStateValues);
    runStep("parameters at random, at 0 and at 1, value texts", &HostCheck::parameterValuesAndTexts);
    runStep("parameters stay the same after restores and builds", &HostCheck::parametersStayTheSame);
    runStep("automation while processing", &HostCheck::automationWhileProcessing);
    runStep("bypass while processing", &HostCheck::bypassWhileProcessing);
    runStep("state saved while processing", &HostCheck::stateWhileProcessing);
    runStep("silence in, silence out", &HostCheck::silence);
    runStep("non-finite input", &HostCheck::nonFiniteInput);
    runStep("bus layouts and mono", &HostCheck::busLayouts);
    runStep("editor", &HostCheck::editor);

    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    // Skipped steps are counted apart from the total and do not change the exit status.
    std::cout << "check: " << (passed + failed) << " steps, " << failed << " failing, " << skipped
              << " skipped, " << juce::String(seconds, 1) << " s\n";
    return failed == 0 ? 0 : 1;
}

// Runs one step with a Report of its own. A step tells of failure by adding problems, and an
// exception derived from std::exception becomes a problem too, so the steps after it still run.
void HostCheck::runStep(const char* name, Step step)
{
    // Flushed before the step starts, so that its name is already on screen if the plug-in crashes
    // or hangs.
    std::cout << "  " << name << " ... " << std::flush;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    Report report;
    try
    {
        (this->*step)(report);
    }
    catch (const std::exception& e)
    {
        report.problems.add(juce::String("exception: ") + e.what());
    }

    const auto seconds =
        " (" + juce::String((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 2) + " s)";
    // Problems are looked at first: a step that has any counts as failed even if it also marked
    // itself skipped.
    if (!report.problems.isEmpty())
    {
        ++failed;
        std::cout << "FAILED" << seconds << "\n";
    }
    else if (report.skipped)
    {
        ++skipped;
        std::cout << "skipped\n";
    }
    else
    {
        ++passed;
        std::cout << "ok" << seconds << "\n";
    }
    for (const auto& problem : report.problems)
        std::cout << "      problem: " << problem << "\n";
    // Notes are printed whatever the outcome, so a step can report a finding without failing.
    for (const auto& note : report.notes)
        std::cout << "      " << note << "\n";
    std::cout << std::flush;
}

// Opens an instance with the same channel set in and out, and with the effect loaded if one was
// given. On failure the problem is already in the report and the result is null, so callers simply
// return. prepareToPlay is left to the step, since several steps test what happens around it.
std::unique_ptr<Plugin> HostCheck::open(Report& report, const juce::AudioChannelSet& channels)
{
    juce::String error;
    auto plugin = formats.createPluginInstance(description, checkRate, checkBlock, error);
    if (plugin == nullptr)
    {
        report.problems.add("cannot open the plug-in: " + error);
        return nullptr;
    }
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(channels);
    layout.outputBuses.add(channels);
    if (!plugin->setBusesLayout(layout))
    {
        report.problems.add("the plug-in refused a " + channels.getDescription() + " layout");
        return nullptr;
    }
    // The effect travels as a restored state, the way a host would bring back a saved project.
    if (effectSource.isNotEmpty())
        setState(*plugin, stateFromSource(effectSource));
    return plugin;
}

// The plug-in must already be prepared for blocks of at least blockSize. The length comes from
// checkRate even when the plug-in runs at another rate, so the time it stands for varies.
void HostCheck::expectCleanAudio(Report& report, Plugin& plugin, int blockSize, const juce::String& when)
{
    const auto input = makeNoise(plugin.getTotalNumOutputChannels(), (int)(checkRate / 10), 7);
    // play works on a copy, which leaves input intact for the bit comparison below.
    const auto output = play(plugin, input, blockSize);
    const auto levels = measure(output);
    report.expect(levels.clean(), when + ": " + levels.describe());
    if (expectDry)
        report.expect(sameSamples(input, output), when + ": the dry signal did not come through unchanged");
}

// Keeps the message queue moving for about the given time. The clock is read between messages
// only, so a slow one can overrun it.
void HostCheck::pumpMessages(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    // Handles one pending message a turn and sleeps for a millisecond only when there was none,
    // which avoids a busy loop without slowing a full queue.
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

// Describes each parameter as one line of text, so that two instances can be compared as strings
// and a mismatch printed as it stands. Current values are left out, because they may change while
// the parameter itself stays the same.
juce::StringArray HostCheck::parameterSignature(Plugin& plugin)
{
    juce::StringArray lines;
    for (auto* parameter : plugin.getParameters())
    {
        juce::String id = "(no id)";
        // Only parameters that come from a hosted plug-in carry an ID; others keep the
        // placeholder.
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
            id = hosted->getParameterID();
        lines.add(id + " \"" + parameter->getName(1024) + "\" label \"" + parameter->getLabel() +
                  "\" steps " + juce::String(parameter->getNumSteps()) + " default " +
                  juce::String(parameter->getDefaultValue(), 6) +
                  (parameter->isAutomatable() ? " automatable" : "") +
                  (parameter->isMetaParameter() ? " meta" : "") +
                  (parameter == plugin.getBypassParameter() ? " bypass" : ""));
    }
    return lines;
}

juce::String HostCheck::signatureDifference(const juce::StringArray& expected,
                                            const juce::StringArray& actual)
{
    // Checked first, so that the loop below can use one index for both lists.
    if (expected.size() != actual.size())
        return juce::String(expected.size()) + " parameters became " + juce::String(actual.size());
    for (int i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i])
            return "parameter " + juce::String(i) + " was " + expected[i] + ", now " + actual[i];
    // An empty text means no difference, which is what callers test for.
    return {};
}

bool HostCheck::isSwitch(const juce::AudioProcessorParameter& parameter)
{
    // A parameter with exactly two steps counts as a switch even if it does not call itself
    // boolean.
    return parameter.isBoolean() || parameter.getNumSteps() == 2;
}

//==============================================================================
void HostCheck::openAndClose(Report& report)
{
    // Each instance is destroyed at the end of its round, before the next one opens. The messages
    // number them 2 to 6.
    for (int round = 0; round < 5; ++round)
    {
        auto plugin = open(report);
        if (plugin == nullptr)
            return;
        const auto difference = signatureDifference(reference, parameterSignature(*plugin));
        report.expect(difference.isEmpty(), "instance " + juce::String(round + 2) + ": " + difference);
    }

    // Four at once, each processing on its own thread as a host with several
    // tracks does.
    const double rates[] = {44100.0, 48000.0, 96000.0, 192000.0};
    // 1023 is there as a size that is no power of two.
    const int blocks[] = {64, 256, 512, 1023};
    std::vector<std::unique_ptr<Plugin>> plugins;
    // All four are opened and prepared here, one after the other, before any audio thread starts.
    for (int i = 0; i < 4; ++i)
    {
        plugins.push_back(open(report));
        if (plugins.back() == nullptr)
            return;
        plugins.back()->prepareToPlay(rates[i], blocks[i]);
    }

    // outputs gets its four elements now, so each thread assigns to its own and the vector does
    // not reallocate under them.
    std::vector<juce::AudioBuffer<float>> inputs, outputs(4);
    // A quarter of a second at each rate, for example 11025 samples at 44100 Hz. Every instance
    // gets another seed, so audio that strayed from one to another would show in the dry
    // comparison.
    for (int i = 0; i < 4; ++i)
        inputs.push_back(makeNoise(2, (int)(rates[i] / 4), 100 + i));
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back(
                [&, i] { outputs[(size_t)i] = play(*plugins[(size_t)i], inputs[(size_t)i], blocks[i]); });
        // Joined before the results are read; the lambdas also refer to locals of this method.
        for (auto& thread : threads)
            thread.join();
    }
    for (int i = 0; i < 4; ++i)
    {
        const auto levels = measure(outputs[(size_t)i]);
        const auto name = "instance at " + juce::String(rates[i]) + " Hz";
        report.expect(levels.clean(), name + ": " + levels.describe());
        if (expectDry)
            report.expect(sameSamples(inputs[(size_t)i], outputs[(size_t)i]),
                          name + ": the dry signal changed");
    }

    // Closed neither in the order of opening nor in reverse, so that anything the instances share
    // must outlast whichever goes first.
    for (int index : {2, 0, 3, 1})
        plugins[(size_t)index].reset();
}

void HostCheck::processBeforePrepare(Report& report)
{
    auto plugin = open(report);
    if (plugin == nullptr)
        return;
    const auto input = makeNoise(2, checkBlock, 3);
    // Both calls below work on this one copy in turn, so the levels show what is left after the
    // second.
    auto output = input;
    juce::MidiBuffer midi;
    plugin->processBlock(output, midi);
    plugin->processBlockBypassed(output, midi);
    const auto levels = measure(output);
    // Only NaN and infinity count as problems here; level and dry signal are tested once the
    // plug-in is prepared.
    report.expect(levels.nonFinite == 0, "before prepareToPlay: " + levels.describe());
    if (sameSamples(input, output))
        report.notes.add("JUCE's host passes nothing to a plug-in that was not prepared");

    plugin->prepareToPlay(checkRate, checkBlock);
    expectCleanAudio(report, *plugin, checkBlock, "after prepareToPlay");
}

void HostCheck::ratesAndBlockSizes(Report& report)
{
    auto plugin = open(report);
    if (plugin == nullptr)
        return;

    // Four rates by six block sizes make 24 set-ups, all on one instance and without
    // releaseResources in between, so whatever one leaves behind meets the next.
    int setUps = 0;
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0})
        for (int block : {1, 32, 64, 256, 1023, 4096})
        {
            plugin->prepareToPlay(rate, block);
            ++setUps;
            const auto name = juce::String(rate) + " Hz, blocks of " + juce::String(block);

            // The announced size, then the fewer samples a host may pass. Never more:
            // VST3 forbids it, and JUCE's wrapper copies the host's buffers into
            // scratch buffers of the announced size.
            const int sizes[] = {block,
                                 block,
                                 1,
                                 std::max(1, block / 2),
                                 std::max(1, block - 1),
                                 1 + random.nextInt(block),
                                 1 + random.nextInt(block),
                                 block};
            // Walks round the eight sizes, starting over for each set-up.
            size_t next = 0;
            // At 48000 Hz, blocks of 32 give max(256, 960) = 960 samples, and blocks of 4096 give
            // 32768. No size in the list exceeds block, so 8 * block samples are enough to use
            // every entry at least once.
            const auto length = std::max(8 * block, (int)(rate * 0.02));
            const auto input = makeNoise(2, length, (juce::int64)rate + block);
            auto output = input;
            playInPlace(*plugin, output, [&] { return sizes[next++ % std::size(sizes)]; });

            juce::AudioBuffer<float> empty(2, 0);
            juce::MidiBuffer midi;
            // A block of no samples. output is already complete, so this only shows that the call
            // returns.
            plugin->processBlock(empty, midi);

            const auto levels = measure(output);
            report.expect(levels.clean(), name + ": " + levels.describe());
            if (expectDry)
                report.expect(sameSamples(input, output), name + ": the dry signal changed");
        }
    report.notes.add(juce::String(setUps) + " set-ups, blocks from 0 samples to the announced size");
}

void HostCheck::releaseAndPrepareAgain(Report& report)
{
    auto plugin = open(report);
    if (plugin == nullptr)
        return;
    plugin->prepareToPlay(checkRate, checkBlock);
    expectCleanAudio(report, *plugin, checkBlock, "prepared");

    plugin->releaseResources();
    const auto input = makeNoise(2, checkBlock, 11);
    auto output = input;
    juce::MidiBuffer midi;
    // A host may call this late. What comes out is left open, as long as it is finite.
    plugin->processBlock(output, midi);
    report.expect(measure(output).nonFinite == 0, "released: non-finite output");
    // The second release in a row, with no prepareToPlay between them.
    plugin->releaseResources();

    plugin->prepareToPlay(44100.0, 256);
    expectCleanAudio(report, *plugin, 256, "prepared again at 44100 Hz");
    plugin->prepareToPlay(96000.0, 1024); // without a release in between
    expectCleanAudio(report, *plugin, 1024, "prepared twice in a row");
    plugin->releaseResources();
    plugin->prepareToPlay(checkRate, checkBlock);
    expectCleanAudio(report, *plugin, checkBlock, "released and prepared once more");

    // Suspend and resume in quick succession, as hosts do when the audio device changes.
    const int blocks[] = {1, 64, 512, 4096};
    // The rate alternates between 44100 and 96000 Hz while the block size is drawn at random, so
    // sizes may repeat but the rate changes every time. Four blocks are played after each resume,
    // and only the levels are judged.
    for (int round = 0; round < 10; ++round)
    {
        plugin->releaseResources();
        const auto block = blocks[random.nextInt((int)std::size(blocks))];
        plugin->prepareToPlay(round % 2 == 0 ? 44100.0 : 96000.0, block);
        const auto levels = measure(play(*plugin, makeNoise(2, 4 * block, round), block));
        report.expect(levels.clean(), "resumed " + juce::String(round + 1) + " times: " + levels.describe());
    }
}

void HostCheck::silence(Report& report)
{
    auto plugin = open(report);
    if (plugin == nullptr)
        return;
    plugin->prepareToPlay(checkRate, checkBlock);

    juce::AudioBuffer<float> quiet(2, (int)checkRate);
    quiet.clear();
    const auto fromStart = measure(play(*plugin, quiet, checkBlock));
    // The peak is not judged here, because an effect may make sound by itself. That is only noted,
    // and only above 1.0e-5, which is -100 dB; without an effect the output must be exactly zero.
    report.expect(fromStart.nonFinite == 0 && fromStart.subnormal == 0, "silence: " + fromStart.describe());
    if (expectDry)
        report.expect(fromStart.peak == 0.0f, "silence came out as " + fromStart.describe());
    else if (fromStart.peak > 1.0e-5f)
        report.notes.add("the effect sounds on silence: " + fromStart.describe());

    // A tail decays without denormals; a quarter second of noise, then the tail.
    const auto tail = std::min(plugin->getTailLengthSeconds(), 20.0);
    // The tail is capped at 20 s above, so that an effect reporting a very long or endless one
    // does not stall the check.
    const auto noiseLength = (int)(checkRate / 4);
    // The silence lasts one second longer than the tail: a tail of 2 s gives 0.25 s of noise and 3
    // s of silence.
    auto input = makeNoise(2, noiseLength + (int)(checkRate * (tail + 1.0)), 23);
    input.clear(noiseLength, input.getNumSamples() - noiseLength);
    const auto output = play(*plugin, input, checkBlock);
    const auto after = measure(output, noiseLength);
    // The silence is at least a second long, so this half second holds none of the noise.
    const auto end = measure(output, output.getNumSamples() - (int)(checkRate / 2));
    // The effect may still ring here, so its level is left to the note, while subnormal samples,
    // which can slow processing badly, are a problem.
    report.expect(after.nonFinite == 0 && after.subnormal == 0, "after the noise: " + after.describe());
    if (expectDry)
        report.expect(after.peak == 0.0f, "after the noise: " + after.describe());
    report.notes.add("last half second of " + juce::String(tail + 1.0) + " s of silence: " + end.describe());
}

void HostCheck::nonFiniteInput(Report& report)
{
    struct Case
    {
        const char* name;
        float value;
    };
    const Case cases[] = {{"NaN", std::numeric_limits<float>::quiet_NaN()},
                          {"+inf", std::numeric_limits<float>::infinity()},
                          {"-inf", -std::numeric_limits<float>::infinity()}};
    for (const auto& c : cases)
    {
        // A new instance for each value, so that damage done by one cannot colour the result of
        // the next.
        auto plugin = open(report);
        if (plugin == nullptr)
            return;
        plugin->prepareToPlay(checkRate, 256);
        // Taken before the burst, to try further down whether restoring it revives an effect that
        // has stopped.
        const auto state = getState(*plugin);

        // Half a second of noise with a burst of bad samples at 0.2 s in the left channel.
        auto input = makeNoise(2, (int)checkRate, 29);
        const int burstStart = (int)(checkRate / 5), burstEnd = burstStart + 64;
        // Every fourth of 64 samples is replaced, which makes the 16 named in the note below. The
        // right channel stays clean.
        for (int i = burstStart; i < burstEnd; i += 4)
            input.setSample(0, i, c.value);
        const auto output = play(*plugin, input, 256);

        // The output is judged before and after the burst. Bad samples that come out during it are
        // only counted for the note.
        const auto before = measure(output, 0, burstStart);
        const auto later = measure(output, burstEnd);
        const auto lastBad = lastNonFinite(output);
        report.expect(before.clean(), juce::String(c.name) + ": before the burst: " + before.describe());
        // The first sample after the burst counts as 1, so a last bad sample at burstEnd + 9 is
        // reported as 10 samples after it.
        report.expect(later.nonFinite == 0, juce::String(c.name) + ": " + juce::String(later.nonFinite) +
                                                " non-finite samples after the burst, the last " +
                                                juce::String(lastBad - burstEnd + 1) + " samples after it");
        report.expect(later.subnormal == 0 && later.peak <= 1.0f,
                      juce::String(c.name) + ": after the burst: " + later.describe());

        juce::String what = juce::String(c.name) + ": " +
                            juce::String(measure(output, burstStart, 64).nonFinite) +
                            " of 16 bad samples came out non-finite";
        // Leaves a tenth of a second after the burst for a change-over before deciding what is
        // playing.
        const auto settled = burstEnd + (int)(checkRate / 10);
        if (!expectDry)
        {
            // Output equal to the input bit for bit is taken to mean that the effect no longer
            // runs. Either outcome is only noted, as long as the samples are finite and within
            // full scale.
            const bool dryAfter = sameSamples(input, output, settled);
            what << (dryAfter ? "; the effect stopped, the dry signal plays from then on"
                              : "; the effect plays on");
            if (dryAfter)
            {
                setState(*plugin, state);
                const auto again = makeNoise(2, (int)(checkRate / 5), 31);
                // settled - burstEnd is again a tenth of a second, so the first half of the new
                // noise is passed over and the second half compared.
                what << (sameSamples(again, play(*plugin, again, 256), settled - burstEnd)
                             ? "; restoring the state does not bring it back"
                             : "; restoring the state brings it back");
            }
        }
        report.notes.add(what);
    }
}

void HostCheck::busLayouts(Report& report)
{
    auto plugin = open(report);
    if (plugin == nullptr)
        return;
    struct Case
    {
        const char* name;
        juce::AudioChannelSet input, output;
        bool accepted;
    };
    // The last field says whether the plug-in has to accept the layout. Being wrongly accepted is
    // as much a problem as being wrongly refused.
    const Case cases[] = {
        {"stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true},
        {"mono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true},
        {"mono in, stereo out", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false},
        {"stereo in, mono out", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false},
        {"5.1", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false},
        // VST3 lets a host switch buses off at will; the wrapper then feeds silence.
        {"input switched off", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(), true},
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.input);
        layout.outputBuses.add(c.output);
        // This only asks; the layouts that get applied follow below. The message names what the
        // plug-in did, so an expected layout that fails reads "refused".
        report.expect(plugin->checkBusesLayoutSupported(layout) == c.accepted,
                      juce::String(c.name) + (c.accepted ? " refused" : " accepted"));
    }

    juce::AudioProcessor::BusesLayout noInput;
    noInput.inputBuses.add(juce::AudioChannelSet::disabled());
    noInput.outputBuses.add(juce::AudioChannelSet::stereo());
    // If the layout cannot be set, only the audio test is left out; the return to stereo below is
    // tried either way.
    if (plugin->setBusesLayout(noInput))
    {
        plugin->prepareToPlay(checkRate, checkBlock);
        // The buffer holds noise although the input is off, so without an effect any sound that
        // comes out would be host data leaking through.
        const auto output = play(*plugin, makeNoise(2, (int)(checkRate / 10), 37), checkBlock);
        const auto levels = measure(output);
        report.expect(levels.clean(), "input switched off: " + levels.describe());
        if (expectDry)
            report.expect(levels.peak == 0.0f, "input switched off, no effect: " + levels.describe());
    }

    // Back to the layout it started with.
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add(juce::AudioChannelSet::stereo());
    stereo.outputBuses.add(juce::AudioChannelSet::stereo());
    // Resources are released before the layout changes, and the plug-in is prepared afresh for the
    // new one.
    plugin->releaseResources();
    report.expect(plugin->setBusesLayout(stereo), "stereo refused after the input was switched off");
    plugin->prepareToPlay(checkRate, checkBlock);
    expectCleanAudio(report, *plugin, checkBlock, "stereo again");
    // Closes the stereo instance before the mono one opens.
    plugin.reset();

    auto mono = open(report, juce::AudioChannelSet::mono());
    if (mono == nullptr)
        return;
    // Asks the instance for its real channel counts, since a layout reported as set need not show
    // in them.
    report.expect(mono->getTotalNumInputChannels() == 1 && mono->getTotalNumOutputChannels() == 1,
                  "mono instance has " + juce::String(mono->getTotalNumInputChannels()) + " in, " +
                      juce::String(mono->getTotalNumOutputChannels()) + " out");
    mono->prepareToPlay(checkRate, checkBlock);
    expectCleanAudio(report, *mono, checkBlock, "mono");
    // Not prepared again, so 100 has to stay within checkBlock.
    expectCleanAudio(report, *mono, 100, "mono in blocks of 100");
}

void HostCheck::editor(Report& report)
{
    if (!haveDisplay)
    {
        // Set before anything is opened. Without a problem in the report, runStep counts the step
        // as skipped rather than passed.
        report.skipped = true;
        report.notes.add("no X display");
        return;
    }
    auto plugin = open(report);
    if (plugin == nullptr)
        return;
    report.expect(plugin->hasEditor(), "the plug-in says it has no editor");
    plugin->prepareToPlay(checkRate, 256);

    // Shows the editor for the given time, running meanwhile between short spells of message
    // handling. All of it happens on the calling thread, so the editor and the parameter changes
    // do not run at the same moment.
    auto showFor = [&](int milliseconds, const std::function<void()>& meanwhile)
    {
        // The caller owns the editor that this returns, hence the unique_ptr.
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
        if (editor == nullptr)
        {
            report.problems.add("no editor was created");
            return;
        }
        editor->setVisible(true);
        editor->addToDesktop(0);
        report.expect(editor->getWidth() > 0 && editor->getHeight() > 0,
                      "editor of " + juce::String(editor->getWidth()) + " x " +
                          juce::String(editor->getHeight()));
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            if (meanwhile)
                meanwhile();
            // With 5 ms a turn, the 500 ms below allow for at most about 100 parameter changes.
            pumpMessages(5);
        }
        // Deleted by hand before the last pumping, so that messages left over from closing the
        // window are handled while the plug-in still exists.
        editor.reset();
        pumpMessages(20);
    };

    // Reopened on the same instance, so that state left by a closed editor meets the next one.
    for (int round = 0; round < 3; ++round)
        showFor(150, {});

    // Open while processing, with automation from the host.
    AudioThread audio(*plugin, 256, 0);
    // audio is declared after plugin, so on any way out its destructor joins the thread before the
    // plug-in goes.
    const auto& parameters = plugin->getParameters();
    showFor(500,
            [&]
            {
                auto* parameter = parameters[random.nextInt(parameters.size())];
                // Bypass is left alone, as switching it on would take the effect out of the test.
                // A draw that hits it changes nothing in that turn.
                if (parameter != plugin->getBypassParameter())
                    parameter->setValue(random.nextFloat());
            });
    // The thread must have ended before its levels and block count are read.
    audio.stop();
    report.expect(audio.levels().clean(), "output while the editor was open: " + audio.levels().describe());
    report.notes.add("opened 4 times, once while processing " + juce::String(audio.blocks()) + " blocks");
}
} // namespace zvcheck

int runHostCheck(const juce::String& bundlePath, const juce::String& effectSource, bool haveDisplay)
{
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat vst3;
    // A bundle may describe several plug-ins; the first one found is checked.
    vst3.findAllTypesForFile(found, bundlePath);
    if (found.isEmpty())
    {
        std::cerr << "zvhost: no VST3 plug-in found in " << bundlePath << std::endl;
        return 1;
    }
    // The description is passed by value, so the check keeps its own copy. The result is 0 if no
    // step failed, else 1, the same value as for a bundle without a plug-in.
    return zvcheck::HostCheck(*found[0], effectSource, haveDisplay).run();
}
