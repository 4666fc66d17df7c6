#pragma once

// Call before JUCE's GUI is initialised. Returns whether an X display is
// available; without one, nothing that needs a window may be opened.
bool prepareX11ForHosting();
