/*
 * Queues picture requests by window and draws them one per job on the worker's own thread. draw
 * stores the request and adds a job; drawNext takes the oldest request, renders it and posts the
 * image to the message thread. The queue is shared between threads and touched only under
 * waitingLock, while the picture count is atomic.
 */
#include "editor/background/StillBackgroundWorker.h"

#include "editor/background/StillBackground.h"

#include <algorithm>

JUCE_IMPLEMENT_SINGLETON(StillBackgroundWorker)

StillBackgroundWorker::~StillBackgroundWorker()
{
    // JUCE's singletons need this, or getInstance could hand out the deleted object.
    clearSingletonInstance();
}

void StillBackgroundWorker::draw(const void* window, int themeId, int width, int height,
                                 std::function<void(juce::Image)> onDrawn)
{
    auto* worker = getInstance();
    {
        const std::lock_guard<std::mutex> lock(worker->waitingLock);
        Request request{window, themeId, width, height, std::move(onDrawn)};
        auto& waiting = worker->waiting;
        // Overwriting in place lets a window that asks again keep its position in the queue.
        const auto same = std::find_if(waiting.begin(), waiting.end(),
                                       [window](const Request& r) { return r.window == window; });
        if (same != waiting.end())
            *same = std::move(request);
        else
            waiting.push_back(std::move(request));
    }
    // One job per request; a job that finds the queue empty (its request was
    // replaced or forgotten) has nothing to do.
    worker->drawingThread.addJob([worker] { worker->drawNext(); });
}

void StillBackgroundWorker::forget(const void* window)
{
    // Closing a window must not create the worker just to find nothing waiting.
    auto* worker = getInstanceWithoutCreating();
    if (worker == nullptr)
        return;
    const std::lock_guard<std::mutex> lock(worker->waitingLock);
    auto& waiting = worker->waiting;
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [window](const Request& r) { return r.window == window; }),
                  waiting.end());
}

void StillBackgroundWorker::drawNext()
{
    Request request;
    {
        const std::lock_guard<std::mutex> lock(waitingLock);
        if (waiting.empty())
            return;
        // Moved out under the lock but drawn after its release, so draw and forget do not wait for
        // a rendering; from here on forget no longer finds the request.
        request = std::move(waiting.front());
        waiting.pop_front();
    }

    auto image = renderStillBackground(request.themeId, request.width, request.height,
                                       makeStillDiscState(1.0f, request.themeId));
    ++drawnCount;
    juce::MessageManager::callAsync([onDrawn = std::move(request.onDrawn), image] { onDrawn(image); });
}

int StillBackgroundWorker::picturesDrawn()
{
    return drawnCount.load();
}

int StillBackgroundWorker::requestsWaiting()
{
    auto* worker = getInstanceWithoutCreating();
    if (worker == nullptr)
        return 0;
    const std::lock_guard<std::mutex> lock(worker->waitingLock);
    return (int)worker->waiting.size();
}

bool StillBackgroundWorker::isBusy()
{
    auto* worker = getInstanceWithoutCreating();
    // Asks for jobs rather than queue length, because a request being drawn has already left the
    // queue.
    return worker != nullptr && worker->drawingThread.getNumJobs() > 0;
}
