#pragma once

#include "editor/background/DiscState.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>

// Draws the software background off the message thread. The disc theme's
// picture takes up to half a second, so the thread that draws it belongs to
// the plug-in rather than to a window: a window that closes meanwhile neither
// waits for the picture nor hears of it. The thread stops when JUCE shuts
// down (the plug-in is unloaded), after the picture under way.
class StillBackgroundWorker : private juce::DeletedAtShutdown
{
public:
    // Draws the theme's still picture at the window's size and hands it to
    // onDrawn on the message thread.
    static void draw(int themeId, int width, int height, std::function<void(juce::Image)> onDrawn);

    // Pictures finished so far, in the whole process.
    static int picturesDrawn();

    ~StillBackgroundWorker() override;

    JUCE_DECLARE_SINGLETON(StillBackgroundWorker, false)

private:
    StillBackgroundWorker() = default;

    juce::ThreadPool pool{1};
    inline static std::atomic<int> drawnCount{0};

    JUCE_DECLARE_NON_COPYABLE(StillBackgroundWorker)
};
