#include "editor/X11TestHost.h"
#include "editor/ZelvorinEditorTestSupport.h"
#include "editor/screen/WindowOnScreen.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace zelvorin::test;

// A host may destroy its window, and the plug-in's window inside it, before it
// deletes the plug-in's view: JUCE's teardown then asks about and destroys X
// windows that have gone. None of those errors may reach the host's error
// handler (a GTK host ends the program on the first one), and once the windows
// have gone the host's handler is the process's handler again.
namespace
{
enum class Holder
{
    desktop, // the window itself on the host's window
    wrapper  // the window inside a component on the host's window
};

// Holds the window as JUCE's VST3 wrapper on Linux does: the wrapper is on the
// desktop and the window is its child, so the wrapper's native window outlives
// the window.
struct Wrapper : juce::Component
{
    std::unique_ptr<ZelvorinEditor> window;
};

// Lets the message loop run through what is queued now, and through the
// timers due within the given time.
bool letTheLoopRun(int timersWithinMilliseconds = 0)
{
    auto ran = std::make_shared<bool>(false);
    if (timersWithinMilliseconds > 0)
        juce::Timer::callAfterDelay(timersWithinMilliseconds, [ran] { *ran = true; });
    else
        juce::MessageManager::callAsync([ran] { *ran = true; });
    return runMessageLoopUntil([&] { return *ran; }, 10000);
}

class HostWindowFixture : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        if (!host.isOpen())
            GTEST_SKIP() << "needs a display";
        // The host's handler goes in while the plug-in's is not: the windows
        // of earlier tests have let theirs go.
        ASSERT_TRUE(runMessageLoopUntil([] { return !XErrorTrap::isInPlace(); }, 10000));
    }

    X11TestHost host;
};

class ZelvorinEditorHostClosesFirst : public HostWindowFixture, public testing::WithParamInterface<Holder>
{
};

TEST_P(ZelvorinEditorHostClosesFirst, NoXErrorReachesTheHostAndItsHandlerComesBack)
{
    const int caughtBefore = XErrorTrap::errorsCaught();
    const X11TestHost::ErrorCounter errors;

    for (int round = 0; round < 3; ++round)
    {
        void* hostWindow = host.createWindow(1000, 640);
        auto window = std::make_unique<ZelvorinEditor>(*processor, [this] { return clockTime; });
        auto& w = *window;
        std::unique_ptr<Wrapper> wrapper;
        if (GetParam() == Holder::desktop)
        {
            window->addToDesktop(0, hostWindow);
            window->setVisible(true);
        }
        else
        {
            wrapper = std::make_unique<Wrapper>();
            wrapper->setSize(w.getWidth(), w.getHeight());
            wrapper->addAndMakeVisible(w);
            wrapper->window = std::move(window);
            wrapper->addToDesktop(0, hostWindow);
            wrapper->setVisible(true);
        }
        ASSERT_TRUE(runMessageLoopUntil([&] { return isWindowViewable(w); }, 10000)) << round;

        host.destroy(hostWindow);
        // Some hosts let the plug-in hear of it before they delete the view.
        if (round == 1)
        {
            ASSERT_TRUE(letTheLoopRun());
        }

        if (wrapper == nullptr)
        {
            window.reset();
        }
        else
        {
            wrapper->window.reset();
            if (round == 2)
            {
                ASSERT_TRUE(letTheLoopRun(300)) << "the wrapper outlives the window for a while";
            }
            wrapper.reset();
        }
    }

    EXPECT_TRUE(runMessageLoopUntil([&] { return errors.isInstalled(); }, 10000))
        << "the plug-in's handler stayed after its windows";
    EXPECT_EQ(errors.count(), 0) << errors.describe();
    EXPECT_GT(XErrorTrap::errorsCaught(), caughtBefore) << "the plug-in kept the errors of the teardown";
}

// JUCE shuts down while the trap of a window that went still waits for the
// loop, as when a host unloads the plug-in at once: the trap goes with JUCE's
// other objects, while JUCE's connection is still there to sync with, and the
// host's handler is back. Run in a process of its own, since JUCE does not start again.
using ZelvorinEditorTrapAtShutdown = HostWindowFixture;

TEST_F(ZelvorinEditorTrapAtShutdown, GoesBeforeJucesConnectionAndGivesTheHandlerBack)
{
    const auto shutDownWhileTheTrapWaits = [this]
    {
        const X11TestHost::ErrorCounter errors;
        void* hostWindow = host.createWindow(1000, 640);
        {
            ZelvorinEditor window(*processor, [this] { return clockTime; });
            window.addToDesktop(0, hostWindow);
            window.setVisible(true);
            if (!runMessageLoopUntil([&] { return isWindowViewable(window); }, 10000))
                std::_Exit(2);
            host.destroy(hostWindow);
        }
        const bool waited = XErrorTrap::isInPlace();
        juce::shutdownJuce_GUI();
        std::fprintf(stderr, "waited %d, in place after %d, errors %d, host's handler back %d\n", (int)waited,
                     (int)XErrorTrap::isInPlace(), errors.count(), (int)errors.isInstalled());
        const bool good = waited && !XErrorTrap::isInPlace() && errors.count() == 0 && errors.isInstalled();
        // Past JUCE's shutdown nothing else of this process may run.
        std::_Exit(good ? 0 : 1);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(shutDownWhileTheTrapWaits(), testing::ExitedWithCode(0), "");

    // The child ends before it could clean up: its folder is inside this
    // process's, which goes when this process ends, and none is left beside it.
    std::vector<std::string> childFolders;
    for (const auto& entry : std::filesystem::directory_iterator(testRootFolder()))
        if (entry.path().filename().string().rfind("zelvorin-test-", 0) == 0)
            childFolders.push_back(entry.path().filename().string());
    ASSERT_EQ(childFolders.size(), 1u) << "the child's folder is not inside this process's";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() / childFolders[0]));
}

INSTANTIATE_TEST_SUITE_P(, ZelvorinEditorHostClosesFirst, testing::Values(Holder::desktop, Holder::wrapper),
                         [](const testing::TestParamInfo<Holder>& holder)
                         { return holder.param == Holder::desktop ? "OnTheDesktop" : "InAWrapper"; });
} // namespace
