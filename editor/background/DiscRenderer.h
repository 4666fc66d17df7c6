#pragma once

#include "editor/background/DiscState.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

// Draws the animated background behind the editor window: one full-screen
// fragment shader per theme, fed by the DiscState the editor hands over each
// tick. JUCE calls the three renderer callbacks on its OpenGL thread; every
// other function is for the message thread.
//
// The window attaches its context only where isOpenGLAvailable() says so.
// While isReady() is false (no context yet, no shaders, or the current
// theme's program failed) the window paints the software background of
// StillBackground.h instead; the renderer repaints the window whenever its
// readiness changes.
class DiscRenderer : public juce::OpenGLRenderer, private juce::AsyncUpdater
{
public:
    // The fragment text of one theme id; the default is the themes' own shaders.
    using FragmentSource = std::function<juce::String(int themeId)>;

    explicit DiscRenderer(juce::OpenGLContext& context, FragmentSource fragmentSource = {});
    ~DiscRenderer() override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    // Any thread. The lock is held for this one copy, never while drawing.
    void setState(const DiscState& newState);

    // The drawing resolution as a fraction of the window's device pixels,
    // clamped to 0.25..1.
    void setRenderScale(float scale);

    // Still mode: an unchanged record costs only the copy of the last frame.
    void setStill(bool shouldBeStill);

    // True when the program of the theme last handed over is built.
    bool isReady() const;

    // Compile and link errors of the last context, for tests; never shown.
    juce::String getShaderLog() const;

private:
    static constexpr int numThemes = 4;

    void handleAsyncUpdate() override;
    bool buildProgram(int themeId);
    void releaseGlObjects();

    juce::OpenGLContext& context;
    FragmentSource fragmentSource;

    mutable juce::SpinLock discStateLock;
    DiscState state;
    std::atomic<int> latestTheme{2};

    std::array<std::unique_ptr<juce::OpenGLShaderProgram>, numThemes> programs;
    juce::uint32 vertexBuffer = 0;
    std::atomic<float> renderScale{0.5f};
    std::atomic<bool> still{false};
    juce::OpenGLFrameBuffer frameBuffer;
    bool frameBufferFailed = false;
    DiscState lastState;
    bool lastStateValid = false;
    std::atomic<bool> ready{false};
    std::atomic<int> builtThemes{0}; // bit i: the program of theme i is linked

    juce::CriticalSection logLock;
    juce::String shaderLog;

    JUCE_DECLARE_NON_COPYABLE(DiscRenderer)
};

// Whether the display offers OpenGL at all (an X display without GLX, such as
// some remote displays, does not). Asks the display each time: call it once,
// before attaching the context.
bool isOpenGLAvailable();
