// Build requests on the message thread, real builds on the build thread, results
// applied by the message loop: status texts, knobs and which result wins.
#include "ProcessorTestSupport.h"
#include "pipeline/CompiledEffect.h"
#include "pipeline/ControlValues.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

#include <sys/syscall.h>

namespace
{
using namespace zelvorin::test;

const char* const readyPattern = R"(Ready\. Compiled and tested in \d+ ms, using \d+\.\d% of a CPU core\.)";

class ProcessorBuildTest : public ProcessorFixture
{
};

TEST_F(ProcessorBuildTest, FirstBuildPlaysTheEffectAndReportsReady)
{
    const auto status = build(effects::half);
    EXPECT_EQ(status.kind, Status::ready);
    EXPECT_TRUE(std::regex_match(status.message.toStdString(), std::regex(readyPattern))) << status.message;
    EXPECT_EQ(status.engineName, "Compiled");
    EXPECT_FALSE(status.lastBuildFailed);
    EXPECT_TRUE(status.params.empty());
    EXPECT_EQ(processor->getSource(), effects::half);

    // After the 50 ms fade-in the effect alone plays.
    const auto out = playConstant(0.4f, 4800);
    EXPECT_FLOAT_EQ(out.first, 0.2f);
    EXPECT_FLOAT_EQ(out.second, 0.2f);
}

TEST_F(ProcessorBuildTest, BuildsEffectsThatImportTheStandardLibraries)
{
    const auto status = build(effects::withLibrary);
    EXPECT_EQ(status.kind, Status::ready) << status.message << "\n" << status.details;
}

TEST_F(ProcessorBuildTest, ElevenControlsAreAllListedAndTheLineSaysOnlyEightAreShown)
{
    const auto status = build(effects::elevenControls);
    ASSERT_EQ(status.kind, Status::ready) << status.message << "\n" << status.details;
    EXPECT_TRUE(status.message.endsWith("% of a CPU core.\nOnly the first 8 of 11 controls are shown."))
        << status.message;
    const auto firstLine = status.message.upToFirstOccurrenceOf("\n", false, false);
    EXPECT_TRUE(std::regex_match(firstLine.toStdString(), std::regex(readyPattern))) << firstLine;

    std::set<std::string> labels;
    for (const auto& control : status.params)
        labels.insert(control.label);
    EXPECT_EQ(status.params.size(), 11u);
    EXPECT_EQ(labels,
              (std::set<std::string>{"g0", "g1", "g2", "g3", "g4", "g5", "g6", "g7", "g8", "g9", "g10"}));

    // The host's value texts follow the first eight; the other knobs have no control.
    EXPECT_EQ(knob(0).getText(0.0f, 0), "0.00");
}

TEST_F(ProcessorBuildTest, KnobsWithAControlShowItsTextsAndTheOthersTwoDecimals)
{
    const auto status = build("m = checkbox(\"mute\");\n"
                              "g = hslider(\"gain[unit:dB]\", 0, -12, 12, 0.5);\n"
                              "process = *((1 - m) * (1 + g / 100)), *((1 - m) * (1 + g / 100));");
    ASSERT_EQ(status.kind, Status::ready) << status.details;
    ASSERT_EQ(status.params.size(), 2u);
    juce::StringArray texts;
    for (int i = 0; i < 2; ++i)
    {
        const auto& control = status.params[(size_t)i];
        const auto expected = zelvorin::valueText(control, zelvorin::denormalise(control, 1.0f));
        EXPECT_EQ(knob(i).getText(1.0f, 0), juce::String(expected)) << control.label;
        texts.add(knob(i).getText(1.0f, 0));
    }
    texts.sort(false);
    EXPECT_EQ(texts.joinIntoString("|"), "12.0 dB|On");
    for (int i = 2; i < ZelvorinProcessor::numKnobs; ++i)
        EXPECT_EQ(knob(i).getText(0.25f, 0), "0.25") << i;
}

TEST_F(ProcessorBuildTest, WhileBuildingThePlayingEffectsControlsStayShown)
{
    ASSERT_EQ(build(effects::twoControls).kind, Status::ready);
    ASSERT_EQ(build(effects::doesNotCompile).kind, Status::failed);
    processor->requestBuild(effects::half, "next");
    const auto building = processor->getStatus();
    EXPECT_EQ(building.kind, Status::building);
    EXPECT_EQ(building.message, "Checking and testing the effect...");
    EXPECT_EQ(building.details, "");
    EXPECT_EQ(building.params.size(), 2u);
    EXPECT_EQ(building.engineName, "Compiled");
    EXPECT_TRUE(building.lastBuildFailed);
    EXPECT_EQ(processor->getRequest(), "next");
    EXPECT_EQ(processor->getSource(), effects::twoControls);
    ASSERT_TRUE(waitForBuild(*processor));
}

struct FailureCase
{
    const char* name;
    const char* source;
    const char* head;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProcessorFailureTest : public ProcessorFixture, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(ProcessorFailureTest, FirstBuildShowsTheHeadAlone)
{
    const auto& c = GetParam();
    const auto status = build(c.source);
    EXPECT_EQ(status.kind, Status::failed);
    EXPECT_EQ(status.message, c.head);
    EXPECT_TRUE(status.details.isNotEmpty());
    EXPECT_TRUE(status.lastBuildFailed);
    EXPECT_TRUE(status.params.empty());
    EXPECT_TRUE(processor->getSource().isEmpty());
    EXPECT_EQ(playConstant(0.4f, 4800).first, 0.4f);
}

TEST_P(ProcessorFailureTest, FailedChangeKeepsThePreviousEffectPlaying)
{
    const auto& c = GetParam();
    ASSERT_EQ(build(effects::twoControls, "first").kind, Status::ready);
    setKnob(0, 0.8f);
    const auto before = processor->takeSnapshot();

    const auto status = build(c.source, "second");
    EXPECT_EQ(status.kind, Status::failed);
    EXPECT_EQ(status.message, juce::String(c.head) + " Your previous effect is still playing.");
    EXPECT_TRUE(status.details.isNotEmpty());
    EXPECT_TRUE(status.lastBuildFailed);
    EXPECT_EQ(status.params.size(), 2u);
    EXPECT_EQ(status.engineName, "Compiled");

    const auto after = processor->takeSnapshot();
    EXPECT_EQ(after.source, effects::twoControls);
    EXPECT_EQ(after.identity.effectName, before.identity.effectName);
    EXPECT_EQ(after.identity.history, "first");
    EXPECT_EQ(after.knobs, before.knobs);
    EXPECT_FLOAT_EQ(playConstant(0.5f, 4800).first, 0.5f * 0.8f);

    // The next successful build clears the failure.
    EXPECT_FALSE(build(effects::half, "third").lastBuildFailed);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, ProcessorFailureTest,
    ::testing::Values(FailureCase{"checks", effects::refusedByChecks, "The code check stopped this effect."},
                      FailureCase{"empty", "", "The code check stopped this effect."},
                      FailureCase{"compile", effects::doesNotCompile, "This code didn't compile."},
                      FailureCase{"test", effects::failsSafetyTest, "This effect failed a safety test."}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ProcessorBuildTest, OfTwoQuickRequestsOnlyTheNewestApplies)
{
    HostListener host;
    processor->addListener(&host);
    {
        // The first build cannot finish before the second request however the
        // threads are scheduled: it needs this lock for its effect.
        std::lock_guard<std::recursive_mutex> lock(zelvorin::compileMutex());
        processor->requestBuild(effects::twoControls, "first");
        processor->requestBuild(effects::half, "second");
    }
    EXPECT_EQ(processor->getStatus().kind, Status::building);
    ASSERT_TRUE(waitForBuild(*processor));
    processor->removeListener(&host);

    EXPECT_EQ(host.parameterInfoChanges, 1);
    EXPECT_TRUE(host.parameterChanges.empty()) << "the first effect's defaults were applied";
    EXPECT_EQ(processor->getStatus().kind, Status::ready);
    EXPECT_EQ(processor->getSource(), effects::half);
    EXPECT_EQ(processor->takeSnapshot().identity.history, "second");
}

TEST_F(ProcessorBuildTest, AResultPostedBeforeTheNewerRequestIsAppliedFirst)
{
    HostListener host;
    processor->addListener(&host);
    processor->requestBuild(effects::twoControls, "first");
    ASSERT_TRUE(waitUntilPosted(*processor));
    processor->requestBuild(effects::half, "second");
    // The first result shows ready while the second still builds: wait for the second.
    const auto end = juce::Time::getMillisecondCounter() + 120000;
    while (host.parameterInfoChanges < 2 && juce::Time::getMillisecondCounter() < end)
        runMessageLoopFor(5);
    ASSERT_TRUE(waitForBuild(*processor));
    processor->removeListener(&host);

    EXPECT_EQ(host.parameterInfoChanges, 2);
    EXPECT_EQ(host.parameterChanges.size(), 2u) << "the first effect's two defaults";
    EXPECT_EQ(processor->getSource(), effects::half);
    // The second request was made before anything played, so it counts as a new effect.
    EXPECT_EQ(processor->takeSnapshot().identity.history, "second");
}

TEST_F(ProcessorBuildTest, WithoutKnobValuesNewControlsTakeTheirDefaultsAndTheRestStay)
{
    setKnob(4, 0.3f);
    setKnob(1, 0.9f);
    ASSERT_EQ(build(effects::twoControls).kind, Status::ready);
    EXPECT_FLOAT_EQ(knobValue(0), 0.25f);
    EXPECT_FLOAT_EQ(knobValue(1), 0.1f);
    EXPECT_FLOAT_EQ(knobValue(4), 0.3f);
    for (int i : {2, 3, 5, 6, 7})
        EXPECT_FLOAT_EQ(knobValue(i), 0.5f) << i;

    // The new effect heard these positions from its first block: a = 0.25, b = 200.
    const auto out = playConstant(0.5f, 4800);
    EXPECT_FLOAT_EQ(out.first, 0.125f);
    EXPECT_FLOAT_EQ(out.second, 0.1f);
}

TEST_F(ProcessorBuildTest, GivenKnobValuesAreSetExactly)
{
    const ZelvorinProcessor::Knobs given{0.1f, 0.2f, 0.3f, 0.4f, 0.0f, 1.0f, 0.75f, 0.125f};
    ASSERT_EQ(build(effects::twoControls, "r", given).kind, Status::ready);
    EXPECT_EQ(allKnobs(), given);
    EXPECT_EQ(processor->takeSnapshot().identity.homeKnobs, given);
}

// A result posted just before a clear or a restore must not undo it afterwards.
struct OvertakingCase
{
    const char* name;
    std::function<void(ProcessorFixture&, ZelvorinProcessor&)> overtake;
    const char* expectedSource;
};

void PrintTo(const OvertakingCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProcessorOvertakenResultTest : public ProcessorFixture,
                                     public ::testing::WithParamInterface<OvertakingCase>
{
public:
    using ProcessorFixture::restoreState;
    using ProcessorFixture::savedState;
};

TEST_P(ProcessorOvertakenResultTest, APostedResultIsNotAppliedAfterwards)
{
    const auto& c = GetParam();
    ASSERT_EQ(build(effects::quarter, "playing").kind, Status::ready);
    processor->requestBuild(effects::twoControls, "posted");
    ASSERT_TRUE(waitUntilPosted(*processor));

    c.overtake(*this, *processor);
    ASSERT_TRUE(waitForBuild(*processor));
    runMessageLoopFor(50);

    EXPECT_EQ(processor->getSource(), c.expectedSource);
    const auto status = processor->getStatus();
    EXPECT_NE(status.kind, Status::building);
    EXPECT_TRUE(status.params.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ProcessorOvertakenResultTest,
    ::testing::Values(OvertakingCase{"clearEffect",
                                     [](ProcessorFixture&, ZelvorinProcessor& p) { p.clearEffect(); }, ""},
                      OvertakingCase{"snapshotWithoutEffect",
                                     [](ProcessorFixture&, ZelvorinProcessor& p)
                                     { p.restoreSnapshot(ZelvorinProcessor::Snapshot()); },
                                     ""},
                      OvertakingCase{"restoreWithoutSource",
                                     [](ProcessorFixture& f, ZelvorinProcessor&)
                                     {
                                         auto& fixture = static_cast<ProcessorOvertakenResultTest&>(f);
                                         auto state = fixture.savedState();
                                         state->setAttribute("source", "");
                                         fixture.restoreState(*state);
                                     },
                                     ""},
                      OvertakingCase{"restoreWithSource",
                                     [](ProcessorFixture& f, ZelvorinProcessor&)
                                     {
                                         auto& fixture = static_cast<ProcessorOvertakenResultTest&>(f);
                                         auto state = fixture.savedState();
                                         state->setAttribute("source", effects::half);
                                         fixture.restoreState(*state);
                                     },
                                     effects::half}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ProcessorBuildTest, ClearingDropsTheEffectAndReturnsToIdle)
{
    ASSERT_EQ(build(effects::twoControls).kind, Status::ready);
    ASSERT_EQ(build(effects::doesNotCompile).kind, Status::failed);
    processor->clearEffect();
    runMessageLoopFor(20); // idle at once; nothing arriving later changes it

    const auto status = processor->getStatus();
    EXPECT_EQ(status.kind, Status::idle);
    EXPECT_EQ(status.message, "Describe an effect to get started.");
    EXPECT_EQ(status.details,
              "Describe a sound, press Copy prompt and paste it into your chat. Then copy the whole "
              "reply and press Paste reply. Every effect is checked and tested before you hear it.");
    EXPECT_TRUE(status.params.empty());
    EXPECT_FALSE(status.lastBuildFailed);
    EXPECT_TRUE(processor->getSource().isEmpty());
    EXPECT_TRUE(processor->getEffectName().isEmpty());
    EXPECT_EQ(knob(0).getText(0.25f, 0), "0.25");
    EXPECT_EQ(savedState()->getStringAttribute("source"), "") << "the failed source went with the clear";

    // The slot fades to the dry signal.
    EXPECT_FLOAT_EQ(playConstant(0.4f, 4800).first, 0.4f);
}

// Whether a thread of this process carries the build thread's name, which a
// build job gives its thread when it starts.
bool buildThreadStarted()
{
    for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
        if (task.getChildFile("comm").loadFileAsString().trim() == "Zelvorin build")
            return true;
    return false;
}

// Whether the build thread is blocked on a lock: past its compilation, which
// runs in the helper process while the thread waits in poll, at the compile
// lock that loads the result.
bool buildThreadWaitsOnALock()
{
    for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
        if (task.getChildFile("comm").loadFileAsString().trim() == "Zelvorin build" &&
            task.getChildFile("wchan").loadFileAsString().startsWith("futex"))
            return true;
    return false;
}

// Closing the plug-in waits for a running build and never applies its result.
// The build is held at its compilation by the compile lock, which a helper
// thread releases only some time after the processor has begun closing.
TEST(ProcessorLifetime, ClosingDuringABuildWaitsForItAndDropsTheResult)
{
    ensureJuceInitialised();
    // Build threads of earlier tests' processors may take a moment to vanish.
    for (auto end = juce::Time::getMillisecondCounter() + 10000;
         buildThreadStarted() && juce::Time::getMillisecondCounter() < end;)
        juce::Thread::sleep(5);
    ASSERT_FALSE(buildThreadStarted());

    HostListener host;
    std::atomic<bool> lockHeld{false}, closing{false}, released{false};
    std::thread holder(
        [&]
        {
            std::lock_guard<std::recursive_mutex> lock(zelvorin::compileMutex());
            lockHeld = true;
            while (!closing)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            released = true;
        });
    while (!lockHeld)
        std::this_thread::yield();

    {
        ZelvorinProcessor doomed;
        doomed.addListener(&host);
        doomed.requestBuild(effects::twoControls, "never heard");
        const auto end = juce::Time::getMillisecondCounter() + 120000;
        // Held at the compile lock, past the compilation in the helper process.
        while (!buildThreadWaitsOnALock() && juce::Time::getMillisecondCounter() < end)
            std::this_thread::yield();
        EXPECT_TRUE(buildThreadWaitsOnALock());
        closing = true;
    }
    EXPECT_TRUE(released) << "the processor closed before its build had ended";
    holder.join();

    // The result would have set two knobs and published the controls.
    runMessageLoopFor(200);
    EXPECT_TRUE(host.parameterChanges.empty());
    EXPECT_EQ(host.parameterInfoChanges, 0);
}

// Whether the build thread sits in futex() on the lock's word (glibc keeps it
// first in a mutex), waiting for it.
bool buildThreadWaitsOn(const void* lock)
{
    const auto expected =
        juce::String(SYS_futex) + " 0x" + juce::String::toHexString((juce::pointer_sized_int)lock);
    for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
        if (task.getChildFile("comm").loadFileAsString().trim() == "Zelvorin build")
        {
            juce::StringArray call;
            call.addTokens(task.getChildFile("syscall").loadFileAsString(), " ", "");
            return call.size() >= 2 && call[0] + " " + call[1] == expected;
        }
    return false;
}

// A build that has finished and is about to post its result when the musician
// clears must not bring its effect back afterwards. The build is held at the
// compile lock, then let go just as the message thread takes the state lock for
// a while (a fix prompt over a long request), so that it finishes, finds its
// generation current and waits to post; the clear follows at once.
TEST(ProcessorBuildOrder, AClearWhileAFinishedBuildWaitsToPostWins)
{
    ensureJuceInitialised();
    for (auto end = juce::Time::getMillisecondCounter() + 10000;
         buildThreadStarted() && juce::Time::getMillisecondCounter() < end;)
        juce::Thread::sleep(5);
    ASSERT_FALSE(buildThreadStarted());

    // Not prepared: the fix prompt's project description then has no audio to measure.
    ZelvorinProcessor processor;
    std::atomic<bool> lockHeld{false}, letGo{false};
    std::thread holder(
        [&]
        {
            std::lock_guard<std::recursive_mutex> lock(zelvorin::compileMutex());
            lockHeld = true;
            while (!letGo)
                std::this_thread::yield();
        });
    while (!lockHeld)
        std::this_thread::yield();

    processor.requestBuild(effects::half, "cleared before it posts");
    const auto end = juce::Time::getMillisecondCounter() + 120000;
    while (!buildThreadWaitsOn(&zelvorin::compileMutex()) && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep(2);
    const bool heldAtCompileLock = buildThreadWaitsOn(&zelvorin::compileMutex());
    processor.setRequest(juce::String::repeatedString("x", 16 << 20));

    letGo = true;
    holder.join();
    ASSERT_TRUE(heldAtCompileLock);
    const auto prompt = processor.makeFixPrompt();
    processor.clearEffect();
    runMessageLoopFor(500);

    EXPECT_TRUE(processor.getSource().isEmpty());
    EXPECT_EQ(processor.getStatus().kind, Status::idle);
    EXPECT_TRUE(processor.getStatus().params.empty());
}

TEST(ProcessorLifetime, ClosingWithAResultWaitingDiscardsIt)
{
    ensureJuceInitialised();
    HostListener host;
    {
        ZelvorinProcessor doomed;
        doomed.addListener(&host);
        doomed.requestBuild(effects::twoControls, "never heard");
        const auto end = juce::Time::getMillisecondCounter() + 120000;
        while (!doomed.isUpdatePending() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep(2);
        ASSERT_TRUE(doomed.isUpdatePending());
    }
    runMessageLoopFor(200);
    EXPECT_TRUE(host.parameterChanges.empty());
    EXPECT_EQ(host.parameterInfoChanges, 0);
}
} // namespace
