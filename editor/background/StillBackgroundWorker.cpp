#include "editor/background/StillBackgroundWorker.h"

#include "editor/background/StillBackground.h"

JUCE_IMPLEMENT_SINGLETON(StillBackgroundWorker)

StillBackgroundWorker::~StillBackgroundWorker()
{
    clearSingletonInstance();
}

void StillBackgroundWorker::draw(int themeId, int width, int height, std::function<void(juce::Image)> onDrawn)
{
    getInstance()->pool.addJob(std::function<void()>(
        [themeId, width, height, onDrawn = std::move(onDrawn)]
        {
            auto image = renderStillBackground(themeId, width, height, makeStillDiscState(1.0f, themeId));
            ++drawnCount;
            juce::MessageManager::callAsync([onDrawn, image] { onDrawn(image); });
        }));
}

int StillBackgroundWorker::picturesDrawn()
{
    return drawnCount.load();
}
