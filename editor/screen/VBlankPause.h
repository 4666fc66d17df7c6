#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// JUCE's window on X looks for areas to repaint at each blank of the screen:
// a timer at the display's refresh rate (100 Hz where the server names none)
// for each window, which JUCE never stops while the window lives, so a window
// the host hides wakes the process that often for nothing. Paused, the window
// gathers what asks for a repaint, and draws it all once it resumes; it keeps
// the image JUCE paints it into, which JUCE frees at a blank after three idle
// seconds.
// Message thread only; where JUCE has no such timer it does nothing.
class VBlankPause : private juce::ComponentPeer::VBlankListener
{
public:
    explicit VBlankPause(juce::Component& window);
    // Resumes: the native window may outlive the component.
    ~VBlankPause() override;

    // Stops the timer of the window's native window.
    void pause();
    // Starts it again at its own rate.
    void resume();

private:
    void onVBlank() override;

    juce::Component& window;
    juce::ComponentPeer* pausedPeer = nullptr;
    int periodMs = 0;

    JUCE_DECLARE_NON_COPYABLE(VBlankPause)
};
