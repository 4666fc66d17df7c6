// Reaches the X connection JUCE already holds, counts its requests and queued events, and feeds it
// events. The functions get the display from juceDisplay and, without one, return 0 or do nothing.
// The define must come before the JUCE include, which then brings in Xlib's headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "editor/JuceXConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace zelvorin::test
{
namespace
{
::Display* juceDisplay()
{
    // Asking must not itself make JUCE open a connection.
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
} // namespace

unsigned long requestsSentByJuce()
{
    auto* display = juceDisplay();
    if (display == nullptr)
        return 0;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // The serial number of the next request: readings of 10 and 13 mean three went out between.
    return NextRequest(display);
}

int eventsQueuedForJuce()
{
    auto* display = juceDisplay();
    if (display == nullptr)
        return 0;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // QueuedAlready neither reads the connection nor flushes requests.
    return juce::X11Symbols::getInstance()->xEventsQueued(display, QueuedAlready);
}

void queuePointerMoveForJuce(void* window)
{
    auto* display = juceDisplay();
    if (display == nullptr)
        return;
    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XEvent move{};
    move.xmotion.type = MotionNotify;
    move.xmotion.display = display;
    move.xmotion.window = (::Window)window;
    move.xmotion.root = x11->xRootWindow(display, x11->xDefaultScreen(display));
    move.xmotion.x = move.xmotion.y = 5;
    move.xmotion.same_screen = True;
    // With an empty event mask the server sends this to the client that created the window.
    x11->xSendEvent(display, (::Window)window, False, 0, &move);
    x11->xSync(display, False);
}

void handleEventsSentToJuce()
{
    auto* display = juceDisplay();
    if (display == nullptr)
        return;
    auto* x11 = juce::X11Symbols::getInstance();
    {
        // The round trip reads into Xlib's queue what the server sent before its answer.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x11->xSync(display, False);
    }
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(x11->xConnectionNumber(display));
}
} // namespace zelvorin::test
