// zvhost --check: parameters, their texts, automation and bypass.
#include "HostCheck.h"

#include "CheckAudio.h"
#include "CheckState.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

namespace zvcheck
{
// Opens an instance and checks what a host reads before any audio has run: parameter names, ids,
// ranges, tail length and programs. prepareToPlay is not called here, so all of it has to be
// answered without it.
void HostCheck::freshParameters(Report& report)
{
    auto plugin = open(report);
    if (plugin == nullptr)
        return;
    // parametersStayTheSame compares later instances against this list, so this step has to run
    // before that one.
    reference = parameterSignature(*plugin);

    const auto& parameters = plugin->getParameters();
    report.expect(!parameters.isEmpty(), "no parameters");
    report.expect(plugin->getBypassParameter() != nullptr, "no bypass parameter");
    // insert returns a pair whose second member is false when the entry was already there, which
    // turns these sets into duplicate detectors: the second parameter with the same name or id is
    // the one reported.
    std::set<juce::String> names, ids;
    for (auto* parameter : parameters)
    {
        const auto name = parameter->getName(1024);
        const auto value = parameter->getValue(), fallback = parameter->getDefaultValue();
        report.expect(name.isNotEmpty(), "a parameter without a name");
        report.expect(names.insert(name).second, "two parameters named " + name);
        // Only hosted parameters carry an id. Any other kind is skipped here and still gets the
        // name and range checks.
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
            report.expect(ids.insert(hosted->getParameterID()).second,
                          "two parameters with the id " + hosted->getParameterID());
        // A NaN fails both comparisons, so it is reported like a value outside 0 to 1.
        report.expect(value >= 0.0f && value <= 1.0f, name + " starts at " + juce::String(value));
        report.expect(fallback >= 0.0f && fallback <= 1.0f,
                      name + " has the default " + juce::String(fallback));
    }
    // An infinite tail is reported as a problem too, not only a negative one or NaN.
    const auto tail = plugin->getTailLengthSeconds();
    report.expect(std::isfinite(tail) && tail >= 0.0, "tail of " + juce::String(tail) + " s");
    report.notes.add(juce::String(parameters.size()) + " parameters, latency " +
                     juce::String(plugin->getLatencySamples()) + " samples, tail " + juce::String(tail) +
                     " s");

    const auto programs = plugin->getNumPrograms();
    // Each program is selected and read back before its name is fetched. The name itself is not
    // judged; the call only has to return. With no programs the loop does nothing.
    for (int program = 0; program < programs; ++program)
    {
        plugin->setCurrentProgram(program);
        report.expect(plugin->getCurrentProgram() == program,
                      "program " + juce::String(program) + " could not be chosen");
        plugin->getProgramName(program);
    }
    report.notes.add(juce::String(programs) + " programs for the host, " +
                     juce::String(plugin->getBusCount(true)) + " input and " +
                     juce::String(plugin->getBusCount(false)) + " output buses");
}

// Works in two passes: first audio is played with all parameters at random or extreme values, then
// each parameter's value is turned into text and back. The second pass asks for texts of given
// values and does not set the parameters.
void HostCheck::parameterValuesAndTexts(Report& report)
{
    auto plugin = open(report);
    if (plugin == nullptr)
        return;
    plugin->prepareToPlay(checkRate, checkBlock);
    const auto& parameters = plugin->getParameters();
    auto* bypass = plugin->getBypassParameter();

    for (const char* round : {"random", "0", "1", "random again"})
    {
        // Bypass is in this list and is set along with the rest, so the round at 1 also switches
        // it on.
        for (auto* parameter : parameters)
        {
            const auto text = juce::String(round);
            // nextFloat stays below 1, so the random rounds can't be relied on to reach the ends
            // of the range. The rounds named 0 and 1 hit them exactly.
            parameter->setValue(text == "0" ? 0.0f : text == "1" ? 1.0f : random.nextFloat());
        }
        // A fifth of a second: 48000 / 5 = 9600 samples on each of two channels.
        const auto input = makeNoise(2, (int)(checkRate / 5), 13);
        const auto output = play(*plugin, input, checkBlock);
        const auto levels = measure(output);
        report.expect(levels.clean(), juce::String("all at ") + round + ": " + levels.describe());
        if (expectDry)
            report.expect(sameSamples(input, output),
                          juce::String("all at ") + round + ": the dry signal changed");
    }

    for (auto* parameter : parameters)
    {
        const auto name = parameter->getName(64);
        for (float value : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
        {
            const auto text = parameter->getText(value, 1024);
            report.expect(text.isNotEmpty(), name + ": no text for " + juce::String(value));
            const auto back = parameter->getValueForText(text);
            report.expect(std::isfinite(back) && back >= 0.0f && back <= 1.0f,
                          name + ": \"" + text + "\" reads back as " + juce::String(back));
            // The close match is asked for only when no effect plays; with one, the value read
            // back just has to be finite and within 0 to 1. The tolerance leaves room for rounded
            // texts: 0.25 read back as 0.255 passes, as 0.26 it fails. Switches are left out
            // because in-between values such as 0.25 can't survive on them.
            if (expectDry && !isSwitch(*parameter))
                report.expect(std::abs(back - value) < 0.006f,
                              name + ": \"" + text + "\" reads back as " + juce::String(back));
        }
        report.expect(parameter->getCurrentValueAsText().isNotEmpty(), name + ": no text for its value");
        // The results of these four calls are dropped; they are made because hosts make them, and
        // only have to return.
        parameter->getLabel();
        parameter->isDiscrete();
        parameter->isOrientationInverted();
        parameter->getAllValueStrings();
    }
    if (bypass != nullptr)
        report.expect(bypass->getText(0.0f, 64) != bypass->getText(1.0f, 64),
                      "bypass on and off read the same: " + bypass->getText(0.0f, 64));
}

// Takes one instance through a series of state changes and compares its parameter signature with
// the reference from freshParameters after each, since a host keeps relying on the list it read
// first.
void HostCheck::parametersStayTheSame(Report& report)
{
    auto plugin = open(report);
    if (plugin == nullptr)
        return;
    plugin->prepareToPlay(checkRate, checkBlock);
    auto expectSame = [&](const juce::String& when)
    {
        const auto difference = signatureDifference(reference, parameterSignature(*plugin));
        report.expect(difference.isEmpty(), when + ": " + difference);
    };
    expectSame("opened");
    setState(*plugin, getState(*plugin));
    expectSame("after restoring its own state");
    // From here on the instance has no effect, even if open gave it one, so the text read below is
    // the one without an effect.
    setState(*plugin, stateFromSource({}));
    expectSame("after restoring a state without an effect");

    const auto& parameters = plugin->getParameters();
    const auto textBefore = parameters.isEmpty() ? juce::String() : parameters[0]->getText(0.5f, 64);
    // Without an effect source the built-in effect is used, so this step tests a real effect even
    // when the rest of the run expects a dry signal.
    const auto source = effectSource.isNotEmpty() ? effectSource : juce::String(builtInEffect);
    setState(*plugin, stateFromSource(source));
    expectSame("after an effect was built");
    const auto input = makeNoise(2, (int)(checkRate / 5), 17);
    const auto output = play(*plugin, input, checkBlock);
    expectSame("after the effect played");
    // The reverse of the dry check: the effect has to alter the noise, or it counts as not
    // playing.
    report.expect(!sameSamples(input, output), "the restored effect does not play");
    const auto levels = measure(output);
    report.expect(levels.clean(), "the restored effect: " + levels.describe());
    if (!parameters.isEmpty())
        report.notes.add("first parameter at 0.5 reads \"" + textBefore + "\" without the effect, \"" +
                         parameters[0]->getText(0.5f, 64) + "\" with it");
}

// Changes parameters from the message thread and a second thread while a third processes audio,
// then sets a final value for each and checks that those values survive in the plug-in's state.
// Bypass is left alone throughout.
void HostCheck::automationWhileProcessing(Report& report)
{
    auto plugin = open(report);
    if (plugin == nullptr)
        return;
    constexpr int block = 256;
    plugin->prepareToPlay(checkRate, block);
    const auto& parameters = plugin->getParameters();
    auto* bypass = plugin->getBypassParameter();
    // Starts with the current values because bypass is never set below: its entry must still hold
    // the starting value when everything is compared at the end.
    std::vector<float> last((size_t)parameters.size());
    for (int i = 0; i < parameters.size(); ++i)
        last[(size_t)i] = parameters[i]->getValue();

    AudioThread audio(*plugin, block, 0);

    // Some hosts automate from a thread of their own as well.
    std::atomic<bool> automating{true};
    std::atomic<int> threadChanges{0};
    std::thread automation(
        [&]
        {
            // juce::Random is not thread-safe, so this thread has its own generator and leaves the
            // shared one to the message thread.
            juce::Random own(47);
            while (automating.load())
            {
                auto* parameter = parameters[own.nextInt(parameters.size())];
                if (parameter != bypass)
                    parameter->setValue(own.nextFloat());
                ++threadChanges;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });

    int changes = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        const auto index = random.nextInt(parameters.size());
        auto* parameter = parameters[index];
        if (parameter == bypass)
            continue;
        const auto value = random.nextFloat();
        parameter->setValue(value);
        last[(size_t)index] = value;
        // Every fourth change, the 4th, the 8th and so on, also asks for a text, so text
        // conversion runs alongside processing too.
        if (++changes % 4 == 0)
            parameter->getText(value, 64);
        pumpMessages(1);
    }
    automating.store(false);
    // The thread must be finished before the final values are set, or a late change of its own
    // could replace one of them. Destroying a thread that is still joinable would also end the
    // whole program.
    automation.join();
    // JUCE's host hands changes made off the message thread to the plug-in's
    // controller on a 60 Hz timer: let those go first. Timers run in the order they
    // fall due, so once a timer of that rate started now has run twice, so has the
    // host's, however late a busy machine runs them.
    struct Tick : juce::Timer
    {
        // A plain int is enough: juce::Timer calls back on the message thread, which is the thread
        // that reads the count below.
        int count = 0;
        void timerCallback() override { ++count; }
    } tick;
    tick.startTimerHz(60);
    // Ends the wait after ten seconds if the timer never gets its two ticks; the step then carries
    // on without reporting it.
    const auto backstop = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while (tick.count < 2 && juce::Time::getMillisecondCounterHiRes() < backstop)
        pumpMessages(1);
    tick.stopTimer();

    // Last values from the message thread alone, heard by a few more blocks.
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i] != bypass)
        {
            // Either thread may have written a parameter last during the loop, so each one except
            // bypass gets a new value here that is known for certain.
            last[(size_t)i] = random.nextFloat();
            parameters[i]->setValue(last[(size_t)i]);
        }
    // The audio thread has to be still running during this wait, so that it can take up the final
    // values; stopping it comes after.
    pumpMessages(50);
    audio.stop();

    report.expect(audio.blocks() > 0, "the audio thread processed nothing");
    report.expect(audio.levels().clean(), "output: " + audio.levels().describe());
    if (expectDry)
        report.expect(audio.changedBlocks() == 0,
                      juce::String(audio.changedBlocks()) + " blocks did not pass the dry signal");

    // The values reached the plug-in: a new instance restored from its state has them.
    auto fresh = open(report);
    if (fresh == nullptr)
        return;
    // Reading the values back from the same instance could just return what the host side
    // remembers. Passing them through the state into a second instance shows that the plug-in
    // itself holds them.
    setState(*fresh, getState(*plugin));
    expectValues(report, *fresh, last, "restored after automation");
    report.notes.add(juce::String(changes) + " changes from the message thread and " +
                     juce::String(threadChanges.load()) + " from another over " +
                     juce::String(audio.blocks()) + " blocks; slowest block " +
                     juce::String(audio.slowestMs(), 2) + " ms");
}

// Toggles bypass while audio runs and expects clean output, then checks both settled positions
// with the audio thread stopped: bypassed gives the input back, not bypassed lets the effect
// through.
void HostCheck::bypassWhileProcessing(Report& report)
{
    auto plugin = open(report);
    if (plugin == nullptr)
        return;
    auto* bypass = plugin->getBypassParameter();
    if (bypass == nullptr)
    {
        report.problems.add("no bypass parameter");
        return;
    }
    constexpr int block = 128;
    plugin->prepareToPlay(checkRate, block);

    // Every seventh block comes through processBlockBypassed, as a host's own bypass.
    AudioThread audio(*plugin, block, 7);
    int toggles = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + 500.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        // Odd counts switch bypass on and even ones off, so the first toggle turns it on. It may
        // end in either position, which is why it is set explicitly further down.
        bypass->setValue(++toggles % 2 == 0 ? 0.0f : 1.0f);
        pumpMessages(random.nextInt(20));
    }
    audio.stop();
    report.expect(audio.levels().clean(), "output: " + audio.levels().describe());
    if (expectDry)
        report.expect(audio.changedBlocks() == 0,
                      juce::String(audio.changedBlocks()) + " blocks did not pass the dry signal");

    // JUCE's host turns its own bypass off again at the first ordinary block after
    // processBlockBypassed: let that happen before bypassing through the parameter.
    const auto input = makeNoise(2, (int)(checkRate / 5), 19);
    play(*plugin, makeNoise(2, block, 1), block);

    // Bypassed, the dry signal comes through untouched once the ramp is over.
    bypass->setValue(1.0f);
    auto output = play(*plugin, input, block);
    // The first 50 ms, 48000 * 0.05 = 2400 samples, are left out of the comparison; the other 7200
    // of the 9600 have to match.
    const auto settled = (int)(checkRate * 0.05);
    report.expect(sameSamples(input, output, settled),
                  "bypassed: the dry signal did not come through unchanged");
    bypass->setValue(0.0f);
    output = play(*plugin, input, block);
    // Without an effect, bypass on and off sound the same, so there is nothing to tell apart here.
    if (!expectDry)
        report.expect(!sameSamples(input, output, settled), "bypass off: the effect did not come back");
    report.notes.add(juce::String(toggles) + " toggles over " + juce::String(audio.blocks()) + " blocks");
}
} // namespace zvcheck
