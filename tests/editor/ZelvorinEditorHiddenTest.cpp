#include "core/LibraryTestSupport.h"
#include "editor/JuceXConnection.h"
#include "editor/X11TestHost.h"
#include "editor/screen/WindowOnScreen.h"
#include "editor/ZelvorinEditorTestSupport.h"
#include "editor/background/StillBackgroundWorker.h"
#include "support/RendererSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace zelvorin::test;

// A window inside a window of a host that hides it, shows it and closes it, as
// Ardour does with its plug-in windows.
namespace
{
class ZelvorinEditorHidden : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        if (!host.isOpen())
            GTEST_SKIP() << "needs a display";
    }

    // The window of a processor inside a new window of the host.
    std::unique_ptr<ZelvorinEditor> openInHost(ZelvorinProcessor& owner, void*& hostWindow)
    {
        hostWindow = host.createWindow(1000, 640);
        auto window = std::make_unique<ZelvorinEditor>(owner, [this] { return clockTime; });
        window->addToDesktop(0, hostWindow);
        window->setVisible(true);
        auto& w = *window;
        EXPECT_TRUE(runMessageLoopUntil([&] { return isWindowViewable(w); }, 5000));
        return window;
    }

    // Waits until no frame has come for 300 ms (at most 10 s): the frames asked for are drawn.
    static int settledFrames(const CountingRenderer& counter)
    {
        for (int settled = 0, last = counter.frames, waited = 0; settled < 300 && waited < 10000;
             waited += 20)
        {
            runMessageLoopFor(20);
            settled = counter.frames == last ? settled + 20 : 0;
            last = counter.frames;
        }
        return counter.frames;
    }

    // Lets the message loop run until a timer at the rate of JUCE's repaint
    // timer (100 Hz on a server that names no refresh rate) has ticked the
    // given number of times: however busy the machine, JUCE's timer had as
    // many chances.
    static void runForTicks(int ticks)
    {
        struct Ticks : juce::Timer
        {
            void timerCallback() override { ++count; }
            int count = 0;
        } timer;
        timer.startTimer(10);
        EXPECT_TRUE(runMessageLoopUntil([&] { return timer.count >= ticks; }, 60000));
    }

    X11TestHost host;
};

// The text boxes' carets under the component: each blinks on a timer of its own.
int caretsUnder(juce::Component& parent)
{
    int carets = 0;
    for (auto* child : parent.getChildren())
        carets += (dynamic_cast<juce::CaretComponent*>(child) != nullptr ? 1 : 0) + caretsUnder(*child);
    return carets;
}

TEST_F(ZelvorinEditorHidden, DrawsNothingWhileHiddenAndTheCurrentPictureWhenShown)
{
    if (!isOpenGLAvailable())
        GTEST_SKIP() << "needs OpenGL";

    void* hostWindow = nullptr;
    editor = openInHost(*processor, hostWindow);
    auto& e = *editor;
    finishReveal();

    CountingRenderer counter(e.renderer);
    counter.countFramesOf(e.glContext, e);
    // However the test ends, the window draws through its own renderer again
    // before the counter goes: JUCE's OpenGL thread must not draw through a freed counter.
    const auto stopCounting = [&]
    {
        if (editor == nullptr)
            return;
        e.glContext.detach();
        e.glContext.setRenderer(&e.renderer);
        e.glContext.attachTo(e);
    };
    const juce::ScopeGuard stopCountingOnReturn{stopCounting};

    // The disc turns: the window's own timer asks for a frame at each tick,
    // and the request box's caret blinks.
    grabKeyboardFocusOnScreen(e.requestBox);
    int before = counter.frames;
    ASSERT_TRUE(runMessageLoopUntil([&] { return counter.frames >= before + 5; }, 20000));

    // The blanks at which JUCE's native window looks for areas to repaint;
    // the counter goes before the window.
    int blanks = 0;
    std::optional<juce::VBlankAttachment> blankCounter{std::in_place, &e, [&] { ++blanks; }};

    for (int round = 0; round < 3; ++round)
    {
        host.hide(hostWindow);
        ASSERT_TRUE(runMessageLoopUntil([&] { return e.windowHidden; }, 5000)) << round;
        EXPECT_FALSE(e.isTimerRunning()) << round;
        const int hiddenFrames = settledFrames(counter);
        blanks = 0;
        runForTicks(100);
        EXPECT_EQ(counter.frames, hiddenFrames) << round << ": a hidden window drew";
        EXPECT_EQ(blanks, 0) << round << ": JUCE's repaint timer ran while the window was hidden";
        EXPECT_EQ(caretsUnder(e), 0) << round << ": a text box's caret blinks while the window is hidden";

        // The host moves the hidden window: JUCE starts its timer again, and its first blank stops it.
        if (round == 0)
        {
            host.moveWindow(e.getPeer()->getNativeHandle(), 1, 0);
            EXPECT_TRUE(runMessageLoopUntil([&] { return blanks == 1; }, 5000));
            runForTicks(100);
            EXPECT_EQ(blanks, 1) << "JUCE's repaint timer ran on after the host moved the hidden window";
            host.moveWindow(e.getPeer()->getNativeHandle(), 0, 0);
        }

        // Another window changes the theme meanwhile: the first frame shows it.
        const int theme = round % 2 == 0 ? 0 : 2;
        setCurrentTheme(theme);
        blanks = 0;
        host.show(hostWindow);
        ASSERT_TRUE(runMessageLoopUntil([&] { return !e.windowHidden; }, 5000)) << round;
        EXPECT_EQ(e.themeId, theme);
        EXPECT_EQ(e.discState.theme, theme);
        EXPECT_TRUE(e.isTimerRunning());
        before = counter.frames;
        EXPECT_TRUE(runMessageLoopUntil([&] { return counter.frames >= before + 5; }, 20000))
            << round << ": the window draws again";
        EXPECT_TRUE(runMessageLoopUntil([&] { return blanks >= 5; }, 5000))
            << round << ": JUCE's repaint timer runs again";
        EXPECT_GE(caretsUnder(e.requestBox), 1) << round << ": the request box has its caret again";
    }
    saveSnapshot(snapshot(), "hidden-window-shown-again");

    blankCounter.reset();
    stopCounting();
    editor.reset();
    host.destroy(hostWindow);
}

// Two windows in one process, each with a menu open, closed one after the
// other as a host closes them, many times, while windows of the host take the
// focus and vanish: no X error of the plug-in's own connection reaches the
// host's error handler, which ends a GTK host.
// A hidden window costs nothing: no timer of the plug-in asks the server
// where the pointer is, and no thread of it sends a request (the thread that
// lets held presses go sleeps), until a window shows again; nor once every
// window has closed.
TEST_F(ZelvorinEditorHidden, NothingTalksToXWhileEveryWindowIsHiddenOrClosed)
{
    void* firstHost = nullptr;
    void* secondHost = nullptr;
    editor = openInHost(*processor, firstHost);
    auto second = openInHost(*processor, secondHost);
    // The pointer rests on the windows, as the musician's does: JUCE sends a
    // last mouse event for what goes from under it as a window closes.
    const auto where = second->getScreenBounds().getCentre();
    host.movePointer(where.x, where.y);
    finishReveal();
    // Both windows tick on the screen: their presses hold.
    editor->timerCallback();
    second->timerCallback();

    // What hiding or closing leaves to do goes out first (a loaded machine
    // stretches that); then nothing goes out on the plug-in's
    // connection for four seconds in a row (more than twice the time without
    // a tick that wakes the thread that lets go). A poll never gives that.
    const auto staysQuiet = [](const char* what)
    {
        int quiet = 0, lastSecond = 0;
        for (int waited = 0; quiet < 4000 && waited < 30000; waited += 100)
        {
            const auto last = requestsSentByJuce();
            runMessageLoopFor(100);
            const auto sent = (int)(requestsSentByJuce() - last);
            quiet = sent == 0 ? quiet + 100 : 0;
            lastSecond = (waited % 1000 == 0 ? 0 : lastSecond) + sent;
        }
        EXPECT_GE(quiet, 4000) << what << ": the plug-in still sends requests (" << lastSecond
                               << " in the last second)";
    };

    host.hide(secondHost);
    ASSERT_TRUE(runMessageLoopUntil([&] { return second->windowHidden; }, 5000));
    // The window on the screen still asks the server at its ticks.
    const auto beforeOneHidden = requestsSentByJuce();
    EXPECT_TRUE(runMessageLoopUntil([&] { return requestsSentByJuce() > beforeOneHidden; }, 5000));

    host.hide(firstHost);
    ASSERT_TRUE(runMessageLoopUntil([&] { return editor->windowHidden; }, 5000));
    staysQuiet("every window hidden");

    // Showing one again brings its ticks back.
    host.show(firstHost);
    ASSERT_TRUE(runMessageLoopUntil([&] { return !editor->windowHidden; }, 5000));
    host.hide(firstHost);
    ASSERT_TRUE(runMessageLoopUntil([&] { return editor->windowHidden; }, 5000));

    // The hidden one closes while the other stays hidden.
    second.reset();
    staysQuiet("one window closed, the other hidden");

    editor.reset();
    ASSERT_TRUE(runMessageLoopUntil([] { return !XErrorTrap::isInPlace(); }, 5000));
    staysQuiet("every window closed");
    // The pointer goes off every window: a menu of a later test would light the item under it.
    host.movePointer(1275, 1015);
    host.destroy(firstHost);
    host.destroy(secondHost);
}

TEST_F(ZelvorinEditorHidden, TwoWindowsCloseUnderOpenMenusAndNoXErrorReachesTheHost)
{
    ZelvorinProcessor secondProcessor;
    const X11TestHost::ErrorCounter errors;

    for (int round = 0; round < 12; ++round)
    {
        void* firstHost = nullptr;
        void* secondHost = nullptr;
        auto first = openInHost(*processor, firstHost);
        auto second = openInHost(secondProcessor, secondHost);
        for (int tick = 0; tick < 90; ++tick)
        {
            clockTime += 1.0 / 30.0;
            first->timerCallback();
            second->timerCallback();
        }

        first->showSettingsMenu();
        if (round % 2 == 0)
            second->showThemeMenu();
        else
            second->showNameMenu();
        ASSERT_TRUE(
            runMessageLoopUntil([&] { return openMenuWindow(*first) && openMenuWindow(*second); }, 5000))
            << round;

        // The host closes the second window: it hides its own window, the
        // plug-in's window goes (now or once it saw itself hidden), then the host's.
        host.hide(secondHost);
        if (round % 3 == 0)
        {
            ASSERT_TRUE(runMessageLoopUntil([&] { return second->windowHidden; }, 5000)) << round;
        }
        second.reset();
        host.destroy(secondHost);

        // A window of the host takes the focus and goes at once, while the
        // first window's menu closes and gives the keys back.
        auto* flash = host.createWindow(40, 40);
        host.focus(flash);
        juce::Component::SafePointer<juce::Component> menu(openMenuWindow(*first));
        ASSERT_NE(menu, nullptr);
        menu->exitModalState(0);
        host.destroy(flash);
        EXPECT_TRUE(runMessageLoopUntil([&] { return menu == nullptr; }, 5000)) << round;

        first.reset();
        host.destroy(firstHost);
    }

    EXPECT_EQ(errors.count(), 0) << errors.describe();
}

// The guided tour counts an opening once it was on the screen itself: not
// while only the start-up overlay showed, and not in a window the host never showed.
using ZelvorinEditorTourCount = LibraryFolders;

TEST_F(ZelvorinEditorTourCount, ShortOpeningsAndUnseenWindowsLeaveTheCount)
{
    ensureJuceInitialised();
    setCurrentTheme(2);
    X11TestHost host;
    if (!host.isOpen())
        GTEST_SKIP() << "needs a display";

    double clockTime = 1000.0;
    void* shown = host.createWindow(1000, 640);
    void* hidden = host.createWindow(1000, 640);
    host.hide(hidden);

    // Opens a window that shows the tour, ticks it for the given time and
    // closes it; returns whether the opening counted a showing.
    const auto open = [&](ZelvorinProcessor& processor, void* hostWindow, double seconds)
    {
        const int shownBefore = PresetLibrary().getHowItWorksShown();
        {
            ZelvorinEditor window(processor, [&] { return clockTime; });
            window.addToDesktop(0, hostWindow);
            window.setVisible(true);
            EXPECT_TRUE(window.tour.isVisible());
            for (double t = 0.0; t < seconds; t += 1.0 / 30.0)
            {
                clockTime += 1.0 / 30.0;
                window.timerCallback();
            }
            if (hostWindow == hidden)
            {
                // A hidden window stops once its OpenGL context has drawn its first frame.
                EXPECT_TRUE(runMessageLoopUntil([&] { return window.windowHidden; }, 5000))
                    << "the window never saw itself hidden";
            }
        }
        return PresetLibrary().getHowItWorksShown() > shownBefore;
    };

    for (int opening = 0; opening < 3; ++opening)
    {
        ZelvorinProcessor processor; // a new session: its first window plays the start-up overlay
        EXPECT_FALSE(open(processor, shown, 0.4)) << "the first window, under the start-up overlay";
        EXPECT_FALSE(open(processor, shown, 0.4)) << "a later window, still fading in";
        EXPECT_FALSE(open(processor, hidden, 4.0)) << "a window its host never shows";
    }
    EXPECT_EQ(PresetLibrary().getHowItWorksShown(), 0);

    ZelvorinProcessor processor;
    EXPECT_TRUE(open(processor, shown, 3.0));
    EXPECT_EQ(PresetLibrary().getHowItWorksShown(), 1);
    EXPECT_TRUE(open(processor, shown, 1.0));
    EXPECT_EQ(PresetLibrary().getHowItWorksShown(), 2);

    host.destroy(shown);
    host.destroy(hidden);
}

// The still picture's worker keeps one request per window, and none for a
// window that has closed: a window's picture waits for no closed window's.
TEST_F(ZelvorinEditorHidden, StillPictureWorkerForgetsClosedWindows)
{
    const int drawnBefore = StillBackgroundWorker::picturesDrawn();
    for (int i = 0; i < 8; ++i)
    {
        auto& e = openEditor(false);
        e.requestStillBackground();
        editor.reset();
    }
    EXPECT_EQ(StillBackgroundWorker::requestsWaiting(), 0);

    auto& e = openEditor(false);
    e.requestStillBackground();
    ASSERT_TRUE(runMessageLoopUntil([&] { return !e.stillBackground.isNull(); }, 20000));
    // At most the picture that was under way when the windows closed, then this one.
    EXPECT_LE(StillBackgroundWorker::picturesDrawn() - drawnBefore, 2);

    // A newer request of a window takes the place of its older one.
    int tokens[2] = {};
    auto delivered = std::make_shared<std::atomic<int>>(0);
    StillBackgroundWorker::draw(&tokens[0], 2, 400, 300, [delivered](juce::Image) { ++*delivered; });
    for (int theme = 0; theme < 4; ++theme)
        StillBackgroundWorker::draw(&tokens[1], theme, 40, 30, [delivered](juce::Image) { ++*delivered; });
    EXPECT_LE(StillBackgroundWorker::requestsWaiting(), 2);
    ASSERT_TRUE(runMessageLoopUntil([&] { return StillBackgroundWorker::requestsWaiting() == 0; }, 20000));
    EXPECT_TRUE(runMessageLoopUntil([&] { return *delivered >= 2; }, 20000));
    EXPECT_LE(delivered->load(), 3);
}
} // namespace
