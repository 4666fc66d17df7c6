#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own Linux message pump step; declared here because JUCE keeps it internal.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace zelvorin::test
{
// JUCE's message manager for tests that build processors or components. Made
// once per process and never torn down, so no test depends on the order of
// static destruction.
inline void ensureJuceInitialised()
{
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    (void)initialiser;
}

// Lets queued messages (timers, asynchronous updates) run for a while.
inline void runMessageLoopFor(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}
} // namespace zelvorin::test
