#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Input held at a press on the window, until the press has moved the focus.
// Talks to the X server through JUCE's connection; elsewhere does nothing.

// A host may keep the X focus on a window of its own around the plug-in's,
// and the plug-in takes it only once it has read the press on its window: a
// key typed at once after the click would reach the host (as its shortcut).
// From this call on, a press of one of the pointer's three buttons on the
// window stops the server's pointer and keyboard until letHeldInputGo(), so
// what comes after the press waits for the focus the press gives. Called at
// each tick of a window on the screen, given the native window held so far
// (0 for none); returns the one held now. Ticks also hand the events that
// round trips left in Xlib's queue to JUCE's loop (a held press among them:
// nothing else arrives to wake it). When the ticks stop for a second (the
// host's window thread hangs), a thread of the plug-in lets held input go.
// The window holds nothing (returns 0) where that thread may not use Xlib
// (xlibIsThreadSafe) and while the process is traced: a debugger that stops
// the host would stop the thread too, and the whole desktop with it.
unsigned long holdKeysAtPresses(const juce::Component& window, unsigned long held);
// The window's presses hold nothing any more: it left the screen, or goes.
// Lets go of what they held. Nothing happens for 0.
void stopHoldingKeys(unsigned long held);
// Lets the pointer and keyboard go on after a press on a held window, once
// the press has moved the focus: JUCE brings the window to the front at every
// press on it, after it asked for the focus, and that is where this is called
// (and at each press and release the plug-in hears, so nothing stays held).
// Nothing happens when nothing is held.
void letHeldInputGo();

// Whether a thread other than the message thread may send requests on
// JUCE's connection: Xlib locks it (see XlibThreadSafety.h).
bool xlibIsThreadSafe();
// From true until false, xlibIsThreadSafe() answers no: for tests of a
// process where Xlib is not thread-safe.
void pretendXlibIsNotThreadSafeForTests(bool pretend);
// Whether a debugger (or another tracer) traces the process now.
bool processIsTraced();
