#include "editor/screen/PluginXConnection.h"

#include "editor/screen/WindowOnScreen.h"

#include <atomic>

#if JUCE_LINUX || JUCE_BSD

using windowx::nativeWindowOf;
using windowx::pluginDisplay;
using windowx::topLevelWindowOf;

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
