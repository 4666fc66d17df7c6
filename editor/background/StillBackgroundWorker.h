#pragma once

#include "core/JobThread.h"
#include "editor/background/DiscState.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

// Draws the software background off the message thread. The disc theme's
// picture takes up to half a second, so the thread that draws it belongs to
// the plug-in rather than to a window: a window that closes meanwhile neither
// waits for the picture nor hears of it. The thread stops when JUCE shuts
// down (the plug-in is unloaded), after the picture under way.
class StillBackgroundWorker : private juce::DeletedAtShutdown
{
public:
    // Draws the theme's still picture at the window's size and hands it to
    // onDrawn on the message thread. A window has at most one picture waiting:
    // a newer request takes the place of the one before.
    static void draw(const void* window, int themeId, int width, int height,
                     std::function<void(juce::Image)> onDrawn);

    // The window closes: its waiting request goes (a picture under way is
    // finished and handed to its callback, which finds no window).
    static void forget(const void* window);

    // Pictures finished so far, in the whole process, and requests waiting now.
    static int picturesDrawn();
    static int requestsWaiting();
    // Whether a picture is being drawn or a request waits.
    static bool isBusy();

    ~StillBackgroundWorker() override;

    JUCE_DECLARE_SINGLETON(StillBackgroundWorker, false)

private:
    struct Request
    {
        const void* window = nullptr;
        int themeId = 2, width = 0, height = 0;
        std::function<void(juce::Image)> onDrawn;
    };

    StillBackgroundWorker() = default;
    void drawNext();

    std::mutex waitingLock;
    std::deque<Request> waiting;
    inline static std::atomic<int> drawnCount{0};
    // Last, so that its thread has stopped before the queue goes.
    JobThread drawingThread{"Zelvorin still"};

    JUCE_DECLARE_NON_COPYABLE(StillBackgroundWorker)
};
