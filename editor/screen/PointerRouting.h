#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Pointer events act in the window under the pointer.
//
// JUCE 7 keeps one screen position for all the windows it has inside a
// host's windows, so it takes a spot of one window for the same spot of every
// other, and routes an event to the window it holds in front: the one
// pressed, shown or raised last. A wheel notch over one track's window would
// turn the knob at the same spot of the other track's window, and hovering
// would light up that one. A press brings its own window to the front before
// JUCE routes it; the wheel, movement and hovering have no such step.
//
// The routing gives them one. While two or more windows of the plug-in are on
// the screen, a window's component that the pointer enters while the server
// has the pointer over another window of the plug-in, and a window coming to
// the front while the pointer rests on another, put the window under the
// pointer in front of JUCE's windows (JUCE's own order: nothing moves on the
// screen), and hand that window the pointer where it is. Message thread only.
// Elsewhere JUCE knows where each window is, and these do nothing.
namespace PointerRouting
{
// The window is on the screen: called at each tick of a window that is.
void windowIsOnTheScreen(juce::Component& window);
// The window has left the screen (the host hid it), or goes.
void windowIsOffTheScreen(juce::Component& window);
// JUCE has just brought the window's top-level component to the front.
void windowCameToTheFront(juce::Component& window);
} // namespace PointerRouting
