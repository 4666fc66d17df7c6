// The saved plug-in state: the knob lists, the attributes in both directions and
// restores that rebuild, clear or fail.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace zelvorin::test;
using Knobs = ZelvorinProcessor::Knobs;

// Takes the state a live processor saves, edits it as XML, feeds it back and checks the status,
// identity, knob positions and sound that come out. The knob-list tests come first and stand
// alone, because later tests compare restored lists through the same parser. The fixture's
// stateWithEffect supplies one fully filled-in state, and the parameterised edge cases each edit a
// copy of it before restoring. The remaining tests cover states without an effect, sources that
// fail to build, overlong texts and data that isn't a state. Restores are checked straight after
// the call, so they have to finish before setStateInformation returns.
const char* const idleDetails =
    "Describe a sound, press Copy prompt and paste it into your chat. Then copy the "
    "whole reply and press Paste reply. Every effect is checked and tested before "
    "you hear it.";

TEST(KnobLists, AreWrittenWithSixDecimalsSeparatedBySpaces)
{
    EXPECT_EQ(ZelvorinProcessor::formatKnobs({0.5f, 0.25f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f}),
              "0.500000 0.250000 0.000000 1.000000 0.500000 0.500000 0.500000 0.500000");
    // Values are rounded, not truncated: 0.1234567 ends in 7 and 0.9999996 carries up to 1.000000.
    // The tiny 0.0000004 must come out as plain zeros and not in exponent form.
    EXPECT_EQ(ZelvorinProcessor::formatKnobs({0.1234567f, 0.0000004f, 0.9999996f, 0, 0, 0, 0, 0}),
              "0.123457 0.000000 1.000000 0.000000 0.000000 0.000000 0.000000 0.000000");
}

TEST(KnobLists, ReadAsNumbersClampedToTheKnobRangeWithZeroForAnythingElse)
{
    struct Case
    {
        const char* text;
        // A list with fewer than eight values leaves the rest at zero, which is also what the
        // parser gives for entries that aren't there.
        Knobs expected;
    };
    // Every single space ends an entry, so in "0.1  0.2" the empty middle entry reads as 0 and 0.2
    // lands on the third knob; a leading space shifts 0.7 to the second in the same way. An entry
    // counts as far as it reads as a number, so "0.3x" gives 0.3. Infinity becomes 0 and not the
    // upper limit 1, so it is rejected before clamping. A ninth value is dropped.
    const Case cases[] = {
        {"0.5 2 -1", {0.5f, 1.0f, 0.0f, 0, 0, 0, 0, 0}},
        {"", {}},
        {"nan", {}},
        {"nan 0.5 NaN -nan 0.25", {0.0f, 0.5f, 0.0f, 0.0f, 0.25f, 0, 0, 0}},
        {"inf -inf 0.75", {0.0f, 0.0f, 0.75f, 0, 0, 0, 0, 0}},
        {"0.1  0.2", {0.1f, 0.0f, 0.2f, 0, 0, 0, 0, 0}},
        {" 0.7", {0.0f, 0.7f, 0, 0, 0, 0, 0, 0}},
        {"abc 0.3x .5 1e-1", {0.0f, 0.3f, 0.5f, 0.1f, 0, 0, 0, 0}},
        {"0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}},
        {"0.500000 0.250000 0.000000 1.000000 0.500000 0.500000 0.500000 0.500000",
         {0.5f, 0.25f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const auto& c : cases)
    {
        const auto knobs = ZelvorinProcessor::parseKnobs(c.text);
        for (size_t i = 0; i < knobs.size(); ++i)
        {
            EXPECT_TRUE(std::isfinite(knobs[i])) << '"' << c.text << "\" " << i;
            EXPECT_FLOAT_EQ(knobs[i], c.expected[i]) << '"' << c.text << "\" " << i;
        }
    }
}

class ProcessorStateTest : public ProcessorFixture
{
protected:
    // The saved state of an effect with two controls, as a starting point to edit.
    std::unique_ptr<juce::XmlElement> stateWithEffect(const char* source = effects::twoControls)
    {
        // Starting from what the processor really writes keeps the tag name and the parameter
        // children valid. Knobs that aren't edited below keep their current position, which is 0.5
        // on a new processor.
        auto state = savedState();
        state->setAttribute("source", source);
        state->setAttribute("request", "the request");
        state->setAttribute("effectName", "Saved name");
        state->setAttribute("presetId", "user:Saved name.zelvorin");
        state->setAttribute("category", "Delay");
        state->setAttribute("uses", "Vocals|Keys");
        state->setAttribute("history", "first\nThen: second");
        // Differs from the source on purpose, so that a restored effect counts as modified.
        state->setAttribute("baseSource", "base source");
        state->setAttribute("baseKnobs", "0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8");
        state->setAttribute("unsaved", "0");
        // Runs opposite to baseKnobs, so mixing up the two lists would show. It also differs from
        // the positions set below, which makes the knobs count as moved from home.
        state->setAttribute("homeKnobs", "0.8 0.7 0.6 0.5 0.4 0.3 0.2 0.1");
        setKnobInState(*state, 0, 0.35f);
        setKnobInState(*state, 1, 0.65f);
        setKnobInState(*state, 6, 0.05f);
        return state;
    }

    // Takes a zero-based index, while the ids in the tree count from one: index 6 edits "knob7".
    // If no child has that id, nothing is changed and nothing is reported.
    static void setKnobInState(juce::XmlElement& state, int index, float value)
    {
        for (auto* child : state.getChildIterator())
            if (child->getStringAttribute("id") == "knob" + juce::String(index + 1))
                child->setAttribute("value", value);
    }

    ZelvorinProcessor::Identity identity() const { return processor->takeSnapshot().identity; }
};

TEST_F(ProcessorStateTest, WritesTheParameterTreeAndTheElevenAttributesInOrder)
{
    const auto state = savedState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getTagName(), "ZelvorinState");

    // Joining the names lets one comparison cover their number, spelling and order.
    juce::StringArray names;
    for (int i = 0; i < state->getNumAttributes(); ++i)
        names.add(state->getAttributeName(i));
    EXPECT_EQ(
        names.joinIntoString(" "),
        "source request effectName presetId category uses history baseSource baseKnobs unsaved homeKnobs");

    EXPECT_EQ(state->getStringAttribute("source"), "");
    EXPECT_EQ(state->getStringAttribute("unsaved"), "0");
    EXPECT_EQ(state->getStringAttribute("baseKnobs"),
              "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000");

    juce::StringArray ids;
    for (auto* child : state->getChildIterator())
        ids.add(child->getStringAttribute("id"));
    // Sorted first because the order of the parameter children isn't part of what this test fixes;
    // only the set of ids is.
    ids.sort(false);
    EXPECT_EQ(ids.joinIntoString(" "), "bypass knob1 knob2 knob3 knob4 knob5 knob6 knob7 knob8");
}

TEST_F(ProcessorStateTest, SavesThePlayingEffectAndItsIdentity)
{
    ZelvorinProcessor::Identity given;
    given.effectName = "Slap";
    given.category = "Delay";
    given.uses.addArray({"Vocals", "Drums"});
    given.history = "slapback\nThen: shorter";
    // The identity given here has no base of its own. With this flag set, the finished build has
    // to supply it: the saved baseSource is the built source and baseKnobs are the knobs passed to
    // build.
    given.rebasePending = true;
    const Knobs knobs{0.3f, 0.6f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f};
    ASSERT_EQ(build(effects::twoControls, "shorter", knobs, given).kind, Status::ready);
    // Moves the second knob after the build. The base and home lists below must still say 0.600000
    // for it, which shows that they are recorded at the build and not read from the knobs when
    // saving.
    setKnob(1, 0.7f);

    const auto state = savedState();
    EXPECT_EQ(state->getStringAttribute("source"), effects::twoControls);
    EXPECT_EQ(state->getStringAttribute("request"), "shorter");
    EXPECT_EQ(state->getStringAttribute("effectName"), "Slap");
    EXPECT_EQ(state->getStringAttribute("presetId"), "");
    EXPECT_EQ(state->getStringAttribute("category"), "Delay");
    // The uses are joined with a bar, the same separator the restore splits on, so a use
    // containing a bar would come back as two.
    EXPECT_EQ(state->getStringAttribute("uses"), "Vocals|Drums");
    EXPECT_EQ(state->getStringAttribute("history"), "slapback\nThen: shorter");
    EXPECT_EQ(state->getStringAttribute("baseSource"), effects::twoControls);
    EXPECT_EQ(state->getStringAttribute("baseKnobs"),
              "0.300000 0.600000 0.500000 0.500000 0.500000 0.500000 0.500000 0.250000");
    EXPECT_EQ(state->getStringAttribute("unsaved"), "0");
    EXPECT_EQ(state->getStringAttribute("homeKnobs"),
              "0.300000 0.600000 0.500000 0.500000 0.500000 0.500000 0.500000 0.250000");
}

TEST_F(ProcessorStateTest, RestoreRebuildsTheEffectWithTheSavedKnobsAndIdentity)
{
    const auto state = stateWithEffect();
    restoreState(*state);

    // Read without running the message loop. A restore that only queued its build would still be
    // building here.
    const auto status = processor->getStatus();
    ASSERT_EQ(status.kind, Status::ready) << status.message << "\n" << status.details;
    EXPECT_EQ(status.params.size(), 2u);
    EXPECT_EQ(processor->getSource(), effects::twoControls);
    EXPECT_EQ(processor->getRequest(), "the request");
    EXPECT_FLOAT_EQ(knobValue(0), 0.35f);
    EXPECT_FLOAT_EQ(knobValue(1), 0.65f);
    // The effect has only two controls, so nothing in it uses the seventh knob. Its position has
    // to survive the restore all the same.
    EXPECT_FLOAT_EQ(knobValue(6), 0.05f);

    const auto id = identity();
    EXPECT_EQ(id.effectName, "Saved name");
    EXPECT_EQ(id.presetId, "user:Saved name.zelvorin");
    EXPECT_EQ(id.category, "Delay");
    EXPECT_EQ(id.uses, juce::StringArray({"Vocals", "Keys"}));
    EXPECT_EQ(id.history, "first\nThen: second");
    EXPECT_EQ(id.baseSource, "base source");
    EXPECT_EQ(id.baseKnobs, (Knobs{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}));
    EXPECT_FALSE(id.unsaved);
    EXPECT_EQ(id.homeKnobs, (Knobs{0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f}));
    // This flag has no attribute among the eleven, so a restore has to leave it off even though
    // the home list itself was read from the state.
    EXPECT_FALSE(id.keepHomeKnobs);
    EXPECT_TRUE(processor->isModified()) << "the source differs from the saved base";

    // The effect plays at once with the restored positions: a = 0.35, b = 100 + 0.65 * 1000.
    const auto out = playConstant(0.5f, 4800);
    // The left channel ends at 0.5 * 0.35 = 0.175. On the right b is 750, which the effect divides
    // by 1000, giving 0.5 * 0.75 = 0.375. Wrong knob positions or swapped controls would change
    // both.
    EXPECT_NEAR(out.first, 0.5f * 0.35f, 1e-6f);
    EXPECT_NEAR(out.second, 0.5f * 0.75f, 1e-6f);

    // Saving again writes back what was restored.
    const auto again = savedState();
    for (int i = 0; i < state->getNumAttributes(); ++i)
    {
        // The knob lists can't be compared as text: the state was given "0.1", and saving writes
        // "0.100000". They are parsed on both sides, while the other attributes must match
        // character for character.
        const auto name = state->getAttributeName(i);
        if (name.endsWith("Knobs"))
            EXPECT_EQ(ZelvorinProcessor::parseKnobs(again->getStringAttribute(name)),
                      ZelvorinProcessor::parseKnobs(state->getAttributeValue(i)))
                << name;
        else
            EXPECT_EQ(again->getStringAttribute(name), state->getAttributeValue(i)) << name;
    }
}

// One attribute edited or removed, and what the restored identity makes of it.
struct EdgeCase
{
    // Becomes the last part of the test's name through the generator at the end of the suite, so
    // it has to be unique and made of letters and digits only.
    const char* name;
    // Runs on the XML before it is restored; check then gets the identity read afterwards and the
    // processor itself, for what the identity doesn't hold.
    std::function<void(juce::XmlElement&)> edit;
    std::function<void(const ZelvorinProcessor::Identity&, const ZelvorinProcessor&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// EdgeCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const EdgeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProcessorStateEdgeTest : public ProcessorStateTest, public ::testing::WithParamInterface<EdgeCase>
{
};

TEST_P(ProcessorStateEdgeTest, Restores)
{
    auto state = stateWithEffect();
    GetParam().edit(*state);
    restoreState(*state);
    // The edits leave the source alone, so every case has to build. Stopping here keeps a failed
    // build from showing up as a list of confusing identity mismatches.
    ASSERT_EQ(processor->getStatus().kind, Status::ready);
    GetParam().check(identity(), *processor);
}

// The three positions stateWithEffect sets, with the untouched knobs at their default of 0.5.
const Knobs restoredKnobs{0.35f, 0.65f, 0.5f, 0.5f, 0.5f, 0.5f, 0.05f, 0.5f};

INSTANTIATE_TEST_SUITE_P(
    Attributes, ProcessorStateEdgeTest,
    ::testing::Values(
        EdgeCase{"usesDropEmptyAndBlankEntries", [](auto& s) { s.setAttribute("uses", "Drums||Bass| "); },
                 [](const auto& id, const auto&) {
                     // The text splits into "Drums", an empty entry, "Bass" and a single space.
                     // The empty and the blank one go, and the other two keep their order.
                     EXPECT_EQ(id.uses, juce::StringArray({"Drums", "Bass"}));
                 }},
        EdgeCase{"missingUses", [](auto& s) { s.removeAttribute("uses"); },
                 [](const auto& id, const auto&) { EXPECT_TRUE(id.uses.isEmpty()); }},
        EdgeCase{"knobListClamped", [](auto& s) { s.setAttribute("baseKnobs", "0.5 2 -1"); },
                 [](const auto& id, const auto&) {
                     // Knobs missing from a short list become 0 and not the parameter default of
                     // 0.5.
                     EXPECT_EQ(id.baseKnobs, (Knobs{0.5f, 1.0f, 0.0f, 0, 0, 0, 0, 0}));
                 }},
        EdgeCase{"knobListWithNan", [](auto& s) { s.setAttribute("baseKnobs", "nan 0.3 nan"); },
                 [](const auto& id, const auto&) {
                     EXPECT_EQ(id.baseKnobs, (Knobs{0.0f, 0.3f, 0.0f, 0, 0, 0, 0, 0}));
                 }},
        EdgeCase{"missingBaseKnobs", [](auto& s) { s.removeAttribute("baseKnobs"); },
                 [](const auto& id, const auto&) { EXPECT_EQ(id.baseKnobs, Knobs{}); }},
        EdgeCase{"missingHomeKnobsTakeTheRestoredPositions", [](auto& s) { s.removeAttribute("homeKnobs"); },
                 [](const auto& id, const auto& p)
                 {
                     // Unlike baseKnobs, which falls back to zeros, a missing home list takes the
                     // positions just restored. The knobs then count as being at home.
                     EXPECT_EQ(id.homeKnobs, restoredKnobs);
                     EXPECT_FALSE(p.knobsMovedFromHome());
                 }},
        EdgeCase{"homeKnobsKept", [](auto&) {},
                 [](const auto& id, const auto& p)
                 {
                     EXPECT_EQ(id.homeKnobs, (Knobs{0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f}));
                     EXPECT_TRUE(p.knobsMovedFromHome());
                 }},
        EdgeCase{"missingHistoryTakesTheRequest", [](auto& s) { s.removeAttribute("history"); },
                 [](const auto& id, const auto&) { EXPECT_EQ(id.history, "the request"); }},
        EdgeCase{"emptyHistoryStaysEmpty", [](auto& s) { s.setAttribute("history", ""); },
                 [](const auto& id, const auto&) { EXPECT_EQ(id.history, ""); }},
        EdgeCase{"missingUnsavedMeansUnsaved", [](auto& s) { s.removeAttribute("unsaved"); },
                 [](const auto& id, const auto&) { EXPECT_TRUE(id.unsaved); }},
        EdgeCase{"unsavedOne", [](auto& s) { s.setAttribute("unsaved", "1"); },
                 [](const auto& id, const auto&) { EXPECT_TRUE(id.unsaved); }},
        EdgeCase{"missingRequest", [](auto& s) { s.removeAttribute("request"); },
                 [](const auto& id, const auto& p)
                 {
                     EXPECT_EQ(p.getRequest(), "");
                     // The fallback works in one direction only: a missing history borrows the
                     // request, but a missing request stays empty even when there is a history. An
                     // attribute that is present but empty isn't replaced either, as the
                     // empty-history case shows.
                     EXPECT_EQ(id.history, "first\nThen: second");
                 }},
        EdgeCase{"emptyEffectNameMakesANewIdentity", [](auto& s) { s.setAttribute("effectName", ""); },
                 [](const auto& id, const auto& p)
                 {
                     // Without a name the other saved identity attributes are ignored too,
                     // although they are still in the state. The history starts over from the
                     // request, the saved "0" for unsaved gives way to true, and home is taken
                     // from the restored positions.
                     EXPECT_TRUE(id.effectName.isNotEmpty());
                     EXPECT_EQ(p.getEffectName(), id.effectName);
                     EXPECT_EQ(id.history, "the request");
                     EXPECT_TRUE(id.unsaved);
                     EXPECT_EQ(id.presetId, "");
                     EXPECT_EQ(id.category, "");
                     EXPECT_TRUE(id.uses.isEmpty());
                     EXPECT_EQ(id.baseSource, "");
                     EXPECT_EQ(id.baseKnobs, Knobs{});
                     EXPECT_EQ(id.homeKnobs, restoredKnobs);
                 }},
        EdgeCase{"onlyASource",
                 [](auto& s)
                 {
                     // Removes every attribute but the source. The parameter children stay, so the
                     // knob positions are still restored.
                     for (const char* name : {"request", "effectName", "presetId", "category", "uses",
                                              "history", "baseSource", "baseKnobs", "unsaved", "homeKnobs"})
                         s.removeAttribute(name);
                 },
                 [](const auto& id, const auto& p)
                 {
                     EXPECT_TRUE(id.effectName.isNotEmpty());
                     // The history would fall back to the request, but that has been removed as
                     // well, so nothing is left to take.
                     EXPECT_EQ(id.history, "");
                     EXPECT_TRUE(id.unsaved);
                     EXPECT_EQ(p.getSource(), effects::twoControls);
                     EXPECT_TRUE(p.hasUnsavedChanges());
                 }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ProcessorStateTest, WithoutAnEffectSavesAnEmptySourceAndRestoringItClears)
{
    // Saved before anything is built, so it holds an empty source and all knobs at 0.5. Those
    // positions are expected again below, whatever the build in between did to them.
    const auto empty = savedState();
    EXPECT_EQ(empty->getStringAttribute("source"), "");

    ASSERT_EQ(build(effects::twoControls).kind, Status::ready);
    restoreState(*empty);
    runMessageLoopFor(20); // idle at once; nothing arriving later changes it

    const auto status = processor->getStatus();
    EXPECT_EQ(status.kind, Status::idle);
    EXPECT_EQ(status.message, "Describe an effect to get started.");
    EXPECT_EQ(status.details, idleDetails);
    EXPECT_TRUE(status.params.empty());
    EXPECT_TRUE(processor->getSource().isEmpty());
    EXPECT_TRUE(identity().effectName.isEmpty());
    EXPECT_EQ(allKnobs(), (Knobs{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(knob(0).getText(0.25f, 0), "0.25");
    // The input comes out at its own level. Had the effect gone on playing, its first control
    // would have scaled it.
    EXPECT_FLOAT_EQ(playConstant(0.4f, 4800).first, 0.4f);
}

TEST_F(ProcessorStateTest, AFailedFirstBuildIsSavedAndRestoringTriesItAgain)
{
    const auto failed = build(effects::doesNotCompile, "broken");
    ASSERT_EQ(failed.kind, Status::failed);
    const auto state = savedState();
    EXPECT_EQ(state->getStringAttribute("source"), effects::doesNotCompile);

    // A second processor that has seen neither the failure nor a call to prepareToPlay, so the
    // outcome can come from the saved state alone.
    ZelvorinProcessor other;
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary(*state, data);
    other.setStateInformation(data.getData(), (int)data.getSize());

    const auto status = other.getStatus();
    EXPECT_EQ(status.kind, Status::failed);
    EXPECT_EQ(status.message, "This code didn't compile.");
    EXPECT_EQ(status.details, failed.details);
    EXPECT_TRUE(status.lastBuildFailed);
    // No effect is playing, so getSource is empty, yet the state saved below still holds the
    // failed source. The two are kept apart so that code which doesn't build survives repeated
    // saving and loading.
    EXPECT_TRUE(other.getSource().isEmpty());

    juce::MemoryBlock again;
    other.getStateInformation(again);
    const auto saved = juce::AudioProcessor::getXmlFromBinary(again.getData(), (int)again.getSize());
    EXPECT_EQ(saved->getStringAttribute("source"), effects::doesNotCompile);
}

TEST_F(ProcessorStateTest, RestoringWithoutASourceForgetsAnEarlierFailure)
{
    ASSERT_EQ(build(effects::half).kind, Status::ready);
    // Saved while the effect plays and before the failure, then stripped of its source. The other
    // attributes stay filled in, so it must be the empty source alone that makes the restore clear
    // everything.
    const auto withoutSource = [this]
    {
        auto state = savedState();
        state->setAttribute("source", "");
        return state;
    }();
    ASSERT_EQ(build(effects::doesNotCompile).kind, Status::failed);

    restoreState(*withoutSource);
    EXPECT_EQ(processor->getStatus().kind, Status::idle);
    EXPECT_FALSE(processor->getStatus().lastBuildFailed);
    // The source that failed must not come back here, as it does when a first build fails and the
    // state is then saved.
    EXPECT_EQ(savedState()->getStringAttribute("source"), "");
}

TEST_F(ProcessorStateTest, ARestoredSourceThatFailsReplacesThePlayingEffect)
{
    ASSERT_EQ(build(effects::half, "playing").kind, Status::ready);
    auto state = stateWithEffect(effects::doesNotCompile);
    restoreState(*state);

    const auto status = processor->getStatus();
    EXPECT_EQ(status.kind, Status::failed);
    EXPECT_EQ(status.message, "This code didn't compile.");
    EXPECT_TRUE(status.lastBuildFailed);
    EXPECT_TRUE(status.params.empty());
    EXPECT_TRUE(processor->getSource().isEmpty());
    EXPECT_TRUE(processor->getEffectName().isEmpty());
    EXPECT_EQ(knob(0).getText(0.25f, 0), "0.25");
    // With the old effect still running, 0.4 would come out as 0.2.
    EXPECT_FLOAT_EQ(playConstant(0.4f, 4800).first, 0.4f) << "the old effect stopped";

    const auto saved = savedState();
    EXPECT_EQ(saved->getStringAttribute("source"), effects::doesNotCompile);
    EXPECT_EQ(saved->getStringAttribute("request"), "the request");
}

// Texts longer than the plug-in writes for an effect that builds are cut on
// restore; the history keeps its newest requests.
TEST_F(ProcessorStateTest, LongTextsAreCutAndTheHistoryKeepsItsNewestPart)
{
    // Each repeat has 23 characters, so 4000 of them and the 18 at the end make 92018, well over
    // the 65536 that are kept.
    const auto history =
        juce::String::repeatedString("an older request\nThen: ", 4000) + "the newest request";
    const auto request = "the request " + juce::String::repeatedString("x", 70000);
    auto state = stateWithEffect();
    state->setAttribute("history", history);
    state->setAttribute("request", request);
    state->setAttribute("effectName", juce::String::repeatedString("N", 2000));
    state->setAttribute("baseKnobs", "0.25 " + juce::String::repeatedString("1 ", 500000));
    restoreState(*state);
    ASSERT_EQ(processor->getStatus().kind, Status::ready);

    const auto id = identity();
    // Cut from the front: the first 26482 characters go, so the newest request at the end
    // survives. The request below loses its end instead.
    EXPECT_EQ(id.history, history.substring(history.length() - 65536));
    EXPECT_TRUE(id.history.endsWith("the newest request"));
    EXPECT_EQ(processor->getRequest(), request.substring(0, 65536));
    EXPECT_EQ(id.effectName, juce::String::repeatedString("N", 1024));
    // A million characters of surplus entries don't disturb the first eight values.
    EXPECT_EQ(id.baseKnobs, (Knobs{0.25f, 1, 1, 1, 1, 1, 1, 1}));
}

// A failed source longer than any that builds is kept to twice the size limit,
// which still fails the same check.
TEST_F(ProcessorStateTest, AnOverlongFailedSourceIsCutAndStillFailsTheSameWay)
{
    // One short line of code followed by comment lines, 220013 characters in all, so it is the
    // length that counts.
    const auto longSource = "process = _;\n" + juce::String::repeatedString("// padding\n", 20000);
    const auto failed = build(longSource);
    ASSERT_EQ(failed.kind, Status::failed);
    // Saving writes the failed source in full; only a restore cuts it, as the last check shows.
    EXPECT_EQ(savedState()->getStringAttribute("source"), longSource);

    restoreState(*stateWithEffect(longSource.toRawUTF8()));
    const auto status = processor->getStatus();
    EXPECT_EQ(status.kind, Status::failed);
    EXPECT_EQ(status.message, failed.message);
    EXPECT_EQ(status.details, failed.details);
    // What remains is still twice the limit, so it fails again with the same message and details.
    // A cut down to the limit itself would get past the length check.
    EXPECT_EQ(savedState()->getStringAttribute("source"), longSource.substring(0, 131072));
}

TEST_F(ProcessorStateTest, UnreadableStatesChangeNothing)
{
    ASSERT_EQ(build(effects::half, "playing").kind, Status::ready);
    setKnob(3, 0.2f);

    // The size is the length of the text without its terminator.
    const juce::MemoryBlock garbage("not a state at all", 18);
    processor->setStateInformation(garbage.getData(), (int)garbage.getSize());

    auto other = savedState();
    other->setTagName("SomethingElse");
    // An empty source would clear the effect if this state were accepted, so a missing check of
    // the tag name would show below.
    other->setAttribute("source", "");
    restoreState(*other);

    processor->setStateInformation(nullptr, 0);

    EXPECT_EQ(processor->getStatus().kind, Status::ready);
    EXPECT_EQ(processor->getSource(), effects::half);
    EXPECT_FLOAT_EQ(knobValue(3), 0.2f);
}
} // namespace
