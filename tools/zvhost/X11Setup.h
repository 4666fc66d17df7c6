#pragma once

#include <vector>

// Call before JUCE's GUI is initialised. Returns whether an X display is
// available; without one, nothing that needs a window may be opened.
bool prepareX11ForHosting();

// What X shows of a window, its children included, as 0xRRGGBB pixels row
// by row, black where it lies off the screen. False when it is not shown.
bool readWindowPixels(unsigned long window, int& width, int& height, std::vector<unsigned int>& pixels);
