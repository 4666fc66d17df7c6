// The keys in the plug-in's window as a host shows it under a real window
// manager: the built bundle's window in zvhost, openbox managing the display,
// clicks and keys sent with xdotool as the musician's mouse and keyboard.
//
// A plug-in's window lives inside the host's window. Openbox focuses the
// host's window on every click (so the plug-in's window loses the focus and
// takes it back), and a pop-up menu's own window hands the focus to openbox's
// choice when it closes: both used to leave the keys somewhere else than
// where the musician clicked.

#include "support/BackgroundProcesses.h"
#include "support/HostRunner.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

using namespace zelvorin::test;

namespace
{
// Points in the 1000 x 640 window, from its top-left corner.
struct Point
{
    int x, y;
};
constexpr Point requestBox{350, 583};        // the composer's text, full composer
constexpr Point stepButton{725, 585};        // "Copy prompt", full composer
constexpr Point compactStepButton{500, 570}; // "Paste reply", compact composer
constexpr Point codeButton{640, 32};
constexpr Point codeBox{400, 300}; // inside the open code panel
constexpr Point settingsButton{962, 32};
constexpr Point sixtyFramesItem{820, 330}; // "60 fps" in the settings menu
constexpr Point themeChip{128, 32};
constexpr Point glowItem{142, 84}; // "Glow" in the theme menu
constexpr Point discItem{142, 120};
constexpr Point haloItem{142, 138};
constexpr Point themeMenuSpot{185, 102}; // the sheet of the theme menu, right of "Droplet"
constexpr Point presetsButton{732, 33};
constexpr Point saveButton{846, 33};

const char* const reply = "Here it is.\n\n```faust\nimport(\"stdfaust.lib\");\n"
                          "g = hslider(\"gain\", 0.5, 0, 1, 0.01);\nprocess = *(g), *(g);\n```\n";

std::string hexId(long window)
{
    char text[32];
    std::snprintf(text, sizeof(text), "0x%lx", window);
    return text;
}

// The windows of a process that openbox manages, in the order they appeared.
std::vector<long> managedWindows(int pid)
{
    const auto list = runCommand("xprop -root _NET_CLIENT_LIST").output;
    const auto ofProcess = "\n" + runCommand("xdotool search --pid " + std::to_string(pid)).output;
    std::vector<long> windows;
    for (auto at = list.find("0x"); at != std::string::npos; at = list.find("0x", at + 2))
    {
        const auto window = std::strtol(list.c_str() + at, nullptr, 16);
        if (ofProcess.find("\n" + std::to_string(window) + "\n") != std::string::npos)
            windows.push_back(window);
    }
    return windows;
}

long rootWindowProperty(const std::string& name)
{
    const auto text = runCommand("xprop -root " + name).output;
    const auto at = text.find("# 0x");
    return at == std::string::npos ? 0 : std::strtol(text.c_str() + at + 2, nullptr, 16);
}

bool samePixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    if (!a.isValid() || !b.isValid() || a.getBounds() != b.getBounds())
        return false;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// A pop-up menu's sheet in the light themes and in the dark one.
bool isMenuSheet(juce::Colour colour)
{
    return colour == juce::Colour(0xffffffff) || colour == juce::Colour(0xff17151f);
}

// The explorer's sheet, where it shows nothing: the same colour at each point.
bool explorerShows(const juce::Image& image)
{
    const auto sheet = image.getPixelAt(100, 480);
    return image.getPixelAt(100, 560) == sheet && image.getPixelAt(400, 600) == sheet;
}

class EditorFocusHostTest : public ::testing::Test
{
protected:
    explicit EditorFocusHostTest(size_t windowsToOpen = 1, std::string moreHostArguments = {})
        : windowCount(windowsToOpen), hostArguments(std::move(moreHostArguments))
    {
    }

    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display";

        // A window manager that gives the focus on click, as in a desktop session.
        windowManager = startInBackground("openbox --sm-disable", hostScratchFile("openbox.log"));
        // Its check window, which an earlier window manager's property may still name.
        ASSERT_TRUE(waitUntil(
            []
            {
                const auto check = rootWindowProperty("_NET_SUPPORTING_WM_CHECK");
                return check != 0 && runCommand("xwininfo -id " + std::to_string(check)).exitCode == 0;
            },
            30.0))
            << readFile(hostScratchFile("openbox.log"));

        // The tour has been seen: the window opens on the composer. A still
        // background lets a picture of the window settle once it is revealed.
        const auto settingsFolder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Zelvorin";
        runCommand("mkdir -p " + shellQuote(settingsFolder));
        std::ofstream(settingsFolder + "/settings.json")
            << "{ \"howItWorksShown\": 2, \"drawing\": { \"still\": true } }";

        hostOutput = hostScratchFile("zvhost.log");
        pictureFile = hostScratchFile("window.png");
        host = startInBackground(shellQuote(ZELVORIN_HOST_PATH) + " " + shellQuote(ZELVORIN_VST3_PATH) +
                                     " --editor 300000 --windows " + std::to_string(windowCount) +
                                     " --picture " + shellQuote(pictureFile) + " --changes" + hostArguments,
                                 hostOutput);
        ASSERT_TRUE(waitUntil(
            [this]
            {
                windows = managedWindows(host);
                return windows.size() == windowCount;
            },
            60.0))
            << readFile(hostOutput) << readFile(hostScratchFile("openbox.log"));
        for (int n = 1; n <= (int)windowCount; ++n)
            ASSERT_TRUE(waitForRevealed(n)) << "window " << n << " never settled\n" << readFile(hostOutput);
    }

    void TearDown() override
    {
        stopProcess(host);
        stopProcess(windowManager);
    }

    // The window has faded in: its header no longer changes between two pictures.
    bool waitForRevealed(int window)
    {
        juce::Image previous;
        return waitUntil(
            [&]
            {
                auto next = picture(window);
                const bool settled = samePixels(previous, next, {0, 0, 1000, 64});
                previous = next;
                return settled;
            },
            30.0);
    }

    void click(Point point, int window = 1)
    {
        runCommand("xdotool mousemove --window " + std::to_string(windows[(size_t)window - 1]) + " " +
                   std::to_string(point.x) + " " + std::to_string(point.y) + " click 1");
    }

    void moveTo(Point point, int window = 1)
    {
        runCommand("xdotool mousemove --window " + std::to_string(windows[(size_t)window - 1]) + " " +
                   std::to_string(point.x) + " " + std::to_string(point.y));
    }

    // The X focus is on the plug-in's own window inside the host's window:
    // keys typed now reach the plug-in.
    bool keysInPlugin(int window)
    {
        const auto focused = std::atol(runCommand("xdotool getwindowfocus -f").output.c_str());
        const auto hostWindow = windows[(size_t)window - 1];
        return focused != 0 && focused != hostWindow &&
               runCommand("xwininfo -tree -id " + std::to_string(hostWindow))
                       .output.find(hexId(focused) + " ") != std::string::npos;
    }

    // Types once the plug-in's window has the X focus, with the pointer off
    // every window, so the keys go where the X focus is, not into the window
    // under the pointer.
    void type(const std::string& text, int window = 1)
    {
        runCommand("xdotool mousemove 1275 1015");
        EXPECT_TRUE(waitUntil([&] { return keysInPlugin(window); }, 10.0))
            << "the keys never came to the plug-in's window " << window;
        runCommand("xdotool type --delay 40 " + shellQuote(text));
    }

    void key(const std::string& keys) { runCommand("xdotool key " + keys); }

    static std::string clipboard() { return runCommand("xclip -o -selection clipboard").output; }

    // The plug-in's own window inside the host's window.
    long pluginWindow(int window)
    {
        const auto tree =
            runCommand("xwininfo -tree -id " + std::to_string(windows[(size_t)window - 1])).output;
        const auto ofProcess = runCommand("xdotool search --pid " + std::to_string(host)).output;
        std::istringstream lines(ofProcess);
        for (std::string line; std::getline(lines, line);)
        {
            const auto id = std::atol(line.c_str());
            if (id != windows[(size_t)window - 1] && tree.find(hexId(id) + " ") != std::string::npos)
                return id;
        }
        return 0;
    }

    // What the host prints on SIGUSR1: the plug-ins' state; the pictures are written by then.
    std::string status()
    {
        const auto before = readFile(hostOutput).size();
        ::kill(host, SIGUSR1);
        std::string output;
        waitUntil(
            [&]
            {
                output = readFile(hostOutput);
                return output.find("status printed", before) != std::string::npos;
            },
            10.0);
        return output.size() > before ? output.substr(before) : std::string();
    }

    // One of a plug-in's state attributes, as the host prints it now.
    std::string attribute(const std::string& name, int window = 1)
    {
        const auto output = status();
        const auto from = windowCount > 1 ? output.find("window " + std::to_string(window) + ":\n") : 0;
        const auto key = "  " + name + " = ";
        const auto start = from == std::string::npos ? from : output.find(key, from);
        if (start == std::string::npos)
            return "(not printed)";
        const auto end = output.find('\n', start);
        return output.substr(start + key.size(), end - start - key.size());
    }

    // What X shows of a window now.
    juce::Image picture(int window = 1)
    {
        status();
        auto file = juce::File(pictureFile);
        if (window > 1)
            file =
                file.getSiblingFile(file.getFileNameWithoutExtension() + "-" + juce::String(window) + ".png");
        return juce::ImageFileFormat::loadFrom(file);
    }

    bool waitForPicture(const std::function<bool(const juce::Image&)>& shows, int window = 1)
    {
        return waitUntil(
            [&]
            {
                const auto image = picture(window);
                return image.isValid() && shows(image);
            },
            20.0);
    }

    // A button drawn as one filled shape rests with its middle at the point:
    // the same fill at its middle and at both ends.
    bool waitForButtonAt(Point middle, int halfWidth)
    {
        return waitForPicture(
            [&](const juce::Image& image)
            {
                const auto fill = image.getPixelAt(middle.x, middle.y + 12);
                return image.getPixelAt(middle.x - halfWidth, middle.y) == fill &&
                       image.getPixelAt(middle.x + halfWidth, middle.y) == fill;
            });
    }

    // An attribute once it is the expected text, or after the time a build
    // may take on a machine kept busy.
    std::string attributeOnce(const std::string& name, const std::string& expected, int window = 1)
    {
        std::string value;
        waitUntil(
            [&]
            {
                value = attribute(name, window);
                return value == expected;
            },
            90.0);
        return value;
    }

    // The request as the plug-in holds it, once it is the expected text or
    // after a few seconds: keys take their time on a busy machine.
    std::string requestOnceTyped(const std::string& expected, int window = 1)
    {
        std::string request;
        waitUntil(
            [&]
            {
                request = attribute("request", window);
                return request == expected;
            },
            10.0);
        return request;
    }

    std::string settingsFile() const
    {
        return readFile(std::string(std::getenv("XDG_CONFIG_HOME")) + "/Zelvorin/settings.json");
    }

    // How often a plug-in has told the host that its state changed (apart
    // from its parameters), as the host prints it; and whether every such
    // call came from the message thread.
    int stateChangesTold(int window = 1)
    {
        const auto output = readFile(hostOutput);
        const auto mark = "(window " + std::to_string(window) + ", ";
        int count = 0;
        for (auto at = output.find(mark); at != std::string::npos; at = output.find(mark, at + 1))
            ++count;
        return count;
    }

    bool stateChangesToldFromTheMessageThreadOnly()
    {
        return readFile(hostOutput).find(", other thread)") == std::string::npos;
    }

    // Waits until the plug-in has told the host of more than `before` changes.
    bool waitForStateChangeAfter(int before, int window = 1)
    {
        return waitUntil([&] { return stateChangesTold(window) > before; }, 90.0);
    }

    const size_t windowCount;
    const std::string hostArguments;
    int windowManager = -1, host = -1;
    std::vector<long> windows;
    std::string hostOutput, pictureFile;
};
} // namespace

TEST_F(EditorFocusHostTest, AfterABuildAClickOnATextBoxGivesThatBoxTheKeys)
{
    click(requestBox);
    type("a gentle gain");
    ASSERT_EQ(requestOnceTyped("a gentle gain"), "a gentle gain");

    // The loop: copy the prompt, the chat's reply on the clipboard, build it.
    click(stepButton);
    ASSERT_TRUE(waitUntil([] { return clipboard().rfind("Write one audio effect", 0) == 0; }, 10.0));
    // xclip keeps the reply until the window copies something itself.
    runCommand("printf %s " + shellQuote(reply) + " | xclip -selection clipboard -i > /dev/null 2>&1");
    ASSERT_TRUE(waitUntil([] { return clipboard() == reply; }, 10.0));
    // The composer has shrunk to its one button.
    ASSERT_TRUE(waitForButtonAt(compactStepButton, 90));
    click(compactStepButton);
    ASSERT_TRUE(waitUntil([this] { return attribute("source").find("hslider") != std::string::npos; }, 30.0))
        << readFile(hostOutput);
    // The composer has opened again, its button back at the right.
    ASSERT_TRUE(waitForButtonAt(stepButton, 80));

    click(requestBox);
    type("darker");
    EXPECT_EQ(requestOnceTyped("darker"), "darker");

    // The code box, over the request box that had the keys.
    click(codeButton);
    click(codeBox);
    type("xyz");
    runCommand("xdotool key ctrl+a ctrl+c");
    std::string code;
    waitUntil(
        [&]
        {
            code = clipboard();
            return code.find("Here it is.") == std::string::npos;
        },
        5.0);
    EXPECT_NE(code.find("process = *(g), *(g);"), std::string::npos) << code;
    EXPECT_EQ(code.substr(code.size() - 3), "xyz") << code;
    EXPECT_EQ(attribute("request"), "darker");
}

TEST_F(EditorFocusHostTest, AfterAMenuTheKeysAreThePluginsAgain)
{
    click(requestBox);
    type("first");
    ASSERT_EQ(requestOnceTyped("first"), "first");

    // Each menu: opened, its item clicked once the menu shows it under the
    // pointer, closed by the choice (the settings file says so), then keys.
    struct Choice
    {
        Point button, item;
        int rowEnd;     // x of a point right of the item's text, in its row
        Point menuSpot; // a point of the menu's sheet in another row
        std::string setting, typed, request;
    };
    const Choice choices[] = {
        {settingsButton, sixtyFramesItem, 950, {950, 290}, "\"fps\": 60", " second", "first second"},
        {themeChip, glowItem, 185, {185, 102}, "\"look\": \"glow\"", " third", "first second third"}};

    for (const auto& choice : choices)
    {
        SCOPED_TRACE(choice.setting);
        click(choice.button);
        ASSERT_TRUE(
            waitForPicture([&](const juce::Image& image)
                           { return isMenuSheet(image.getPixelAt(choice.menuSpot.x, choice.menuSpot.y)); }))
            << "the menu never showed";
        moveTo(choice.item);
        ASSERT_TRUE(waitForPicture(
            [&](const juce::Image& image)
            {
                return isMenuSheet(image.getPixelAt(choice.menuSpot.x, choice.menuSpot.y)) &&
                       !isMenuSheet(image.getPixelAt(choice.rowEnd, choice.item.y));
            }))
            << "the item never lit up under the pointer";
        click(choice.item);
        ASSERT_TRUE(waitUntil([&] { return settingsFile().find(choice.setting) != std::string::npos; }, 10.0))
            << settingsFile();
        type(choice.typed);
        EXPECT_EQ(requestOnceTyped(choice.request), choice.request);
    }
}

TEST_F(EditorFocusHostTest, TheExplorerAndTheSavePopoverTakeTheKeys)
{
    // The explorer's search box: the search, then Down and Return load the preset found.
    click(presetsButton);
    ASSERT_TRUE(waitForPicture(explorerShows)) << "the explorer never showed";
    type("shimmer");
    key("Down Return");
    ASSERT_EQ(attributeOnce("effectName", "Shimmer Cloud"), "Shimmer Cloud");
    const auto request = attribute("request");

    // The save popover's name box: a name, then Return saves under it.
    click(saveButton);
    type("Night Bells");
    key("Return");
    EXPECT_EQ(attributeOnce("effectName", "Night Bells"), "Night Bells");
    EXPECT_EQ(attribute("request"), request);

    // Escape closes the explorer; what was typed meanwhile never reached the
    // request box behind it.
    click(presetsButton);
    ASSERT_TRUE(waitForPicture(explorerShows)) << "the explorer never showed";
    type("Q");
    key("Return Escape");
    ASSERT_TRUE(waitForPicture([](const juce::Image& image) { return !explorerShows(image); }))
        << "the explorer never closed";
    EXPECT_EQ(attribute("request"), request);

    // The request box, still empty after the preset loaded, has the keys again once clicked.
    click(requestBox);
    type("calmer");
    EXPECT_EQ(requestOnceTyped("calmer"), "calmer");
}

// Each change the musician makes to what the host saves tells the host once
// (its project is then marked modified): a typed request once the typing
// pauses, a built effect, a loaded preset, a saved name.
TEST_F(EditorFocusHostTest, TheHostHearsOfEachChangeOfTheSavedState)
{
    ASSERT_EQ(stateChangesTold(), 0) << "told before the musician changed anything\n" << readFile(hostOutput);

    click(requestBox);
    type("a gentle gain");
    ASSERT_TRUE(waitForStateChangeAfter(0)) << readFile(hostOutput);
    ASSERT_EQ(requestOnceTyped("a gentle gain"), "a gentle gain");
    EXPECT_EQ(stateChangesTold(), 1) << "told more than once for one request\n" << readFile(hostOutput);

    // A preset loaded from the explorer.
    auto told = stateChangesTold();
    click(presetsButton);
    ASSERT_TRUE(waitForPicture(explorerShows)) << "the explorer never showed";
    type("shimmer");
    key("Down Return");
    ASSERT_EQ(attributeOnce("effectName", "Shimmer Cloud"), "Shimmer Cloud");
    EXPECT_TRUE(waitForStateChangeAfter(told)) << "a loaded preset was not told\n" << readFile(hostOutput);

    // The effect saved under a name of the musician's.
    told = stateChangesTold();
    click(saveButton);
    type("Night Bells");
    key("Return");
    ASSERT_EQ(attributeOnce("effectName", "Night Bells"), "Night Bells");
    EXPECT_TRUE(waitForStateChangeAfter(told)) << "a saved name was not told\n" << readFile(hostOutput);

    // A change asked of it, the reply built into a new effect. The preset
    // left the words typed before it in the box.
    told = stateChangesTold();
    click(requestBox);
    type(", darker");
    ASSERT_EQ(requestOnceTyped("a gentle gain, darker"), "a gentle gain, darker");
    ASSERT_TRUE(waitForStateChangeAfter(told)) << "a typed change was not told\n" << readFile(hostOutput);
    told = stateChangesTold();
    click(stepButton);
    ASSERT_TRUE(waitUntil([] { return clipboard().find("darker") != std::string::npos; }, 10.0));
    runCommand("printf %s " + shellQuote(reply) + " | xclip -selection clipboard -i > /dev/null 2>&1");
    ASSERT_TRUE(waitUntil([] { return clipboard() == reply; }, 10.0));
    ASSERT_TRUE(waitForButtonAt(compactStepButton, 90));
    click(compactStepButton);
    ASSERT_TRUE(waitUntil([this] { return attribute("source").find("hslider") != std::string::npos; }, 60.0))
        << readFile(hostOutput);
    EXPECT_TRUE(waitForStateChangeAfter(told)) << "a built effect was not told\n" << readFile(hostOutput);

    EXPECT_TRUE(stateChangesToldFromTheMessageThreadOnly()) << readFile(hostOutput);
}

// A preset loaded from the explorer over words typed in the request box:
// the box keeps them, and so does the state the host saves; the next key
// adds to them.
TEST_F(EditorFocusHostTest, APresetLoadedOverADraftKeepsTheMusiciansWords)
{
    click(requestBox);
    type("my draft words");
    ASSERT_EQ(requestOnceTyped("my draft words"), "my draft words");

    click(presetsButton);
    ASSERT_TRUE(waitForPicture(explorerShows)) << "the explorer never showed";
    type("concert");
    key("Down Return");
    ASSERT_EQ(attributeOnce("effectName", "Concert Hall"), "Concert Hall") << readFile(hostOutput);
    EXPECT_EQ(attribute("request"), "my draft words");
    EXPECT_EQ(attribute("history"), "big concert hall reverb with a long smooth tail");

    // A click right of the text leaves the caret at its end.
    click(requestBox);
    type(" again");
    EXPECT_EQ(requestOnceTyped("my draft words again"), "my draft words again");
}

// The host restores a project whose effect plays: nothing of it is told, so
// the project opens unmodified; the first change after it is.
class RestoredProjectHostTest : public EditorFocusHostTest
{
protected:
    RestoredProjectHostTest() : EditorFocusHostTest(1, " --source " + shellQuote(writeSource())) {}

    static std::string writeSource()
    {
        const auto file = hostScratchFile("restored.dsp");
        std::ofstream(file) << "g = hslider(\"gain\", 0.5, 0, 1, 0.01);\nprocess = *(g), *(g);\n";
        return file;
    }
};

TEST_F(RestoredProjectHostTest, WhatTheHostRestoredIsNotToldButTheNextChangeIs)
{
    ASSERT_NE(attribute("source").find("hslider"), std::string::npos) << readFile(hostOutput);
    click(requestBox);
    type("brighter");
    ASSERT_TRUE(waitForStateChangeAfter(0)) << readFile(hostOutput);
    EXPECT_EQ(requestOnceTyped("brighter"), "brighter");
    // Numbered from the first call: the restore told nothing before the typing.
    EXPECT_NE(readFile(hostOutput).find("state changed 1 (window 1, message thread)"), std::string::npos)
        << readFile(hostOutput);
    EXPECT_EQ(stateChangesTold(), 1) << readFile(hostOutput);
}

// A pick in a text box's own menu (JUCE's: cut, copy, paste, select all ...)
// leaves the keys in that box, as the window's other menus do.
TEST_F(EditorFocusHostTest, AfterATextBoxsOwnMenuTheKeysStayInTheBox)
{
    struct Pick
    {
        const char* item;
        int row; // the item's middle, above the menu's bottom edge
        std::string typed, request;
    };
    // The menu's rows, from its bottom: Redo, Undo (18 each), a separator
    // (10), Select All, a separator, Delete, Paste.
    const Pick picks[] = {{"Select All", 18 + 18 + 10 + 9, "calm", "calm"},
                          {"Paste", 18 + 18 + 10 + 18 + 10 + 18 + 9, " now", "calm pasted now"}};

    click(requestBox);
    type("first");
    ASSERT_EQ(requestOnceTyped("first"), "first");
    runCommand("printf %s ' pasted' | xclip -selection clipboard -i > /dev/null 2>&1");
    ASSERT_TRUE(waitUntil([] { return clipboard() == " pasted"; }, 10.0));

    const Point menuClick{500, 583}; // right of the text, so the caret stays at its end
    // The menu opens above the click and left of it: a column of its sheet
    // right of the items' texts.
    const int column = menuClick.x - 10;
    for (const auto& pick : picks)
    {
        SCOPED_TRACE(pick.item);
        moveTo(menuClick);
        runCommand("xdotool click 3");
        // Inside the window: its bottom edge is where the sheet ends in that column.
        int bottom = -1;
        ASSERT_TRUE(waitForPicture(
            [&](const juce::Image& image)
            {
                if (!isMenuSheet(image.getPixelAt(column, menuClick.y - 4)))
                    return false;
                bottom = menuClick.y - 4;
                while (bottom < image.getHeight() - 1 && isMenuSheet(image.getPixelAt(column, bottom + 1)))
                    ++bottom;
                return true;
            }))
            << "the box's menu never showed in the window";
        const Point item{menuClick.x - 50, bottom - pick.row};
        moveTo(item);
        ASSERT_TRUE(waitForPicture([&](const juce::Image& image)
                                   { return !isMenuSheet(image.getPixelAt(column, item.y)); }))
            << "the item never lit up under the pointer";
        click(item);
        ASSERT_TRUE(waitForPicture([&](const juce::Image& image)
                                   { return !isMenuSheet(image.getPixelAt(column, menuClick.y - 4)); }))
            << "the menu stayed open";
        type(pick.typed);
        EXPECT_EQ(requestOnceTyped(pick.request), pick.request);
    }
}

// Escape closes the menu that is open, also when the host keeps the keys on
// its own window around the plug-in's (as Ardour does); the next click on
// the menu's button opens it again.
TEST_F(EditorFocusHostTest, EscapeClosesTheOpenMenu)
{
    struct Case
    {
        const char* menu;
        Point button, menuSpot;
        bool hostKeepsTheKeys;
    };
    const Case cases[] = {{"theme", themeChip, themeMenuSpot, false},
                          {"settings", settingsButton, {950, 290}, false},
                          {"theme", themeChip, themeMenuSpot, true},
                          {"settings", settingsButton, {950, 290}, true}};

    click(requestBox);
    type("first");
    ASSERT_EQ(requestOnceTyped("first"), "first");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.menu) + (c.hostKeepsTheKeys ? ", the host keeps the keys" : ""));
        const auto menuShows = [&](const juce::Image& image)
        { return isMenuSheet(image.getPixelAt(c.menuSpot.x, c.menuSpot.y)); };
        for (int round = 0; round < 2; ++round)
        {
            click(c.button);
            ASSERT_TRUE(waitForPicture(menuShows)) << "the menu never showed";
            if (c.hostKeepsTheKeys)
                runCommand("xdotool windowfocus " + std::to_string(windows[0]));
            // Escape goes where the keys are: the open menu takes them.
            runCommand("xdotool mousemove 1275 1015");
            EXPECT_TRUE(waitUntil([&] { return keysInPlugin(1); }, 10.0)) << "the keys stayed with the host";
            key("Escape");
            ASSERT_TRUE(waitForPicture([&](const juce::Image& image) { return !menuShows(image); }))
                << "Escape left the menu open";
        }
    }
    type(" second");
    EXPECT_EQ(requestOnceTyped("first second"), "first second");
}

class TwoWindowsHostTest : public EditorFocusHostTest
{
protected:
    TwoWindowsHostTest() : EditorFocusHostTest(2) {}
};

// Two instances' windows in one host, side by side, as two tracks' plug-ins.
TEST_F(TwoWindowsHostTest, AFirstClickAfterTheOtherWindowsMenuOpensTheMenu)
{
    struct Direction
    {
        int menuWindow, otherWindow;
        Point otherTitleBar; // on the screen
        Point item;
        std::string setting;
        // Whether the host hands the keys to the plug-in's window inside its
        // own, or keeps them on its own window around it, as Ardour does.
        bool keysToPlugin;
    };
    const Direction directions[] = {{1, 2, {1200, 8}, glowItem, "\"look\": \"glow\"", true},
                                    {2, 1, {500, 8}, haloItem, "\"look\": \"halo\"", true},
                                    {1, 2, {1200, 8}, discItem, "\"look\": \"disc\"", false},
                                    {2, 1, {500, 8}, glowItem, "\"look\": \"glow\"", false}};
    const auto menuShows = [](const juce::Image& image)
    { return isMenuSheet(image.getPixelAt(themeMenuSpot.x, themeMenuSpot.y)); };

    // The musician has typed in both windows.
    for (int window = 1; window <= 2; ++window)
    {
        click(requestBox, window);
        type("warm", window);
        ASSERT_EQ(requestOnceTyped("warm", window), "warm");
    }

    for (const auto& direction : directions)
    {
        SCOPED_TRACE(direction.setting +
                     (direction.keysToPlugin ? ", keys to the plug-in" : ", keys kept by the host"));
        const auto menuWindow = direction.menuWindow;
        click(themeChip, menuWindow);
        ASSERT_TRUE(waitForPicture(menuShows, menuWindow)) << "the menu never showed";

        // The musician turns to the other window: a click on its title bar,
        // and the host hands the keys to the plug-in in it, or keeps them.
        runCommand("xdotool mousemove " + std::to_string(direction.otherTitleBar.x) + " " +
                   std::to_string(direction.otherTitleBar.y) + " click 1");
        const auto other = direction.otherWindow;
        runCommand("xdotool windowfocus " +
                   std::to_string(direction.keysToPlugin ? pluginWindow(other) : windows[(size_t)other - 1]));
        ASSERT_TRUE(waitForPicture([&](const juce::Image& image) { return !menuShows(image); }, menuWindow))
            << "the menu stayed open";

        // One click on the chip opens the menu again, one on an item picks it.
        click(themeChip, menuWindow);
        ASSERT_TRUE(waitForPicture(menuShows, menuWindow)) << "the first click opened no menu";
        moveTo(direction.item, menuWindow);
        ASSERT_TRUE(waitForPicture(
            [&](const juce::Image& image)
            { return menuShows(image) && !isMenuSheet(image.getPixelAt(185, direction.item.y)); },
            menuWindow))
            << "the item never lit up under the pointer";
        click(direction.item, menuWindow);
        EXPECT_TRUE(
            waitUntil([&] { return settingsFile().find(direction.setting) != std::string::npos; }, 10.0))
            << settingsFile();
    }
}

// With one window's menu open, a click in the other window closes the menu
// and does there what it would have done with no menu open; the menu's
// window stays as it was, and the keys typed next go where the click was.
TEST_F(TwoWindowsHostTest, AClickBesideTheOtherWindowsMenuActsWhereItWasAimed)
{
    const Point firstExample{255, 478}; // "Make the drums ring like bells"
    const std::string example = "Make the drums ring like bells";
    const auto menuShows = [](const juce::Image& image)
    { return isMenuSheet(image.getPixelAt(themeMenuSpot.x, themeMenuSpot.y)); };

    std::string requests[] = {"one", "two"};
    for (int window = 1; window <= 2; ++window)
    {
        click(requestBox, window);
        type(requests[window - 1], window);
        ASSERT_EQ(requestOnceTyped(requests[window - 1], window), requests[window - 1]);
    }

    struct Aim
    {
        int menuWindow, clickedWindow;
        bool onTheRequestBox; // or on the first example's button
    };
    const Aim aims[] = {{1, 2, true}, {1, 2, false}, {2, 1, true}, {2, 1, false}};
    for (const auto& aim : aims)
    {
        SCOPED_TRACE("menu in window " + std::to_string(aim.menuWindow) + ", click on window " +
                     std::to_string(aim.clickedWindow) +
                     (aim.onTheRequestBox ? "'s request box" : "'s example"));
        click(themeChip, aim.menuWindow);
        ASSERT_TRUE(waitForPicture(menuShows, aim.menuWindow)) << "the menu never showed";

        auto& clicked = requests[aim.clickedWindow - 1];
        if (aim.onTheRequestBox)
        {
            click(requestBox, aim.clickedWindow);
            type("zz", aim.clickedWindow);
            clicked += "zz";
        }
        else
        {
            click(firstExample, aim.clickedWindow);
            clicked = example;
        }
        EXPECT_EQ(requestOnceTyped(clicked, aim.clickedWindow), clicked);
        EXPECT_TRUE(
            waitForPicture([&](const juce::Image& image) { return !menuShows(image); }, aim.menuWindow))
            << "the menu stayed open";
        EXPECT_EQ(attribute("request", aim.menuWindow), requests[aim.menuWindow - 1]);
    }
}

// Two tracks' windows, each with an effect of two knobs.
class TwoEffectWindowsHostTest : public EditorFocusHostTest
{
protected:
    TwoEffectWindowsHostTest() : EditorFocusHostTest(2, " --source " + shellQuote(writeSource())) {}

    static std::string writeSource()
    {
        const auto file = hostScratchFile("two-knobs.dsp");
        std::ofstream(file)
            << "g = hslider(\"gain\", 0.5, 0, 1, 0.01);\nt = hslider(\"tone\", 0.5, 0, 1, 0.01);\n"
               "process = *(g * t), *(g * t);\n";
        return file;
    }

    // The first knob's position as the host sees it.
    double firstKnob(int window) { return std::atof(attribute("Macro 1", window).c_str()); }

    static constexpr Point firstKnobSpot{443, 443};
    static constexpr Point emptySpot{900, 250}; // the background, right of the status panel
    static constexpr Point offEveryWindow{1275, 1015};
};

// JUCE holds the window pressed last in front of the others, and used to
// send the wheel there: the other track's knob turned.
TEST_F(TwoEffectWindowsHostTest, TheWheelTurnsTheKnobUnderThePointerWhicheverWindowWasClickedLast)
{
    struct Turn
    {
        int clicked, turned;
        bool up;
    };
    const Turn turns[] = {{2, 1, true}, {1, 2, true}, {2, 1, false}, {1, 2, false}};
    ASSERT_EQ(attribute("Macro 1", 1), "0.500000") << readFile(hostOutput);
    ASSERT_EQ(attribute("Macro 1", 2), "0.500000") << readFile(hostOutput);

    for (const auto& turn : turns)
    {
        SCOPED_TRACE("a click in window " + std::to_string(turn.clicked) + ", the wheel " +
                     (turn.up ? "up" : "down") + " over window " + std::to_string(turn.turned) + "'s knob");
        const int other = 3 - turn.turned;
        const auto otherBefore = attribute("Macro 1", other);
        const auto turnedBefore = firstKnob(turn.turned);

        click(emptySpot, turn.clicked);
        moveTo(firstKnobSpot, turn.turned);
        runCommand(std::string("xdotool click --repeat 3 ") + (turn.up ? "4" : "5"));

        // A notch moves a knob by about 3 % of its range.
        double turned = turnedBefore;
        EXPECT_TRUE(waitUntil(
            [&]
            {
                turned = firstKnob(turn.turned);
                return std::abs(turned - turnedBefore) > 0.08;
            },
            10.0))
            << "the knob under the pointer stayed at " << turned << "; the other window's is at "
            << attribute("Macro 1", other);
        EXPECT_EQ(turned > turnedBefore, turn.up);
        EXPECT_EQ(attribute("Macro 1", other), otherBefore) << "the other window's knob turned";
    }
}

// A button lights up under the pointer, in the window the pointer entered.
TEST_F(TwoEffectWindowsHostTest, AHoverLightsUpInTheWindowThePointerEnters)
{
    // Inside the button's fill, left of its text: the still background
    // behind the window changes a little from picture to picture.
    const juce::Rectangle<int> codeButtonArea{614, 30, 5, 6};
    runCommand("xdotool mousemove " + std::to_string(offEveryWindow.x) + " " +
               std::to_string(offEveryWindow.y));
    // The first window of a process plays the start-up overlay, whose header
    // is blank: each window rests once the button's outline shows beside its
    // fill and the fill holds still between two pictures.
    juce::Image restingPictures[2];
    for (int window = 1; window <= 2; ++window)
    {
        juce::Colour previousFill;
        ASSERT_TRUE(waitForPicture(
            [&](const juce::Image& image)
            {
                const auto fill = image.getPixelAt(616, 33);
                bool outlined = false;
                for (int x = 600; x < 616; ++x)
                    outlined =
                        outlined || image.getPixelAt(x, 33).getSaturation() > fill.getSaturation() + 0.3f;
                const bool still = fill == std::exchange(previousFill, fill);
                restingPictures[window - 1] = image;
                return outlined && still;
            },
            window))
            << "window " << window << " never showed its header at rest";
    }

    for (const auto& [clicked, entered] : {std::pair{2, 1}, std::pair{1, 2}})
    {
        SCOPED_TRACE("a click in window " + std::to_string(clicked) + ", then the pointer over window " +
                     std::to_string(entered) + "'s Code button");
        click(emptySpot, clicked);
        moveTo(codeButton, entered);
        EXPECT_TRUE(
            waitForPicture([&](const juce::Image& image)
                           { return !samePixels(image, restingPictures[entered - 1], codeButtonArea); },
                           entered))
            << "the button under the pointer never lit up";
        // On a busy machine the other window may draw its part a frame later.
        EXPECT_TRUE(
            waitForPicture([&](const juce::Image& image)
                           { return samePixels(image, restingPictures[clicked - 1], codeButtonArea); },
                           clicked))
            << "the button at the same spot of the other window stayed lit";
    }
}
