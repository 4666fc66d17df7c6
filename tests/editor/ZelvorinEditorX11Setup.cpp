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
#include <initializer_list>

namespace
{
int logAndIgnoreXError(Display*, XErrorEvent* event)
{
    std::fprintf(stderr, "editor tests: ignored X error %d (request %d)\n", (int)event->error_code,
                 (int)event->request_code);
    return 0;
}

// A window manager makes these atoms; JUCE only looks them up, and on a bare
// Xvfb sends its property requests with no atom at all, each an X error.
// Made here, the windows meet the display as under a window manager, and the
// tests that count X errors count the plug-in's own.
void makeWindowManagerAtoms(void* x11)
{
    auto openDisplay = reinterpret_cast<decltype(&XOpenDisplay)>(dlsym(x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<decltype(&XInternAtom)>(dlsym(x11, "XInternAtom"));
    if (openDisplay == nullptr || internAtom == nullptr)
        return;
    if (auto* display = openDisplay(nullptr))
    {
        for (const char* name :
             {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
              "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS",
              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO"})
            internAtom(display, name, False);
        // Kept open: a display server resets, and forgets its atoms, when its last client goes.
    }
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
    makeWindowManagerAtoms(x11);
    return true;
}();
} // namespace
