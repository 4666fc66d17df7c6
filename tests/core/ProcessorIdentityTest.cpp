// The playing effect's identity: names, history, preset bookkeeping, the change
// tests with their tolerance, snapshots and the return to the home positions.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace zelvorin::test;

// Each test drives the processor through build, markSaved, setKnob or a snapshot, then checks two
// views of the outcome: the stored identity, and what the processor's own getters and change tests
// answer. The two can differ, since the getters hide a stored name while no effect is loaded.
class ProcessorIdentityTest : public ProcessorFixture
{
protected:
    // Counts change messages once the message loop has delivered them.
    struct ChangeCounter : juce::ChangeListener
    {
        // JUCE delivers change messages asynchronously and merges those still pending, so a count
        // of one means at least one was sent since the queue last ran.
        void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };

    // Returns a copy taken at the time of the call, so an identity held in a local does not follow
    // later changes; call again after each step.
    ZelvorinProcessor::Identity identity() const { return processor->takeSnapshot().identity; }
};

TEST_F(ProcessorIdentityTest, AFirstBuildGetsANewNameAndTheTrimmedRequestAsHistory)
{
    ASSERT_EQ(build(effects::twoControls, "  warm tape echo \n").kind, Status::ready);
    const auto id = identity();

    EXPECT_TRUE(id.effectName.isNotEmpty());
    // Only the beginning of the name is compared, so a name with something appended to a list
    // entry, or to the fallback, passes too.
    bool fromTheList = id.effectName.startsWith("New effect");
    for (const auto& name : processor->presetLibrary.effectNames)
        fromTheList = fromTheList || id.effectName.startsWith(name);
    EXPECT_TRUE(fromTheList) << id.effectName;
    EXPECT_EQ(processor->getEffectName(), id.effectName);

    EXPECT_EQ(id.history, "warm tape echo");
    EXPECT_TRUE(id.unsaved);
    EXPECT_TRUE(id.presetId.isEmpty());
    EXPECT_TRUE(id.category.isEmpty());
    EXPECT_TRUE(id.uses.isEmpty());
    EXPECT_TRUE(id.baseSource.isEmpty());
    EXPECT_EQ(id.homeKnobs, allKnobs());
    EXPECT_FALSE(id.keepHomeKnobs);
    EXPECT_FALSE(id.rebasePending);

    EXPECT_TRUE(processor->hasUnsavedChanges());
    // Unsaved but not modified: being modified is measured against a preset, and a first build has
    // no preset id yet.
    EXPECT_FALSE(processor->isModified());
    EXPECT_FALSE(processor->knobsMovedFromHome());
}

TEST_F(ProcessorIdentityTest, ChangesAppendNewWordsToTheHistoryOnce)
{
    ASSERT_EQ(build(effects::twoControls, "darker").kind, Status::ready);
    const auto name = identity().effectName;

    ASSERT_EQ(build(effects::twoControls, "darker").kind, Status::ready);
    EXPECT_EQ(identity().history, "darker");

    ASSERT_EQ(build(effects::half, " more air\t").kind, Status::ready);
    EXPECT_EQ(identity().history, "darker\nThen: more air");

    // Neither build adds a line: "more air" equals the last entry, and the second request is blank
    // once trimmed.
    ASSERT_EQ(build(effects::quarter, "more air").kind, Status::ready);
    ASSERT_EQ(build(effects::half, "   ").kind, Status::ready);
    EXPECT_EQ(identity().history, "darker\nThen: more air");

    // This differs from the last entry, and in case from the first, so it is appended as new
    // words.
    ASSERT_EQ(build(effects::quarter, "Darker").kind, Status::ready);
    EXPECT_EQ(identity().history, "darker\nThen: more air\nThen: Darker");
    EXPECT_EQ(identity().effectName, name) << "a change keeps the effect's name";
    EXPECT_TRUE(identity().unsaved);
}

TEST_F(ProcessorIdentityTest, AChangeOfASavedEffectKeepsItsPresetAndCountsAsModified)
{
    ASSERT_EQ(build(effects::twoControls, "first").kind, Status::ready);
    processor->markSaved("user:Mine.zelvorin", "Mine");
    EXPECT_FALSE(processor->isModified());
    EXPECT_FALSE(processor->hasUnsavedChanges());

    ASSERT_EQ(build(effects::half, "second").kind, Status::ready);
    const auto id = identity();
    EXPECT_EQ(id.presetId, "user:Mine.zelvorin");
    EXPECT_EQ(id.effectName, "Mine");
    EXPECT_FALSE(id.unsaved);
    // The base stays at the source that was saved while the playing source has moved on to the
    // second build; that difference makes the effect modified.
    EXPECT_EQ(id.baseSource, effects::twoControls);
    EXPECT_TRUE(processor->isModified());
    EXPECT_TRUE(processor->hasUnsavedChanges());
}

TEST_F(ProcessorIdentityTest, MarkSavedTakesTheSourceAndKnobsAsBaseAndHome)
{
    ASSERT_EQ(build(effects::twoControls).kind, Status::ready);
    // The knobs move before the save, so the comparisons below hold only if markSaved takes the
    // live positions of all knobs, not those the build left.
    setKnob(0, 0.7f);
    setKnob(6, 0.1f);
    processor->markSaved("user:Saved.zelvorin", "Saved");

    const auto id = identity();
    EXPECT_EQ(id.presetId, "user:Saved.zelvorin");
    EXPECT_EQ(id.effectName, "Saved");
    EXPECT_EQ(id.baseSource, effects::twoControls);
    EXPECT_FALSE(id.unsaved);
    EXPECT_EQ(id.baseKnobs, allKnobs());
    EXPECT_EQ(id.homeKnobs, allKnobs());
    EXPECT_EQ(processor->getPresetId(), "user:Saved.zelvorin");
}

TEST_F(ProcessorIdentityTest, WithoutAnEffectNameAndPresetAreEmptyButKept)
{
    // No effect has been built here. The name is stored all the same, which only the snapshot's
    // identity shows.
    processor->setEffectName("Kept aside");
    EXPECT_TRUE(processor->getEffectName().isEmpty());
    EXPECT_TRUE(processor->getPresetId().isEmpty());
    EXPECT_EQ(identity().effectName, "Kept aside");
    EXPECT_FALSE(processor->isModified());
    EXPECT_FALSE(processor->knobsMovedFromHome());
    EXPECT_FALSE(processor->hasUnsavedChanges());
}

TEST_F(ProcessorIdentityTest, KnobsDifferOnlyBeyondTheTolerance)
{
    ASSERT_EQ(build(effects::twoControls).kind, Status::ready);
    // Set before the save, so that base and home both hold 0.5 for this knob and the three tests
    // below must agree.
    setKnob(0, 0.5f);
    processor->markSaved("user:Tolerance.zelvorin", "Tolerance");

    struct Case
    {
        float knob1;
        bool differs;
    };
    // Nothing is saved between cases, so each value is measured from 0.5: 0.0004 away on either
    // side still counts as equal, 0.0006 away does not. The limit lies between the two.
    for (const auto& c : {Case{0.5f, false}, Case{0.5004f, false}, Case{0.4996f, false}, Case{0.5006f, true},
                          Case{0.4994f, true}, Case{1.0f, true}})
    {
        setKnob(0, c.knob1);
        EXPECT_EQ(processor->isModified(), c.differs) << c.knob1;
        EXPECT_EQ(processor->hasUnsavedChanges(), c.differs) << c.knob1;
        EXPECT_EQ(processor->knobsMovedFromHome(), c.differs) << c.knob1;
    }
}

TEST_F(ProcessorIdentityTest, WithoutAPresetIdTheEffectIsNeverModifiedButUnsaved)
{
    ASSERT_EQ(build(effects::twoControls).kind, Status::ready);
    setKnob(0, 0.95f);
    setKnob(1, 0.05f);
    EXPECT_FALSE(processor->isModified());
    EXPECT_TRUE(processor->knobsMovedFromHome());
    // True from the unsaved mark of the first build, whatever the knobs do.
    EXPECT_TRUE(processor->hasUnsavedChanges());
}

TEST_F(ProcessorIdentityTest, KnobsWithoutAControlAreNotCompared)
{
    ASSERT_EQ(build(effects::threeControls).kind, Status::ready);
    processor->markSaved("user:Three.zelvorin", "Three");

    // Three controls use knobs 0 to 2, so moving 4 and 7 must not count, however far they go.
    setKnob(4, 0.9f);
    setKnob(7, 0.0f);
    EXPECT_FALSE(processor->isModified());
    EXPECT_FALSE(processor->knobsMovedFromHome());
    EXPECT_FALSE(processor->hasUnsavedChanges());

    // The last knob with a control: its home is 0.6, so 0.9 is far beyond the tolerance.
    setKnob(2, 0.9f);
    EXPECT_TRUE(processor->isModified());
    EXPECT_TRUE(processor->knobsMovedFromHome());
    EXPECT_TRUE(processor->hasUnsavedChanges());
}

TEST_F(ProcessorIdentityTest, PresetDeletedAndRenamedFollowOnlyTheirOwnId)
{
    ChangeCounter changes;
    processor->changeBroadcaster.addChangeListener(&changes);
    ASSERT_EQ(build(effects::half).kind, Status::ready);
    processor->markSaved("user:A.zelvorin", "A");
    // Delivers what the build and the save queued; otherwise a late message would be counted after
    // the reset to zero.
    ASSERT_TRUE(runQueuedMessages());

    changes.count = 0;
    processor->presetDeleted("user:B.zelvorin");
    processor->presetRenamed("user:B.zelvorin", "user:C.zelvorin", "C");
    ASSERT_TRUE(runQueuedMessages()); // a change message would have been queued
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(identity().presetId, "user:A.zelvorin");
    EXPECT_EQ(identity().effectName, "A");
    EXPECT_FALSE(identity().unsaved);

    processor->presetRenamed("user:A.zelvorin", "user:D.zelvorin", "D");
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(processor->getPresetId(), "user:D.zelvorin");
    EXPECT_EQ(processor->getEffectName(), "D");

    // Deleting the preset drops the id but keeps the name and the playing effect, which is then
    // unsaved again.
    processor->presetDeleted("user:D.zelvorin");
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_EQ(changes.count, 2);
    EXPECT_TRUE(processor->getPresetId().isEmpty());
    EXPECT_EQ(processor->getEffectName(), "D");
    EXPECT_TRUE(identity().unsaved);
    EXPECT_TRUE(processor->hasUnsavedChanges());
    processor->changeBroadcaster.removeChangeListener(&changes);
}

TEST_F(ProcessorIdentityTest, ASnapshotWithoutAnEffectRestoresAsAClear)
{
    const auto empty = processor->takeSnapshot();
    EXPECT_FALSE(empty.hasEffect);

    ASSERT_EQ(build(effects::half).kind, Status::ready);
    processor->restoreSnapshot(empty);
    runMessageLoopFor(20); // idle at once; nothing arriving later changes it

    EXPECT_EQ(processor->getStatus().kind, Status::idle);
    EXPECT_TRUE(processor->getSource().isEmpty());
    EXPECT_TRUE(identity().effectName.isEmpty());
    // With the effect gone the input passes unchanged: 0.4 in, 0.4 out.
    EXPECT_FLOAT_EQ(playConstant(0.4f, 4800).first, 0.4f);
}

TEST_F(ProcessorIdentityTest, ASnapshotWithAnEffectRebuildsWithItsKnobsAndKeepsItsHome)
{
    ASSERT_EQ(build(effects::threeControls, "three").kind, Status::ready);
    // Taken before the knobs move, so that home and the snapshot's knobs differ and the restore
    // can be seen to keep them apart.
    const auto home = identity().homeKnobs;
    setKnob(0, 0.9f);
    setKnob(5, 0.15f);
    // Changes the request without a build, so the history still ends at "three" after the restore.
    processor->setRequest("the request then");
    const auto snapshot = processor->takeSnapshot();
    EXPECT_TRUE(snapshot.hasEffect);
    EXPECT_EQ(snapshot.source, effects::threeControls);
    EXPECT_EQ(snapshot.request, "the request then");
    EXPECT_EQ(snapshot.knobs, allKnobs());

    // Another effect, request and knob position, so that nothing checked below could simply have
    // been left in place.
    ASSERT_EQ(build(effects::twoControls, "something else").kind, Status::ready);
    setKnob(0, 0.3f);
    processor->restoreSnapshot(snapshot);
    // Unlike the restore of an empty snapshot, this one compiles the source again, so the checks
    // must wait for the build.
    EXPECT_EQ(processor->getStatus().kind, Status::building);
    ASSERT_TRUE(waitForBuild(*processor));

    EXPECT_EQ(processor->getStatus().kind, Status::ready);
    EXPECT_EQ(processor->getSource(), effects::threeControls);
    EXPECT_EQ(processor->getRequest(), "the request then");
    EXPECT_EQ(allKnobs(), snapshot.knobs);
    const auto id = identity();
    EXPECT_EQ(id.homeKnobs, home);
    EXPECT_FALSE(id.keepHomeKnobs);
    EXPECT_EQ(id.effectName, snapshot.identity.effectName);
    EXPECT_EQ(id.history, "three");
    // Knob 0 is back at 0.9 while its home is still 0.2; had the restore taken the restored knobs
    // as home, this would be false.
    EXPECT_TRUE(processor->knobsMovedFromHome());
}

// Records what one parameter tells its listeners, in order.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int index, float value) override
    {
        // Two decimals keep float rounding out of the text, so 0.2f reads "0.20".
        events.push_back("value " + juce::String(index) + " " + juce::String(value, 2));
    }

    void parameterGestureChanged(int index, bool starting) override
    {
        events.push_back((starting ? "begin " : "end ") + juce::String(index));
    }

    // One log listens to all knobs, so the order across knobs is recorded too, not just within
    // each one.
    std::vector<juce::String> events;
};

TEST_F(ProcessorIdentityTest, ResetControlsMovesOnlyTheShownKnobsEachInItsOwnGesture)
{
    ASSERT_EQ(build(effects::threeControls).kind, Status::ready);
    for (int i = 0; i < ZelvorinProcessor::numKnobs; ++i)
        setKnob(i, 0.9f);

    GestureLog log;
    for (int i = 0; i < ZelvorinProcessor::numKnobs; ++i)
        knob(i).addListener(&log);
    // The listeners were added after the knobs went to 0.9, so the log holds only what the reset
    // does.
    processor->resetKnobsToHome();
    for (int i = 0; i < ZelvorinProcessor::numKnobs; ++i)
        knob(i).removeListener(&log);

    // The homes are 0.2, 0.4 and 0.6. Each gesture must end before the next begins, and a knob
    // without a control must not appear at all.
    const std::vector<juce::String> expected = {"begin 0", "value 0 0.20", "end 0",
                                                "begin 1", "value 1 0.40", "end 1",
                                                "begin 2", "value 2 0.60", "end 2"};
    EXPECT_EQ(log.events, expected);
    for (int i = 3; i < ZelvorinProcessor::numKnobs; ++i)
        EXPECT_FLOAT_EQ(knobValue(i), 0.9f) << i;
    // True to the comparison rule, the other knobs still at 0.9 do not count as moved.
    EXPECT_FALSE(processor->knobsMovedFromHome());
}
} // namespace
