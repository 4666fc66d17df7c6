/*
 * Finds JUCE's X connection and walks from a component's native window up to its top-level one,
 * answering null or None when a step fails.
 */
#include "editor/screen/PluginXConnection.h"

#if JUCE_LINUX || JUCE_BSD

namespace windowx
{
::Display* pluginDisplay()
{
    // Asking must not create the window system, so callers get null before it exists.
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

::Window nativeWindowOf(const juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr && pluginDisplay() != nullptr ? (::Window)peer->getNativeHandle() : None;
}

::Window topLevelWindowOf(::Display* display, ::Window window)
{
    auto* x11 = juce::X11Symbols::getInstance();
    // With plug-in inside host inside frame, the third query finds the root as parent and returns
    // the frame.
    for (int depth = 0; depth < 64 && window != None; ++depth)
    {
        ::Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (x11->xQueryTree(display, window, &root, &parent, &children, &count) == 0)
            return None;
        // Xlib allocates this list even though only the parent is used.
        if (children != nullptr)
            x11->xFree(children);
        if (parent == root)
            return window == root ? None : window;
        window = parent;
    }
    return None;
}
} // namespace windowx

#endif
