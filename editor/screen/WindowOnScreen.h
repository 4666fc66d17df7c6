#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the X server says of the plug-in's window: whether it is on the screen,
// where the screen's focus and the pointer are, when the server asks it to
// draw again; and the trap that keeps the errors of these questions, and of
// JUCE's own, from the host. The window's input held at presses
// (HeldInput.h) and the routing of its pointer events (PointerRouting.h) talk
// to the server through the same connection, JUCE's; the clipboard has a
// connection of its own. Elsewhere these do nothing, or ask JUCE.

// The plug-in's X connection is JUCE's own, but an X error on it goes to the
// one error handler of the process, which in a plug-in is the host's: a GTK
// host ends the program on the first one. A window of someone else (the
// host's, or one the host destroyed under ours) can vanish between two of our
// requests, and JUCE itself asks about windows at any time (its menus check
// which window has the focus, walking up from it window by window).
//
// While a trap lives, the plug-in's own handler is in place: it keeps the
// errors of the plug-in's connection and hands every other error to the
// handler that was there before (the host's). Each window keeps one for its
// whole life; calls that may meet a vanished window make one more, which
// syncs with the server as it goes so that their errors have all arrived.
class XErrorTrap
{
public:
    XErrorTrap();
    ~XErrorTrap();

    // Errors of the plug-in's connection kept from the host so far, in the whole process.
    static int errorsCaught();
    // Whether the plug-in's handler is in place now: some trap lives.
    static bool isInPlace();

private:
    JUCE_DECLARE_NON_COPYABLE(XErrorTrap)
};

// The trap of a window, for its whole life and a little longer. JUCE destroys
// the window's X window only after the window's members have gone (in the
// component's own destructor), or later still when the window lies in a
// component of a wrapper whose native window outlives it, as in JUCE's VST3
// wrapper on Linux; a host that destroyed its own window first has taken ours
// with it, and each of those requests then meets a vanished window. So when
// the window goes, its trap stays until the message loop has run again and the
// native window that held the window has gone. On shutdown it goes with JUCE's
// other objects, before JUCE's connection.
class WindowXErrorTrap
{
public:
    explicit WindowXErrorTrap(const juce::Component& window);
    ~WindowXErrorTrap();

private:
    const juce::Component& window;
    std::unique_ptr<XErrorTrap> trap = std::make_unique<XErrorTrap>();

    JUCE_DECLARE_NON_COPYABLE(WindowXErrorTrap)
};

// Whether the component's native window is on the screen: mapped, and so is
// every window it lies in (a host hides or minimises its window by unmapping
// it, which the plug-in's own window is not told of). Asks the server, under
// a trap: one round trip.
bool isWindowViewable(const juce::Component& component);

// The top-level window that has the screen's keyboard focus (as the window
// manager frames it), when that is not the component's own: another window of
// the host, or of another program. A host's toolkit may keep the focus on its
// own window around a plug-in's, so JUCE never hears that it moved. 0 when the
// focus is in the component's own top-level window, on nothing, follows the
// pointer, or cannot be told.
unsigned long otherTopLevelWindowWithTheFocus(const juce::Component& component);

// Whether the pointer is over the component's window where nothing else
// covers it: inside the window, and the top-level window under the pointer is
// the window's own. Asks the server, unlike JUCE's last-seen position, which
// stays on the window while the pointer is over another program's.
bool pointerIsOverWindow(const juce::Component& component);

// Gives the component the keys when its window is on the screen. JUCE asks
// the server which window has the focus and walks up from it, window by
// window: that walk runs under a trap, and not at all for a window that is
// off the screen.
void grabKeyboardFocusOnScreen(juce::Component& component);

// Calls onExposed on the message thread whenever the server asks the
// component's window to draw again, as it does when a hidden window shows.
// Stops when the object goes or the window changes.
class ExposeWatcher
{
public:
    ExposeWatcher(juce::Component& window, std::function<void()> onExposed);
    ~ExposeWatcher();

private:
    struct Listener;
    std::unique_ptr<Listener> listener;

    JUCE_DECLARE_NON_COPYABLE(ExposeWatcher)
};
