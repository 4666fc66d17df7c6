// The plug-in's window at the scales a host gives it on a high-resolution
// screen (150 %, 200 %), as JUCE's hosting passes them to the plug-in's view:
// the built bundle in zvhost on a display of its own, large enough for a
// window at twice its size, with openbox managing it as a desktop would.
//
// The window's animated background used to fill only its unscaled
// 1000 x 640 pixels: the rest stayed black, and what a closed menu or panel
// had drawn there stayed on the screen.

#include "support/BackgroundProcesses.h"
#include "support/HostRunner.h"
#include "support/VirtualDisplay.h"

#include <juce_graphics/juce_graphics.h>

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
// Points in the unscaled 1000 x 640 window, from its top-left corner.
struct Point
{
    int x, y;
};
constexpr Point settingsButton{962, 32};
constexpr Point presetsButton{732, 33};
constexpr Point blankSpot{500, 80}; // between the header and the cards: a click there does nothing

// Kept in the build folder, to look at.
void saveSnapshot(const juce::Image& image, const juce::String& name)
{
    auto folder = juce::File(ZELVORIN_BINARY_DIR).getChildFile("snapshots");
    folder.createDirectory();
    const auto file = folder.getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
}

// The share of the picture's pixels that are black or nearly so; the window's
// own darkest colours (its text) are far above the threshold.
double blackShare(const juce::Image& image)
{
    int black = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            black += std::max({c.getRed(), c.getGreen(), c.getBlue()}) < 12 ? 1 : 0;
        }
    return (double)black / (double)(image.getWidth() * image.getHeight());
}

// The smallest rectangle holding every pixel that differs between the two pictures.
juce::Rectangle<int> changedArea(const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> area;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                area = area.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                      : area.getUnion(juce::Rectangle<int>(x, y, 1, 1));
    return area;
}

class EditorScaleHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display";
        ASSERT_FALSE(display.name.empty()) << "Xvfb could not be started";
        onDisplay = "DISPLAY=" + display.name + " ";

        windowManager = start("openbox --sm-disable", "openbox.log");
        ASSERT_TRUE(waitUntil([this] { return rootWindow("_NET_SUPPORTING_WM_CHECK") != 0; }, 30.0))
            << readFile(hostScratchFile("openbox.log"));

        // The tour has been seen; a still background lets a picture of the
        // window settle, and takes the offscreen path of the default half
        // resolution, where the stale pixels used to stay.
        const auto settingsFolder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Zelvorin";
        runCommand("mkdir -p " + shellQuote(settingsFolder));
        std::ofstream(settingsFolder + "/settings.json")
            << "{ \"howItWorksShown\": 2, \"drawing\": { \"still\": true } }";
    }

    void TearDown() override
    {
        stopProcess(host);
        stopProcess(windowManager);
    }

    std::string run(const std::string& command) { return runCommand(onDisplay + command).output; }

    // The first window a property of the root window names, 0 for none.
    long rootWindow(const std::string& property)
    {
        const auto text = run("xprop -root " + property);
        const auto at = text.find("# 0x");
        return at == std::string::npos ? 0 : std::strtol(text.c_str() + at + 2, nullptr, 16);
    }

    int start(const std::string& command, const std::string& logName)
    {
        return std::atoi(runCommand(onDisplay + "exec " + command + " > " +
                                    shellQuote(hostScratchFile(logName)) + " 2>&1 < /dev/null & echo $!")
                             .output.c_str());
    }

    void startHost(const std::string& scales)
    {
        hostOutput = hostScratchFile("zvhost.log");
        pictureFile = hostScratchFile("window.png");
        host = start(shellQuote(ZELVORIN_HOST_PATH) + " " + shellQuote(ZELVORIN_VST3_PATH) +
                         " --editor 300000 --scale " + scales + " --picture " + shellQuote(pictureFile),
                     "zvhost.log");
        // The display is the test's own: the window that openbox manages is the host's.
        ASSERT_TRUE(waitUntil(
            [this]
            {
                window = rootWindow("_NET_CLIENT_LIST");
                return window != 0;
            },
            60.0))
            << readFile(hostOutput);
    }

    // What X shows of the window now, as zvhost reads it on SIGUSR1.
    juce::Image picture()
    {
        const auto before = readFile(hostOutput).size();
        ::kill(host, SIGUSR1);
        waitUntil([&] { return readFile(hostOutput).find("status printed", before) != std::string::npos; },
                  10.0);
        return juce::ImageFileFormat::loadFrom(juce::File(pictureFile));
    }

    // The window at its size for the scale once it is drawn (its bottom-left
    // corner, where even the unscaled block would reach, is no longer black)
    // and the same in two pictures in a row.
    juce::Image settledPicture(juce::Rectangle<int> size)
    {
        juce::Image previous, next;
        waitUntil(
            [&]
            {
                previous = next;
                next = picture();
                return next.getBounds() == size && previous.getBounds() == size &&
                       next.getPixelAt(4, size.getHeight() - 4).getBrightness() > 0.5f &&
                       changedArea(previous, next).isEmpty();
            },
            30.0);
        return next;
    }

    void click(Point point, float scale)
    {
        run("xdotool mousemove --window " + std::to_string(window) + " " +
            std::to_string(juce::roundToInt((float)point.x * scale)) + " " +
            std::to_string(juce::roundToInt((float)point.y * scale)) + " click 1");
        // Off the window, so no button stays lit under the pointer.
        run("xdotool mousemove 2590 1690");
    }

    // -noreset: the server stays up between the short-lived clients (xprop, xdotool).
    VirtualDisplay display{"2600x1700", {"-noreset"}};
    std::string onDisplay;
    int windowManager = -1, host = -1;
    long window = 0;
    std::string hostOutput, pictureFile;
};
} // namespace

// Opened at 150 %, then the host's scale changes to 200 % and back to none
// while the window stays open; and opened at 200 %.
TEST_F(EditorScaleHostTest, TheWindowIsWhollyDrawnAndKeepsNothingClosedAtEveryScale)
{
    struct Opening
    {
        std::string scales; // the first opens the window, each further one follows a change
        std::vector<float> each;
    };

    for (const auto& opening : {Opening{"1.5,2,1", {1.5f, 2.0f, 1.0f}}, Opening{"2", {2.0f}}})
    {
        SCOPED_TRACE("--scale " + opening.scales);
        startHost(opening.scales);

        for (size_t i = 0; i < opening.each.size(); ++i)
        {
            const float scale = opening.each[i];
            SCOPED_TRACE("at " + std::to_string(scale));
            if (i > 0)
                ::kill(host, SIGUSR2);
            const juce::Rectangle<int> size(juce::roundToInt(1000.0f * scale),
                                            juce::roundToInt(640.0f * scale));

            const auto shown = settledPicture(size);
            ASSERT_EQ(shown.getBounds(), size) << readFile(hostOutput);
            const auto snapshotName = "host-window-at-scale-" + juce::String(scale);
            saveSnapshot(shown, snapshotName);
            EXPECT_LT(blackShare(shown), 0.001);

            // A menu, then the explorer: opened, closed, and their area is as it was.
            struct Panel
            {
                const char* name;
                Point opener;
                std::string closeKeys; // none: a click beside it closes it
            };
            for (const auto& panel :
                 {Panel{"settings-menu", settingsButton, {}}, Panel{"explorer", presetsButton, "Escape"}})
            {
                SCOPED_TRACE(panel.name);
                click(panel.opener, scale);
                juce::Image open;
                ASSERT_TRUE(waitUntil(
                    [&]
                    {
                        open = picture();
                        return open.getBounds() == size && changedArea(shown, open).getWidth() > 100;
                    },
                    20.0))
                    << "it never opened";
                const auto opened = settledPicture(size);
                const auto area = changedArea(shown, opened);
                saveSnapshot(opened, snapshotName + "-" + panel.name);

                if (panel.closeKeys.empty())
                    click(blankSpot, scale);
                else
                    run("xdotool key " + panel.closeKeys);

                juce::Image closed;
                waitUntil(
                    [&]
                    {
                        closed = picture();
                        return closed.getBounds() == size && changedArea(shown, closed).isEmpty();
                    },
                    20.0);
                EXPECT_TRUE(changedArea(shown, closed).isEmpty())
                    << "left behind in " << changedArea(shown, closed).toString() << " of the panel's "
                    << area.toString();
            }
        }
        stopProcess(host);
    }
}

TEST(EditorScaleHost, RefusesAScaleOutsideOneToFour)
{
    for (const std::string scales : {"0.5", "5", "1.5,0", "", "big"})
    {
        const auto run = runHost({"--editor", "100", "--scale", scales});
        EXPECT_NE(run.exitCode, 0) << scales;
        EXPECT_NE(run.output.find("each scale must be between 1 and 4"), std::string::npos)
            << scales << ": " << run.output;
    }
}
