/*
 * Checks that the editor window shows the software picture of the disc, and keeps running, on an X
 * display without OpenGL. The two tests work as child and parent: the second starts a virtual
 * display, puts its name and a marker variable into the environment and launches this same program
 * with a filter for the first. The marker decides which of them is skipped in each process. The
 * child's exit code and printed output carry the result back.
 */
#include "editor/DiscRenderer.h"
#include "editor/StillBackground.h"
#include "editor/ZelvorinEditorTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelvorin::test;

namespace
{
// Set in the copy of this program that runs on a display without OpenGL.
constexpr const char* childVariable = "ZELVORIN_TEST_DISPLAY_WITHOUT_OPENGL";

// A virtual display without the GLX extension, like a remote X display.
struct DisplayWithoutGlx
{
    // With -displayfd the server picks a free display number and writes it to the pipe with a
    // newline, so 99 gives the name ":99". If a step fails, name stays empty.
    DisplayWithoutGlx()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;

        pid = ::fork();
        if (pid == 0)
        {
            ::close(fds[0]);
            const auto fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-extension", "GLX", "-screen", "0",
                     "1280x1024x24", "-nolisten", "tcp", (char*)nullptr);
            ::_exit(127);
        }

        ::close(fds[1]);
        // The parent has closed its own write end, so a server that dies, or an exec that fails,
        // ends the read instead of blocking it.
        std::string number;
        char c = 0;
        while (pid > 0)
        {
            const auto n = ::read(fds[0], &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || c == '\n')
                break;
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty())
            name = ":" + juce::String(number);
    }

    ~DisplayWithoutGlx()
    {
        if (pid > 0)
        {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // Stays -1 if no fork succeeded. The destructor must not pass that to kill, where -1 addresses
    // every process the user may signal.
    pid_t pid = -1;
    juce::String name;
};

using DiscRendererWindow = EditorFixture;
} // namespace

// Runs only inside the copy started by the test below.
TEST_F(DiscRendererWindow, OnADisplayWithoutOpenGl)
{
    if (std::getenv(childVariable) == nullptr)
        GTEST_SKIP() << "runs in a child process on a display without OpenGL";

    ASSERT_FALSE(isOpenGLAvailable());

    auto& window = openEditor();
    finishReveal();
    runMessageLoopFor(300);

    const auto shown = snapshot();
    saveSnapshot(shown, "window-without-opengl");

    // The corners hold no child: they show the software picture of the disc.
    const auto still = renderStillBackground(2, 1000, 640, makeStillDiscState(1.0f, 2));
    for (const auto& p : {juce::Point<int>(3, 620), juce::Point<int>(990, 630), juce::Point<int>(3, 300)})
        EXPECT_EQ(shown.getPixelAt(p.x, p.y), still.getPixelAt(p.x, p.y)) << p.toString();

    // The timer keeps running and the window keeps answering without a renderer.
    advance(1.0);
    window.repaint();
    runMessageLoopFor(100);
}

TEST(DiscRendererWindowWithoutOpenGl, ShowsTheSoftwareBackground)
{
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP() << "this is the child";
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display";

    DisplayWithoutGlx display;
    if (display.name.isEmpty())
        GTEST_SKIP() << "Xvfb could not be started";

    const juce::String previousDisplay = std::getenv("DISPLAY");
    ::setenv("DISPLAY", display.name.toRawUTF8(), 1);
    ::setenv(childVariable, "1", 1);

    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    const bool started =
        child.start(juce::StringArray{self, "--gtest_filter=DiscRendererWindow.OnADisplayWithoutOpenGl"});

    ::setenv("DISPLAY", previousDisplay.toRawUTF8(), 1);
    ::unsetenv(childVariable);
    ASSERT_TRUE(started);

    // Read to the end before waiting, since a child with a full output pipe would block and never
    // exit.
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish(120000);
    EXPECT_EQ(child.getExitCode(), 0u) << output;
    // A skipped test also exits with 0, so the output must show that one test passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output;
}
