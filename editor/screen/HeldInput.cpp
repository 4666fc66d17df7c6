#include "editor/screen/PluginXConnection.h"

#include "editor/screen/HeldInput.h"
#include "editor/screen/WindowOnScreen.h"
#include "editor/screen/XlibThreadSafety.h"

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

using windowx::nativeWindowOf;
using windowx::pluginDisplay;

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
