// The processor's audio callback with real effects: the safety guard as the
// status reports it, and a callback that never touches the heap.
#include "ProcessorTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace zelvorin::test;

// Compared as a whole with the status text, so a change of wording in the processor has to be made
// here too.
const char* const guardMessage =
    "The safety guard stopped this effect because it produced unsafe audio. You're hearing the dry signal.";

class ProcessorAudioTest : public ProcessorFixture
{
protected:
    // Plays silence up to and including the spike effect's sample at which it blows up.
    void playThroughSpike(int alreadyPlayed = 0)
    {
        // The effect counts samples from its own start, so those it has already played are taken
        // off: after 4800 of them, spikeSample + testBlock - 4800 remain. The extra block makes
        // sure that the spike itself is processed.
        playConstant(0.0f, effects::spikeSample + testBlock - alreadyPlayed);
    }
};

TEST_F(ProcessorAudioTest, AGuardTripGivesOneStatusChangeAndTheDrySignal)
{
    const auto built = build(effects::spikeAfterTests, "spike");
    ASSERT_EQ(built.kind, Status::ready) << built.message << "\n" << built.details;
    // Until its spike this effect halves the signal. 4800 samples outlast the fade-in, so the last
    // output is exactly 0.4 / 2. The same 4800 are passed on to playThroughSpike below.
    EXPECT_FLOAT_EQ(playConstant(0.4f, 4800).first, 0.2f);

    playThroughSpike(4800);
    EXPECT_EQ(processor->getEffectSlot().guardTrips(), 1);
    // The dry signal is back in the audio path before the message loop has run, so the protection
    // does not depend on the timer that updates the status.
    EXPECT_FLOAT_EQ(playConstant(0.4f, testBlock).first, 0.4f);

    // The processor's timer notices the trip.
    EXPECT_TRUE(runMessageLoopUntil([&] { return processor->getStatus().kind == Status::stoppedByGuard; }));
    auto status = processor->getStatus();
    EXPECT_EQ(status.kind, Status::stoppedByGuard);
    EXPECT_EQ(status.message, guardMessage);
    EXPECT_EQ(status.details, "");
    EXPECT_EQ(processor->getSource(), effects::spikeAfterTests) << "the effect stays loaded";

    // The counter does not move again, so later ticks leave a new status alone.
    ASSERT_EQ(build(effects::half, "next").kind, Status::ready);
    runMessageLoopFor(350);
    status = processor->getStatus();
    EXPECT_EQ(status.kind, Status::ready);
    EXPECT_TRUE(status.message.startsWith("Ready. Compiled and tested in ")) << status.message;
    EXPECT_FLOAT_EQ(playConstant(0.4f, 4800).first, 0.2f);
}

// The status kinds seen each time a change message arrives.
struct StatusRecorder : juce::ChangeListener
{
    explicit StatusRecorder(ZelvorinProcessor& p) : processor(p)
    {
        processor.changeBroadcaster.addChangeListener(this);
    }
    // The processor must outlive the recorder. In the tests it belongs to the fixture while the
    // recorder is a local variable, so this order holds.
    ~StatusRecorder() override { processor.changeBroadcaster.removeChangeListener(this); }
    void changeListenerCallback(juce::ChangeBroadcaster*) override
    {
        // The status is read when the message arrives, not when it was sent. JUCE merges change
        // messages that are still pending, so changes in quick succession can leave a single
        // entry.
        kinds.push_back(processor.getStatus().kind);
    }

    int count(int kind) const { return (int)std::count(kinds.begin(), kinds.end(), kind); }

    ZelvorinProcessor& processor;
    std::vector<int> kinds;
};

TEST_F(ProcessorAudioTest, TwoTripsBetweenTicksGiveOneStatusChangeAndALaterTripAnother)
{
    // Restores install effects without the message loop, so no timer tick runs in between.
    auto state = savedState();
    state->setAttribute("source", effects::spikeAfterTests);
    // The effect is in place when the call returns, which the check of the source below confirms.
    restoreState(*state);
    ASSERT_EQ(processor->getSource(), effects::spikeAfterTests);
    playThroughSpike();
    // Restoring the same state again installs a fresh effect that counts from sample 0, so the
    // second run needs no samples taken off. The trip counter belongs to the slot and goes on from
    // 1 to 2.
    restoreState(*state);
    playThroughSpike();
    EXPECT_EQ(processor->getEffectSlot().guardTrips(), 2);

    // Listening starts after both trips but before the message loop has had a chance to run, so
    // the one status change they cause is still to come.
    StatusRecorder recorder(*processor);
    EXPECT_TRUE(runMessageLoopUntil([&] { return recorder.count(Status::stoppedByGuard) >= 1; }));
    runMessageLoopFor(350); // more ticks, which must not report the trips again
    EXPECT_EQ(recorder.count(Status::stoppedByGuard), 1);
    EXPECT_EQ(processor->getStatus().kind, Status::stoppedByGuard);

    // The new build puts the status back to ready, so a third trip has something to change.
    ASSERT_EQ(build(effects::spikeAfterTests, "again").kind, Status::ready);
    playThroughSpike();
    EXPECT_EQ(processor->getEffectSlot().guardTrips(), 3);
    EXPECT_TRUE(runMessageLoopUntil([&] { return recorder.count(Status::stoppedByGuard) >= 2; }));
    runMessageLoopFor(350);
    EXPECT_EQ(recorder.count(Status::stoppedByGuard), 2);
    EXPECT_EQ(processor->getStatus().kind, Status::stoppedByGuard);
    EXPECT_EQ(processor->getStatus().message, guardMessage);
}

TEST_F(ProcessorAudioTest, ATripOfTheOutgoingEffectDuringACrossfadeLeavesTheNewOneReady)
{
    ASSERT_EQ(build(effects::spikeAfterTests, "spike").kind, Status::ready);
    // Stop short of the spike by less than the 2400-sample crossfade.
    const int beforeSpike = effects::spikeSample - 3 * testBlock;
    playConstant(0.0f, beforeSpike);
    // The premise of the test: the spike is still three blocks ahead when the replacement is
    // built.
    ASSERT_EQ(processor->getEffectSlot().guardTrips(), 0);

    ASSERT_EQ(build(effects::half, "replacement").kind, Status::ready);
    // Six blocks carry the outgoing effect past its spike, which comes after three of them. It is
    // still being run at that point because the crossfade has not ended.
    playConstant(0.0f, 6 * testBlock);
    // The slot counts the trip even though the status must not show it, so the count alone cannot
    // tell which effect was stopped.
    EXPECT_EQ(processor->getEffectSlot().guardTrips(), 1);

    runMessageLoopFor(250); // ticks that would report the trip, which must not
    const auto status = processor->getStatus();
    EXPECT_EQ(status.kind, Status::ready);
    EXPECT_TRUE(status.message.startsWith("Ready. Compiled and tested in ")) << status.message;
    EXPECT_FLOAT_EQ(playConstant(0.4f, 4800).first, 0.2f) << "the new effect plays";
}

TEST_F(ProcessorAudioTest, TheCallbackNeitherAllocatesNorFrees)
{
    // The buffers are allocated before counting starts, so only the work inside play is measured.
    juce::AudioBuffer<float> stereo(2, 1024), mono(1, 1024);
    juce::MidiBuffer midi;
    AllocationCounts total;

    // Runs one phase of the callback under a counter of its own. Length is made up of whole
    // buffers: 8192 samples in a buffer of 1024 are 8 calls. The buffer is filled again before
    // each call because the processor writes its output into it.
    const auto play = [&](juce::AudioBuffer<float>& buffer, int length, bool hostBypass, const char* phase)
    {
        ScopedAllocationCounter counter;
        for (int done = 0; done < length; done += buffer.getNumSamples())
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 0.25f, buffer.getNumSamples());
            if (hostBypass)
                processor->processBlockBypassed(buffer, midi);
            else
                processor->processBlock(buffer, midi);
        }
        // The numbers are copied before the checks, since a failing check allocates memory for its
        // message and must not affect them.
        const auto counts = counter.counts();
        EXPECT_EQ(counts.allocations, 0) << phase;
        EXPECT_EQ(counts.frees, 0) << phase;
        total.allocations += counts.allocations;
        total.frees += counts.frees;
    };

    play(stereo, 4096, false, "no effect");
    ASSERT_EQ(build(effects::twoControls, "first").kind, Status::ready);
    // 1024 samples end inside the 2400-sample fade, so this phase covers the fade and the next one
    // its end.
    play(stereo, 1024, false, "first effect fading in");
    play(stereo, 8192, false, "effect playing");
    setKnob(0, 0.9f);
    play(stereo, 1024, false, "knob moved");

    ASSERT_EQ(build(effects::withLibrary, "second").kind, Status::ready);
    // One buffer into the crossfade both effects are running. The 4096 samples that follow take it
    // to 5120, well past the end, where the old effect is handed over without being freed.
    play(stereo, 1024, false, "crossfade");
    play(stereo, 4096, false, "crossfade ends, first effect retired");
    runMessageLoopFor(150); // the timer frees the retired effect on this thread, uncounted

    processor->getBypassParameter()->setValueNotifyingHost(1.0f);
    play(stereo, 1024, false, "bypass ramp down");
    processor->getBypassParameter()->setValueNotifyingHost(0.0f);
    play(stereo, 1024, false, "bypass ramp up");
    play(stereo, 2048, true, "host bypass");
    // The same processor is given a buffer with one channel, a path of its own that must not make
    // it allocate either.
    play(mono, 2048, false, "mono bus");

    ASSERT_EQ(build(effects::spikeAfterTests, "spike").kind, Status::ready);
    // The length goes 2048 samples beyond the spike, so both the trip and the blocks right after
    // it are counted.
    play(stereo, effects::spikeSample + 2048, false, "guard tripping");
    EXPECT_EQ(processor->getEffectSlot().guardTrips(), 1);
    play(stereo, 1024, false, "after the trip");

    EXPECT_EQ(total.allocations, 0);
    EXPECT_EQ(total.frees, 0);
}
} // namespace

namespace
{
using zelvorin::test::ProcessorFixture;
namespace effects = zelvorin::test::effects;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ProcessorBypassTest : public ProcessorFixture
{
};

// The host's bypass parameter counts as on from exactly 0.5; the host-side
// bypass call goes through the same ramp.
TEST_F(ProcessorBypassTest, BypassFromExactlyHalfAndFromTheHostsOwnBypass)
{
    ASSERT_EQ(build(effects::half).kind, Status::ready);
    // 48000 samples leave the fade-in far behind. The small tolerance allows for rounding in the
    // mix, while the fully bypassed signal below is compared as equal.
    EXPECT_NEAR(playConstant(0.5f, 48000).first, 0.25f, 1e-6f);

    processor->getBypassParameter()->setValueNotifyingHost(0.5f);
    EXPECT_FLOAT_EQ(playConstant(0.5f, 48000).first, 0.5f);

    // Goes back to the effect first, so that the dry signal at the end can only come from the
    // host's own bypass call.
    processor->getBypassParameter()->setValueNotifyingHost(0.0f);
    EXPECT_NEAR(playConstant(0.5f, 48000).first, 0.25f, 1e-6f);

    juce::AudioBuffer<float> buffer(2, testBlock);
    juce::MidiBuffer midi;
    for (int i = 0; i < 100; ++i)
    {
        // Processing happens in place, so without a refill the next block would be fed the
        // previous output.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 0.5f, testBlock);
        processor->processBlockBypassed(buffer, midi);
    }
    // Only the last sample of the last block is checked, when the ramp has had 100 blocks to
    // finish.
    EXPECT_FLOAT_EQ(buffer.getSample(0, testBlock - 1), 0.5f);
}
} // namespace
