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
// next text when the one it had failed. A thread that ended after an error is
// started again for the next text.
class ClipboardServer : private juce::DeletedAtShutdown
{
public:
    // Texts larger than this go in pieces of this size. A piece and its
    // request's header fit in a plain X request (256 KB less 4 bytes), so
    // no server extension is needed to send one.
    static constexpr size_t pieceBytes = 64 * 1024;

    // Hands the UTF-8 text to the server's thread and waits for it to own the
    // clipboard for the text, on a new connection when the one it had is
    // dead. True only once the server owns it; false when there is no X
    // display, no connection can be made, another owner took the clipboard
    // first, or the thread did not answer within answerMilliseconds. A text
    // that was not offered is never served later.
    static bool offer(std::string text);

    // The longest the caller (the message thread) waits for the server's
    // answer. Owning the clipboard takes two round trips to the X server,
    // and a new connection a few more: a millisecond or two on a display
    // that answers.
    static constexpr int answerMilliseconds = 250;

    // Seams for tests only; the plug-in never calls them.
    // Shuts the socket of the server's X connection down, as an X server
    // that dropped the connection would; nothing when there is none.
    static void dropConnectionForTests();
    // Ends the server's thread as an error in its wait for events does, and
    // waits for it to have ended.
    static void endThreadForTests();
    // New X connections of the clipboard's threads (the server's and the
    // readers') go to the named display, a string that outlives them; null
    // gives them DISPLAY's again.
    static void connectToDisplayForTests(const char* displayName);

    ~ClipboardServer() override;

    JUCE_DECLARE_SINGLETON(ClipboardServer, false)

private:
    ClipboardServer();
    bool take(std::string text);
    void dropConnection();
    void endThread();

    struct Worker;
    std::unique_ptr<Worker> worker;
};
