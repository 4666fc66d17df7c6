// A press on an item of the window's menu, in the real window: the keeper
// picks the item at the press when JUCE's menu would close itself there,
// and otherwise leaves the pick to the menu.
//
// The presses are JUCE mouse events sent through the window's peer, as
// JUCE's X handler sends them, without that handler's own focus request. The
// window's focus requests are refused by the server (the test host stamps the
// window's last user action before its own focus change), as they are once
// a window manager took the focus for a press: every step where focus comes
// or goes is the test's own.
#include "editor/EditorPresetsTestSupport.h"
#include "editor/X11TestHost.h"
#include "editor/ZelvorinEditorTestSupport.h"

#include "core/Theme.h"

#include <gtest/gtest.h>

using namespace zelvorin::test;

namespace
{
juce::Point<int> itemCentre(juce::Component& menu, const juce::String& text)
{
    for (auto* item : menu.getChildren())
        if (auto* handler = item->getAccessibilityHandler();
            handler != nullptr && handler->getTitle() == text)
            return item->getScreenBounds().getCentre();
    ADD_FAILURE() << "the menu has no item " << text;
    return {};
}

// A mouse event at a point of the screen, with the left button held or not:
// JUCE's X handler sets the modifiers that JUCE's menu reads before it
// sends the event, and so does this.
void sendMouse(juce::Component& window, juce::Point<int> screenPosition, bool buttonDown)
{
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto buttons =
        buttonDown ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    juce::ModifierKeys::currentModifiers =
        juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags(buttons.getRawFlags());
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                           peer->globalToLocal(screenPosition.toFloat()), buttons,
                           juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
}

class FocusKeeperMenuPressTest : public EditorPresetFolders
{
protected:
    void SetUp() override
    {
        EditorPresetFolders::SetUp();
        ASSERT_TRUE(host.isOpen());
        pointerAtStart = juce::Desktop::getMousePosition();
        // The host's own window has the focus first, at a later time than
        // any the plug-in's window will stamp its requests with.
        hostWindow = host.createWindow(200, 100);
        host.focus(hostWindow);
        editor->setTopLeftPosition(40, 40);
        editor->addToDesktop(0);
    }

    void TearDown() override
    {
        host.destroy(hostWindow);
        // The tests after these find the pointer where they left it.
        host.movePointer(pointerAtStart.x, pointerAtStart.y);
        setCurrentTheme(2);
        EditorPresetFolders::TearDown();
    }

    // The pointer comes onto a point of the screen: JUCE's menu, which also
    // asks the server where the pointer is at its ticks, highlights the item there.
    void pointTo(juce::Point<int> screenPosition)
    {
        host.movePointer(screenPosition.x, screenPosition.y);
        sendMouse(*editor, screenPosition, false);
    }

    void* windowHandle() const { return editor->getPeer()->getNativeHandle(); }

    // Opens the theme menu; a menu built by JUCE's own rules has no item
    // highlighted until the pointer moves onto one.
    juce::Component* openThemeMenu()
    {
        editor->showThemeMenu();
        openedAt = juce::Time::getMillisecondCounter();
        return openMenuWindow(*editor);
    }

    // The menu closes, picking an item or not: its result has been handled by then.
    bool menuCloses(juce::Component& menu)
    {
        juce::Component::SafePointer<juce::Component> open(&menu);
        return runMessageLoopUntil([&] { return open == nullptr; }, 10000);
    }

    X11TestHost host;
    void* hostWindow = nullptr;
    juce::uint32 openedAt = 0;
    juce::Point<int> pointerAtStart;
};
} // namespace

// JUCE's menu, having seen the window focused with none of its components
// holding the keys, closes itself at a press once the focus has gone for more
// than 10 ms: the press picks the item first.
TEST_F(FocusKeeperMenuPressTest, APressPicksTheItemWhenJucesMenuWouldCloseItselfAtThePress)
{
    ASSERT_TRUE(showOnScreen(*editor));
    finishReveal();
    // The host focuses the window: JUCE's focus-in gives the window the keys.
    host.focus(windowHandle());
    ASSERT_TRUE(runMessageLoopUntil([this] { return editor->hasKeyboardFocus(true); }, 10000));
    // The window stays focused with no component holding the keys, as when
    // the window itself had them and gets the focus back with its menu
    // open: JUCE gives them to none of its components while the menu is modal.
    editor->giveAwayKeyboardFocus();

    auto* menu = openThemeMenu();
    ASSERT_NE(menu, nullptr);
    const auto glow = itemCentre(*menu, "Glow");
    // The pointer comes onto the item: the menu highlights it and sees the window focused.
    pointTo(glow);
    const auto focusLastSeen = juce::Time::getMillisecondCounter();
    ASSERT_NE(openMenuWindow(*editor), nullptr);

    // The host takes the focus for the press. The message loop does not
    // run: JUCE still counts the plug-in as active, and the press comes first.
    host.setUserTime(windowHandle(), 1);
    host.focus(hostWindow);
    ASSERT_FALSE(editor->getPeer()->isFocused());
    ASSERT_EQ(juce::Component::getCurrentlyFocusedComponent(), nullptr);
    ASSERT_TRUE(juce::Process::isForegroundProcess());
    // Waits for JUCE's threshold, the message loop still held: its menu
    // closes itself once more than 10 ms have passed since it last saw the focus.
    while (juce::Time::getMillisecondCounter() <= focusLastSeen + 10)
        juce::Thread::sleep(1);

    sendMouse(*editor, glow, true);
    sendMouse(*editor, glow, false);
    ASSERT_TRUE(menuCloses(*menu));
    EXPECT_EQ(getCurrentTheme().key, "glow") << "the press picked nothing";
    EXPECT_EQ(editor->themeId, 0);
}

// The plug-in counts as active, yet none of its windows has had the focus
// since the menu opened: JUCE's menu stays open then, and picks the item
// under the release. A press dragged to another item picks that one.
TEST_F(FocusKeeperMenuPressTest, APressDraggedToAnotherItemPicksTheItemUnderTheReleaseWhileJucesMenuStaysOpen)
{
    host.setUserTime(windowHandle(), 1);
    ASSERT_TRUE(showOnScreen(*editor));
    finishReveal();
    // The window asks for the focus and the server refuses it: JUCE counts
    // the plug-in as active with none of its windows focused.
    editor->grabKeyboardFocus();
    ASSERT_FALSE(editor->getPeer()->isFocused());
    ASSERT_EQ(juce::Component::getCurrentlyFocusedComponent(), nullptr);
    ASSERT_TRUE(juce::Process::isForegroundProcess());

    auto* menu = openThemeMenu();
    ASSERT_NE(menu, nullptr);
    const auto glow = itemCentre(*menu, "Glow");
    const auto droplet = itemCentre(*menu, "Droplet");
    pointTo(glow);
    // Waits for JUCE's threshold: its menu picks an item at a release only
    // once more than 250 ms have passed since it opened.
    ASSERT_TRUE(runMessageLoopUntil([this] { return juce::Time::getMillisecondCounter() > openedAt + 250; }));
    ASSERT_EQ(openMenuWindow(*editor), menu) << "JUCE's menu closed itself";

    sendMouse(*editor, glow, true);
    host.movePointer(droplet.x, droplet.y);
    sendMouse(*editor, droplet, true);
    sendMouse(*editor, droplet, false);
    ASSERT_TRUE(menuCloses(*menu));
    EXPECT_EQ(getCurrentTheme().key, "droplet") << "picked " << getCurrentTheme().key;
    EXPECT_EQ(editor->themeId, 1);
}
