#pragma once

// What the background's tests and benchmarks share: a record with sound
// playing, and a renderer that counts the frames it draws.

#include "editor/background/DiscState.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <cmath>

namespace zelvorin::test
{
// A record with sound playing, so the pictures show what the audio moves.
inline DiscState livelyState(int theme, float time = 7.3f)
{
    DiscState state;
    state.time = time;
    state.intro = 1.0f;
    state.low = 0.5f;
    state.mid = 0.4f;
    state.high = 0.35f;
    state.level = 0.5f;
    state.kick = 0.3f;
    state.spin = 1.2f;
    for (int i = 0; i < DiscState::numBands; ++i)
        state.spec[(size_t)i] =
            0.15f + 0.6f * std::exp(-(float)i / 18.0f) * (0.7f + 0.3f * std::sin(0.9f * (float)i));
    state.theme = theme;
    return state;
}

// Counts the frames an OpenGL context draws, drawing each with the renderer it wraps.
struct CountingRenderer : juce::OpenGLRenderer
{
    explicit CountingRenderer(juce::OpenGLRenderer& rendererToUse) : inner(rendererToUse) {}
    void newOpenGLContextCreated() override { inner.newOpenGLContextCreated(); }
    void renderOpenGL() override
    {
        ++frames;
        inner.renderOpenGL();
    }
    void openGLContextClosing() override { inner.openGLContextClosing(); }

    // Makes the window's context anew, drawing through this counter from its first frame on.
    void countFramesOf(juce::OpenGLContext& context, juce::Component& window)
    {
        context.detach();
        context.setRenderer(this);
        context.attachTo(window);
    }

    juce::OpenGLRenderer& inner;
    std::atomic<int> frames{0};
};
} // namespace zelvorin::test
