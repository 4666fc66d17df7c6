#pragma once

#include <juce_events/juce_events.h>

#include <dlfcn.h>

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

// Lets queued messages (timers, asynchronous updates) run for a while.
inline void runMessageLoopFor(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}
} // namespace zelvorin::test
