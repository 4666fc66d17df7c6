#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <dlfcn.h>
#include <memory>

namespace juce
{
// JUCE's own Linux message pump step; declared here because JUCE keeps it internal.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace zelvorin::test
{
// Under a bare Xvfb (no window manager) JUCE's window property calls can
// raise X errors, and Xlib's default handler ends the process; JUCE installs
// its own handler only in stand-alone apps. Xlib is reached through dlopen,
// as JUCE itself does, so its names stay out of the tests.
inline void ignoreXErrors()
{
    using ErrorHandler = int (*)(void*, void*);
    auto* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);

    if (x11 == nullptr)
        return;

    if (auto* initThreads = (int (*)())::dlsym(x11, "XInitThreads"))
        initThreads();

    if (auto* setErrorHandler = (ErrorHandler(*)(ErrorHandler))::dlsym(x11, "XSetErrorHandler"))
        setErrorHandler([](void*, void*) { return 0; });
}

// JUCE's message manager for tests that build processors or components. Made
// once per process and never torn down, so no test depends on the order of
// static destruction.
inline void ensureJuceInitialised()
{
    static auto* initialiser = []
    {
        ignoreXErrors();
        return new juce::ScopedJuceInitialiser_GUI();
    }();
    (void)initialiser;
}

// Lets queued messages (timers, asynchronous updates) run for a while. What was
// queued before the call runs even when this thread gets a busy processor back
// only after the time has passed.
inline void runMessageLoopFor(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)milliseconds;
    do
    {
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    } while (juce::Time::getMillisecondCounter() < end);
}

// Lets messages run until the condition holds, for something a timer or another
// thread brings about. The limit is a backstop for a failure, far above any wait
// on a busy machine. Returns whether the condition came to hold.
template <typename Condition> bool runMessageLoopUntil(Condition&& condition, int limitMilliseconds = 60000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)limitMilliseconds;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}

// Runs the messages queued so far (a button's click, a text box's change
// report, a change message, a menu's result), however long a busy machine
// takes to get to them; what they queue in turn may still wait. Returns
// whether they ran.
inline bool runQueuedMessages(int limitMilliseconds = 60000)
{
    auto ran = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([ran] { ran->store(true); });
    return runMessageLoopUntil([&] { return ran->load(); }, limitMilliseconds);
}
} // namespace zelvorin::test
