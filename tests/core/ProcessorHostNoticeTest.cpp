// The host hears of every change of the saved state apart from the
// parameters (its project is then marked modified): once per change, from
// the message thread, a typed request once the typing pauses, and never for
// what a restore brings back.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace zelvorin::test;

class ProcessorHostNoticeTest : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        processor->addListener(&host);
    }

    void TearDown() override
    {
        processor->removeListener(&host);
        ProcessorFixture::TearDown();
    }

    // Runs the message loop until the host has heard of `count` changes in all.
    bool waitForStateChanges(int count)
    {
        return runMessageLoopUntil([&] { return host.stateChanges >= count; }, 60000) &&
               host.stateChanges == count;
    }

    // A request typed key by key, as the editor passes each key on.
    void type(const juce::String& text)
    {
        for (int i = 1; i <= text.length(); ++i)
            processor->setRequest(text.substring(0, i));
    }

    juce::var preset(const char* source, const char* name)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty("schemaVersion", 2);
        object->setProperty("name", name);
        object->setProperty("request", "from the preset");
        object->setProperty("source", source);
        return juce::var(object);
    }

    HostListener host;
};

TEST_F(ProcessorHostNoticeTest, ATypedRequestIsToldOnceWhenTheTypingPauses)
{
    type("a warm tape echo");
    EXPECT_EQ(host.stateChanges, 0) << "told while typing";
    ASSERT_TRUE(waitForStateChanges(1)) << host.stateChanges;

    // The same text again changes nothing; the next change is told once.
    processor->setRequest("a warm tape echo");
    type("darker");
    ASSERT_TRUE(waitForStateChanges(2)) << host.stateChanges;
    EXPECT_EQ(host.stateChangesOffTheMessageThread, 0);
}

// Each change of the effect or its identity, from a playing effect that the
// host has heard of: how many times the host hears of it.
TEST_F(ProcessorHostNoticeTest, EachChangeOfTheEffectOrItsIdentityIsToldOnce)
{
    struct Case
    {
        const char* name;
        std::function<void(ZelvorinProcessor&)> change;
        int told;
    };
    const auto rebuild = [this](ZelvorinProcessor& p, const char* source)
    {
        p.requestBuild(source, p.getRequest());
        ASSERT_TRUE(waitForBuild(p));
    };
    const Case cases[] = {
        {"a rebuilt effect", [&](ZelvorinProcessor& p) { rebuild(p, effects::quarter); }, 1},
        {"a failed change, the effect playing on",
         [&](ZelvorinProcessor& p) { rebuild(p, effects::doesNotCompile); }, 0},
        {"a loaded preset",
         [&](ZelvorinProcessor& p)
         {
             juce::String error;
             ASSERT_TRUE(p.loadPresetJson(preset(effects::twoControls, "Loaded"), error));
             ASSERT_TRUE(waitForBuild(p));
         },
         // Its effect; the request stays the musician's.
         1},
        {"a new name", [](ZelvorinProcessor& p) { p.setEffectName("Renamed"); }, 1},
        {"the same name", [](ZelvorinProcessor& p) { p.setEffectName("Renamed"); }, 0},
        {"saved as a preset", [](ZelvorinProcessor& p) { p.markSaved("user:Renamed.zelvorin", "Renamed"); },
         1},
        {"another preset renamed",
         [](ZelvorinProcessor& p) { p.presetRenamed("user:Other.zelvorin", "user:B.zelvorin", "B"); }, 0},
        {"its preset renamed",
         [](ZelvorinProcessor& p)
         { p.presetRenamed("user:Renamed.zelvorin", "user:Night.zelvorin", "Night"); },
         1},
        {"its preset deleted", [](ZelvorinProcessor& p) { p.presetDeleted("user:Night.zelvorin"); }, 1},
        {"the effect cleared", [](ZelvorinProcessor& p) { p.clearEffect(); }, 1},
        {"a failed first build, whose source is saved",
         [&](ZelvorinProcessor& p) { rebuild(p, effects::doesNotCompile); }, 1},
    };

    ASSERT_EQ(build(effects::half).kind, Status::ready);
    // The request, then the new effect.
    ASSERT_TRUE(waitForStateChanges(2)) << host.stateChanges;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto before = host.stateChanges;
        c.change(*processor);
        // A tell comes at once, on the message thread; a typed request's
        // after a pause: the ticks meanwhile would tell one left waiting.
        runMessageLoopFor(700);
        EXPECT_EQ(host.stateChanges - before, c.told);
    }
    EXPECT_EQ(host.stateChangesOffTheMessageThread, 0);
}

TEST_F(ProcessorHostNoticeTest, WhatARestoreBringsBackIsNotTold)
{
    ASSERT_EQ(build(effects::twoControls, "saved request").kind, Status::ready);
    const auto saved = savedState();
    processor->clearEffect();
    type("typed before the restore");
    const auto before = host.stateChanges;

    // A restore with an effect, one without, and the typing before it that
    // was still waiting for its pause: none of them is told.
    restoreState(*saved);
    auto empty = savedState();
    empty->setAttribute("source", "");
    empty->setAttribute("request", "");
    restoreState(*empty);
    restoreState(*saved);
    ASSERT_EQ(processor->getStatus().kind, Status::ready);

    // The host holds the state the restore left: a failed change with the
    // same request leaves it as it was, and tells nothing.
    ASSERT_EQ(build(effects::doesNotCompile, "saved request").kind, Status::failed);
    EXPECT_EQ(host.stateChanges, before) << "told of the state the host restored itself";

    // The restored request typed again is no change; the next word is one.
    processor->setRequest("saved request");
    type("saved request, brighter");
    ASSERT_TRUE(waitForStateChanges(before + 1)) << host.stateChanges - before;
}
} // namespace
