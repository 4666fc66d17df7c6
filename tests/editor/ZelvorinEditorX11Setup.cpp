// Kept apart from the JUCE sources: Xlib's Time and Display clash with juce's names.
//
// The window tests open real windows on a bare Xvfb. Without a window manager
// JUCE's property requests can raise X errors whose default handler ends the
// process, and JUCE's OpenGL thread shares the display with the message
// thread. Both are set up before main, ahead of any other Xlib call. libX11
// is loaded by name, as JUCE loads it.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace
{
int logAndIgnoreXError(Display*, XErrorEvent* event)
{
    std::fprintf(stderr, "editor tests: ignored X error %d (request %d)\n", (int)event->error_code,
                 (int)event->request_code);
    return 0;
}

const bool x11Prepared = []
{
    if (std::getenv("DISPLAY") == nullptr)
        return false;
    auto* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
    if (x11 == nullptr)
        return false;
    auto initThreads = reinterpret_cast<decltype(&XInitThreads)>(dlsym(x11, "XInitThreads"));
    auto setErrorHandler = reinterpret_cast<decltype(&XSetErrorHandler)>(dlsym(x11, "XSetErrorHandler"));
    if (initThreads == nullptr || setErrorHandler == nullptr)
        return false;
    initThreads();
    setErrorHandler(logAndIgnoreXError);
    return true;
}();
} // namespace
