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
class ClipboardServer : private juce::DeletedAtShutdown
{
public:
    // Texts larger than this go in pieces of this size. A piece and its
    // request's header fit in a plain X request (256 KB less 4 bytes), so
    // no server extension is needed to send one.
    static constexpr size_t pieceBytes = 64 * 1024;

    // Takes the clipboard for the UTF-8 text. False when there is no X display
    // or another program kept the clipboard.
    static bool offer(std::string text);

    ~ClipboardServer() override;

    JUCE_DECLARE_SINGLETON(ClipboardServer, false)

private:
    ClipboardServer();
    bool take(std::string text);

    struct Connection;
    std::unique_ptr<Connection> connection;
};
