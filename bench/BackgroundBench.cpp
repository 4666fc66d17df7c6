// Times the background: one frame of each theme's shader at full and half
// resolution, in a window that a host shows at scales 1, 1.5 and 2 (here, on
// whatever OpenGL the display gives: llvmpipe under Xvfb), the software still
// pictures, what the message thread pays to hand the state over while the
// OpenGL thread draws, and the real window's frame rate at each host scale.
// Run under xvfb-run with a screen of at least 2000 x 1280.

#include "bench/BenchHome.h"
#include "core/DrawingSettings.h"
#include "core/ZelvorinProcessor.h"
#include "editor/ZelvorinEditor.h"
#include "editor/background/DiscRenderer.h"
#include "editor/background/StillBackground.h"
#include "tests/support/JuceTestEnvironment.h"
#include "tests/support/RendererSupport.h"

#include <juce_opengl/juce_opengl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void printTimes(const char* what, std::vector<double> times, const char* unit = "ms")
{
    std::sort(times.begin(), times.end());
    std::printf("%-44s over %6zu: min %8.3f %s, median %8.3f %s, 99.9%% %8.3f %s, max %8.3f %s\n", what,
                times.size(), times.front(), unit, times[times.size() / 2], unit,
                times[times.size() * 999 / 1000], unit, times.back(), unit);
}

// Times each frame on the OpenGL thread, waiting for the GPU to finish it.
class TimedRenderer : public DiscRenderer
{
public:
    using DiscRenderer::DiscRenderer;

    void renderOpenGL() override
    {
        const auto start = Clock::now();
        DiscRenderer::renderOpenGL();
        juce::gl::glFinish();
        const auto ms = millisecondsSince(start);

        const juce::SpinLock::ScopedLockType lock(timesLock);
        if (recording)
            times.push_back(ms);
    }

    std::vector<double> takeTimes()
    {
        const juce::SpinLock::ScopedLockType lock(timesLock);
        auto taken = std::move(times);
        times.clear();
        return taken;
    }

    juce::SpinLock timesLock;
    bool recording = false;
    std::vector<double> times;
};

const char* const themeNames[] = {"glow", "droplet", "disc", "halo"};

// CPU seconds of the whole process so far: the message thread, JUCE's OpenGL
// thread and Mesa's drawing threads.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (double)usage.ru_utime.tv_sec + (double)usage.ru_stime.tv_sec +
           ((double)usage.ru_utime.tv_usec + (double)usage.ru_stime.tv_usec) * 1.0e-6;
}

// The real window of a real processor, visible and then unmapped as a host
// hides it: what the process spends in each state, as a share of one core,
// the frames drawn and the blanks of JUCE's native window (each a wake of the
// process), and how soon the frames stop and start again.
void windowShownAndHidden()
{
    zelvorin::bench::isolateHome();
    ZelvorinProcessor processor;

    // The floor: the processor alone, and this program's own message loop,
    // which polls every millisecond.
    {
        const double cpuBefore = processCpuSeconds();
        zelvorin::test::runMessageLoopFor(5000);
        std::printf("no window (processor and this loop):  %6.1f %% of a core\n",
                    100.0 * (processCpuSeconds() - cpuBefore) / 5.0);
    }

    ZelvorinEditor editor(processor);
    editor.addToDesktop(0);
    editor.setVisible(true);
    zelvorin::test::CountingRenderer counter(editor.renderer);
    counter.countFramesOf(editor.glContext, editor);
    const auto windowId =
        juce::String((juce::int64)(juce::pointer_sized_int)editor.getPeer()->getNativeHandle());
    // The blanks at which JUCE's native window looks for areas to repaint, each a wake of the process.
    int blanks = 0;
    const juce::VBlankAttachment blankCounter{&editor, [&] { ++blanks; }};

    struct Share
    {
        double percent;
        int frames, blanks;
    };
    const auto share = [&](double seconds)
    {
        const double cpuBefore = processCpuSeconds();
        const int framesBefore = counter.frames, blanksBefore = blanks;
        zelvorin::test::runMessageLoopFor((int)(seconds * 1000.0));
        return Share{100.0 * (processCpuSeconds() - cpuBefore) / seconds, counter.frames - framesBefore,
                     blanks - blanksBefore};
    };
    // Milliseconds from now until the condition holds, or -1 after 5 s.
    const auto millisecondsUntil = [](auto&& done)
    {
        const auto start = Clock::now();
        if (!zelvorin::test::runMessageLoopUntil(done, 5000))
            return -1.0;
        return millisecondsSince(start);
    };

    zelvorin::test::runMessageLoopFor(4000); // the start-up overlay and the reveal
    processor.hostPlaying = true;            // sound plays: the moving background runs at its frame rate

    for (bool still : {false, true})
    {
        auto settings = getDrawingSettings();
        settings.still = still;
        publishDrawingSettings(settings);
        zelvorin::test::runMessageLoopFor(500);

        const auto shown = share(5.0);
        const auto hideStart = Clock::now();
        std::system(("xdotool windowunmap " + windowId).toRawUTF8());
        const double noticed = millisecondsUntil([&] { return editor.windowHidden; });
        // The last frame: none comes for 500 ms after it.
        auto lastFrame = Clock::now();
        for (int frames = counter.frames; millisecondsSince(lastFrame) < 500.0;)
        {
            zelvorin::test::runMessageLoopFor(2);
            if (counter.frames != frames)
            {
                frames = counter.frames;
                lastFrame = Clock::now();
            }
        }
        const double stopped = std::chrono::duration<double, std::milli>(lastFrame - hideStart).count();
        const auto hidden = share(5.0);

        const int framesBefore = counter.frames;
        std::system(("xdotool windowmap " + windowId).toRawUTF8());
        const double drawnAgain = millisecondsUntil([&] { return counter.frames > framesBefore; });

        const char* mode = still ? "still" : "moving";
        std::printf("window, %-6s background, shown:  %6.1f %% of a core, %4d frames, %4d blanks in 5 s\n",
                    mode, shown.percent, shown.frames, shown.blanks);
        std::printf("window, %-6s background, hidden: %6.1f %% of a core, %4d frames, %4d blanks in 5 s\n",
                    mode, hidden.percent, hidden.frames, hidden.blanks);
        std::printf("window, %-6s background: hidden noticed after %.0f ms, last frame %.0f ms after the "
                    "unmap, first frame %.0f ms after the map\n",
                    mode, noticed, stopped, drawnAgain);
    }

    editor.glContext.detach();
    editor.glContext.setRenderer(&editor.renderer);
}

// The real window of a real processor with sound playing, inside a host's
// window at each host scale, at the default drawing settings: the frames it
// draws per second and what the process spends, as a share of one core.
void windowAtHostScales()
{
    zelvorin::bench::isolateHome();
    publishDrawingSettings(DrawingSettings{});
    ZelvorinProcessor processor;
    juce::Component host;
    ZelvorinEditor editor(processor);
    host.addAndMakeVisible(editor);
    host.setSize(editor.getWidth(), editor.getHeight());
    host.addToDesktop(0);
    host.setVisible(true);
    zelvorin::test::CountingRenderer counter(editor.renderer);
    counter.countFramesOf(editor.glContext, editor);

    zelvorin::test::runMessageLoopFor(4000); // the start-up overlay and the reveal
    processor.hostPlaying = true;

    const auto settings = getDrawingSettings();
    for (float hostScale : {1.0f, 1.5f, 2.0f})
    {
        editor.setScaleFactor(hostScale);
        host.setSize(juce::roundToInt(1000.0f * hostScale), juce::roundToInt(640.0f * hostScale));
        zelvorin::test::runMessageLoopFor(1000);

        const double cpuBefore = processCpuSeconds();
        const int framesBefore = counter.frames;
        zelvorin::test::runMessageLoopFor(5000);
        std::printf("window at host scale %.1f (resolution %.2f, %d fps set): %5.1f frames/s, %6.1f %% of a "
                    "core\n",
                    hostScale, settings.resolution, settings.fps, (counter.frames - framesBefore) / 5.0,
                    100.0 * (processCpuSeconds() - cpuBefore) / 5.0);
    }

    editor.glContext.detach();
    editor.glContext.setRenderer(&editor.renderer);
}
} // namespace

int main()
{
    if (std::getenv("DISPLAY") == nullptr)
    {
        std::printf("BackgroundBench needs a display: run it under xvfb-run.\n");
        return 0;
    }

    zelvorin::test::ensureJuceInitialised();

    for (int theme = 0; theme < 4; ++theme)
    {
        std::vector<double> times;
        for (int run = 0; run < 5; ++run)
        {
            const auto start = Clock::now();
            auto image = renderStillBackground(theme, 1000, 640, makeStillDiscState(1.0f, 2));
            times.push_back(millisecondsSince(start));
        }
        const auto label = juce::String("software still picture, ") + themeNames[theme] + ", 1000 x 640";
        printTimes(label.toRawUTF8(), times);
    }

    // The window inside a host's window, as JUCE's plug-in wrapper shows it:
    // the host's scale is a transform on the window.
    juce::Component host, window;
    juce::OpenGLContext context;
    TimedRenderer renderer(context);
    window.setSize(1000, 640);
    host.addAndMakeVisible(window);
    host.setSize(1000, 640);
    host.addToDesktop(0);
    host.setVisible(true);
    context.setRenderer(&renderer);
    context.setComponentPaintingEnabled(false);
    context.setContinuousRepainting(false);
    context.attachTo(window);

    const auto waitFor = [&](auto&& done)
    {
        const auto end = juce::Time::getMillisecondCounter() + 60000;
        while (!done() && juce::Time::getMillisecondCounter() < end)
        {
            context.triggerRepaint();
            zelvorin::test::runMessageLoopFor(2);
        }
        return done();
    };

    if (!waitFor([&] { return renderer.isReady(); }))
    {
        std::printf("The renderer did not become ready: %s\n", renderer.getShaderLog().toRawUTF8());
        context.detach();
        return 1;
    }

    for (float hostScale : {1.0f, 1.5f, 2.0f})
    {
        window.setTransform(juce::AffineTransform::scale(hostScale));
        host.setSize(juce::roundToInt(1000.0f * hostScale), juce::roundToInt(640.0f * hostScale));
        // JUCE takes up the new size at its next check of the window.
        zelvorin::test::runMessageLoopFor(600);

        for (float scale : {1.0f, 0.5f})
            for (int theme = 0; theme < 4; ++theme)
            {
                renderer.setRenderScale(scale);
                renderer.setState(zelvorin::test::livelyState(theme, 0.0f));
                waitFor([&, n = 0]() mutable { return ++n > 3; }); // warm up, framebuffer made

                renderer.takeTimes();
                renderer.recording = true;
                const int frames = theme == 1 && scale == 1.0f ? 10 : 20;
                for (int frame = 0; frame < frames; ++frame)
                {
                    renderer.setState(zelvorin::test::livelyState(theme, 0.1f * (float)frame));
                    const auto before = renderer.times.size();
                    waitFor(
                        [&]
                        {
                            const juce::SpinLock::ScopedLockType lock(renderer.timesLock);
                            return renderer.times.size() > before;
                        });
                }
                renderer.recording = false;
                const auto label = juce::String("frame, host scale ") + juce::String(hostScale) + ", " +
                                   themeNames[theme] + ", resolution " + juce::String(scale);
                printTimes(label.toRawUTF8(), renderer.takeTimes());
            }
    }
    window.setTransform({});
    host.setSize(1000, 640);

    // The hand-over while the OpenGL thread draws as fast as it can.
    renderer.setRenderScale(0.25f);
    context.setContinuousRepainting(true);
    std::vector<double> handOvers;
    const auto state = zelvorin::test::livelyState(2, 1.0f);
    for (int i = 0; i < 200000; ++i)
    {
        const auto start = Clock::now();
        renderer.setState(state);
        handOvers.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    context.setContinuousRepainting(false);
    // The lock is held for one copy of the record on either side; a long
    // maximum is a lock holder that the system descheduled during its copy.
    printTimes("setState while frames are drawn", handOvers, "us");

    context.detach();

    windowShownAndHidden();
    windowAtHostScales();
    return 0;
}
