#pragma once

#include <juce_events/juce_events.h>

#include <memory>
#include <string>

// Offers a large text on the X11 CLIPBOARD selection from a connection and a
// thread of its own, in pieces (the INCR transfer of the X conventions): JUCE's
// own owner hands a text over in one piece and refuses one of a million bytes
// or more, and one piece larger than a plain X request is more than some
// programs can take. The text stays offered until another owner takes the
// clipboard or JUCE shuts down.
//
// All of the server's X traffic happens on its thread, which takes the
// clipboard with the server's own time and makes a new connection for the
// next text when the one it had failed.
class ClipboardServer : private juce::DeletedAtShutdown
{
public:
    // Texts larger than this go in pieces of this size. A piece and its
    // request's header fit in a plain X request (256 KB less 4 bytes), so
    // no server extension is needed to send one.
    static constexpr size_t pieceBytes = 64 * 1024;

    // Hands the UTF-8 text to the server's thread, which takes the clipboard
    // for it; returns at once. False when there is no X display to offer it on.
    static bool offer(std::string text);

    ~ClipboardServer() override;

    JUCE_DECLARE_SINGLETON(ClipboardServer, false)

private:
    ClipboardServer();
    bool take(std::string text);

    struct Worker;
    std::unique_ptr<Worker> worker;
};
