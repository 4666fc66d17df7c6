#pragma once

#include <array>

// Everything the animated background needs for one frame. The editor's timer
// owns the live record; the renderer receives whole copies of it.
struct DiscState
{
    static constexpr int numBands = 64;
    // The spin wraps here (1000 turns), so a float keeps enough precision.
    static constexpr float maxSpin = 6283.1855f;

    float time = 0.0f;  // seconds of animation since the window opened
    float intro = 1.0f; // reveal: 0 a small emblem, 1 the full background
    float low = 0.0f;
    float mid = 0.0f;
    float high = 0.0f;
    float level = 0.0f;
    float kick = 0.0f;
    float busy = 0.0f; // eases towards 1 while a build runs
    float spin = 0.0f; // radians
    std::array<float, numBands> spec{};
    int theme = 2; // 0 glow, 1 droplet, 2 disc, 3 halo
};

// Field by field with exact float comparison, so a NaN never equals anything
// and a still frame is never reused for a record that cannot be compared.
bool operator==(const DiscState& a, const DiscState& b);
bool operator!=(const DiscState& a, const DiscState& b);

// The fixed record of still mode: no audio and no build, the clock stopped at
// two seconds and the disc turned by 0.6 radians.
DiscState makeStillDiscState(float intro, int theme);
