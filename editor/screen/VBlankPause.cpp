#include "editor/screen/VBlankPause.h"

#if JUCE_LINUX

#include <malloc.h>

// The virtual table of JUCE's timer class, which the window's peer holds as a
// member and no call of JUCE's reaches. It lies in the same library as JUCE's
// windows, the plug-in's own copy.
extern "C" const void* const _ZTVN4juce18LinuxComponentPeer18LinuxVBlankManagerE[];

namespace
{
juce::Timer* vBlankTimerOf(juce::ComponentPeer& peer)
{
    // An object's first word points two entries into its class's table; the
    // timer is the only base of JUCE's class, so its object is the timer.
    const void* const table = _ZTVN4juce18LinuxComponentPeer18LinuxVBlankManagerE + 2;
    auto** words = reinterpret_cast<void**>(&peer);
    const auto count = malloc_usable_size(&peer) / sizeof(void*);
    for (size_t i = 0; i < count; ++i)
        if (words[i] == table)
            return reinterpret_cast<juce::Timer*>(words + i);
    return nullptr;
}
} // namespace

#else

namespace
{
juce::Timer* vBlankTimerOf(juce::ComponentPeer&)
{
    return nullptr;
}
} // namespace

#endif

VBlankPause::VBlankPause(juce::Component& windowToPause) : window(windowToPause) {}

VBlankPause::~VBlankPause()
{
    resume();
}

void VBlankPause::pause()
{
    auto* peer = window.getPeer();
    if (peer == nullptr || peer == pausedPeer)
        return;
    resume();
    auto* timer = vBlankTimerOf(*peer);
    if (timer == nullptr)
        return;
    periodMs = timer->getTimerInterval();
    timer->stopTimer();
    pausedPeer = peer;
    peer->addVBlankListener(this);
}

void VBlankPause::resume()
{
    auto* peer = std::exchange(pausedPeer, nullptr);
    // A peer that has gone took its timer with it.
    if (peer == nullptr || !juce::ComponentPeer::isValidPeer(peer))
        return;
    peer->removeVBlankListener(this);
    if (auto* timer = vBlankTimerOf(*peer); timer != nullptr && !timer->isTimerRunning() && periodMs > 0)
        timer->startTimer(periodMs);
}

// JUCE starts the timer again whenever it reads the window's bounds (a move,
// a resize, the pointer entering): its first blank stops it again.
void VBlankPause::onVBlank()
{
    if (auto* timer = vBlankTimerOf(*pausedPeer))
        timer->stopTimer();
}
