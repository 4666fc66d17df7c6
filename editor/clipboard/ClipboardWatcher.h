#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Reads the system clipboard's text without ever blocking the message thread.
//
// On Linux the X11 clipboard answers through its owner, which may be slow or
// gone, and JUCE's own reader waits for it on the message thread and falls
// back to the PRIMARY selection (text merely highlighted somewhere). Here a
// reader thread asks for the CLIPBOARD selection only, on its own X connection,
// with a time-out and a size cap. Elsewhere the platform's clipboard is read
// directly: it answers from memory.
//
// The text is handed to `digest` on the reader thread (so a megabyte-sized
// chat transcript is searched off the message thread), and only the digest's
// result comes back, through `onResult` on the message thread.
class ClipboardWatcher : private juce::AsyncUpdater
{
public:
    // Takes the clipboard text as well-formed UTF-8 (ill-formed parts made
    // U+FFFD) with CR LF turned into LF.
    using Digest = std::function<std::string(std::string_view text)>;

    enum class Outcome
    {
        text,     // the owner handed over text: see digested
        noText,   // no owner, or it has no text to give
        tooLarge, // the text is larger than maxBytes
        timedOut  // the whole read took longer than timeoutMilliseconds
    };

    struct Reading
    {
        Outcome outcome = Outcome::noText;
        std::string digested; // the digest's result, for Outcome::text only
    };

    explicit ClipboardWatcher(Digest digest);
    ~ClipboardWatcher() override;

    // Starts one read unless one is already under way; returns at once.
    void requestRead();
    // Makes the next result come from a read that starts now, or as soon as
    // the one under way has ended (whose result is dropped).
    void requestFreshRead();
    // Drops the result of the read under way, if any.
    void discardRead();
    bool isReading() const { return reading; }

    // Message thread, once per finished read that was not dropped.
    std::function<void(const Reading&)> onResult;

    static constexpr size_t maxBytes = 16 * 1024 * 1024;
    // For the whole read, however the owner hands the text over: long enough
    // for a busy program that takes a few seconds to answer.
    static constexpr int timeoutMilliseconds = 5000;

    // Puts the text on the system clipboard, owned by this process. False when
    // it could not be offered to other programs.
    static bool copyText(const juce::String& text);

    // The clipboard's text as the reader thread sees it, read on the calling
    // thread; empty unless the outcome is Outcome::text. For tests and
    // benchmarks; the window never calls it.
    static std::string readClipboardText();
    static Outcome readClipboardText(std::string& text);

private:
    void handleAsyncUpdate() override;
    void startRead();

    struct Reader;
    Digest digest;
    bool reading = false;
    bool readAgain = false;
    int lastSerial = 0, firstAccepted = 0;
    std::unique_ptr<Reader> reader;
};
