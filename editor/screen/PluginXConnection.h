#pragma once

// JUCE's own X connection, as the window's X code uses it. Include this first:
// it asks JUCE's module for Xlib's types and JUCE's X helpers.

#if defined(__linux__) || defined(__FreeBSD__)
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD

namespace windowx
{
// JUCE's connection, nullptr before it opens or after it closed.
::Display* pluginDisplay();
// The component's own X window, None while it has none.
::Window nativeWindowOf(const juce::Component& component);
// The child of the root that holds the window: the top-level window as the
// window manager frames it. None when the window has gone meanwhile.
::Window topLevelWindowOf(::Display* display, ::Window window);
} // namespace windowx

#endif
