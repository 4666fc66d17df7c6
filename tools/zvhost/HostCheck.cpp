// zvhost --check: the plug-in driven through JUCE's VST3 hosting the way strict
// validators and real hosts drive it. State calls stay on the message thread, as
// JUCE's VST3 host demands; only processBlock runs on threads of its own.
#include "HostCheck.h"

#include "CheckAudio.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <set>
#include <thread>

namespace juce
{
// JUCE's message pump on Linux (juce_linux_Messaging.cpp). runDispatchLoop can run
// only once per process and the modal loops are compiled out, so the check pumps
// the queue itself whenever the host's timers must run.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using namespace zvcheck;

// A small effect with state and two controls, for the steps that need an effect
// when the check was given none.
const char* const builtInEffect = R"(import("stdfaust.lib");
level = hslider("Level", 0.5, 0, 1, 0.01);
cutoff = hslider("Cutoff [unit:Hz]", 2000, 100, 10000, 1);
process = par(i, 2, fi.lowpass(1, cutoff) : *(level));
)";

constexpr double checkRate = 48000.0;
constexpr int checkBlock = 512;

void pumpMessages(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

juce::MemoryBlock getState(Plugin& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    return state;
}

void setState(Plugin& plugin, const juce::MemoryBlock& state)
{
    plugin.setStateInformation(state.getData(), (int)state.getSize());
}

// The IComponent part of the host's state: the plug-in's own blob followed by the
// wrapper's private trailer.
juce::MemoryBlock componentState(const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int)hostState.getSize()))
        if (auto* element = xml->getChildByName("IComponent"))
            component.fromBase64Encoding(element->getAllSubText());
    return component;
}

// The plug-in's own blob, JUCE's binary XML: a magic number, the text's length, the
// text and a terminating zero.
juce::MemoryBlock ownState(const juce::MemoryBlock& hostState)
{
    const auto component = componentState(hostState);
    if (component.getSize() < 8 || juce::ByteOrder::littleEndianInt(component.getData()) != 0x21324356)
        return {};
    const auto length =
        (size_t)juce::ByteOrder::littleEndianInt(static_cast<const char*>(component.getData()) + 4);
    return {component.getData(), std::min(component.getSize(), 8 + length + 1)};
}

std::unique_ptr<juce::XmlElement> ownXml(const juce::MemoryBlock& hostState)
{
    const auto own = ownState(hostState);
    return juce::AudioProcessor::getXmlFromBinary(own.getData(), (int)own.getSize());
}

// Wraps data as the plug-in's own blob the way JUCE's VST3 host stores it.
juce::MemoryBlock wrapComponentState(const void* data, size_t size)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")
        ->addTextElement(juce::MemoryBlock(data, size).toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary(state, wrapped);
    return wrapped;
}

juce::MemoryBlock wrapXml(const juce::XmlElement& element)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(element, blob);
    return wrapComponentState(blob.getData(), blob.getSize());
}

juce::MemoryBlock stateFromSource(const juce::String& source)
{
    juce::XmlElement state("ZelvorinState");
    state.setAttribute("source", source);
    return wrapXml(state);
}

// Where two of the plug-in's own states part: the first attribute or child that differs.
juce::String stateDifference(const juce::MemoryBlock& expected, const juce::MemoryBlock& actual)
{
    auto a = ownXml(expected), b = ownXml(actual);
    if (a == nullptr || b == nullptr)
        return "the plug-in's blob is unreadable";
    for (int i = 0; i < std::max(a->getNumAttributes(), b->getNumAttributes()); ++i)
    {
        const auto name = a->getAttributeName(i);
        if (name != b->getAttributeName(i) || a->getAttributeValue(i) != b->getAttributeValue(i))
            return "attribute " + name + " was \"" + a->getAttributeValue(i).substring(0, 60) + "\", now " +
                   b->getAttributeName(i) + "=\"" + b->getAttributeValue(i).substring(0, 60) + "\"";
    }
    for (int i = 0; i < std::max(a->getNumChildElements(), b->getNumChildElements()); ++i)
    {
        auto* x = a->getChildElement(i);
        auto* y = b->getChildElement(i);
        const auto left = x != nullptr ? x->toString(juce::XmlElement::TextFormat().singleLine()) : "nothing";
        const auto right =
            y != nullptr ? y->toString(juce::XmlElement::TextFormat().singleLine()) : "nothing";
        if (left != right)
            return "child " + left.substring(0, 80) + " became " + right.substring(0, 80);
    }
    return "the bytes differ, the XML does not";
}

juce::StringArray parameterSignature(Plugin& plugin)
{
    juce::StringArray lines;
    for (auto* parameter : plugin.getParameters())
    {
        juce::String id = "(no id)";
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

juce::String signatureDifference(const juce::StringArray& expected, const juce::StringArray& actual)
{
    if (expected.size() != actual.size())
        return juce::String(expected.size()) + " parameters became " + juce::String(actual.size());
    for (int i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i])
            return "parameter " + juce::String(i) + " was " + expected[i] + ", now " + actual[i];
    return {};
}

bool isSwitch(const juce::AudioProcessorParameter& parameter)
{
    return parameter.isBoolean() || parameter.getNumSteps() == 2;
}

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

class Checker
{
public:
    Checker(juce::PluginDescription pluginDescription, juce::String source, bool display)
        : description(std::move(pluginDescription)), effectSource(std::move(source)), haveDisplay(display),
          expectDry(effectSource.isEmpty())
    {
        formats.addFormat(new juce::VST3PluginFormat());
    }

    int run()
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        std::cout << "check: " << description.name << " " << description.version << " from "
                  << description.fileOrIdentifier << (expectDry ? ", no effect" : ", with the given effect")
                  << "\n";

        runStep("parameters of a fresh instance", &Checker::freshParameters);
        runStep("open and close, one at a time and four at once", &Checker::openAndClose);
        runStep("processing before prepareToPlay", &Checker::processBeforePrepare);
        runStep("sample rates and block sizes", &Checker::ratesAndBlockSizes);
        runStep("releaseResources, then process and prepare again", &Checker::releaseAndPrepareAgain);
        runStep("state: get, set, get", &Checker::stateRoundTrip);
        runStep("state brings parameter values back", &Checker::stateRestoresValues);
        runStep("broken states are ignored", &Checker::brokenStates);
        runStep("odd values inside a state", &Checker::oddStateValues);
        runStep("parameters at random, at 0 and at 1, value texts", &Checker::parameterValuesAndTexts);
        runStep("parameters stay the same after restores and builds", &Checker::parametersStayTheSame);
        runStep("automation while processing", &Checker::automationWhileProcessing);
        runStep("bypass while processing", &Checker::bypassWhileProcessing);
        runStep("state saved while processing", &Checker::stateWhileProcessing);
        runStep("silence in, silence out", &Checker::silence);
        runStep("non-finite input", &Checker::nonFiniteInput);
        runStep("bus layouts and mono", &Checker::busLayouts);
        runStep("editor", &Checker::editor);

        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        std::cout << "check: " << (passed + failed) << " steps, " << failed << " failing, " << skipped
                  << " skipped, " << juce::String(seconds, 1) << " s\n";
        return failed == 0 ? 0 : 1;
    }

private:
    using Step = void (Checker::*)(Report&);

    void runStep(const char* name, Step step)
    {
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
        for (const auto& note : report.notes)
            std::cout << "      " << note << "\n";
        std::cout << std::flush;
    }

    std::unique_ptr<Plugin> open(Report& report,
                                 const juce::AudioChannelSet& channels = juce::AudioChannelSet::stereo())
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
        if (effectSource.isNotEmpty())
            setState(*plugin, stateFromSource(effectSource));
        return plugin;
    }

    // Plays noise at the check's rate and expects clean output, and the input itself
    // when no effect plays.
    void expectCleanAudio(Report& report, Plugin& plugin, int blockSize, const juce::String& when)
    {
        const auto input = makeNoise(plugin.getTotalNumOutputChannels(), (int)(checkRate / 10), 7);
        const auto output = play(plugin, input, blockSize);
        const auto levels = measure(output);
        report.expect(levels.clean(), when + ": " + levels.describe());
        if (expectDry)
            report.expect(sameSamples(input, output),
                          when + ": the dry signal did not come through unchanged");
    }

    void setRandomValues(Plugin& plugin, std::vector<float>& values, bool includeBypass)
    {
        const auto& parameters = plugin.getParameters();
        values.assign((size_t)parameters.size(), 0.0f);
        for (int i = 0; i < parameters.size(); ++i)
        {
            auto* parameter = parameters[i];
            if (parameter == plugin.getBypassParameter() && !includeBypass)
                values[(size_t)i] = 0.0f;
            else if (isSwitch(*parameter))
                values[(size_t)i] = random.nextBool() ? 1.0f : 0.0f;
            else
                values[(size_t)i] = random.nextFloat();
            parameter->setValue(values[(size_t)i]);
        }
    }

    void expectValues(Report& report, Plugin& plugin, const std::vector<float>& values,
                      const juce::String& when)
    {
        const auto& parameters = plugin.getParameters();
        for (int i = 0; i < parameters.size() && i < (int)values.size(); ++i)
        {
            const auto value = parameters[i]->getValue();
            report.expect(std::abs(value - values[(size_t)i]) < 1.0e-6f,
                          when + ": " + parameters[i]->getName(64) + " is " + juce::String(value, 7) +
                              ", expected " + juce::String(values[(size_t)i], 7));
        }
    }

    //==============================================================================
    void freshParameters(Report& report)
    {
        auto plugin = open(report);
        if (plugin == nullptr)
            return;
        reference = parameterSignature(*plugin);

        const auto& parameters = plugin->getParameters();
        report.expect(!parameters.isEmpty(), "no parameters");
        report.expect(plugin->getBypassParameter() != nullptr, "no bypass parameter");
        std::set<juce::String> names, ids;
        for (auto* parameter : parameters)
        {
            const auto name = parameter->getName(1024);
            const auto value = parameter->getValue(), fallback = parameter->getDefaultValue();
            report.expect(name.isNotEmpty(), "a parameter without a name");
            report.expect(names.insert(name).second, "two parameters named " + name);
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
                report.expect(ids.insert(hosted->getParameterID()).second,
                              "two parameters with the id " + hosted->getParameterID());
            report.expect(value >= 0.0f && value <= 1.0f, name + " starts at " + juce::String(value));
            report.expect(fallback >= 0.0f && fallback <= 1.0f,
                          name + " has the default " + juce::String(fallback));
        }
        const auto tail = plugin->getTailLengthSeconds();
        report.expect(std::isfinite(tail) && tail >= 0.0, "tail of " + juce::String(tail) + " s");
        report.notes.add(juce::String(parameters.size()) + " parameters, latency " +
                         juce::String(plugin->getLatencySamples()) + " samples, tail " + juce::String(tail) +
                         " s");
    }

    void openAndClose(Report& report)
    {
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
        const int blocks[] = {64, 256, 512, 1023};
        std::vector<std::unique_ptr<Plugin>> plugins;
        for (int i = 0; i < 4; ++i)
        {
            plugins.push_back(open(report));
            if (plugins.back() == nullptr)
                return;
            plugins.back()->prepareToPlay(rates[i], blocks[i]);
        }

        std::vector<juce::AudioBuffer<float>> inputs, outputs(4);
        for (int i = 0; i < 4; ++i)
            inputs.push_back(makeNoise(2, (int)(rates[i] / 4), 100 + i));
        {
            std::vector<std::thread> threads;
            for (int i = 0; i < 4; ++i)
                threads.emplace_back(
                    [&, i] { outputs[(size_t)i] = play(*plugins[(size_t)i], inputs[(size_t)i], blocks[i]); });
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

        for (int index : {2, 0, 3, 1})
            plugins[(size_t)index].reset();
    }

    void processBeforePrepare(Report& report)
    {
        auto plugin = open(report);
        if (plugin == nullptr)
            return;
        const auto input = makeNoise(2, checkBlock, 3);
        auto output = input;
        juce::MidiBuffer midi;
        plugin->processBlock(output, midi);
        plugin->processBlockBypassed(output, midi);
        const auto levels = measure(output);
        report.expect(levels.nonFinite == 0, "before prepareToPlay: " + levels.describe());
        if (sameSamples(input, output))
            report.notes.add("JUCE's host passes nothing to a plug-in that was not prepared");

        plugin->prepareToPlay(checkRate, checkBlock);
        expectCleanAudio(report, *plugin, checkBlock, "after prepareToPlay");
    }

    void ratesAndBlockSizes(Report& report)
    {
        auto plugin = open(report);
        if (plugin == nullptr)
            return;

        int setUps = 0;
        for (double rate : {44100.0, 48000.0, 96000.0, 192000.0})
            for (int block : {1, 32, 64, 256, 1023, 4096})
            {
                plugin->prepareToPlay(rate, block);
                ++setUps;
                const auto name = juce::String(rate) + " Hz, blocks of " + juce::String(block);

                // The announced size, then the fewer samples a host may pass.
                const int sizes[] = {block,
                                     block,
                                     1,
                                     std::max(1, block / 2),
                                     std::max(1, block - 1),
                                     1 + random.nextInt(block),
                                     1 + random.nextInt(block),
                                     block};
                size_t next = 0;
                const auto length = std::max(8 * block, (int)(rate * 0.02));
                const auto input = makeNoise(2, length, (juce::int64)rate + block);
                auto output = input;
                playInPlace(*plugin, output, [&] { return sizes[next++ % std::size(sizes)]; });

                juce::AudioBuffer<float> empty(2, 0);
                juce::MidiBuffer midi;
                plugin->processBlock(empty, midi);

                const auto levels = measure(output);
                report.expect(levels.clean(), name + ": " + levels.describe());
                if (expectDry)
                    report.expect(sameSamples(input, output), name + ": the dry signal changed");
            }
        report.notes.add(juce::String(setUps) + " set-ups, blocks from 0 samples to the announced size");
    }

    void releaseAndPrepareAgain(Report& report)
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
        plugin->processBlock(output, midi);
        report.expect(measure(output).nonFinite == 0, "released: non-finite output");
        plugin->releaseResources();

        plugin->prepareToPlay(44100.0, 256);
        expectCleanAudio(report, *plugin, 256, "prepared again at 44100 Hz");
        plugin->prepareToPlay(96000.0, 1024); // without a release in between
        expectCleanAudio(report, *plugin, 1024, "prepared twice in a row");
        plugin->releaseResources();
        plugin->prepareToPlay(checkRate, checkBlock);
        expectCleanAudio(report, *plugin, checkBlock, "released and prepared once more");
    }

    void stateRoundTrip(Report& report)
    {
        auto plugin = open(report);
        if (plugin == nullptr)
            return;
        plugin->prepareToPlay(checkRate, checkBlock);
        std::vector<float> values;
        setRandomValues(*plugin, values, false);
        play(*plugin, makeNoise(2, checkBlock, 5), checkBlock);

        const auto first = getState(*plugin);
        setState(*plugin, first);
        const auto second = getState(*plugin);
        report.expect(ownState(first).getSize() > 0, "the host's state holds no plug-in state");
        report.expect(ownState(first) == ownState(second),
                      "get, set, get: " + stateDifference(first, second));
        report.expect(componentState(first) == componentState(second),
                      "get, set, get: the wrapper's part changed");

        auto other = open(report);
        if (other == nullptr)
            return;
        setState(*other, first);
        const auto third = getState(*other);
        report.expect(ownState(first) == ownState(third),
                      "another instance: " + stateDifference(first, third));
        report.notes.add("the plug-in's own state: " + juce::String((int)ownState(first).getSize()) +
                         " bytes; the host's: " + juce::String((int)first.getSize()) + " bytes");
    }

    void stateRestoresValues(Report& report)
    {
        auto plugin = open(report);
        if (plugin == nullptr)
            return;
        plugin->prepareToPlay(checkRate, checkBlock);
        std::vector<float> saved, other;
        setRandomValues(*plugin, saved, true);
        const auto state = getState(*plugin);
        setRandomValues(*plugin, other, true);
        setState(*plugin, state);
        expectValues(report, *plugin, saved, "same instance");
        expectCleanAudio(report, *plugin, checkBlock, "restored");

        auto fresh = open(report);
        if (fresh == nullptr)
            return;
        setState(*fresh, state);
        expectValues(report, *fresh, saved, "new instance");
    }

    void brokenStates(Report& report)
    {
        auto plugin = open(report);
        if (plugin == nullptr)
            return;
        plugin->prepareToPlay(checkRate, checkBlock);
        std::vector<float> values;
        setRandomValues(*plugin, values, false);
        const auto before = getState(*plugin);
        const auto own = ownState(before);

        std::vector<std::pair<juce::String, juce::MemoryBlock>> cases;
        cases.emplace_back("an empty host state", juce::MemoryBlock());
        cases.emplace_back("random bytes as the host state", randomBytes(1000));
        cases.emplace_back("an empty plug-in state", wrapComponentState(nullptr, 0));
        for (int size : {1, 8, 9, 64, 4096})
        {
            const auto bytes = randomBytes(size);
            cases.emplace_back("random bytes as the plug-in state (" + juce::String(size) + ")",
                               wrapComponentState(bytes.getData(), bytes.getSize()));
        }
        for (size_t size : {(size_t)4, (size_t)8, (size_t)9, (size_t)24, own.getSize() / 2, own.getSize() - 3,
                            own.getSize() - 2})
            cases.emplace_back("the plug-in state cut to " + juce::String((int)size) + " bytes",
                               wrapComponentState(own.getData(), std::min(size, own.getSize())));
        {
            auto lying = own;
            if (lying.getSize() >= 8)
                static_cast<juce::uint32*>(lying.getData())[1] = 0x7fffffff;
            cases.emplace_back("the plug-in state with a length field that lies",
                               wrapComponentState(lying.getData(), lying.getSize()));
        }
        {
            juce::XmlElement other("OtherPluginState");
            other.setAttribute("source", builtInEffect);
            cases.emplace_back("another root element", wrapXml(other));
            juce::XmlElement outer("Wrapper");
            if (auto inner = ownXml(before))
                outer.addChildElement(inner.release());
            cases.emplace_back("our state inside another root element", wrapXml(outer));
            const juce::String text = "<ZelvorinState source=\"process = _, _;\"/>";
            cases.emplace_back("our root as plain text",
                               wrapComponentState(text.toRawUTF8(), text.getNumBytesAsUTF8()));
        }
        {
            juce::XmlElement noComponent("VST3PluginState");
            juce::MemoryBlock blob;
            juce::AudioProcessor::copyXmlToBinary(noComponent, blob);
            cases.emplace_back("a host state without the plug-in's part", blob);
            noComponent.createNewChildElement("IComponent")->addTextElement("@@ not base64 @@");
            juce::AudioProcessor::copyXmlToBinary(noComponent, blob);
            cases.emplace_back("a plug-in part that is not base64", blob);
        }

        const auto signature = parameterSignature(*plugin);
        for (const auto& [name, data] : cases)
        {
            setState(*plugin, data);
            const auto after = getState(*plugin);
            const bool unchanged = ownState(after) == own;
            report.expect(unchanged, name + ": the state changed: " + stateDifference(before, after));
            const auto difference = signatureDifference(signature, parameterSignature(*plugin));
            report.expect(difference.isEmpty(), name + ": " + difference);
            expectCleanAudio(report, *plugin, checkBlock, name);
            if (!unchanged)
                setState(*plugin, before);
        }
        report.notes.add(juce::String((int)cases.size()) + " broken states");
    }

    void oddStateValues(Report& report)
    {
        auto plugin = open(report);
        if (plugin == nullptr)
            return;
        plugin->prepareToPlay(checkRate, checkBlock);
        const auto before = getState(*plugin);
        const auto signature = parameterSignature(*plugin);

        struct Case
        {
            const char* name;
            std::function<void(juce::XmlElement&)> change;
        };
        auto everyValue = [](const char* text)
        {
            return [text](juce::XmlElement& state)
            {
                // A state restored without values (as --source makes) saves none either.
                for (auto* child : state.getChildWithTagNameIterator("PARAM"))
                    child->setAttribute("value", text);
            };
        };
        const Case cases[] = {
            {"every parameter value nan", everyValue("nan")},
            {"every parameter value inf", everyValue("inf")},
            {"every parameter value -inf", everyValue("-inf")},
            {"every parameter value 1e30", everyValue("1e30")},
            {"every parameter value -5", everyValue("-5")},
            {"every parameter value a word", everyValue("loud")},
            {"parameters without ids",
             [](juce::XmlElement& state)
             {
                 for (auto* child : state.getChildIterator())
                     child->removeAttribute("id");
             }},
            {"unknown parameters",
             [](juce::XmlElement& state)
             {
                 auto* extra = state.createNewChildElement("PARAM");
                 extra->setAttribute("id", "knob99");
                 extra->setAttribute("value", 0.25);
             }},
            {"knob lists of nonsense",
             [](juce::XmlElement& state)
             {
                 state.setAttribute("homeKnobs", "nan inf -inf x  2 -1 0.5 0.5 0.5 9");
                 state.setAttribute("baseKnobs", "");
                 state.setAttribute("unsaved", "maybe");
                 state.setAttribute("uses", "||| |");
             }},
            {"a source that does not build",
             [](juce::XmlElement& state) { state.setAttribute("source", "process = ;"); }},
        };

        for (const auto& c : cases)
        {
            auto xml = ownXml(before);
            if (xml == nullptr)
            {
                report.problems.add("the plug-in's own state is unreadable");
                return;
            }
            c.change(*xml);
            setState(*plugin, wrapXml(*xml));

            for (auto* parameter : plugin->getParameters())
            {
                const auto value = parameter->getValue();
                report.expect(value >= 0.0f && value <= 1.0f, juce::String(c.name) + ": " +
                                                                  parameter->getName(64) + " is " +
                                                                  juce::String(value));
            }
            const auto difference = signatureDifference(signature, parameterSignature(*plugin));
            report.expect(difference.isEmpty(), juce::String(c.name) + ": " + difference);

            const auto output = play(*plugin, makeNoise(2, (int)(checkRate / 10), 9), checkBlock);
            const auto levels = measure(output);
            report.expect(levels.clean(), juce::String(c.name) + ": " + levels.describe());
        }
    }

    void parameterValuesAndTexts(Report& report)
    {
        auto plugin = open(report);
        if (plugin == nullptr)
            return;
        plugin->prepareToPlay(checkRate, checkBlock);
        const auto& parameters = plugin->getParameters();
        auto* bypass = plugin->getBypassParameter();

        for (const char* round : {"random", "0", "1", "random again"})
        {
            for (auto* parameter : parameters)
            {
                const auto text = juce::String(round);
                parameter->setValue(text == "0" ? 0.0f : text == "1" ? 1.0f : random.nextFloat());
            }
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
                if (expectDry && !isSwitch(*parameter))
                    report.expect(std::abs(back - value) < 0.006f,
                                  name + ": \"" + text + "\" reads back as " + juce::String(back));
            }
            report.expect(parameter->getCurrentValueAsText().isNotEmpty(), name + ": no text for its value");
            parameter->getLabel();
            parameter->isDiscrete();
            parameter->isOrientationInverted();
            parameter->getAllValueStrings();
        }
        if (bypass != nullptr)
            report.expect(bypass->getText(0.0f, 64) != bypass->getText(1.0f, 64),
                          "bypass on and off read the same: " + bypass->getText(0.0f, 64));
    }

    void parametersStayTheSame(Report& report)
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
        setState(*plugin, stateFromSource({}));
        expectSame("after restoring a state without an effect");

        const auto& parameters = plugin->getParameters();
        const auto textBefore = parameters.isEmpty() ? juce::String() : parameters[0]->getText(0.5f, 64);
        const auto source = effectSource.isNotEmpty() ? effectSource : juce::String(builtInEffect);
        setState(*plugin, stateFromSource(source));
        expectSame("after an effect was built");
        const auto input = makeNoise(2, (int)(checkRate / 5), 17);
        const auto output = play(*plugin, input, checkBlock);
        expectSame("after the effect played");
        report.expect(!sameSamples(input, output), "the restored effect does not play");
        const auto levels = measure(output);
        report.expect(levels.clean(), "the restored effect: " + levels.describe());
        if (!parameters.isEmpty())
            report.notes.add("first parameter at 0.5 reads \"" + textBefore + "\" without the effect, \"" +
                             parameters[0]->getText(0.5f, 64) + "\" with it");
    }

    void automationWhileProcessing(Report& report)
    {
        auto plugin = open(report);
        if (plugin == nullptr)
            return;
        constexpr int block = 256;
        plugin->prepareToPlay(checkRate, block);
        const auto& parameters = plugin->getParameters();
        auto* bypass = plugin->getBypassParameter();
        std::vector<float> last((size_t)parameters.size());
        for (int i = 0; i < parameters.size(); ++i)
            last[(size_t)i] = parameters[i]->getValue();

        AudioThread audio(*plugin, block, 0);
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
            if (++changes % 4 == 0)
                parameter->getText(value, 64);
            pumpMessages(1);
        }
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
        setState(*fresh, getState(*plugin));
        expectValues(report, *fresh, last, "restored after automation");
        report.notes.add(juce::String(changes) + " changes over " + juce::String(audio.blocks()) +
                         " blocks; slowest block " + juce::String(audio.slowestMs(), 2) + " ms");
    }

    void bypassWhileProcessing(Report& report)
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
            bypass->setValue(++toggles % 2 == 0 ? 0.0f : 1.0f);
            pumpMessages(random.nextInt(20));
        }
        audio.stop();
        report.expect(audio.levels().clean(), "output: " + audio.levels().describe());
        if (expectDry)
            report.expect(audio.changedBlocks() == 0,
                          juce::String(audio.changedBlocks()) + " blocks did not pass the dry signal");

        // Bypassed, the dry signal comes through untouched once the ramp is over.
        bypass->setValue(1.0f);
        const auto input = makeNoise(2, (int)(checkRate / 5), 19);
        auto output = play(*plugin, input, block);
        const auto settled = (int)(checkRate * 0.05);
        report.expect(sameSamples(input, output, settled),
                      "bypassed: the dry signal did not come through unchanged");
        bypass->setValue(0.0f);
        output = play(*plugin, input, block);
        if (!expectDry)
            report.expect(!sameSamples(input, output, settled), "bypass off: the effect did not come back");
        report.notes.add(juce::String(toggles) + " toggles over " + juce::String(audio.blocks()) + " blocks");
    }

    void stateWhileProcessing(Report& report)
    {
        auto plugin = open(report);
        if (plugin == nullptr)
            return;
        plugin->prepareToPlay(checkRate, checkBlock);
        const auto first = getState(*plugin);
        AudioThread audio(*plugin, checkBlock, 0);
        int saves = 0;
        const auto end = juce::Time::getMillisecondCounterHiRes() + 300.0;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            const auto state = getState(*plugin);
            ++saves;
            report.expect(ownState(state) == ownState(first),
                          "save " + juce::String(saves) + ": " + stateDifference(first, state));
            pumpMessages(2);
        }
        audio.stop();
        report.expect(audio.levels().clean(), "output: " + audio.levels().describe());
        report.notes.add(juce::String(saves) + " saves over " + juce::String(audio.blocks()) + " blocks");
    }

    void silence(Report& report)
    {
        auto plugin = open(report);
        if (plugin == nullptr)
            return;
        plugin->prepareToPlay(checkRate, checkBlock);

        juce::AudioBuffer<float> quiet(2, (int)checkRate);
        quiet.clear();
        const auto fromStart = measure(play(*plugin, quiet, checkBlock));
        report.expect(fromStart.nonFinite == 0 && fromStart.subnormal == 0,
                      "silence: " + fromStart.describe());
        if (expectDry)
            report.expect(fromStart.peak == 0.0f, "silence came out as " + fromStart.describe());
        else if (fromStart.peak > 1.0e-5f)
            report.notes.add("the effect sounds on silence: " + fromStart.describe());

        // A tail decays without denormals; a quarter second of noise, then the tail.
        const auto tail = std::min(plugin->getTailLengthSeconds(), 20.0);
        const auto noiseLength = (int)(checkRate / 4);
        auto input = makeNoise(2, noiseLength + (int)(checkRate * (tail + 1.0)), 23);
        input.clear(noiseLength, input.getNumSamples() - noiseLength);
        const auto output = play(*plugin, input, checkBlock);
        const auto after = measure(output, noiseLength);
        const auto end = measure(output, output.getNumSamples() - (int)(checkRate / 2));
        report.expect(after.nonFinite == 0 && after.subnormal == 0, "after the noise: " + after.describe());
        if (expectDry)
            report.expect(after.peak == 0.0f, "after the noise: " + after.describe());
        report.notes.add("last half second of " + juce::String(tail + 1.0) +
                         " s of silence: " + end.describe());
    }

    void nonFiniteInput(Report& report)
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
            auto plugin = open(report);
            if (plugin == nullptr)
                return;
            plugin->prepareToPlay(checkRate, 256);
            const auto state = getState(*plugin);

            // Half a second of noise with a burst of bad samples at 0.2 s in the left channel.
            auto input = makeNoise(2, (int)checkRate, 29);
            const int burstStart = (int)(checkRate / 5), burstEnd = burstStart + 64;
            for (int i = burstStart; i < burstEnd; i += 4)
                input.setSample(0, i, c.value);
            const auto output = play(*plugin, input, 256);

            const auto before = measure(output, 0, burstStart);
            const auto later = measure(output, burstEnd);
            const auto lastBad = lastNonFinite(output);
            report.expect(before.clean(), juce::String(c.name) + ": before the burst: " + before.describe());
            report.expect(later.nonFinite == 0, juce::String(c.name) + ": " + juce::String(later.nonFinite) +
                                                    " non-finite samples after the burst, the last " +
                                                    juce::String(lastBad - burstEnd + 1) +
                                                    " samples after it");
            report.expect(later.subnormal == 0 && later.peak <= 1.0f,
                          juce::String(c.name) + ": after the burst: " + later.describe());

            juce::String what = juce::String(c.name) + ": " +
                                juce::String(measure(output, burstStart, 64).nonFinite) +
                                " of 16 bad samples came out non-finite";
            const auto settled = burstEnd + (int)(checkRate / 10);
            if (!expectDry)
            {
                const bool dryAfter = sameSamples(input, output, settled);
                what << (dryAfter ? "; the effect stopped, the dry signal plays from then on"
                                  : "; the effect plays on");
                if (dryAfter)
                {
                    setState(*plugin, state);
                    const auto again = makeNoise(2, (int)(checkRate / 5), 31);
                    what << (sameSamples(again, play(*plugin, again, 256), settled - burstEnd)
                                 ? "; restoring the state does not bring it back"
                                 : "; restoring the state brings it back");
                }
            }
            report.notes.add(what);
        }
    }

    void busLayouts(Report& report)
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
            report.expect(plugin->checkBusesLayoutSupported(layout) == c.accepted,
                          juce::String(c.name) + (c.accepted ? " refused" : " accepted"));
        }

        juce::AudioProcessor::BusesLayout noInput;
        noInput.inputBuses.add(juce::AudioChannelSet::disabled());
        noInput.outputBuses.add(juce::AudioChannelSet::stereo());
        if (plugin->setBusesLayout(noInput))
        {
            plugin->prepareToPlay(checkRate, checkBlock);
            const auto output = play(*plugin, makeNoise(2, (int)(checkRate / 10), 37), checkBlock);
            const auto levels = measure(output);
            report.expect(levels.clean(), "input switched off: " + levels.describe());
            if (expectDry)
                report.expect(levels.peak == 0.0f, "input switched off, no effect: " + levels.describe());
        }
        plugin.reset();

        auto mono = open(report, juce::AudioChannelSet::mono());
        if (mono == nullptr)
            return;
        report.expect(mono->getTotalNumInputChannels() == 1 && mono->getTotalNumOutputChannels() == 1,
                      "mono instance has " + juce::String(mono->getTotalNumInputChannels()) + " in, " +
                          juce::String(mono->getTotalNumOutputChannels()) + " out");
        mono->prepareToPlay(checkRate, checkBlock);
        expectCleanAudio(report, *mono, checkBlock, "mono");
        expectCleanAudio(report, *mono, 100, "mono in blocks of 100");
    }

    void editor(Report& report)
    {
        if (!haveDisplay)
        {
            report.skipped = true;
            report.notes.add("no X display");
            return;
        }
        auto plugin = open(report);
        if (plugin == nullptr)
            return;
        report.expect(plugin->hasEditor(), "the plug-in says it has no editor");
        plugin->prepareToPlay(checkRate, 256);

        auto showFor = [&](int milliseconds, const std::function<void()>& meanwhile)
        {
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
                pumpMessages(5);
            }
            editor.reset();
            pumpMessages(20);
        };

        for (int round = 0; round < 3; ++round)
            showFor(150, {});

        // Open while processing, with automation from the host.
        AudioThread audio(*plugin, 256, 0);
        const auto& parameters = plugin->getParameters();
        showFor(500,
                [&]
                {
                    auto* parameter = parameters[random.nextInt(parameters.size())];
                    if (parameter != plugin->getBypassParameter())
                        parameter->setValue(random.nextFloat());
                });
        audio.stop();
        report.expect(audio.levels().clean(),
                      "output while the editor was open: " + audio.levels().describe());
        report.notes.add("opened 4 times, once while processing " + juce::String(audio.blocks()) + " blocks");
    }

    juce::MemoryBlock randomBytes(int size)
    {
        juce::MemoryBlock bytes((size_t)size);
        random.fillBitsRandomly(bytes.getData(), bytes.getSize());
        return bytes;
    }

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    juce::String effectSource;
    bool haveDisplay;
    bool expectDry; // no effect plays: every sample must come out as it went in
    juce::StringArray reference;
    juce::Random random{20240611};
    int passed = 0, failed = 0, skipped = 0;
};
} // namespace

int runHostCheck(const juce::String& bundlePath, const juce::String& effectSource, bool haveDisplay)
{
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat vst3;
    vst3.findAllTypesForFile(found, bundlePath);
    if (found.isEmpty())
    {
        std::cerr << "zvhost: no VST3 plug-in found in " << bundlePath << std::endl;
        return 1;
    }
    return Checker(*found[0], effectSource, haveDisplay).run();
}
