// Kept apart from the JUCE sources: Xlib's Time and Display clash with juce's names.
#include "editor/X11TestHost.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <dlfcn.h>
#include <mutex>
#include <set>
#include <string>

namespace zelvorin::test
{
namespace
{
// libX11 is reached by name, as JUCE reaches it.
struct Xlib
{
    // decltype only borrows the types of Xlib's declarations, so nothing here has to link against
    // libX11. A pointer stays null when the library or the name is not found.
    decltype(&XOpenDisplay) openDisplay = nullptr;
    decltype(&XCloseDisplay) closeDisplay = nullptr;
    decltype(&XCreateSimpleWindow) createSimpleWindow = nullptr;
    decltype(&XMapWindow) mapWindow = nullptr;
    decltype(&XUnmapWindow) unmapWindow = nullptr;
    decltype(&XDestroyWindow) destroyWindow = nullptr;
    decltype(&XSetInputFocus) setInputFocus = nullptr;
    decltype(&XGetInputFocus) getInputFocus = nullptr;
    decltype(&XSync) sync = nullptr;
    decltype(&XSetErrorHandler) setErrorHandler = nullptr;
    decltype(&XCreateWindow) createWindow = nullptr;
    decltype(&XSelectInput) selectInput = nullptr;
    decltype(&XCheckWindowEvent) checkWindowEvent = nullptr;
    decltype(&XInternAtom) internAtom = nullptr;
    decltype(&XChangeProperty) changeProperty = nullptr;
    decltype(&XWarpPointer) warpPointer = nullptr;
    decltype(&XMoveWindow) moveWindow = nullptr;

    static const Xlib& get()
    {
        // Filled once, at the first call, even when threads race for it; the library stays loaded,
        // so the pointers stay good.
        static const Xlib x = []
        {
            Xlib l;
            if (auto* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
            {
                l.openDisplay = (decltype(l.openDisplay))dlsym(lib, "XOpenDisplay");
                l.closeDisplay = (decltype(l.closeDisplay))dlsym(lib, "XCloseDisplay");
                l.createSimpleWindow = (decltype(l.createSimpleWindow))dlsym(lib, "XCreateSimpleWindow");
                l.mapWindow = (decltype(l.mapWindow))dlsym(lib, "XMapWindow");
                l.unmapWindow = (decltype(l.unmapWindow))dlsym(lib, "XUnmapWindow");
                l.destroyWindow = (decltype(l.destroyWindow))dlsym(lib, "XDestroyWindow");
                l.setInputFocus = (decltype(l.setInputFocus))dlsym(lib, "XSetInputFocus");
                l.getInputFocus = (decltype(l.getInputFocus))dlsym(lib, "XGetInputFocus");
                l.sync = (decltype(l.sync))dlsym(lib, "XSync");
                l.setErrorHandler = (decltype(l.setErrorHandler))dlsym(lib, "XSetErrorHandler");
                l.createWindow = (decltype(l.createWindow))dlsym(lib, "XCreateWindow");
                l.selectInput = (decltype(l.selectInput))dlsym(lib, "XSelectInput");
                l.checkWindowEvent = (decltype(l.checkWindowEvent))dlsym(lib, "XCheckWindowEvent");
                l.internAtom = (decltype(l.internAtom))dlsym(lib, "XInternAtom");
                l.changeProperty = (decltype(l.changeProperty))dlsym(lib, "XChangeProperty");
                l.warpPointer = (decltype(l.warpPointer))dlsym(lib, "XWarpPointer");
                l.moveWindow = (decltype(l.moveWindow))dlsym(lib, "XMoveWindow");
            }
            return l;
        }();
        return x;
    }
};

// Guards the three variables below: Xlib calls the handler on whichever thread happens to read the
// error.
std::mutex errorsLock;
int errorsCounted = 0;
std::string errorsSeen;
std::set<Display*> hostDisplays;

// Takes the place of Xlib's default handler, which would end the process. Errors on a registered
// host connection are dropped; Xlib ignores the value returned.
int countError(Display* display, XErrorEvent* event)
{
    const std::lock_guard<std::mutex> lock(errorsLock);
    if (hostDisplays.count(display) != 0)
        return 0;
    ++errorsCounted;
    // The text stops at 20 entries while the count goes on: 25 errors give a count of 25 and 20
    // descriptions.
    if (errorsCounted <= 20)
        errorsSeen += "request " + std::to_string((int)event->request_code) + ", error " +
                      std::to_string((int)event->error_code) + "; ";
    return 0;
}

Display* asDisplay(void* d)
{
    return static_cast<Display*>(d);
}

Window asWindow(void* w)
{
    // A window is a number the server knows, not an address: the pointer only carries it and must
    // not be dereferenced.
    return (Window)(uintptr_t)w;
}

void addHostDisplay(Display* d)
{
    const std::lock_guard<std::mutex> lock(errorsLock);
    hostDisplays.insert(d);
}

void removeHostDisplay(Display* d)
{
    const std::lock_guard<std::mutex> lock(errorsLock);
    hostDisplays.erase(d);
}
} // namespace

X11TestHost::X11TestHost()
{
    // A null name means the display in the DISPLAY variable. If the library or the server cannot
    // be reached, display stays null and isOpen returns false.
    if (Xlib::get().openDisplay != nullptr)
        display = Xlib::get().openDisplay(nullptr);
    if (display != nullptr)
        addHostDisplay(asDisplay(display));
}

X11TestHost::~X11TestHost()
{
    if (display != nullptr)
    {
        // Out of the set before the memory goes: a later connection at the same address would
        // otherwise have its errors dropped.
        removeHostDisplay(asDisplay(display));
        Xlib::get().closeDisplay(asDisplay(display));
    }
}

void* X11TestHost::createWindow(int width, int height)
{
    auto* d = asDisplay(display);
    const auto window = Xlib::get().createSimpleWindow(d, DefaultRootWindow(d), 40, 40, (unsigned)width,
                                                       (unsigned)height, 0, 0, 0xffffff);
    Xlib::get().mapWindow(d, window);
    // The server orders requests only within one connection, so the window must exist there before
    // another connection uses its number.
    sync();
    return (void*)(uintptr_t)window;
}

void X11TestHost::hide(void* window)
{
    Xlib::get().unmapWindow(asDisplay(display), asWindow(window));
    sync();
}

void X11TestHost::show(void* window)
{
    Xlib::get().mapWindow(asDisplay(display), asWindow(window));
    sync();
}

void X11TestHost::focus(void* window)
{
    // The window must be viewable, or the server answers with an error. CurrentTime keeps the
    // request from being refused as older than the last focus change.
    Xlib::get().setInputFocus(asDisplay(display), asWindow(window), RevertToParent, CurrentTime);
    sync();
}

void* X11TestHost::focusedWindow()
{
    Window focused = None;
    int revertTo = 0;
    Xlib::get().getInputFocus(asDisplay(display), &focused, &revertTo);
    // None, when nothing has the focus, comes back as a null pointer.
    return (void*)(uintptr_t)focused;
}

void X11TestHost::setUserTime(void* window, unsigned long serverTime)
{
    auto* d = asDisplay(display);
    const auto userTime = Xlib::get().internAtom(d, "_NET_WM_USER_TIME", False);
    // Format-32 properties travel as longs in Xlib.
    const long value = (long)serverTime;
    Xlib::get().changeProperty(d, asWindow(window), userTime, XA_CARDINAL, 32, PropModeReplace,
                               (const unsigned char*)&value, 1);
    sync();
}

void X11TestHost::movePointer(int x, int y)
{
    auto* d = asDisplay(display);
    // No source window makes the move unconditional, and the root as destination makes x and y
    // screen coordinates.
    Xlib::get().warpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
    sync();
}

void X11TestHost::moveWindow(void* window, int x, int y)
{
    Xlib::get().moveWindow(asDisplay(display), asWindow(window), x, y);
    sync();
}

void X11TestHost::destroy(void* window)
{
    // The server destroys the windows inside it too, also those another connection made.
    Xlib::get().destroyWindow(asDisplay(display), asWindow(window));
    sync();
}

void* X11TestHost::createKeysChild(void* window)
{
    auto* d = asDisplay(display);
    XSetWindowAttributes attributes{};
    // One pixel at -1, -1 lies outside the parent's area, so the pointer never meets it, yet once
    // mapped it can hold the focus. InputOnly demands a border and a depth of 0.
    const auto child = Xlib::get().createWindow(d, asWindow(window), -1, -1, 1, 1, 0, 0, InputOnly,
                                                CopyFromParent, 0, &attributes);
    Xlib::get().selectInput(d, child, KeyPressMask);
    Xlib::get().mapWindow(d, child);
    sync();
    return (void*)(uintptr_t)child;
}

int X11TestHost::takeKeyPresses(void* window)
{
    auto* d = asDisplay(display);
    // Brings in presses still on their way. Each match then leaves the queue: after three presses
    // this returns 3, and the next call 0.
    sync();
    int presses = 0;
    XEvent event;
    while (Xlib::get().checkWindowEvent(d, asWindow(window), KeyPressMask, &event))
        ++presses;
    return presses;
}

void X11TestHost::sync()
{
    // False keeps the queued events; True would throw away the presses takeKeyPresses has yet to
    // count.
    Xlib::get().sync(asDisplay(display), False);
}

X11TestHost::ErrorCounter::ErrorCounter()
{
    {
        // The tallies are shared by the whole process, so a second counter wipes the first one's.
        // They are cleared before the handler goes in, so no error it sees is lost.
        const std::lock_guard<std::mutex> lock(errorsLock);
        errorsCounted = 0;
        errorsSeen.clear();
    }
    // One handler serves every connection of the process; the one replaced is kept for the
    // destructor.
    previous = (void*)Xlib::get().setErrorHandler(countError);
}

X11TestHost::ErrorCounter::~ErrorCounter()
{
    Xlib::get().setErrorHandler((XErrorHandler)previous);
}

int X11TestHost::ErrorCounter::count() const
{
    const std::lock_guard<std::mutex> lock(errorsLock);
    return errorsCounted;
}

std::string X11TestHost::ErrorCounter::describe() const
{
    const std::lock_guard<std::mutex> lock(errorsLock);
    return errorsSeen;
}

bool X11TestHost::ErrorCounter::isInstalled() const
{
    // Xlib tells the handler only by replacing it: put it back at once.
    const auto current = Xlib::get().setErrorHandler(countError);
    // Puts back what was found, not previous, so asking leaves another's handler in place.
    Xlib::get().setErrorHandler(current);
    return current == countError;
}
} // namespace zelvorin::test
