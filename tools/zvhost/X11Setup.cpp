// Kept apart from the JUCE sources: Xlib's Time and Display clash with juce's names.
#include "X11Setup.h"

#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>

namespace
{
int logAndIgnoreXError(Display*, XErrorEvent* event)
{
    std::fprintf(stderr, "zvhost: ignored X error %d (request %d)\n", (int)event->error_code,
                 (int)event->request_code);
    return 0;
}
} // namespace

bool prepareX11ForHosting()
{
    if (std::getenv("DISPLAY") == nullptr)
        return false;

    // Without a window manager (bare Xvfb) JUCE's property queries can raise
    // X errors whose default handler ends the process.
    XInitThreads();
    XSetErrorHandler(logAndIgnoreXError);
    return true;
}
