#pragma once

// The background's three drawing settings. They are process-wide: every
// editor of every plug-in instance in the host draws with the same ones.
struct DrawingSettings
{
    float resolution = 0.5f; // 1, 0.5 or 0.25 of the window's size
    int fps = 30;            // 60, 30 or 15
    bool still = false;      // a still picture instead of the animation
};

// The settings with resolution quantised to 1, 0.5 or 0.25 (a NaN to 0.25)
// and fps to 60, 30 or 15.
DrawingSettings quantiseDrawingSettings(DrawingSettings settings);

// Quantises the settings (quantiseDrawingSettings) and stores them. The change
// counter moves only when the stored values change, and only after they are
// in place.
void publishDrawingSettings(DrawingSettings settings);

// A copy of the stored settings (0.5, 30 and false until published).
DrawingSettings getDrawingSettings();

// Counts the changes of the stored settings, so a timer can re-read them only
// when they moved.
int getDrawingSettingsVersion();
