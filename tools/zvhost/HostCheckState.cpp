// zvhost --check: saving and restoring state, including states no host would write.
#include "HostCheck.h"

#include "CheckAudio.h"
#include "CheckState.h"

#include <cmath>
#include <functional>

namespace zvcheck
{
// Checks what becomes of a plug-in's state when it is saved, restored, damaged or read during
// playback. The checks open their own plug-in, prepare it, pass states through setState and
// getState, and put what fails into the Report. Most comparisons work on the plug-in's own part of
// the host state, which ownState and ownXml take out and wrapComponentState and wrapXml put back.
// Random values and bytes come from the shared member random, so adding or moving a draw changes
// what later draws give.
void HostCheck::setRandomValues(Plugin& plugin, std::vector<float>& values, bool includeBypass)
{
    const auto& parameters = plugin.getParameters();
    // One entry per parameter, in the order of getParameters(); expectValues later pairs the two
    // by index alone.
    values.assign((size_t)parameters.size(), 0.0f);
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = parameters[i];
        // Bypass stays off unless the caller wants it among the saved values, so that audio played
        // afterwards goes through the effect.
        if (parameter == plugin.getBypassParameter() && !includeBypass)
            values[(size_t)i] = 0.0f;
        else if (isSwitch(*parameter))
            values[(size_t)i] = random.nextBool() ? 1.0f : 0.0f;
        else
            values[(size_t)i] = random.nextFloat();
        // setValue calls no listeners, unlike setValueNotifyingHost; the change comes from the
        // host's side here.
        parameter->setValue(values[(size_t)i]);
    }
}

void HostCheck::expectValues(Report& report, Plugin& plugin, const std::vector<float>& values,
                             const juce::String& when)
{
    const auto& parameters = plugin.getParameters();
    // Stops at the shorter of the two lists, so neither is read past its end.
    for (int i = 0; i < parameters.size() && i < (int)values.size(); ++i)
    {
        const auto value = parameters[i]->getValue();
        // The tolerance absorbs float rounding: 0.5 against 0.5000005 passes, 0.5 against 0.50001
        // fails. A NaN makes the comparison false and so fails too.
        report.expect(std::abs(value - values[(size_t)i]) < 1.0e-6f,
                      when + ": " + parameters[i]->getName(64) + " is " + juce::String(value, 7) +
                          ", expected " + juce::String(values[(size_t)i], 7));
    }
}

juce::MemoryBlock HostCheck::randomBytes(int size)
{
    juce::MemoryBlock bytes((size_t)size);
    random.fillBitsRandomly(bytes.getData(), bytes.getSize());
    return bytes;
}

// Saves, restores and saves again, first on one instance and then on a second, and wants the same
// bytes each time. This also catches a state that restores properly but is written differently the
// next time.
void HostCheck::stateRoundTrip(Report& report)
{
    auto plugin = open(report);
    if (plugin == nullptr)
        return;
    plugin->prepareToPlay(checkRate, checkBlock);
    std::vector<float> values;
    setRandomValues(*plugin, values, false);
    // The state is saved from a plug-in that has already processed a block since its values
    // changed.
    play(*plugin, makeNoise(2, checkBlock, 5), checkBlock);

    const auto first = getState(*plugin);
    setState(*plugin, first);
    const auto second = getState(*plugin);
    report.expect(ownState(first).getSize() > 0, "the host's state holds no plug-in state");
    report.expect(ownState(first) == ownState(second), "get, set, get: " + stateDifference(first, second));
    report.expect(componentState(first) == componentState(second),
                  "get, set, get: the wrapper's part changed");

    // The second instance starts from its defaults and is not prepared to play, so whatever
    // matches afterwards came out of the state.
    auto other = open(report);
    if (other == nullptr)
        return;
    setState(*other, first);
    const auto third = getState(*other);
    report.expect(ownState(first) == ownState(third), "another instance: " + stateDifference(first, third));
    report.notes.add("the plug-in's own state: " + juce::String((int)ownState(first).getSize()) +
                     " bytes; the host's: " + juce::String((int)first.getSize()) + " bytes");
}

void HostCheck::stateRestoresValues(Report& report)
{
    auto plugin = open(report);
    if (plugin == nullptr)
        return;
    plugin->prepareToPlay(checkRate, checkBlock);
    std::vector<float> saved, other;
    setRandomValues(*plugin, saved, true);
    const auto state = getState(*plugin);
    // Overwrites the saved values with new random ones; without this a restore that does nothing
    // would pass.
    setRandomValues(*plugin, other, true);
    setState(*plugin, state);
    expectValues(report, *plugin, saved, "same instance");
    expectCleanAudio(report, *plugin, checkBlock, "restored");

    auto fresh = open(report);
    if (fresh == nullptr)
        return;
    // Restored before any prepareToPlay on this instance, as when a host loads a project.
    setState(*fresh, state);
    expectValues(report, *fresh, saved, "new instance");
}

// Feeds one plug-in a list of damaged states and wants each refused without effect: same own
// state, same parameter signature, clean audio. The list is complete before the first one is
// restored, since it is built from the good state.
void HostCheck::brokenStates(Report& report)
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
    // A JUCE XML blob starts with 8 bytes, a magic number and a text length, so 8 is a bare
    // header's size and 9 the first with a byte after it.
    for (int size : {1, 8, 9, 64, 4096})
    {
        const auto bytes = randomBytes(size);
        cases.emplace_back("random bytes as the plug-in state (" + juce::String(size) + ")",
                           wrapComponentState(bytes.getData(), bytes.getSize()));
    }
    // A JUCE XML blob ends in a zero byte. Cutting only that would leave the text whole, so the
    // smallest cut here is 2 bytes. std::min keeps the copy within own.
    for (size_t size : {(size_t)4, (size_t)8, (size_t)9, (size_t)24, own.getSize() / 2, own.getSize() - 3,
                        own.getSize() - 2})
        cases.emplace_back("the plug-in state cut to " + juce::String((int)size) + " bytes",
                           wrapComponentState(own.getData(), std::min(size, own.getSize())));
    {
        // Works on a copy, because own is what the results are compared with below.
        auto lying = own;
        // Index 1 is bytes 4 to 7, so the block needs at least 8. A reader that limits the length
        // to the data it has may still restore this text: it is the current state, so nothing
        // changes and the case passes.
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
        // release() hands the element to outer, which deletes it.
        if (auto inner = ownXml(before))
            outer.addChildElement(inner.release());
        cases.emplace_back("our state inside another root element", wrapXml(outer));
        const juce::String text = "<ZelvorinState source=\"process = _, _;\"/>";
        // The byte count leaves out the terminating zero, and the text has no binary header in
        // front.
        cases.emplace_back("our root as plain text",
                           wrapComponentState(text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }
    {
        juce::XmlElement noComponent("VST3PluginState");
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary(noComponent, blob);
        cases.emplace_back("a host state without the plug-in's part", blob);
        // The same element now gets the missing child; the earlier case keeps its own copy of the
        // blob.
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
        // Played before the good state is put back, so this hears what the broken one left behind.
        expectCleanAudio(report, *plugin, checkBlock, name);
        // Puts the good state back so that one failure does not make the following cases fail as
        // well.
        if (!unchanged)
            setState(*plugin, before);
    }
    report.notes.add(juce::String((int)cases.size()) + " broken states");
}

// Feeds states that are well-formed XML with senseless contents. The plug-in may take them or not,
// so the state is not compared; values must stay within 0 to 1, the signature must hold and the
// audio must be clean.
void HostCheck::oddStateValues(Report& report)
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
        // Captures only the pointer, which is enough because the callers pass string literals.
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
        // Parsed anew for each case, so the edits do not add up in the XML. The plug-in itself is
        // not reset in between.
        auto xml = ownXml(before);
        if (xml == nullptr)
        {
            report.problems.add("the plug-in's own state is unreadable");
            return;
        }
        c.change(*xml);
        setState(*plugin, wrapXml(*xml));

        juce::StringArray outOfRange;
        for (auto* parameter : plugin->getParameters())
        {
            const auto value = parameter->getValue();
            // Written as a negation so that NaN, for which both comparisons are false, counts as
            // out of range.
            if (!(value >= 0.0f && value <= 1.0f))
                outOfRange.add(parameter->getName(64) + " " + juce::String(value));
        }
        report.expect(outOfRange.isEmpty(),
                      juce::String(c.name) + ": the host reads " + outOfRange.joinIntoString(", "));
        const auto difference = signatureDifference(signature, parameterSignature(*plugin));
        report.expect(difference.isEmpty(), juce::String(c.name) + ": " + difference);

        const auto output = play(*plugin, makeNoise(2, (int)(checkRate / 10), 9), checkBlock);
        const auto levels = measure(output);
        report.expect(levels.clean(), juce::String(c.name) + ": " + levels.describe());
    }
}

// Saves over and over for 300 ms while another thread plays audio, and wants every save to equal
// the one taken before that thread existed.
void HostCheck::stateWhileProcessing(Report& report)
{
    auto plugin = open(report);
    if (plugin == nullptr)
        return;
    plugin->prepareToPlay(checkRate, checkBlock);
    const auto first = getState(*plugin);
    // Declared after plugin, which it refers to, so it is destroyed first on leaving.
    AudioThread audio(*plugin, checkBlock, 0);
    int saves = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + 300.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        const auto state = getState(*plugin);
        ++saves;
        report.expect(ownState(state) == ownState(first),
                      "save " + juce::String(saves) + ": " + stateDifference(first, state));
        // Lets the message loop run between saves, so work the plug-in has queued for it can
        // happen during the test.
        pumpMessages(2);
    }
    // Stopped before its levels and block count are read for the report.
    audio.stop();
    report.expect(audio.levels().clean(), "output: " + audio.levels().describe());
    report.notes.add(juce::String(saves) + " saves over " + juce::String(audio.blocks()) + " blocks");
}
} // namespace zvcheck
