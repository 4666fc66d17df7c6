#pragma once

// Whether Xlib locks a connection around each of its calls: only then may a
// second thread use a connection the message thread uses too. Xlib does so
// for a connection opened after XInitThreads (which libX11 1.8 calls by itself
// as it loads; before 1.8 the program had to); without the lock, two threads'
// requests interleave in the connection's output buffer and corrupt it.
// Kept apart from the JUCE sources: Xlib's private header clashes with them.
bool xlibLocksConnection(void* display);
