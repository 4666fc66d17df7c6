#pragma once

// What a test asks of JUCE's own X connection, the plug-in's: how many
// requests it has sent, and what waits in Xlib's queue. Xlib's names stay in
// JuceXConnection.cpp.
namespace zelvorin::test
{
// The number of requests JUCE's connection has sent since it opened, all
// threads together; 0 without a connection.
unsigned long requestsSentByJuce();
// Events Xlib has read from the server and holds for JUCE's loop.
int eventsQueuedForJuce();
// A pointer move over the window, sent on JUCE's connection, and a round
// trip that reads it into Xlib's queue before JUCE's loop sees it.
void queuePointerMoveForJuce(void* window);
// Hands JUCE's X handler, at once, every event the server has sent its
// connection so far, ahead of the messages waiting on the loop (a window's
// tick, what a closing menu left to do).
void handleEventsSentToJuce();
} // namespace zelvorin::test
