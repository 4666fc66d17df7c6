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

    // X hands out only the part on the screen; the rest stays black.
    int left = 0, top = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &left, &top, &child);
    const int screenWidth = WidthOfScreen(attributes.screen),
              screenHeight = HeightOfScreen(attributes.screen);
    const int x0 = left < 0 ? -left : 0, y0 = top < 0 ? -top : 0;
    const int shownWidth =
        (left + attributes.width > screenWidth ? screenWidth - left : attributes.width) - x0;
    const int shownHeight =
        (top + attributes.height > screenHeight ? screenHeight - top : attributes.height) - y0;
    if (shownWidth <= 0 || shownHeight <= 0)
        return false;

    XImage* image =
        XGetImage(display, window, x0, y0, (unsigned)shownWidth, (unsigned)shownHeight, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    width = attributes.width;
    height = attributes.height;
    pixels.assign((size_t)width * (size_t)height, 0);
    for (int y = 0; y < shownHeight; ++y)
        for (int x = 0; x < shownWidth; ++x)
            pixels[(size_t)((y0 + y) * width + x0 + x)] = (unsigned int)(XGetPixel(image, x, y) & 0xffffff);
    XDestroyImage(image);
    return true;
}
