#pragma once

// The tests' own clipboard owner (tests/tools/ClipboardTestOwner.cpp), for
// owners that answer late, slowly, in pieces or with the wrong type.
#include "JuceTestEnvironment.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>
#include <thread>

namespace zelvorin::test
{
class TestClipboardOwner
{
public:
    TestClipboardOwner(const juce::String& mode, const std::string& text, int milliseconds = 0)
    {
        file = juce::File::createTempFile(".txt");
        file.replaceWithData(text.data(), text.size());
        started = process.start(juce::StringArray{ZELVORIN_TEST_OWNER_PATH, mode, file.getFullPathName(),
                                                  juce::String(milliseconds)},
                                juce::ChildProcess::wantStdOut);
        // It says "ready" once it owns the clipboard.
        started = started && nextLine() == "ready";
    }

    ~TestClipboardOwner()
    {
        process.kill();
        process.waitForProcessToFinish(2000);
        file.deleteFile();
    }

    TestClipboardOwner(const TestClipboardOwner&) = delete;
    TestClipboardOwner& operator=(const TestClipboardOwner&) = delete;

    bool started = false;

    // How the owner's next incremental transfer ended ("taken" or "stalled"),
    // waiting for it to end; empty when the owner has gone.
    std::string nextTransfer() { return nextLine(); }

private:
    std::string nextLine()
    {
        std::string line;
        for (char c; process.readProcessOutput(&c, 1) == 1 && c != '\n';)
            line += c;
        return line;
    }

    juce::File file;
    juce::ChildProcess process;
};

// What another X client reads from the clipboard (xclip), on the calling thread.
inline std::string clipboardOfAnotherClient()
{
    juce::ChildProcess xclip;
    if (!xclip.start(juce::StringArray{"xclip", "-selection", "clipboard", "-o"}))
        return {};
    juce::MemoryOutputStream out;
    char buffer[65536];
    for (int n; (n = xclip.readProcessOutput(buffer, sizeof(buffer))) > 0;)
        out.write(buffer, (size_t)n);
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

// The same, while JUCE's message loop runs: a window of the process that owns
// the clipboard answers there.
inline std::string clipboardOfAnotherClientWhileJuceAnswers()
{
    std::string text;
    std::atomic<bool> done{false};
    std::thread reader(
        [&]
        {
            text = clipboardOfAnotherClient();
            done = true;
        });
    while (!done)
        runMessageLoopFor(5);
    reader.join();
    return text;
}
} // namespace zelvorin::test
