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
    // Takes the clipboard text as UTF-8 with CR LF turned into LF; empty when the
    // clipboard holds no text, did not answer in time or holds more than maxBytes.
    using Digest = std::function<std::string(std::string_view text)>;

    explicit ClipboardWatcher(Digest digest);
    ~ClipboardWatcher() override;

    // Starts one read unless one is already under way; returns at once.
    void requestRead();
    bool isReading() const { return reading; }

    // Message thread, once per finished read.
    std::function<void(const std::string& digested)> onResult;

    static constexpr size_t maxBytes = 16 * 1024 * 1024;
    static constexpr int timeoutMilliseconds = 1500;

    // Puts the text on the system clipboard, owned by this process.
    static void copyText(const juce::String& text);

    // The clipboard's text as the reader thread sees it, read on the calling
    // thread. For tests and benchmarks; the window never calls it.
    static std::string readClipboardText();

private:
    void handleAsyncUpdate() override;

    struct Reader;
    Digest digest;
    bool reading = false;
    std::unique_ptr<Reader> reader;
};
