#include "editor/JuceXConnection.h"
#include "editor/X11TestHost.h"
#include "editor/ZelvorinEditorTestSupport.h"
#include "editor/screen/HeldInput.h"
#include "editor/screen/WindowOnScreen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace juce
{
// JUCE's hook for OpenGL contexts: called inside its handling of each Expose.
void juce_LinuxAddRepaintListener(ComponentPeer* peer, Component* dummy);
void juce_LinuxRemoveRepaintListener(ComponentPeer* peer, Component* dummy);
} // namespace juce

using namespace zelvorin::test;

// The window inside a window of a host that keeps the keys on a child of its
// own, as a GTK host does: the plug-in's window has them only once it has
// taken them, at a click.
namespace
{
class ZelvorinEditorKeys : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        if (!host.isOpen())
            GTEST_SKIP() << "needs a display";
        if (!juce::File("/usr/bin/xdotool").existsAsFile())
            GTEST_SKIP() << "needs xdotool";

        hostWindow = host.createWindow(1000, 640);
        hostKeys = host.createKeysChild(hostWindow);
        editor = std::make_unique<ZelvorinEditor>(*processor, [this] { return clockTime; });
        editor->addToDesktop(0, hostWindow);
        editor->setVisible(true);
        ASSERT_TRUE(runMessageLoopUntil([this] { return isWindowViewable(*editor); }, 10000));
        finishReveal();
    }

    void TearDown() override
    {
        // The pointer goes off every window: a menu of a later test would light the item under it.
        xdotool({"mousemove", "1275", "1015"});
        editor.reset();
        if (host.isOpen())
            host.destroy(hostWindow);
        EditorFixture::TearDown();
    }

    // Runs xdotool to its end, without the message loop; its output.
    static juce::String xdotool(const juce::StringArray& arguments)
    {
        juce::ChildProcess process;
        juce::StringArray command{"xdotool"};
        command.addArray(arguments);
        if (!process.start(command))
            return {};
        auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish(10000);
        return output;
    }

    // xdotool's pointer onto the middle of a component of the window, and what it does there.
    juce::StringArray pointAt(const juce::Component& component, const juce::StringArray& then = {}) const
    {
        const auto middle = editor->getLocalArea(&component, component.getLocalBounds()).getCentre();
        juce::StringArray arguments{"mousemove", "--window", nativeWindow(), juce::String(middle.x),
                                    juce::String(middle.y)};
        arguments.addArray(then);
        return arguments;
    }

    juce::String nativeWindow() const
    {
        return juce::String((juce::pointer_sized_uint)editor->getPeer()->getNativeHandle());
    }

    X11TestHost host;
    void* hostWindow = nullptr;
    void* hostKeys = nullptr;
};

// The musician clicks the request box and types at once, before the window
// has read the click: the keys still land in the box, never in the host. So
// too after the host hid the window and showed it again, as Ardour does when
// the musician closes its plug-in window and opens it again.
TEST_F(ZelvorinEditorKeys, AKeyTypedAtOnceAfterAClickOnTheBoxLandsInTheBox)
{
    auto& box = editor->requestBox;
    // Where the box is in the window; the server knows where the window is.
    const auto middle = editor->getLocalArea(&box, box.getLocalBounds()).getCentre();
    const auto window = nativeWindow();

    struct Round
    {
        const char* typed;
        int offset; // a spot of its own for each click, right of the text: single clicks, never a double
        bool hostHidTheWindow;
    };
    // The window shown again comes first, while its box has never had the
    // keys: when the window's focus comes back, JUCE hands them to the window itself.
    const Round rounds[] = {{"calm", -30, true}, {"a", -60, false}, {"b", 0, false}, {"c", 60, false}};
    for (const auto& round : rounds)
    {
        SCOPED_TRACE(round.typed);
        if (round.hostHidTheWindow)
        {
            host.hide(hostWindow);
            ASSERT_TRUE(runMessageLoopUntil([&] { return editor->windowHidden; }, 10000));
            host.show(hostWindow);
            ASSERT_TRUE(runMessageLoopUntil([&] { return !editor->windowHidden; }, 10000));
        }
        // The host has the keys, on its own child window.
        host.focus(hostKeys);
        host.takeKeyPresses(hostKeys);
        ASSERT_TRUE(runMessageLoopUntil([&] { return !box.hasKeyboardFocus(true); }, 10000));
        box.setText("old", false);
        const auto expected = juce::String("old") + round.typed;

        // One command: the keys follow the click at once, without waiting for the window.
        std::atomic<bool> sent{false};
        std::thread musician(
            [&]
            {
                xdotool({"mousemove", "--window", window, juce::String(middle.x + round.offset),
                         juce::String(middle.y), "mousedown", "1", "mouseup", "1", "type", "--delay", "0",
                         round.typed});
                sent = true;
            });
        int keysToTheHost = 0;
        runMessageLoopUntil(
            [&]
            {
                keysToTheHost += host.takeKeyPresses(hostKeys);
                return sent && (keysToTheHost > 0 || processor->getRequest() == expected);
            },
            10000);
        musician.join();
        keysToTheHost += host.takeKeyPresses(hostKeys);

        EXPECT_EQ(keysToTheHost, 0) << "the keys reached the host";
        EXPECT_EQ(box.getText(), expected);
        EXPECT_EQ(processor->getRequest(), expected) << "the musician's words were lost";
    }
}

// The musician picks an item of the box's own menu with a click, and the
// host takes the keys back to its own child as the click ends, before the
// window has run what the closing menu left to do: the keys come back to the
// box all the same, and the words typed next land in it.
TEST_F(ZelvorinEditorKeys, AfterAPickInTheBoxsOwnMenuTheKeysComeBackToTheBox)
{
    auto& box = editor->requestBox;
    ASSERT_TRUE(musician(pointAt(box, {"click", "1"})));
    ASSERT_TRUE(boxTookTheClick(box));
    ASSERT_TRUE(
        musician({"type", "--delay", "40", "first"}, [&] { return processor->getRequest() == "first"; }))
        << processor->getRequest();

    ASSERT_TRUE(musician(pointAt(box, {"click", "3"}), [&] { return openMenuWindow(*editor) != nullptr; }))
        << "the box's menu never opened";
    auto* menu = openMenuWindow(*editor);
    juce::Component* selectAll = nullptr;
    for (auto* item : menu->getChildren())
        if (auto* handler = item->getAccessibilityHandler();
            handler != nullptr && handler->getTitle() == "Select All")
            selectAll = item;
    ASSERT_NE(selectAll, nullptr);
    ASSERT_TRUE(
        musician(pointAt(*selectAll), [&] { return selectAll->getAccessibilityHandler()->hasFocus(false); }))
        << "the item never lit up under the pointer";

    // The click, read by the window's X handler alone: the menu closes, and
    // what it leaves to do waits on the message loop. Then the host takes the
    // keys, and the window reads that before it runs any of it.
    juce::Component::SafePointer<juce::Component> open(menu);
    const auto menuIsOpen = [&] { return open != nullptr && open->isCurrentlyModal(false); };
    xdotool({"click", "1"});
    for (const auto end = juce::Time::getMillisecondCounter() + 10000;
         menuIsOpen() && juce::Time::getMillisecondCounter() < end;)
    {
        handleEventsSentToJuce();
        juce::Thread::sleep(1);
    }
    ASSERT_FALSE(menuIsOpen()) << "the menu stayed open";
    host.focus(hostKeys);
    handleEventsSentToJuce();
    host.takeKeyPresses(hostKeys);

    EXPECT_TRUE(runMessageLoopUntil(
        [&] { return box.hasKeyboardFocus(false) && editor->getPeer()->isFocused(); }, 10000))
        << "the keys never came back to the box";
    musician({"type", "--delay", "40", "calm"}, [&] { return processor->getRequest() == "calm"; });
    EXPECT_EQ(host.takeKeyPresses(hostKeys), 0) << "the keys reached the host";
    EXPECT_EQ(processor->getRequest(), "calm") << "the musician's words were lost";
}

// A process traced as a debugger traces it, for as long as the object lives:
// a child of the test attaches without stopping it, and passes on every
// signal the process meets meanwhile.
class Tracer
{
public:
    Tracer()
    {
        const pid_t traced = ::getpid();
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        child = ::fork();
        if (child == 0)
        {
            // Only system calls here: the process forked has other threads.
            char attached = ::ptrace(PTRACE_SEIZE, traced, nullptr, nullptr) == 0 ? 1 : 0;
            (void)!::write(ready[1], &attached, 1);
            int status = 0;
            while (attached != 0 && ::waitpid(traced, &status, __WALL) == traced)
                if (WIFSTOPPED(status))
                {
                    const int signal = (status >> 16) == 0 ? WSTOPSIG(status) : 0;
                    ::ptrace(PTRACE_CONT, traced, nullptr, (void*)(intptr_t)signal);
                }
            ::_exit(0);
        }
        char attached = 0;
        if (child > 0 && ::read(ready[0], &attached, 1) != 1)
            attached = 0;
        ::close(ready[0]);
        ::close(ready[1]);
        traces = attached != 0;
    }

    ~Tracer()
    {
        // The tracer's end detaches it.
        if (child > 0)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }

    bool attached() const { return traces; }

private:
    pid_t child = -1;
    bool traces = false;
};

// A host whose window thread hangs right after a press on the window: the
// pointer and the keys of the whole desktop stop, and go on a second or so
// later, though the window never read the press. Where that could not be
// undone (Xlib not thread-safe, a debugger that would stop the host), the
// press holds nothing at all.
TEST_F(ZelvorinEditorKeys, APressTheWindowNeverReadsStopsTheDesktopForASecondAtMost)
{
    enum class Process
    {
        asUsual,
        xlibNotThreadSafe,
        traced
    };
    const struct
    {
        const char* name;
        Process process;
        bool holds;
    } cases[] = {
        {"as usual", Process::asUsual, true},
        {"Xlib not thread-safe", Process::xlibNotThreadSafe, false},
        {"under a debugger", Process::traced, false},
    };

    const auto middle =
        editor->getLocalArea(&editor->requestBox, editor->requestBox.getLocalBounds()).getCentre();
    const auto movedAway = [](const juce::String& location) { return location.startsWith("x:1275 y:1015"); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Tracer> tracer;
        if (c.process == Process::traced)
        {
            tracer = std::make_unique<Tracer>();
            ASSERT_TRUE(tracer->attached()) << "could not trace the process";
            ASSERT_TRUE(runMessageLoopUntil([] { return processIsTraced(); }, 10000));
        }
        pretendXlibIsNotThreadSafeForTests(c.process == Process::xlibNotThreadSafe);
        const juce::ScopeGuard asUsual{[] { pretendXlibIsNotThreadSafeForTests(false); }};

        // The window ticks once more, then no message loop: its thread is
        // stuck from the press on. The pointer moves only once the press is
        // let go of.
        editor->timerCallback();
        const auto pressed = juce::Time::getMillisecondCounter();
        const auto first =
            xdotool({"mousemove", "--window", nativeWindow(), juce::String(middle.x), juce::String(middle.y),
                     "mousedown", "1", "mousemove", "1275", "1015", "getmouselocation"});
        bool moved = movedAway(first);
        EXPECT_EQ(moved, !c.holds) << (c.holds ? "the press held nothing" : "the press held the pointer");

        while (!moved && juce::Time::getMillisecondCounter() - pressed < 5000)
            moved = movedAway(xdotool({"mousemove", "1275", "1015", "getmouselocation"}));
        const auto stopped = juce::Time::getMillisecondCounter() - pressed;
        xdotool({"mouseup", "1"});
        EXPECT_TRUE(moved) << "the desktop's pointer stayed stopped";
        EXPECT_LT(stopped, 1500u) << "the desktop's pointer moved again only after " << stopped << " ms";
        // The window reads the press and release before the next case.
        runMessageLoopFor(300);
        tracer.reset();
        ASSERT_TRUE(runMessageLoopUntil([] { return !processIsTraced(); }, 10000));
    }
}

// A window the host shows again ticks from JUCE's handling of the Expose,
// inside JUCE's X handler: the tick hands nothing to that handler from
// inside it (events read into Xlib's queue meanwhile are left to its loop,
// which handles them once the Expose is done). The test ticks the window
// once more there, with an event in the queue.
TEST_F(ZelvorinEditorKeys, ATickInsideJucesXHandlerLeavesTheQueuedEventsToIt)
{
    struct ExposeListener : juce::Component
    {
        std::function<void()> onExpose;
        void handleCommandMessage(int) override
        {
            if (onExpose)
                onExpose();
        }
    };

    void* const window = editor->getPeer()->getNativeHandle();
    int queuedBefore = -1, queuedAfterTheTick = -1;
    ExposeListener listener;
    listener.onExpose = [&]
    {
        if (queuedBefore >= 0)
            return;
        // A round trip read a pointer move into Xlib's queue.
        queuePointerMoveForJuce(window);
        queuedBefore = eventsQueuedForJuce();
        editor->timerCallback();
        queuedAfterTheTick = eventsQueuedForJuce();
    };
    // The host hides its window and shows it again: the server exposes ours.
    host.hide(hostWindow);
    ASSERT_TRUE(runMessageLoopUntil([&] { return editor->windowHidden; }, 10000));
    juce::juce_LinuxAddRepaintListener(editor->getPeer(), &listener);
    host.show(hostWindow);
    EXPECT_TRUE(runMessageLoopUntil([&] { return queuedAfterTheTick >= 0; }, 10000));
    juce::juce_LinuxRemoveRepaintListener(editor->getPeer(), &listener);

    EXPECT_GE(queuedBefore, 1);
    EXPECT_GE(queuedAfterTheTick, queuedBefore) << "the tick handled queued events inside JUCE's handler";
    // JUCE's loop reads them all the same.
    EXPECT_TRUE(runMessageLoopUntil([] { return eventsQueuedForJuce() == 0; }, 10000));
}
} // namespace
