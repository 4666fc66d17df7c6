#include "editor/screen/PluginXConnection.h"

#include "editor/screen/PointerRouting.h"
#include "editor/screen/WindowOnScreen.h"

#if JUCE_LINUX || JUCE_BSD

using windowx::nativeWindowOf;
using windowx::pluginDisplay;
using windowx::topLevelWindowOf;

namespace
{
// Where the server has the pointer: over which window of the plug-in, and
// where in that window's peer, in JUCE's units.
struct PointerSpot
{
    juce::Component* window = nullptr;
    juce::Point<float> inPeer;
};

class Router : private juce::MouseListener, private juce::AsyncUpdater
{
public:
    static Router* get() { return running; }

    static void add(juce::Component& window)
    {
        if (running == nullptr)
            running = new Router();
        running->addWindow(window);
    }

    static void remove(juce::Component& window)
    {
        if (running == nullptr)
            return;
        running->removeWindow(window);
        if (running->windows.empty())
            delete running;
    }

    void cameToTheFront()
    {
        if (listening && !routing)
            triggerAsyncUpdate();
    }

private:
    struct KnownWindow
    {
        juce::Component::SafePointer<juce::Component> component;
        ::Window native = None, topLevel = None; // as last seen
    };

    Router() = default;

    ~Router() override
    {
        cancelPendingUpdate();
        if (listening)
            juce::Desktop::getInstance().removeGlobalMouseListener(this);
        running = nullptr;
    }

    void addWindow(juce::Component& window)
    {
        for (auto& known : windows)
            if (known.component == &window)
                return;
        windows.push_back({&window});
        listenWhileTwoShow();
    }

    void removeWindow(juce::Component& window)
    {
        windows.erase(std::remove_if(windows.begin(), windows.end(),
                                     [&](const KnownWindow& known)
                                     { return known.component == nullptr || known.component == &window; }),
                      windows.end());
        listenWhileTwoShow();
    }

    // One window alone is routed right by JUCE; the listener is not kept for it.
    void listenWhileTwoShow()
    {
        const bool listen = windows.size() > 1;
        if (listen == listening)
            return;
        listening = listen;
        if (listen)
            juce::Desktop::getInstance().addGlobalMouseListener(this);
        else
            juce::Desktop::getInstance().removeGlobalMouseListener(this);
    }

    // While a button is down the press's window has the pointer; while a
    // menu is open it takes every event, and JUCE brings it back to the front.
    static bool eventsGoElsewhere()
    {
        return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() ||
               juce::Component::getCurrentlyModalComponent() != nullptr;
    }

    // The pointer entered a component of one of the windows.
    void mouseEnter(const juce::MouseEvent& event) override
    {
        if (routing || eventsGoElsewhere())
            return;
        auto* reached = windowHolding(event.eventComponent);
        if (reached == nullptr)
            return;
        const auto spot = findThePointer();
        if (spot.window == nullptr || spot.window == reached)
            return;
        // Events queued behind this one go to the right window from now on;
        // JUCE is still routing this one, so the pointer is handed over once it is done.
        bringToTheFront(*spot.window);
        triggerAsyncUpdate();
    }

    void handleAsyncUpdate() override
    {
        if (!listening || eventsGoElsewhere())
            return;
        const auto spot = findThePointer();
        if (spot.window == nullptr)
            return;
        if (!isInFront(*spot.window))
            bringToTheFront(*spot.window);

        // Unless JUCE has it there already, the pointer is handed to the
        // window where it rests, as a move: hovering lights up there.
        auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
        if (under != nullptr && under->getTopLevelComponent() == spot.window->getTopLevelComponent())
            return;
        if (auto* peer = spot.window->getPeer())
            peer->handleMouseEvent(
                juce::MouseInputSource::InputSourceType::mouse, spot.inPeer,
                juce::ModifierKeys::currentModifiers, juce::MouseInputSource::defaultPressure,
                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }

    juce::Component* windowHolding(juce::Component* component) const
    {
        if (component != nullptr)
            for (auto& known : windows)
                if (auto* window = known.component.getComponent();
                    window != nullptr && (window == component || window->isParentOf(component)))
                    return window;
        return nullptr;
    }

    static int desktopIndexOf(juce::Component& window)
    {
        auto& desktop = juce::Desktop::getInstance();
        auto* topLevel = window.getTopLevelComponent();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (desktop.getComponent(i) == topLevel)
                return i;
        return -1;
    }

    // No other window of the plug-in lies in front of it in JUCE's order.
    bool isInFront(juce::Component& window) const
    {
        const int index = desktopIndexOf(window);
        for (auto& known : windows)
            if (auto* other = known.component.getComponent();
                other != nullptr && other != &window && desktopIndexOf(*other) > index)
                return false;
        return true;
    }

    // JUCE's order only: the window on the screen is left alone.
    void bringToTheFront(juce::Component& window)
    {
        auto* peer = window.getPeer();
        if (peer == nullptr)
            return;
        const juce::ScopedValueSetter<bool> inside(routing, true);
        peer->handleBroughtToFront();
    }

    // Asks the server where the pointer is: one round trip, and two for each
    // window whose top-level window holds the pointer. The top-level windows
    // are looked up again when none holds it: the host may have moved a
    // window into another since.
    PointerSpot findThePointer()
    {
        auto* display = pluginDisplay();
        if (display == nullptr)
            return {};
        auto* x11 = juce::X11Symbols::getInstance();
        const XErrorTrap trap;
        juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto root = x11->xDefaultRootWindow(display);
        ::Window rootReturn = None, topLevelUnder = None;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int buttons = 0;
        if (x11->xQueryPointer(display, root, &rootReturn, &topLevelUnder, &rootX, &rootY, &x, &y,
                               &buttons) == 0 ||
            topLevelUnder == None)
            return {};

        for (const bool lookAgain : {false, true})
            for (auto& known : windows)
            {
                auto* window = known.component.getComponent();
                const auto own = window != nullptr ? nativeWindowOf(*window) : None;
                if (own == None)
                    continue;
                if (lookAgain || own != known.native)
                {
                    known.native = own;
                    known.topLevel = topLevelWindowOf(display, own);
                }
                if (known.topLevel != topLevelUnder)
                    continue;

                ::Window geometryRoot = None, child = None;
                int left = 0, top = 0, localX = 0, localY = 0;
                unsigned int width = 0, height = 0, border = 0, depth = 0;
                if (x11->xGetGeometry(display, own, &geometryRoot, &left, &top, &width, &height, &border,
                                      &depth) == 0 ||
                    x11->xTranslateCoordinates(display, root, own, rootX, rootY, &localX, &localY, &child) ==
                        0 ||
                    localX < 0 || localY < 0 || localX >= (int)width || localY >= (int)height)
                    continue;

                auto* peer = window->getPeer();
                const auto scale = peer != nullptr ? (float)peer->getPlatformScaleFactor() : 1.0f;
                return {window, {(float)localX / scale, (float)localY / scale}};
            }
        return {};
    }

    static inline Router* running = nullptr; // message thread only
    std::vector<KnownWindow> windows;        // on the screen
    bool listening = false;
    bool routing = false; // inside a bring to the front of its own
};
} // namespace

void PointerRouting::windowIsOnTheScreen(juce::Component& window)
{
    Router::add(window);
}

void PointerRouting::windowIsOffTheScreen(juce::Component& window)
{
    Router::remove(window);
}

void PointerRouting::windowCameToTheFront(juce::Component&)
{
    if (auto* router = Router::get())
        router->cameToTheFront();
}

#else

void PointerRouting::windowIsOnTheScreen(juce::Component&) {}
void PointerRouting::windowIsOffTheScreen(juce::Component&) {}
void PointerRouting::windowCameToTheFront(juce::Component&) {}

#endif
