// Kept apart from the JUCE sources: Xlib's Time and Display clash with juce's names.
#include "X11Setup.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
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

bool readWindowPixels(unsigned long window, int& width, int& height, std::vector<unsigned int>& pixels)
{
    // A connection of its own: JUCE's belongs to JUCE.
    static Display* const display = XOpenDisplay(nullptr);
    XWindowAttributes attributes;
    if (display == nullptr || XGetWindowAttributes(display, window, &attributes) == 0 ||
        attributes.map_state != IsViewable)
        return false;

    XImage* image = XGetImage(display, window, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height,
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    width = attributes.width;
    height = attributes.height;
    pixels.resize((size_t)width * (size_t)height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[(size_t)(y * width + x)] = (unsigned int)(XGetPixel(image, x, y) & 0xffffff);
    XDestroyImage(image);
    return true;
}
