#pragma once

#include "editor/background/DiscRenderer.h"
#include "editor/background/StillBackground.h"
#include "support/JuceTestEnvironment.h"
#include "support/RendererSupport.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace zelvorin::test
{
inline const char* const themeKeys[] = {"glow", "droplet", "disc", "halo"};

inline bool hasDisplay()
{
    return std::getenv("DISPLAY") != nullptr;
}

inline juce::File snapshotFile(const juce::String& name)
{
    auto folder = juce::File(ZELVORIN_BINARY_DIR).getChildFile("snapshots");
    folder.createDirectory();
    return folder.getChildFile(name + ".png");
}

inline void saveSnapshot(const juce::Image& image, const juce::String& name)
{
    auto file = snapshotFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
}

// The renderer with frame read-back on the OpenGL thread: the frame it has
// just drawn, or the frame last shown with the window's components over it.
// The latter is read before the next frame is drawn; Mesa's software
// rasteriser copies the back buffer on a swap, so it still holds that frame
// (reading the front buffer gives black under Xvfb).
class CapturingRenderer : public DiscRenderer
{
public:
    enum class Source
    {
        drawn,
        presented
    };

    CapturingRenderer(juce::OpenGLContext& c, FragmentSource source)
        : DiscRenderer(c, std::move(source)), context(c)
    {
    }

    void renderOpenGL() override
    {
        const int index = frames.load() + 1;
        const int wanted = index >= firstFrame.load() ? request.load() : 0;

        // The window's device pixels: JUCE sets the viewport to them before each frame.
        GLint viewport[4] = {};
        juce::gl::glGetIntegerv(juce::gl::GL_VIEWPORT, viewport);
        const int width = viewport[2], height = viewport[3];

        if (wanted == 2)
            readBack(juce::gl::GL_BACK, width, height);

        {
            const std::lock_guard<std::mutex> lock(watcherLock);
            if (watcher != nullptr)
                watcher->beforeFrame();
            DiscRenderer::renderOpenGL();
            if (watcher != nullptr)
                watcher->afterFrame();
        }
        frames.store(index);

        if (wanted == 1)
            readBack(juce::gl::GL_BACK, width, height);
    }

    // Looks at what the renderer does in a frame, on the OpenGL thread.
    struct FrameWatcher
    {
        virtual ~FrameWatcher() = default;
        virtual void beforeFrame() {}
        virtual void afterFrame() {}
    };

    // Frames drawn from now on go past the watcher (nullptr for none).
    void watch(FrameWatcher* newWatcher)
    {
        const std::lock_guard<std::mutex> lock(watcherLock);
        watcher = newWatcher;
    }

    std::atomic<int> frames{0};
    std::atomic<int> request{0}; // 1 drawn, 2 presented
    // A frame already being drawn when the state changed shows the old state.
    std::atomic<int> firstFrame{0};
    std::atomic<bool> captured{false};
    juce::Image image;

private:
    void readBack(GLenum buffer, int w, int h)
    {
        using namespace juce::gl;
        if (context.getTargetComponent() == nullptr || w <= 0 || h <= 0)
            return;

        std::vector<juce::uint8> rgba((size_t)(w * h * 4));

        glBindFramebuffer(GL_FRAMEBUFFER, context.getFrameBufferID());
        glReadBuffer(buffer);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glReadBuffer(GL_BACK);

        juce::Image frame(juce::Image::RGB, w, h, false);
        {
            juce::Image::BitmapData pixels(frame, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const auto* p = rgba.data() + ((size_t)(h - 1 - y) * (size_t)w + (size_t)x) * 4;
                    pixels.setPixelColour(x, y, juce::Colour(p[0], p[1], p[2]));
                }
        }

        image = frame;
        request.store(0);
        captured.store(true);
    }

    juce::OpenGLContext& context;
    std::mutex watcherLock;
    FrameWatcher* watcher = nullptr;
};

// Paints the software background while the renderer is not ready, as the
// window does.
class BackgroundComponent : public juce::Component
{
public:
    void paint(juce::Graphics& g) override
    {
        if (renderer == nullptr || renderer->isReady())
            return;

        if (still.isNull())
            still = renderStillBackground(theme, getWidth(), getHeight(), makeStillDiscState(1.0f, 2));

        g.drawImageAt(still, 0, 0);
    }

    DiscRenderer* renderer = nullptr;
    int theme = 2;
    juce::Image still;
};

// A virtual display of its own without the GLX extension, like a remote X
// display; its name is empty when Xvfb could not be started.
struct DisplayWithoutGlx : VirtualDisplay
{
    DisplayWithoutGlx() : VirtualDisplay("1280x1024", {"-extension", "GLX"}) {}
};

// A 1000 x 640 window on the virtual display with the renderer attached. With
// a host scale it sits inside a host's window at that scale, as JUCE's plug-in
// wrapper shows an editor whose host scales it: a transform on the window.
struct GlWindow
{
    explicit GlWindow(DiscRenderer::FragmentSource source = {}, bool paintComponents = false,
                      std::optional<float> hostScale = {})
        : renderer(context, std::move(source))
    {
        ensureJuceInitialised();
        component.renderer = &renderer;
        component.setSize(1000, 640);
        if (hostScale)
        {
            host.addAndMakeVisible(component);
            setHostScale(*hostScale);
            host.addToDesktop(0);
            host.setVisible(true);
        }
        else
        {
            component.addToDesktop(0);
        }
        component.setVisible(true);
        context.setRenderer(&renderer);
        context.setComponentPaintingEnabled(paintComponents);
        context.setContinuousRepainting(false);
        context.attachTo(component);
    }

    ~GlWindow() { context.detach(); }

    // The host's scale changes, as the plug-in wrapper applies it: the
    // window's transform, then the host's window to fit it.
    void setHostScale(float scale)
    {
        component.setTransform(juce::AffineTransform::scale(scale));
        host.setSize(juce::roundToInt(1000.0f * scale), juce::roundToInt(640.0f * scale));
    }

    bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
        while (!done())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            context.triggerRepaint();
            runMessageLoopFor(5);
        }
        return true;
    }

    // Says, when the background never gets ready, how far the context came.
    ::testing::AssertionResult waitUntilReady()
    {
        if (waitUntil([this] { return renderer.isReady(); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "attached " << context.isAttached() << ", context " << (context.getRawContext() != nullptr)
               << ", shaders " << context.areShadersAvailable() << ", frames " << renderer.frames.load()
               << ", log: " << renderer.getShaderLog();
    }

    // Draws one frame of the state and reads it back.
    juce::Image capture(const DiscState& state,
                        CapturingRenderer::Source source = CapturingRenderer::Source::drawn)
    {
        renderer.setState(state);

        if (source == CapturingRenderer::Source::presented)
        {
            // One frame with the state and the components, then read it as shown.
            const int before = renderer.frames.load();
            component.repaint();
            if (!waitUntil([&] { return renderer.frames.load() > before + 1; }))
                return {};
        }

        renderer.captured.store(false);
        renderer.firstFrame.store(renderer.frames.load() + 2);
        renderer.request.store(source == CapturingRenderer::Source::drawn ? 1 : 2);
        if (!waitUntil([this] { return renderer.captured.load(); }))
            return {};
        return renderer.image;
    }

    juce::Component host;
    BackgroundComponent component;
    juce::OpenGLContext context;
    CapturingRenderer renderer;
};
} // namespace zelvorin::test
