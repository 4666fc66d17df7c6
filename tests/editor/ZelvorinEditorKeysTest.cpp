#include "editor/X11TestHost.h"
#include "editor/ZelvorinEditorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

    juce::String nativeWindow() const
    {
        return juce::String((juce::pointer_sized_uint)editor->getPeer()->getNativeHandle());
    }

    X11TestHost host;
    void* hostWindow = nullptr;
    void* hostKeys = nullptr;
};

// The musician clicks the request box and types at once, before the window
// has read the click: the key still lands in the box, never in the host.
TEST_F(ZelvorinEditorKeys, AKeyTypedAtOnceAfterAClickOnTheBoxLandsInTheBox)
{
    auto& box = editor->requestBox;
    // Where the box is in the window; the server knows where the window is.
    const auto middle = editor->getLocalArea(&box, box.getLocalBounds()).getCentre();
    const auto window = nativeWindow();

    // A spot of its own for each click, right of the text: single clicks, never a double.
    const std::pair<const char*, int> rounds[] = {{"a", -60}, {"b", 0}, {"c", 60}};
    for (const auto& [typed, offset] : rounds)
    {
        SCOPED_TRACE(typed);
        // The host has the keys, on its own child window.
        host.focus(hostKeys);
        host.takeKeyPresses(hostKeys);
        ASSERT_TRUE(runMessageLoopUntil([&] { return !box.hasKeyboardFocus(true); }, 10000));
        box.setText("old", false);

        // One command: the key follows the click at once, without waiting for the window.
        std::atomic<bool> sent{false};
        std::thread musician(
            [&]
            {
                xdotool({"mousemove", "--window", window, juce::String(middle.x + offset),
                         juce::String(middle.y), "mousedown", "1", "mouseup", "1", "key", "--delay", "0",
                         typed});
                sent = true;
            });
        int keysToTheHost = 0;
        runMessageLoopUntil(
            [&]
            {
                keysToTheHost += host.takeKeyPresses(hostKeys);
                return sent && (keysToTheHost > 0 || box.getText() != "old");
            },
            10000);
        musician.join();
        keysToTheHost += host.takeKeyPresses(hostKeys);

        EXPECT_EQ(keysToTheHost, 0) << "the key reached the host";
        EXPECT_EQ(box.getText(), juce::String("old") + typed);
    }
}

// A host whose window thread hangs right after a press on the window: the
// pointer and the keys of the whole desktop go on all the same, a second or
// so later, though the window never read the press.
TEST_F(ZelvorinEditorKeys, APressTheWindowNeverReadsLetsTheDesktopGoOn)
{
    const auto middle =
        editor->getLocalArea(&editor->requestBox, editor->requestBox.getLocalBounds()).getCentre();
    xdotool({"mousemove", "--window", nativeWindow(), juce::String(middle.x), juce::String(middle.y),
             "mousedown", "1"});

    // No message loop from here on: the window's thread is stuck. The pointer
    // moves once the press is let go of.
    bool moved = false;
    for (const auto end = juce::Time::getMillisecondCounter() + 10000;
         !moved && juce::Time::getMillisecondCounter() < end;)
    {
        xdotool({"mousemove", "1275", "1015"});
        moved = xdotool({"getmouselocation"}).startsWith("x:1275 y:1015");
    }
    xdotool({"mouseup", "1"});
    EXPECT_TRUE(moved) << "the desktop's pointer stayed stopped";
    runMessageLoopFor(100);
}
} // namespace
