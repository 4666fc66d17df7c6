/*
 * Registers with one plug-in for this object's lifetime and turns its non-parameter state
 * callbacks into numbered lines on standard output.
 */
#include "StateChangeLog.h"

#include <iostream>

StateChangeLog::StateChangeLog(juce::AudioProcessor& pluginToFollow, int windowNumber)
    : plugin(pluginToFollow), window(windowNumber)
{
    plugin.addListener(this);
}

StateChangeLog::~StateChangeLog()
{
    // The plug-in is held by reference, so it must outlive this object.
    plugin.removeListener(this);
}

void StateChangeLog::audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details)
{
    if (!details.nonParameterStateChanged)
        return;
    ++changes;
    // std::endl flushes, so a reader on a pipe gets each line at once.
    std::cout << "state changed " << changes << " (window " << window << ", "
              << (juce::MessageManager::getInstance()->isThisTheMessageThread() ? "message thread"
                                                                                : "other thread")
              << ")" << std::endl;
}
