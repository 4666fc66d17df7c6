#include "editor/background/DiscRenderer.h"
#include "editor/background/DiscRendererTestSupport.h"
#include "editor/background/StillBackground.h"
#include "editor/ZelvorinEditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace zelvorin::test;

namespace
{
// Set in the copy of this program that runs on a display without OpenGL.
constexpr const char* childVariable = "ZELVORIN_TEST_DISPLAY_WITHOUT_OPENGL";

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
    if (display.name.empty())
        GTEST_SKIP() << "Xvfb could not be started";

    const juce::String previousDisplay = std::getenv("DISPLAY");
    ::setenv("DISPLAY", display.name.c_str(), 1);
    ::setenv(childVariable, "1", 1);

    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    const bool started =
        child.start(juce::StringArray{self, "--gtest_filter=DiscRendererWindow.OnADisplayWithoutOpenGl"});

    ::setenv("DISPLAY", previousDisplay.toRawUTF8(), 1);
    ::unsetenv(childVariable);
    ASSERT_TRUE(started);

    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish(120000);
    EXPECT_EQ(child.getExitCode(), 0u) << output;
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output;
}
