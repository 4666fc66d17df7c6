#pragma once

#include <juce_core/juce_core.h>

// The background's shader texts, in the old shading-language style (attribute,
// gl_FragColor, no version line) so that JUCE can translate them for newer
// contexts. No identifier of ours may contain "attribute", "varying",
// "texture2D" or "gl_FragColor": that translation replaces words inside names.

// The full-screen triangle's vertex shader, shared by every theme.
const char* getDiscVertexShader();

// The helpers and uniforms every theme's fragment shader starts with.
const char* getDiscShaderHeader();

// The variant of one theme id (0 glow, 1 droplet, 2 disc, 3 halo; anything
// else is the disc).
const char* getDiscShaderVariant(int themeId);

// The header followed by the theme's variant.
juce::String getDiscFragmentShader(int themeId);
