#pragma once

// The tests' own clipboard owner (tests/tools/ClipboardTestOwner.cpp), for
// owners that answer late, slowly, in pieces or with the wrong type.
#include <juce_core/juce_core.h>

#include <string>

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
        char ready[6] = {};
        started = started && process.readProcessOutput(ready, 5) == 5 && juce::String(ready) == "ready";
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

private:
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
} // namespace zelvorin::test
