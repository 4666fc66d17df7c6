#if defined(__linux__) || defined(__FreeBSD__)
// Xlib's types and JUCE's own X helpers, which the module declares only on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "editor/screen/WindowOnScreen.h"

#include "editor/screen/XlibThreadSafety.h"

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#if JUCE_LINUX || JUCE_BSD
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#if JUCE_LINUX || JUCE_BSD

namespace juce
{
// JUCE's own hook for OpenGL contexts (juce_linux_Windowing.cpp): the peer
// sends a command message to each listener when the server exposes it.
void juce_LinuxAddRepaintListener(ComponentPeer* peer, Component* dummy);
void juce_LinuxRemoveRepaintListener(ComponentPeer* peer, Component* dummy);
} // namespace juce

namespace
{
std::atomic<int> caughtErrors{0};
std::atomic<XErrorHandler> hostHandler{nullptr};
std::atomic<::Display*> trappedDisplay{nullptr};
int traps = 0; // message thread only

int keepPluginErrors(::Display* display, XErrorEvent* event)
{
    if (display == trappedDisplay.load())
    {
        ++caughtErrors;
        return 0;
    }
    auto* previous = hostHandler.load();
    return previous != nullptr && previous != keepPluginErrors ? previous(display, event) : 0;
}

::Display* pluginDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

// The component's own X window, None while it has none.
::Window nativeWindowOf(const juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr && pluginDisplay() != nullptr ? (::Window)peer->getNativeHandle() : None;
}

// The child of the root that holds the window: the top-level window as the
// window manager frames it. None when the window has gone meanwhile.
::Window topLevelWindowOf(::Display* display, ::Window window)
{
    auto* x11 = juce::X11Symbols::getInstance();
    for (int depth = 0; depth < 64 && window != None; ++depth)
    {
        ::Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (x11->xQueryTree(display, window, &root, &parent, &children, &count) == 0)
            return None;
        if (children != nullptr)
            x11->xFree(children);
        if (parent == root)
            return window == root ? None : window;
        window = parent;
    }
    return None;
}
} // namespace

XErrorTrap::XErrorTrap()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (traps++ > 0)
        return;
    // The window's trap comes before its window: JUCE's connection opens now if it has not yet.
    trappedDisplay = juce::XWindowSystem::getInstance()->getDisplay();
    // A host that saved our handler while a trap lived may have put it back since.
    const auto previous = juce::X11Symbols::getInstance()->xSetErrorHandler(keepPluginErrors);
    if (previous != keepPluginErrors)
        hostHandler = previous;
}

XErrorTrap::~XErrorTrap()
{
    auto* x11 = juce::X11Symbols::getInstance();
    if (auto* display = pluginDisplay())
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x11->xSync(display, False);
    }
    if (--traps > 0)
        return;

    // A handler that the host installed after ours stays.
    const auto current = x11->xSetErrorHandler(hostHandler.load());
    if (current != keepPluginErrors)
        x11->xSetErrorHandler(current);
}

int XErrorTrap::errorsCaught()
{
    return caughtErrors.load();
}

bool XErrorTrap::isInPlace()
{
    return traps > 0;
}

namespace
{
// A window's trap once the window has gone: released at a tick of the message
// loop that finds the peer that held the window gone.
class TrapAfterTheWindow : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    TrapAfterTheWindow(std::unique_ptr<XErrorTrap> trapToKeep, juce::ComponentPeer* peerThatHeldTheWindow)
        : trap(std::move(trapToKeep)), peer(peerThatHeldTheWindow)
    {
        startTimer(50);
    }

    ~TrapAfterTheWindow() override { stopTimer(); }

private:
    void timerCallback() override
    {
        if (peer == nullptr || !juce::ComponentPeer::isValidPeer(peer))
            delete this;
    }

    std::unique_ptr<XErrorTrap> trap;
    juce::ComponentPeer* peer;
};
} // namespace

WindowXErrorTrap::WindowXErrorTrap(const juce::Component& windowToGuard) : window(windowToGuard) {}

WindowXErrorTrap::~WindowXErrorTrap()
{
    // Past the message manager, or JUCE's connection, nothing is left to guard.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || pluginDisplay() == nullptr)
        return;
    // The window is still in its parent here: its peer is the one that holds it.
    new TrapAfterTheWindow(std::move(trap), window.getPeer());
}

bool isWindowViewable(const juce::Component& component)
{
    const auto own = nativeWindowOf(component);
    if (own == None)
        return false;

    const XErrorTrap trap;
    XWindowAttributes attributes{};
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xGetWindowAttributes(pluginDisplay(), own, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

unsigned long otherTopLevelWindowWithTheFocus(const juce::Component& component)
{
    const auto own = nativeWindowOf(component);
    if (own == None)
        return 0;

    auto* display = pluginDisplay();
    const XErrorTrap trap;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window focused = None;
    int revertTo = 0;
    juce::X11Symbols::getInstance()->xGetInputFocus(display, &focused, &revertTo);
    if (focused == None || focused == PointerRoot)
        return 0;

    const auto focusedTopLevel = topLevelWindowOf(display, focused);
    const auto ownTopLevel = topLevelWindowOf(display, own);
    return focusedTopLevel != None && ownTopLevel != None && focusedTopLevel != ownTopLevel ? focusedTopLevel
                                                                                            : 0;
}

bool pointerIsOverWindow(const juce::Component& component)
{
    const auto own = nativeWindowOf(component);
    if (own == None)
        return false;

    auto* display = pluginDisplay();
    const XErrorTrap trap;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x11 = juce::X11Symbols::getInstance();
    ::Window root = None, child = None, topLevel = None;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int buttons = 0;
    XWindowAttributes attributes{};
    if (x11->xQueryPointer(display, own, &root, &child, &rootX, &rootY, &x, &y, &buttons) == 0 ||
        x11->xGetWindowAttributes(display, own, &attributes) == 0 || x < 0 || y < 0 ||
        x >= attributes.width || y >= attributes.height)
        return false;

    // Another window stacked over this spot has the pointer instead.
    if (x11->xQueryPointer(display, root, &root, &topLevel, &rootX, &rootY, &x, &y, &buttons) == 0)
        return false;
    return topLevel != None && topLevel == topLevelWindowOf(display, own);
}

struct ExposeWatcher::Listener : juce::Component, juce::ComponentMovementWatcher
{
    Listener(juce::Component& windowToWatch, std::function<void()> callback)
        : juce::ComponentMovementWatcher(&windowToWatch), window(windowToWatch),
          onExposed(std::move(callback))
    {
        componentPeerChanged();
    }

    ~Listener() override { unregister(); }

    void handleCommandMessage(int) override
    {
        if (onExposed)
            onExposed();
    }

    void componentPeerChanged() override
    {
        unregister();
        peer = window.getPeer();
        if (peer != nullptr)
            juce::juce_LinuxAddRepaintListener(peer, this);
    }

    void unregister()
    {
        // The peer may have gone already; a peer that has gone has forgotten its listeners.
        if (peer != nullptr && juce::ComponentPeer::isValidPeer(peer))
            juce::juce_LinuxRemoveRepaintListener(peer, this);
        peer = nullptr;
    }

    void componentMovedOrResized(bool, bool) override {}
    void componentVisibilityChanged() override {}
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    juce::Component& window;
    std::function<void()> onExposed;
    juce::ComponentPeer* peer = nullptr;
};

namespace
{
// Calls JUCE's table of Xlib functions lacks, from the libX11 JUCE has loaded.
struct HeldInputCalls
{
    decltype(&XGrabButton) grabButton = nullptr;
    decltype(&XUngrabButton) ungrabButton = nullptr;
    decltype(&XAllowEvents) allowEvents = nullptr;

    bool exist() const { return grabButton != nullptr && ungrabButton != nullptr && allowEvents != nullptr; }

    static const HeldInputCalls& get()
    {
        static const HeldInputCalls calls = []
        {
            HeldInputCalls c;
            if (auto* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
            {
                c.grabButton = (decltype(c.grabButton))dlsym(lib, "XGrabButton");
                c.ungrabButton = (decltype(c.ungrabButton))dlsym(lib, "XUngrabButton");
                c.allowEvents = (decltype(c.allowEvents))dlsym(lib, "XAllowEvents");
                dlclose(lib);
            }
            return c;
        }();
        return calls;
    }
};

std::atomic<bool> pretendingXlibIsNotThreadSafe{false};

void allowHeldEvents()
{
    auto* display = pluginDisplay();
    const auto& calls = HeldInputCalls::get();
    if (display == nullptr || calls.allowEvents == nullptr)
        return;
    // Off the message thread only on a connection Xlib locks.
    if (!juce::MessageManager::existsAndIsCurrentThread() && !xlibIsThreadSafe())
        return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    calls.allowEvents(display, AsyncBoth, CurrentTime);
    juce::X11Symbols::getInstance()->xFlush(display);
}

// Held input waits for the message thread to read the press. A host whose
// window thread hangs would stop the pointer and the keys of the whole
// desktop with it: while a window on the screen holds its presses and the
// windows have not ticked for a second, this thread lets go of whatever is
// held, once a second at most. While no window holds, it sleeps until one
// does. Made after JUCE's connection, so it goes before it at shutdown.
class HeldInputWatchdog : private juce::DeletedAtShutdown
{
public:
    // Called at each tick of a held window.
    static void messageThreadIsAlive() { lastSign = juce::Time::getMillisecondCounter(); }

    // A window began, or stopped, holding its presses; message thread only.
    static void windowHolds()
    {
        messageThreadIsAlive();
        if (running == nullptr)
            running = new HeldInputWatchdog();
        running->changeHeldWindows(+1);
    }

    static void windowLetsGo()
    {
        if (running != nullptr)
            running->changeHeldWindows(-1);
    }

    ~HeldInputWatchdog() override
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        wake.notify_all();
        worker.join();
        running = nullptr;
    }

private:
    HeldInputWatchdog() = default;

    void changeHeldWindows(int change)
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            heldWindows = std::max(0, heldWindows + change);
        }
        wake.notify_all();
    }

    void watch()
    {
        std::unique_lock<std::mutex> guard(lock);
        while (!stopping)
        {
            if (heldWindows == 0)
            {
                wake.wait(guard, [this] { return stopping || heldWindows > 0; });
                continue;
            }
            if (wake.wait_for(guard, std::chrono::milliseconds(100),
                              [this] { return stopping || heldWindows == 0; }))
                continue;
            if (juce::Time::getMillisecondCounter() - lastSign.load() > 1000)
            {
                lastSign = juce::Time::getMillisecondCounter();
                allowHeldEvents();
            }
        }
    }

    static inline std::atomic<juce::uint32> lastSign{0};
    static inline HeldInputWatchdog* running = nullptr; // message thread only
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    int heldWindows = 0;
    std::thread worker{[this] { watch(); }};
};

// Any round trip to the server (the window's own questions, JUCE's) reads the
// events that have arrived into Xlib's queue, where JUCE's loop, woken only
// by its socket, does not see them until the next event arrives. While the
// server holds the input after a press, none arrives: the press waits there.
// They are handed to JUCE's X handler from a message of their own, never at
// once: the tick that finds them may run inside that handler (a window shown
// again ticks from its Expose), which would then handle later events before
// it has finished the one it is in. Inside it, its own loop reads the queue
// when the handler returns.
class QueueReader : private juce::AsyncUpdater, private juce::DeletedAtShutdown
{
public:
    static void readSoon()
    {
        if (running == nullptr)
            running = new QueueReader();
        running->triggerAsyncUpdate();
    }

    ~QueueReader() override { running = nullptr; }

private:
    QueueReader() = default;

    void handleAsyncUpdate() override
    {
        auto* display = pluginDisplay();
        if (display == nullptr)
            return;
        auto* x11 = juce::X11Symbols::getInstance();
        int queued = 0;
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            queued = x11->xEventsQueued(display, QueuedAlready);
        }
        if (queued > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(x11->xConnectionNumber(display));
    }

    static inline QueueReader* running = nullptr; // message thread only
};

void readEventsLeftInTheQueue()
{
    auto* display = pluginDisplay();
    if (display == nullptr)
        return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (juce::X11Symbols::getInstance()->xEventsQueued(display, QueuedAlready) > 0)
        QueueReader::readSoon();
}

void setButtonGrabs(::Window window, bool grab)
{
    const auto& calls = HeldInputCalls::get();
    const XErrorTrap trap;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // The wheel's buttons are left alone: they give no focus, and scrolling stays smooth.
    for (const unsigned int button : {1u, 2u, 3u}) // Button1 to Button3
        if (grab)
            calls.grabButton(pluginDisplay(), button, AnyModifier, window, True,
                             ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeSync,
                             GrabModeSync, None, None);
        else
            calls.ungrabButton(pluginDisplay(), button, AnyModifier, window);
}
} // namespace

bool xlibIsThreadSafe()
{
    return !pretendingXlibIsNotThreadSafe.load() && xlibLocksConnection(pluginDisplay());
}

void pretendXlibIsNotThreadSafeForTests(bool pretend)
{
    pretendingXlibIsNotThreadSafe = pretend;
}

bool processIsTraced()
{
    // /proc/self/status holds "TracerPid:\t<pid>", 0 when nothing traces.
    char text[4096];
    const int file = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const auto length = ::read(file, text, sizeof(text) - 1);
    ::close(file);
    if (length <= 0)
        return false;
    text[length] = 0;
    const char* tracer = std::strstr(text, "TracerPid:");
    return tracer != nullptr && std::atoi(tracer + std::strlen("TracerPid:")) != 0;
}

unsigned long holdKeysAtPresses(const juce::Component& window, unsigned long held)
{
    readEventsLeftInTheQueue();
    const auto own = nativeWindowOf(window);
    // Where Xlib is not thread-safe the watchdog could not let go, and under
    // a debugger it stops with the host: the window then holds nothing.
    const bool mayHold =
        own != None && HeldInputCalls::get().exist() && xlibIsThreadSafe() && !processIsTraced();
    if (held != None && (!mayHold || own != held))
    {
        stopHoldingKeys(held);
        held = None;
    }
    if (!mayHold)
        return None;

    if (held == None)
    {
        setButtonGrabs(own, true);
        HeldInputWatchdog::windowHolds();
    }
    HeldInputWatchdog::messageThreadIsAlive();
    return own;
}

void stopHoldingKeys(unsigned long held)
{
    if (held == None || pluginDisplay() == nullptr)
        return;
    // The window may have gone already (its grabs with it): the trap keeps the error.
    setButtonGrabs((::Window)held, false);
    allowHeldEvents();
    HeldInputWatchdog::windowLetsGo();
}

void letHeldInputGo()
{
    allowHeldEvents();
}

#else

XErrorTrap::XErrorTrap() {}
XErrorTrap::~XErrorTrap() {}

int XErrorTrap::errorsCaught()
{
    return 0;
}

bool XErrorTrap::isInPlace()
{
    return false;
}

WindowXErrorTrap::WindowXErrorTrap(const juce::Component& windowToGuard) : window(windowToGuard) {}
WindowXErrorTrap::~WindowXErrorTrap() {}

bool isWindowViewable(const juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr && !peer->isMinimised() && component.isShowing();
}

bool pointerIsOverWindow(const juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr &&
           component.getScreenBounds().contains(juce::Desktop::getInstance().getMousePosition());
}

unsigned long otherTopLevelWindowWithTheFocus(const juce::Component& component)
{
    // Elsewhere JUCE hears of every move of the focus between windows.
    juce::ignoreUnused(component);
    return 0;
}

struct ExposeWatcher::Listener
{
};

unsigned long holdKeysAtPresses(const juce::Component&, unsigned long)
{
    // Elsewhere the window system moves the focus at the press itself.
    return 0;
}

void stopHoldingKeys(unsigned long) {}
void letHeldInputGo() {}

bool xlibIsThreadSafe()
{
    return false;
}

void pretendXlibIsNotThreadSafeForTests(bool) {}

bool processIsTraced()
{
    return false;
}

#endif

void grabKeyboardFocusOnScreen(juce::Component& component)
{
    if (!component.isShowing() || !isWindowViewable(component))
        return;
    const XErrorTrap trap;
    component.grabKeyboardFocus();
}

ExposeWatcher::ExposeWatcher(juce::Component& window, std::function<void()> onExposed)
#if JUCE_LINUX || JUCE_BSD
    : listener(std::make_unique<Listener>(window, std::move(onExposed)))
#endif
{
    juce::ignoreUnused(window, onExposed);
}

ExposeWatcher::~ExposeWatcher() = default;
