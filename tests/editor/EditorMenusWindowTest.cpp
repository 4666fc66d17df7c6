#include "editor/EditorPresetsTestSupport.h"
#include "editor/X11TestHost.h"
#include "editor/ZelvorinEditorTestSupport.h"

#include "core/DrawingSettings.h"
#include "core/Theme.h"

#include <gtest/gtest.h>

using namespace zelvorin::test;

namespace
{
// Presses keys on the open menu as the musician would, one at a time.
void pressKeys(juce::Component& menuWindow, int downPresses)
{
    for (int i = 0; i < downPresses; ++i)
        menuWindow.keyPressed(juce::KeyPress(juce::KeyPress::downKey));

    menuWindow.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
}

// A click on the middle of a component, on the screen, as xdotool gives it.
juce::StringArray clickOn(const juce::Component& component)
{
    const auto middle = component.getScreenBounds().getCentre();
    return {"mousemove", juce::String(middle.x), juce::String(middle.y), "click", "1"};
}

class EditorMenusWindowTest : public EditorPresetFolders
{
protected:
    void SetUp() override
    {
        EditorPresetFolders::SetUp();
        showWindow();
    }

    void showWindow()
    {
        editor->setTopLeftPosition(40, 40);
        ASSERT_TRUE(showOnScreen(*editor));
        finishReveal();

        ASSERT_TRUE(focusWindow()) << "the window never had the focus";
    }

    // A menu closes itself when the plug-in's windows lose the focus, as when
    // the musician clicks into another application: the window takes it, and
    // the test waits until the server says it has it.
    bool focusWindow()
    {
        editor->grabKeyboardFocus();
        return runMessageLoopUntil(
            [this]
            {
                auto* peer = editor->getPeer();
                return peer != nullptr && peer->isFocused() && juce::Process::isForegroundProcess();
            },
            10000);
    }

    void TearDown() override
    {
        publishDrawingSettings({});
        setCurrentTheme(2);
        EditorPresetFolders::TearDown();
    }

    juce::var settingsJson() const { return juce::JSON::parse(settingsFile()); }
};
} // namespace

TEST_F(EditorMenusWindowTest, EveryMenuOpensWithTheWindowsLookAndFeel)
{
    writeUserPreset("Night Drive");
    editor->presetId = "factory:tape_echo";

    const std::vector<std::pair<juce::String, std::function<void()>>> menus{
        {"name", [this] { editor->showNameMenu(); }},
        {"theme", [this] { editor->showThemeMenu(); }},
        {"settings", [this] { editor->showSettingsMenu(); }}};

    for (const auto themeId : getThemeIds())
    {
        setCurrentTheme(themeId);
        editor->applyTheme();

        for (const auto& [name, show] : menus)
        {
            const auto children = editor->getNumChildComponents();
            show();
            runMessageLoopUntil([this] { return openMenuWindow(*editor) != nullptr; }, 10000);
            auto* menu = openMenuWindow(*editor);
            ASSERT_NE(menu, nullptr) << name;
            EXPECT_EQ(&menu->getLookAndFeel(), &editor->lookAndFeel) << name;
            // Inside the window: a menu window of its own would take the keys
            // from the plug-in and hand them to the host when it closes.
            EXPECT_FALSE(menu->isOnDesktop()) << name;
            writeSnapshot(*menu, "menu-" + name + "-" + getTheme(themeId).key);
            juce::PopupMenu::dismissAllActiveMenus();
            ASSERT_TRUE(
                runMessageLoopUntil([&] { return editor->getNumChildComponents() == children; }, 10000))
                << name;
        }
    }
}

TEST_F(EditorMenusWindowTest, ThemeAndDrawingChoicesPersistInTheSettingsFile)
{
    // Down to the fourth theme, Halo.
    editor->showThemeMenu();
    runMessageLoopUntil([this] { return openMenuWindow(*editor) != nullptr; }, 10000);
    auto* menu = openMenuWindow(*editor);
    ASSERT_NE(menu, nullptr);
    pressKeys(*menu, 4);
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_EQ(getCurrentTheme().key, "halo");
    EXPECT_EQ(editor->themeId, 3);
    EXPECT_EQ(settingsJson()["look"].toString(), "halo");

    // Past the four themes and "Moving" to "Still (lightest)".
    editor->showSettingsMenu();
    runMessageLoopUntil([this] { return openMenuWindow(*editor) != nullptr; }, 10000);
    menu = openMenuWindow(*editor);
    ASSERT_NE(menu, nullptr);
    pressKeys(*menu, 6);
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_TRUE(getDrawingSettings().still);
    EXPECT_TRUE((bool)settingsJson()["drawing"]["still"]);
}

TEST_F(EditorMenusWindowTest, TheNameMenuLoadsThePresetChosenAndOpensTheExplorer)
{
    writeUserPreset("Night Drive");

    // The first item is the newest user preset.
    editor->showNameMenu();
    runMessageLoopUntil([this] { return openMenuWindow(*editor) != nullptr; }, 10000);
    auto* menu = openMenuWindow(*editor);
    ASSERT_NE(menu, nullptr);
    pressKeys(*menu, 1);
    ASSERT_TRUE(runQueuedMessages()); // the choice arrives, and its load starts
    ASSERT_TRUE(settle());
    EXPECT_EQ(processor->getPresetId(), userId("Night Drive"));

    editor->handleNameMenuResult(-1, {userId("Night Drive")});
    EXPECT_TRUE(editor->explorer.isVisible());
    editor->explorer.setVisible(false);

    // Dismissed, or an id the menu never had: nothing happens.
    editor->handleNameMenuResult(0, {"factory:tape_echo"});
    editor->handleNameMenuResult(2, {"factory:tape_echo"});
    EXPECT_NE(processor->getStatus().kind, Status::building);
    EXPECT_FALSE(editor->popover.isVisible());
}

// Two instances of the plug-in in one host: closing one window closes its own
// menu only, never the menu the musician has open in the other.
TEST_F(EditorMenusWindowTest, ClosingAWindowLeavesAnotherWindowsMenuOpen)
{
    ZelvorinProcessor otherProcessor;
    auto other = std::make_unique<ZelvorinEditor>(otherProcessor);
    other->setTopLeftPosition(60, 60);
    ASSERT_TRUE(showOnScreen(*other));

    editor->showSettingsMenu();
    other->showThemeMenu();
    runMessageLoopUntil(
        [&] { return openMenuWindow(*editor) != nullptr && openMenuWindow(*other) != nullptr; }, 10000);
    auto* menu = openMenuWindow(*editor);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(openMenuWindow(*other), nullptr);

    other.reset();
    runMessageLoopFor(100); // long enough for a menu closing with the other window to go
    EXPECT_EQ(openMenuWindow(*editor), menu);

    // Its menu still works: Return picks the highlighted item, the first theme.
    pressKeys(*menu, 1);
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_EQ(getCurrentTheme().key, "glow");
}

// A host may keep the keys on its own window around another instance's, and
// JUCE then never hears that they left this window: the menu closes at the
// window's next tick all the same, and the window leaves the keys where they
// went, wherever the pointer rests: only a click on the menu, which the window
// manager answers by focusing the window around it, gets the keys back.
TEST_F(EditorMenusWindowTest, AMenuClosesWhenTheKeysGoToAnotherWindowUnseenByJuce)
{
    struct Case
    {
        const char* pointer;
        int x, y;
    };
    // The other window lies over the plug-in's top left corner.
    const Case cases[] = {{"over the other window", 100, 80}, {"over the plug-in's window", 600, 400}};

    X11TestHost host;
    ASSERT_TRUE(host.isOpen());

    for (const auto& c : cases)
    {
        auto* otherWindow = host.createWindow(200, 100);
        const auto children = editor->getNumChildComponents();
        host.movePointer(c.x, c.y);

        editor->showThemeMenu();
        ASSERT_TRUE(runMessageLoopUntil([this] { return openMenuWindow(*editor) != nullptr; }, 10000))
            << c.pointer;
        tick(3);
        ASSERT_NE(openMenuWindow(*editor), nullptr) << c.pointer;

        // The next tick comes before JUCE has read the server's news, or just after.
        host.focus(otherWindow);
        tick();
        EXPECT_EQ(openMenuWindow(*editor), nullptr) << c.pointer << ": the menu stayed open";

        ASSERT_TRUE(runMessageLoopUntil([&] { return editor->getNumChildComponents() == children; }, 10000))
            << c.pointer;
        EXPECT_EQ(host.focusedWindow(), otherWindow) << c.pointer << ": the window took the keys back";
        host.destroy(otherWindow);

        // The next case starts with the plug-in's window focused again.
        ASSERT_TRUE(focusWindow()) << c.pointer;
    }
}

// Two instances' windows side by side, one with its menu open and the
// pointer resting on it: when the host hands the keys to the other window (a
// click on that window's title bar), they stay there. The menu closes, and
// what the musician types next lands in the other window's box.
TEST_F(EditorMenusWindowTest, KeysTheHostHandsToAnotherWindowStayThereWhileAMenuIsOpen)
{
    X11TestHost host;
    ASSERT_TRUE(host.isOpen());
    ZelvorinProcessor otherProcessor;
    auto other = std::make_unique<ZelvorinEditor>(otherProcessor, [this] { return clockTime; });
    other->setTopLeftPosition(editor->getRight() + 40, 40);
    ASSERT_TRUE(showOnScreen(*other));
    for (int n = 0; n < 90; ++n)
        tick(), other->timerCallback();

    // The musician types in the other window's box, works in a window of the
    // host a while (the other window remembers its box), and types in this
    // window's box.
    ASSERT_TRUE(musician(clickOn(other->requestBox)));
    ASSERT_TRUE(boxTookTheClick(other->requestBox));
    ASSERT_TRUE(
        musician({"type", "--delay", "40", "warm"}, [&] { return otherProcessor.getRequest() == "warm"; }))
        << otherProcessor.getRequest();
    auto* hostWindow = host.createWindow(200, 100);
    host.focus(hostWindow);
    ASSERT_TRUE(runMessageLoopUntil([&] { return !other->requestBox.hasKeyboardFocus(false); }, 10000));
    host.destroy(hostWindow);
    ASSERT_TRUE(musician(clickOn(editor->requestBox)));
    ASSERT_TRUE(boxTookTheClick(editor->requestBox));
    ASSERT_TRUE(
        musician({"type", "--delay", "40", "calm"}, [&] { return processor->getRequest() == "calm"; }))
        << processor->getRequest();

    // The menu opens under the pointer, which rests there.
    ASSERT_TRUE(musician(clickOn(editor->themeChip), [&] { return openMenuWindow(*editor) != nullptr; }));

    // JUCE reads the focus change before the window's next tick, as it mostly does.
    host.focus(other->getPeer()->getNativeHandle());
    handleEventsSentToJuce();
    EXPECT_TRUE(runMessageLoopUntil(
        [&] { return openMenuWindow(*editor) == nullptr && other->requestBox.hasKeyboardFocus(false); },
        10000))
        << "the keys never reached the other window's box";
    EXPECT_TRUE(other->getPeer()->isFocused()) << "the window with the menu took the keys back";

    musician({"type", "--delay", "40", "er"}, [&] { return otherProcessor.getRequest() == "warmer"; });
    EXPECT_EQ(otherProcessor.getRequest(), "warmer") << "the musician's words went elsewhere";
    EXPECT_EQ(processor->getRequest(), "calm");
}

// A menu hands its result over through the message loop: a preset chosen
// just before the window closes arrives when the window has gone, and is dropped.
TEST_F(EditorMenusWindowTest, AWindowClosedWhileItsMenuIsOpenDropsTheResult)
{
    writeUserPreset("Night Drive");
    writeUserPreset("Dawn Chorus"); // the newest, first in the menu

    // With the window still there, the second item loads.
    editor->showNameMenu();
    runMessageLoopUntil([this] { return openMenuWindow(*editor) != nullptr; }, 10000);
    auto* menu = openMenuWindow(*editor);
    ASSERT_NE(menu, nullptr);
    pressKeys(*menu, 2);
    ASSERT_TRUE(runQueuedMessages()); // the choice arrives, and its load starts
    ASSERT_TRUE(settle());
    ASSERT_EQ(processor->getPresetId(), userId("Night Drive"));

    // The same choice of the first item, with the window closed before the result comes.
    editor->showNameMenu();
    runMessageLoopUntil([this] { return openMenuWindow(*editor) != nullptr; }, 10000);
    menu = openMenuWindow(*editor);
    ASSERT_NE(menu, nullptr);
    pressKeys(*menu, 1);
    editor.reset();
    ASSERT_TRUE(runQueuedMessages()); // the result came, to nobody
    runMessageLoopFor(200);           // and nothing it could have started comes later
    EXPECT_NE(processor->getStatus().kind, Status::building);
    EXPECT_FALSE(processor->isUpdatePending());
    EXPECT_EQ(processor->getPresetId(), userId("Night Drive"));
}

// A menu still open when its window closes is deleted later, on the message
// loop: until then it draws with the window's look-and-feel, which goes with it.
TEST_F(EditorMenusWindowTest, AMenuOutlivingItsWindowKeepsItsLookAndFeelToTheEnd)
{
    const std::vector<std::pair<juce::String, void (ZelvorinEditor::*)()>> menus{
        {"name", &ZelvorinEditor::showNameMenu}, {"settings", &ZelvorinEditor::showSettingsMenu}};

    for (const auto& [name, show] : menus)
    {
        if (editor == nullptr)
        {
            editor = std::make_unique<ZelvorinEditor>(*processor, [this] { return clockTime; });
            showWindow();
        }
        ((*editor).*show)();
        ASSERT_TRUE(runMessageLoopUntil([this] { return openMenuWindow(*editor) != nullptr; })) << name;
        juce::Component::SafePointer<juce::Component> menu(openMenuWindow(*editor));
        const std::weak_ptr<DiscLookAndFeel> windowsLookAndFeel = editor->ownedLookAndFeel;

        editor.reset();
        ASSERT_NE(menu, nullptr) << name;
        EXPECT_FALSE(menu->isShowing()) << name;
        EXPECT_EQ(&menu->getLookAndFeel(), windowsLookAndFeel.lock().get()) << name;
        EXPECT_TRUE(runMessageLoopUntil([&] { return menu == nullptr; })) << name;
        EXPECT_TRUE(windowsLookAndFeel.expired()) << name;
    }
}
