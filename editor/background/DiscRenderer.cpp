#include "editor/background/DiscRenderer.h"

#include "core/Theme.h"
#include "editor/background/DiscShaders.h"

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

using namespace juce::gl;

namespace
{
// One triangle that covers the whole viewport.
constexpr GLfloat fullScreenTriangle[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};

// Every drawn frame starts from this near white.
constexpr juce::uint32 discClearColour = 0xFFFBFBFE;

const char* const themeNames[] = {"glow", "droplet", "disc", "halo"};

int clampTheme(int themeId)
{
    return juce::jlimit(0, 3, themeId);
}
} // namespace

DiscRenderer::DiscRenderer(juce::OpenGLContext& contextToUse, FragmentSource source)
    : context(contextToUse), fragmentSource(std::move(source))
{
    if (!fragmentSource)
        fragmentSource = [](int themeId) { return getDiscFragmentShader(themeId); };
}

DiscRenderer::~DiscRenderer()
{
    cancelPendingUpdate();
    // The context has normally been closed already and released the GL objects.
    for (auto& program : programs)
        program.reset();
    frameBuffer.release();
}

void DiscRenderer::setState(const DiscState& newState)
{
    {
        const juce::SpinLock::ScopedLockType lock(discStateLock);
        state = newState;
    }
    const int theme = clampTheme(newState.theme);
    const int previous = latestTheme.exchange(theme);
    const int built = builtThemes.load();

    // A theme whose program failed is painted by the window in software.
    if (ready.load() && ((built >> previous) & 1) != ((built >> theme) & 1))
        triggerAsyncUpdate();
}

void DiscRenderer::setRenderScale(float scale)
{
    renderScale.store(juce::jlimit(0.25f, 1.0f, scale));
}

void DiscRenderer::setStill(bool shouldBeStill)
{
    still.store(shouldBeStill);
}

bool DiscRenderer::isReady() const
{
    return ready.load() && (builtThemes.load() & (1 << latestTheme.load())) != 0;
}

juce::String DiscRenderer::getShaderLog() const
{
    const juce::ScopedLock lock(logLock);
    return shaderLog;
}

void DiscRenderer::handleAsyncUpdate()
{
    // The window paints the software picture only while the renderer is not
    // ready, so it has to be repainted whenever that changes.
    if (auto* target = context.getTargetComponent())
        target->repaint();
}

bool DiscRenderer::buildProgram(int themeId)
{
    auto program = std::make_unique<juce::OpenGLShaderProgram>(context);
    const auto vertexText = juce::OpenGLHelpers::translateVertexShaderToV3(getDiscVertexShader());
    const auto fragmentText = juce::OpenGLHelpers::translateFragmentShaderToV3(fragmentSource(themeId));

    bool built = program->addVertexShader(vertexText) && program->addFragmentShader(fragmentText);

    if (built)
    {
        // The translation for newer contexts gives no layout qualifiers: fix the slot before linking.
        glBindAttribLocation(program->getProgramID(), 0, "position");
        built = program->link();
    }

    if (built)
    {
        programs[(size_t)themeId] = std::move(program);
        return true;
    }

    {
        const juce::ScopedLock lock(logLock);
        shaderLog << "The " << themeNames[themeId] << " background did not build: " << program->getLastError()
                  << "\n";
    }
    programs[(size_t)themeId].reset();
    return false;
}

void DiscRenderer::newOpenGLContextCreated()
{
    // JUCE 7 makes the new context current for this call without releasing it
    // after: a first frame that ends early (the window closing meanwhile) would
    // leave it current on the OpenGL thread that every window shares. The
    // window then destroys it from the message thread, and the thread's next
    // frame, for another window, unbinds the freed context inside the driver.
    // The frame makes the context current again, and releases it, itself.
    const juce::ScopeGuard releaseContext{[] { juce::OpenGLContext::deactivateCurrentContext(); }};

    {
        const juce::ScopedLock lock(logLock);
        shaderLog.clear();
    }
    frameBufferFailed = false;
    lastStateValid = false;

    // The context's own answer (areShadersAvailable) goes through its attachment
    // to the window, which JUCE 7 sets only after this thread may already have
    // started: on a busy machine it can say "no shaders" for a context that has
    // them, and the window would keep its still picture. Ask the context itself;
    // it is current here.
    if (juce::OpenGLShaderProgram::getLanguageVersion() <= 0.0)
    {
        const juce::ScopedLock lock(logLock);
        shaderLog << "This OpenGL context has no shaders.\n";
        return;
    }

    int built = 0;
    for (int themeId = 0; themeId < numThemes; ++themeId)
        if (buildProgram(themeId))
            built |= 1 << themeId;

    // Without the disc, the default theme, the window keeps its software picture.
    if (programs[2] == nullptr)
        return;

    glGenBuffers(1, &vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(fullScreenTriangle), fullScreenTriangle, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    builtThemes.store(built);
    ready.store(true);
    triggerAsyncUpdate();
}

void DiscRenderer::renderOpenGL()
{
    DiscState frame;
    {
        const juce::SpinLock::ScopedLockType lock(discStateLock);
        frame = state;
    }
    frame.theme = clampTheme(frame.theme);

    auto* program = programs[(size_t)frame.theme].get();
    auto* target = context.getTargetComponent();

    if (program == nullptr || target == nullptr || vertexBuffer == 0)
    {
        juce::OpenGLHelpers::clear(getTheme(frame.theme).background);
        return;
    }

    // The window's device pixels are the viewport JUCE has just set for this
    // frame. The context's rendering scale is only the display's: a host that
    // scales a plug-in's window does it with a transform on the editor, which
    // the viewport includes and the rendering scale leaves out.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int fullWidth = juce::jmax(1, (int)viewport[2]);
    const int fullHeight = juce::jmax(1, (int)viewport[3]);

    const float scale = renderScale.load();
    const bool stillMode = still.load();
    bool offscreen = (scale < 0.999f || stillMode) && !frameBufferFailed;
    const int width = juce::jmax(1, juce::roundToInt((float)fullWidth * scale));
    const int height = juce::jmax(1, juce::roundToInt((float)fullHeight * scale));

    if (offscreen &&
        (!frameBuffer.isValid() || frameBuffer.getWidth() != width || frameBuffer.getHeight() != height))
    {
        lastStateValid = false;

        // Without a framebuffer the frame is drawn directly, at full resolution.
        if (!frameBuffer.initialise(context, width, height))
        {
            frameBuffer.release();
            frameBufferFailed = true;
            offscreen = false;

            const juce::ScopedLock lock(logLock);
            shaderLog << "No offscreen framebuffer: drawing at full resolution.\n";
        }
    }

    bool draw = true;

    if (offscreen)
    {
        if (stillMode && lastStateValid && frame == lastState)
            draw = false;
        else
            frameBuffer.makeCurrentRenderingTarget();
    }
    else if (frameBuffer.isValid())
    {
        frameBuffer.release();
        lastStateValid = false;
    }

    if (draw)
    {
        const int viewWidth = offscreen ? width : fullWidth;
        const int viewHeight = offscreen ? height : fullHeight;

        glViewport(0, 0, viewWidth, viewHeight);
        juce::OpenGLHelpers::clear(juce::Colour(discClearColour));
        glDisable(GL_BLEND);

        program->use();
        program->setUniform("uRes", (GLfloat)viewWidth, (GLfloat)viewHeight);
        program->setUniform("uTime", frame.time);
        program->setUniform("uIntro", frame.intro);
        program->setUniform("uLow", frame.low);
        program->setUniform("uMid", frame.mid);
        program->setUniform("uHigh", frame.high);
        program->setUniform("uLevel", frame.level);
        program->setUniform("uKick", frame.kick);
        program->setUniform("uBusy", frame.busy);
        program->setUniform("uSpin", frame.spin);
        program->setUniform("uSpec", frame.spec.data(), (GLsizei)frame.spec.size());

        const auto position = glGetAttribLocation(program->getProgramID(), "position");

        if (position >= 0)
        {
            glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
            glEnableVertexAttribArray((GLuint)position);
            glVertexAttribPointer((GLuint)position, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            glDisableVertexAttribArray((GLuint)position);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
        }

        if (offscreen)
        {
            frameBuffer.releaseAsRenderingTarget();
            lastState = frame;
            lastStateValid = true;
        }
    }

    if (offscreen)
    {
        // The frame is opaque, so copyTexture's blending leaves it as it is.
        const juce::Rectangle<int> window(0, 0, fullWidth, fullHeight);
        glViewport(0, 0, fullWidth, fullHeight);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, frameBuffer.getTextureID());
        context.copyTexture(window, window, fullWidth, fullHeight, false);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

void DiscRenderer::openGLContextClosing()
{
    ready.store(false);
    builtThemes.store(0);
    releaseGlObjects();
    triggerAsyncUpdate();
}

void DiscRenderer::releaseGlObjects()
{
    if (vertexBuffer != 0)
    {
        glDeleteBuffers(1, &vertexBuffer);
        vertexBuffer = 0;
    }

    for (auto& program : programs)
        program.reset();

    frameBuffer.release();
    lastStateValid = false;
}

bool isOpenGLAvailable()
{
#if JUCE_LINUX || JUCE_BSD
    // libX11 is loaded by name, as JUCE itself does, so the plug-in still loads
    // on a machine without it. A display without the GLX extension cannot give
    // OpenGL contexts, and JUCE would fail inside the attach.
    auto* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (x11 == nullptr)
        return false;

    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    using QueryExtension = int (*)(void*, const char*, int*, int*, int*);

    auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
    auto queryExtension = reinterpret_cast<QueryExtension>(dlsym(x11, "XQueryExtension"));
    bool available = false;

    if (openDisplay != nullptr && closeDisplay != nullptr && queryExtension != nullptr)
    {
        if (auto* display = openDisplay(nullptr))
        {
            int opcode = 0, firstEvent = 0, firstError = 0;
            available = queryExtension(display, "GLX", &opcode, &firstEvent, &firstError) != 0;
            closeDisplay(display);
        }
    }

    dlclose(x11);
    return available;
#else
    return true;
#endif
}
