// The keys in the plug-in's window as a host shows it under a real window
// manager: the built bundle's window in zvhost, openbox managing the display,
// clicks and keys sent with xdotool as the musician's mouse and keyboard.
//
// A plug-in's window lives inside the host's window. Openbox focuses the
// host's window on every click (so the plug-in's window loses the focus and
// takes it back), and a pop-up menu's own window hands the focus to openbox's
// choice when it closes: both used to leave the keys somewhere else than
// where the musician clicked.

#include "support/HostRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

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

const char* const reply = "Here it is.\n\n```faust\nimport(\"stdfaust.lib\");\n"
                          "g = hslider(\"gain\", 0.5, 0, 1, 0.01);\nprocess = *(g), *(g);\n```\n";

bool waitUntil(const std::function<bool()>& condition, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The background processes are not this process's children: once ended they
// may stay as zombies until the system reaps them.
bool processRuns(int pid)
{
    if (pid <= 0 || ::kill(pid, 0) != 0)
        return false;
    const auto stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto afterName = stat.rfind(") ");
    return afterName != std::string::npos && stat.compare(afterName + 2, 1, "Z") != 0;
}

// Starts a command in the background, its output into a file; returns its process id.
int startInBackground(const std::string& commandLine, const std::string& outputFile)
{
    const auto run =
        runCommand("exec " + commandLine + " > " + shellQuote(outputFile) + " 2>&1 < /dev/null & echo $!");
    return std::atoi(run.output.c_str());
}

void stopProcess(int pid)
{
    if (!processRuns(pid))
        return;
    ::kill(pid, SIGTERM);
    if (!waitUntil([pid] { return !processRuns(pid); }, 10.0))
        ::kill(pid, SIGKILL);
}

class EditorFocusHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display";

        // A window manager that gives the focus on click, as in a desktop session.
        windowManager = startInBackground("openbox --sm-disable", hostScratchFile("openbox.log"));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));

        // The tour has been seen: the window opens on the composer.
        const auto settingsFolder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Zelvorin";
        runCommand("mkdir -p " + shellQuote(settingsFolder));
        std::ofstream(settingsFolder + "/settings.json") << "{ \"howItWorksShown\": 2 }";

        hostOutput = hostScratchFile("zvhost.log");
        host = startInBackground(shellQuote(ZELVORIN_HOST_PATH) + " " + shellQuote(ZELVORIN_VST3_PATH) +
                                     " --editor 300000",
                                 hostOutput);
        ASSERT_TRUE(waitUntil([this] { return findWindow(); }, 30.0)) << readFile(hostOutput);
        // The window's reveal, before the first click.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    }

    void TearDown() override
    {
        stopProcess(host);
        stopProcess(windowManager);
    }

    bool findWindow()
    {
        const auto run = runCommand("xdotool search --onlyvisible --pid " + std::to_string(host));
        window = std::atol(run.output.c_str());
        return run.exitCode == 0 && window != 0;
    }

    void xdotool(const std::string& arguments)
    {
        runCommand("xdotool " + arguments);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    void click(Point point)
    {
        xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(point.x) + " " +
                std::to_string(point.y) + " click 1");
    }

    // Types with the pointer off the window, so the keys go where the X focus
    // is, not into the window under the pointer.
    void type(const std::string& text)
    {
        xdotool("mousemove --window " + std::to_string(window) + " 1050 700");
        xdotool("type --delay 40 " + shellQuote(text));
    }

    static std::string clipboard() { return runCommand("xclip -o -selection clipboard").output; }

    // One of the plug-in's state attributes, as the host prints it now.
    std::string attribute(const std::string& name)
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
        const auto key = "  " + name + " = ";
        const auto start = output.rfind(key);
        if (start == std::string::npos || start < before)
            return "(not printed)";
        const auto end = output.find('\n', start);
        return output.substr(start + key.size(), end - start - key.size());
    }

    // The request as the plug-in holds it, once it is the expected text or
    // after a few seconds: keys take their time on a busy machine.
    std::string requestOnceTyped(const std::string& expected)
    {
        std::string request;
        waitUntil(
            [&]
            {
                request = attribute("request");
                return request == expected;
            },
            5.0);
        return request;
    }

    std::string settingsFile() const
    {
        return readFile(std::string(std::getenv("XDG_CONFIG_HOME")) + "/Zelvorin/settings.json");
    }

    int windowManager = -1, host = -1;
    long window = 0;
    std::string hostOutput;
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
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    click(compactStepButton);
    ASSERT_TRUE(waitUntil([this] { return attribute("source").find("hslider") != std::string::npos; }, 30.0))
        << readFile(hostOutput);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // the composer opening again

    click(requestBox);
    type("darker");
    EXPECT_EQ(requestOnceTyped("darker"), "darker");

    // The code box, over the request box that had the keys.
    click(codeButton);
    click(codeBox);
    type("xyz");
    xdotool("key ctrl+a ctrl+c");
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

    // Each menu: opened, an item clicked once the menu takes clicks (it
    // ignores them for its first quarter second), closed by the choice (the
    // settings file says so), then keys.
    struct Choice
    {
        Point button, item;
        std::string setting, typed, request;
    };
    const Choice choices[] = {{settingsButton, sixtyFramesItem, "\"fps\": 60", " second", "first second"},
                              {themeChip, glowItem, "\"look\": \"glow\"", " third", "first second third"}};

    for (const auto& choice : choices)
    {
        SCOPED_TRACE(choice.setting);
        click(choice.button);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        click(choice.item);
        ASSERT_TRUE(waitUntil([&] { return settingsFile().find(choice.setting) != std::string::npos; }, 10.0))
            << settingsFile();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        type(choice.typed);
        EXPECT_EQ(requestOnceTyped(choice.request), choice.request);
    }
}
