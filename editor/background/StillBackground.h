#pragma once

#include "editor/background/DiscState.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// The software background: what the window shows while OpenGL cannot draw.
// The disc theme is its shader evaluated on the CPU pixel by pixel; the other
// themes are likenesses made of soft glows or a gradient ring.

// The still picture of one theme, each side at least 1 pixel.
juce::Image renderStillBackground(int themeId, int width, int height, const DiscState& state);

// The disc shader's picture without its dither, each side at least 1 pixel.
juce::Image renderDiscImage(int width, int height, const DiscState& state);

// The disc shader's colour (red, green, blue) at one point: x and y in units of the window's
// height from its centre, y upwards. Not clamped.
std::array<float, 3> discColour(float x, float y, float resolutionHeight, const DiscState& state);

// One soft radial glow, fading to transparent at the radius.
void drawGlow(juce::Graphics& g, juce::Colour colour, float centreX, float centreY, float radius);
