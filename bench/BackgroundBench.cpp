// Times the background: one frame of each theme's shader at full and half
// resolution (here, on whatever OpenGL the display gives: llvmpipe under
// Xvfb), the software still pictures, and what the message thread pays to
// hand the state over while the OpenGL thread draws. Run under xvfb-run.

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

    juce::Component window;
    juce::OpenGLContext context;
    TimedRenderer renderer(context);
    window.setSize(1000, 640);
    window.addToDesktop(0);
    window.setVisible(true);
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
            const auto label =
                juce::String("frame, ") + themeNames[theme] + ", resolution " + juce::String(scale);
            printTimes(label.toRawUTF8(), renderer.takeTimes());
        }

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
    return 0;
}
