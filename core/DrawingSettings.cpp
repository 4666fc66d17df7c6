/*
 * Keeps one process-wide copy of the settings behind a mutex, with an atomic change counter beside
 * it that can be polled without the lock.
 */
#include "core/DrawingSettings.h"

#include <atomic>
#include <mutex>

namespace
{
std::mutex drawingMutex;
DrawingSettings storedSettings;
std::atomic<int> drawingVersion{0};

float quantiseResolution(float resolution)
{
    // Cuts lie midway between neighbouring steps and ties go up: 0.6 gives 0.5, 0.75 gives 1.
    if (resolution >= 0.75f)
        return 1.0f;

    if (resolution >= 0.375f)
        return 0.5f;

    return 0.25f; // also NaN, which compares false above
}

int quantiseFps(int fps)
{
    if (fps >= 45)
        return 60;

    // 22 already rounds up to 30, while 21, zero and negative rates fall to 15.
    if (fps >= 22)
        return 30;

    return 15;
}
} // namespace

DrawingSettings quantiseDrawingSettings(DrawingSettings settings)
{
    settings.resolution = quantiseResolution(settings.resolution);
    settings.fps = quantiseFps(settings.fps);
    return settings;
}

void publishDrawingSettings(DrawingSettings settings)
{
    settings = quantiseDrawingSettings(settings);

    {
        std::lock_guard<std::mutex> lock(drawingMutex);

        // Exact float comparison works because both sides are quantised; a raw NaN would never
        // match and would count as a change every time.
        if (storedSettings.resolution == settings.resolution && storedSettings.fps == settings.fps &&
            storedSettings.still == settings.still)
            return;

        storedSettings = settings;
    }

    // After the unlock: whoever sees the new count then reads the new values.
    ++drawingVersion;
}

DrawingSettings getDrawingSettings()
{
    // The lock keeps the three fields from mixing two publishes.
    std::lock_guard<std::mutex> lock(drawingMutex);
    return storedSettings;
}

int getDrawingSettingsVersion()
{
    return drawingVersion.load();
}
