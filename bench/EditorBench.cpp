// The plug-in window's costs on the message thread: opening it and painting
// its first frame, a full repaint per theme in JUCE's software renderer, one
// timer tick while idle, revealing and animating, a huge paste into each text
// box, the OpenGL frames an idle window draws, and one clipboard poll with the
// clipboard's owner present, absent, slow, trickling and holding 4 MB, and
// copying the fix prompt after a 1.5 MB reply. Needs an X display (xvfb-run)
// and xclip for the owners and the other client.

#include "bench/BenchHome.h"
#include "core/Theme.h"
#include "core/ZelvorinProcessor.h"
#include "editor/background/DiscRenderer.h"
#include "editor/StepLoopRules.h"
#include "editor/background/StillBackground.h"
#include "editor/ZelvorinEditor.h"
#include "tests/support/RendererSupport.h"
#include "tests/support/TestClipboardOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace juce
{
// JUCE's own Linux message pump step; declared here because JUCE keeps it internal.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// A bare Xvfb has no window manager: X errors are logged, not fatal. libX11
// is loaded by name, as JUCE loads it.
void prepareX11()
{
    if (std::getenv("DISPLAY") == nullptr)
        return;
    if (auto* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
    {
        using Handler = int (*)(void*, void*);
        auto initThreads = reinterpret_cast<int (*)()>(dlsym(x11, "XInitThreads"));
        auto setHandler = reinterpret_cast<Handler (*)(Handler)>(dlsym(x11, "XSetErrorHandler"));
        if (initThreads != nullptr && setHandler != nullptr)
        {
            initThreads();
            setHandler([](void*, void*) { return 0; });
        }
    }
}

// Another X client owning the clipboard, started in the foreground so that
// the bench ends exactly the process it started.
class ClipboardOwner
{
public:
    explicit ClipboardOwner(const std::string& text)
    {
        file = juce::File::createTempFile(".txt");
        file.replaceWithData(text.data(), text.size());
        juce::ChildProcess shell;
        if (shell.start(juce::StringArray{"/bin/sh", "-c",
                                          "xclip -selection clipboard -quiet -i '" + file.getFullPathName() +
                                              "' >/dev/null 2>&1 & echo $!"}))
            pid = shell.readAllProcessOutput().trim().getIntValue();
        for (int tries = 0;
             tries < 300 && pid > 0 && ClipboardWatcher::readClipboardText().size() != text.size(); ++tries)
            juce::Thread::sleep(10);
    }

    ~ClipboardOwner()
    {
        if (pid > 0)
        {
            ::kill(pid, SIGCONT);
            ::kill(pid, SIGTERM);
            for (int tries = 0; tries < 200 && ::kill(pid, 0) == 0; ++tries)
                juce::Thread::sleep(5);
        }
        file.deleteFile();
    }

    void freeze() const { ::kill(pid, SIGSTOP); }
    bool started() const { return pid > 0; }

private:
    juce::File file;
    int pid = 0;
};

void runMessageLoopFor(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

struct Window
{
    explicit Window(ZelvorinProcessor& processor) : editor(processor, [this] { return time; }) {}

    void tick(double seconds)
    {
        time += seconds;
        editor.timerCallback();
    }

    double time = 1000.0;
    ZelvorinEditor editor;
};

double paintOnce(ZelvorinEditor& editor)
{
    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true,
                      juce::SoftwareImageType());
    juce::Graphics g(image);
    const auto start = Clock::now();
    editor.paintEntireComponent(g, true);
    return millisecondsSince(start);
}

void measureOpeningAndPainting(ZelvorinProcessor& processor)
{
    std::printf("Opening and painting (1000 x 640, software renderer), milliseconds\n");
    std::printf("%-10s %12s %14s %16s %18s\n", "theme", "construct", "first paint", "full repaint",
                "still (worker)");
    for (const int id : getThemeIds())
    {
        processor.presetLibrary.setLook(getTheme(id).key);
        std::vector<double> constructs, firsts, repaints;
        for (int run = 0; run < 5; ++run)
        {
            const auto start = Clock::now();
            Window window(processor);
            constructs.push_back(millisecondsSince(start));
            window.tick(3.0); // past the reveal
            firsts.push_back(paintOnce(window.editor));
            // Later repaints draw the software still picture once the worker has made it.
            for (int i = 0; i < 400 && window.editor.stillBackground.isNull(); ++i)
                runMessageLoopFor(5);
            for (int i = 0; i < 10; ++i)
                repaints.push_back(paintOnce(window.editor));
        }
        const auto start = Clock::now();
        (void)renderStillBackground(id, 1000, 640, makeStillDiscState(1.0f, id));
        const double still = millisecondsSince(start);
        std::printf("%-10s %12.2f %14.2f %16.2f %18.1f\n", getTheme(id).key.toRawUTF8(), median(constructs),
                    median(firsts), median(repaints), still);
    }
    processor.presetLibrary.setLook("disc");
}

void measureTicks(ZelvorinProcessor& processor)
{
    std::printf("\nOne timer tick on the message thread (painting follows later), microseconds\n");

    auto timeTicks = [](Window& window, int count, const std::function<void()>& before)
    {
        std::vector<double> ticks;
        for (int i = 0; i < count; ++i)
        {
            if (before)
                before();
            const auto start = Clock::now();
            window.tick(1.0 / 30.0);
            ticks.push_back(millisecondsSince(start) * 1000.0);
        }
        return median(ticks);
    };

    {
        Window window(processor);
        std::vector<double> ticks;
        for (int i = 0; i < 60 && window.editor.revealing; ++i)
        {
            const auto start = Clock::now();
            window.tick(1.0 / 30.0);
            ticks.push_back(millisecondsSince(start) * 1000.0);
        }
        std::printf("%-34s %10.1f\n", "revealing", median(ticks));
    }

    Window window(processor);
    window.tick(3.0);
    std::printf("%-34s %10.1f\n", "idle", timeTicks(window, 300, {}));

    auto& editor = window.editor;
    const double animating =
        timeTicks(window, 300,
                  [&]
                  {
                      // Keeps the composer moving between its two forms.
                      if (std::abs(editor.composerLayout.current - editor.composerLayout.target) < 1.0e-4f)
                      {
                          editor.composerLayout.from = editor.composerLayout.current;
                          editor.composerLayout.target = 1.0f - editor.composerLayout.target;
                          editor.composerLayout.startTime = window.time;
                      }
                  });
    std::printf("%-34s %10.1f\n", "animating the composer", animating);

    processor.hostPlaying = true;
    std::printf("%-34s %10.1f\n", "sound playing (scope analysis)", timeTicks(window, 300, {}));
    processor.hostPlaying = false;
}

// A chat transcript with Windows line breaks, as browsers put it on the clipboard.
juce::String transcript(int length)
{
    const juce::String lines = "User: make it warmer, like tape, but not muddy.\r\n"
                               "Assistant: try a gentle saturation.\r\n";
    return juce::String::repeatedString(lines, length / lines.length() + 1).substring(0, length);
}

// One paste into each of the window's text boxes, then one paint of the box.
// A paste is laid out at once, and painted on the OpenGL thread under the
// message lock: both block the window.
void measureTextBoxes(ZelvorinProcessor& processor)
{
    std::printf("\nOne paste into a text box, then one paint of it, milliseconds\n");
    std::printf("%-34s %10s %10s %10s %10s\n", "box and text", "pasted", "kept", "paste", "paint");

    Window window(processor);
    window.tick(3.0);
    auto& editor = window.editor;
    editor.showCodePanel(true);
    editor.popover.nameBox.setBounds(0, 0, 300, 40);

    auto measure = [](juce::TextEditor& box, const char* name, const juce::String& text, int runs = 3)
    {
        std::vector<double> pastes, paints;
        for (int run = 0; run < runs; ++run)
        {
            box.setText({}, false);
            auto start = Clock::now();
            box.insertTextAtCaret(text);
            pastes.push_back(millisecondsSince(start));
            juce::Image image(juce::Image::ARGB, box.getWidth(), box.getHeight(), true,
                              juce::SoftwareImageType());
            juce::Graphics g(image);
            start = Clock::now();
            box.paintEntireComponent(g, true);
            paints.push_back(millisecondsSince(start));
        }
        std::printf("%-34s %10d %10d %10.2f %10.2f\n", name, text.length(), box.getTotalNumChars(),
                    median(pastes), median(paints));
    };

    const auto huge = transcript(4 * 1024 * 1024);
    measure(editor.requestBox, "request, 4 MB transcript", huge);
    measure(editor.codeBox, "code, 4 MB transcript", huge);
    measure(editor.popover.nameBox, "preset name, 4 MB transcript", huge);

    const juce::String line = "g = hslider(\"gain [unit:dB]\", -6, -60, 12, 0.1) : ba.db2linear : si.smoo;\n";
    const auto code = juce::String::repeatedString(line, 65536 / line.length() + 1).substring(0, 65536);
    measure(editor.codeBox, "code, 64 KB of code", code);
    measure(editor.codeBox, "code, 64 KB of code, CR LF", code.replace("\n", "\r\n").substring(0, 65536));

    // For comparison: a JUCE box without a limit, which replaces every CR LF
    // by copying the whole text.
    juce::TextEditor unlimited;
    unlimited.setMultiLine(true, true);
    unlimited.setBounds(editor.requestBox.getBounds());
    measure(unlimited, "JUCE box alone, 300 KB transcript", transcript(300000), 1);
}

// OpenGL frames per second of an open window with an effect and no sound,
// on its own timer and clock, after the reveal.
void measureIdleFrames(ZelvorinProcessor& processor)
{
    std::printf("\nOpenGL frames per second, window open with an effect, no sound (3 s each)\n");
    if (!isOpenGLAvailable())
    {
        std::printf("no OpenGL on this display: skipped\n");
        return;
    }

    ZelvorinEditor editor(processor);
    editor.addToDesktop(0);
    editor.setVisible(true);
    zelvorin::test::CountingRenderer counter(editor.renderer);
    counter.countFramesOf(editor.glContext, editor);
    for (int i = 0; i < 600 && editor.revealing; ++i)
        runMessageLoopFor(10);
    runMessageLoopFor(500);

    std::printf("%-40s %10s %14s\n", "", "frames/s", "CPU, % of core");
    auto framesPerSecond = [&](const char* name)
    {
        runMessageLoopFor(500);
        const int before = counter.frames;
        const auto start = Clock::now();
        const auto cpuStart = std::clock(); // every thread of the process, Mesa's included
        runMessageLoopFor(3000);
        const double seconds = millisecondsSince(start) / 1000.0;
        const double cpu = (double)(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        std::printf("%-40s %10.1f %14.1f\n", name, (counter.frames - before) / seconds,
                    100.0 * cpu / seconds);
    };

    framesPerSecond("moving background (timer at 10 Hz)");
    editor.handleMenuResult(102);
    framesPerSecond("still mode");
    editor.handleMenuResult(101);

    editor.glContext.detach();
    editor.glContext.setRenderer(&editor.renderer);
}

void measureClipboard(ZelvorinProcessor& processor)
{
    std::printf("\nOne clipboard poll: message-thread time and time until the answer, milliseconds\n");
    std::printf("%-26s %14s %14s %18s\n", "clipboard", "message thread", "answer", "JUCE's own read");

    Window window(processor);
    auto& editor = window.editor;
    window.tick(3.0);
    editor.awaitingReply = 1;

    double handling = 0.0;
    editor.clipboard.onResult = [&](const ClipboardWatcher::Reading& reading)
    {
        const auto start = Clock::now();
        editor.clipboardRead(reading);
        handling += millisecondsSince(start);
    };

    // JUCE's own reads come after ours: JUCE gives up on a transfer in chunks,
    // which leaves xclip waiting on it and answering no one else.
    // beforeEachRun, when given, sets up the owner afresh for each poll.
    auto poll = [&](const char* name, bool compareWithJuce, std::function<void()> beforeEachRun = {})
    {
        std::vector<double> messageThread, answers, juceReads;
        for (int run = 0; run < 5; ++run)
        {
            if (beforeEachRun)
                beforeEachRun();
            handling = 0.0;
            editor.replyReady = run % 2 == 0; // so every answer changes the caption
            const auto start = Clock::now();
            editor.pollClipboard();
            const double request = millisecondsSince(start);
            while (editor.clipboard.isReading())
                runMessageLoopFor(1);
            answers.push_back(millisecondsSince(start));
            messageThread.push_back(request + handling);
        }
        for (int run = 0; compareWithJuce && run < 5; ++run)
        {
            const auto juceStart = Clock::now();
            (void)juce::SystemClipboard::getTextFromClipboard();
            juceReads.push_back(millisecondsSince(juceStart));
        }
        if (compareWithJuce)
            std::printf("%-26s %14.3f %14.2f %18.2f\n", name, median(messageThread), median(answers),
                        median(juceReads));
        else
            std::printf("%-26s %14.3f %14.2f %18s\n", name, median(messageThread), median(answers), "-");
    };

    const std::string reply = "Here it is:\n```faust\nprocess = *(0.5), *(0.5);\n```\n";
    {
        ClipboardOwner owner(reply);
        if (!owner.started())
        {
            std::printf("xclip is not available: clipboard polls skipped\n");
            return;
        }
        poll("owner present, reply", true);
    }
    {
        ClipboardOwner gone("x");
    }
    poll("no owner", true);
    {
        std::string transcript;
        while (transcript.size() < 4 * 1024 * 1024)
            transcript += "User: warmer, like tape, but not muddy. Assistant: try a gentle saturation.\n";
        transcript += reply;
        ClipboardOwner owner(transcript);
        poll("owner present, 4 MB", true);
    }
    {
        ClipboardOwner owner(reply);
        owner.freeze();
        // JUCE's own read would block the message thread here; it is not timed.
        poll("owner that never answers", false);
    }
    {
        // One byte every 100 ms for ever: the read ends at its one deadline. A new
        // owner each time, as this one serves one reader at a time.
        std::unique_ptr<zelvorin::test::TestClipboardOwner> owner;
        poll("owner that trickles", false,
             [&]
             {
                 owner.reset();
                 owner = std::make_unique<zelvorin::test::TestClipboardOwner>("trickle", reply, 100);
             });
    }
}

// After a 1.5 MB reply fails its size check: the step button's copy of the fix
// prompt on the message thread, and another client's read of it; then a text of
// the reply's own size, which goes out in pieces.
void measureFixPromptCopy(ZelvorinProcessor& processor)
{
    std::printf("\nCopying after a 1.5 MB reply: message-thread time and another client's whole read\n");
    std::printf("%-26s %14s %14s %14s\n", "text", "bytes", "message thread", "read by xclip");

    std::string code = "process = *(0.5), *(0.5);\n";
    while (code.size() < 1500 * 1000)
        code += "// a long comment that makes the code far too large to build\n";
    processor.requestBuild(code, "bench");
    for (int i = 0; i < 2000 && processor.getStatus().kind == Status::building; ++i)
        runMessageLoopFor(5);
    runMessageLoopFor(50);

    Window window(processor);
    auto& editor = window.editor;
    window.tick(3.0);

    const auto readByXclip = [](std::string& text)
    {
        std::atomic<bool> done{false};
        const auto start = Clock::now();
        std::thread reader(
            [&]
            {
                text = zelvorin::test::clipboardOfAnotherClient();
                done = true;
            });
        while (!done)
            runMessageLoopFor(1);
        reader.join();
        return millisecondsSince(start);
    };

    const auto measure = [&](const char* name, const std::function<void()>& copy, const std::string& expected)
    {
        std::vector<double> messageThread, reads;
        bool whole = true;
        for (int run = 0; run < 5; ++run)
        {
            const auto start = Clock::now();
            copy();
            messageThread.push_back(millisecondsSince(start));
            std::string text;
            reads.push_back(readByXclip(text));
            whole = whole && text == expected;
            // Back to the step that copies the fix prompt.
            editor.awaitingReply = 0;
            editor.updateActionButton();
        }
        std::printf("%-26s %14zu %14.2f %14.2f%s\n", name, expected.size(), median(messageThread),
                    median(reads), whole ? "" : "  (not read whole!)");
    };

    if (editor.actionStep != StepLoopRules::copyFixPrompt)
    {
        std::printf("the window does not offer the fix prompt: skipped\n");
        return;
    }
    const auto fixPrompt = processor.makeFixPrompt().toStdString();
    measure("fix prompt", [&] { editor.onActionButton(); }, fixPrompt);
    measure("1.5 MB text, in pieces", [&] { ClipboardWatcher::copyText(juce::String(code)); }, code);
}
} // namespace

int main()
{
    if (std::getenv("DISPLAY") == nullptr)
    {
        std::printf("EditorBench needs an X display: run it under xvfb-run\n");
        return 0;
    }
    prepareX11();
    return zelvorin::bench::runInIsolatedHome([](const std::filesystem::path&) {
        ZelvorinProcessor processor;
        while (processor.presetLibrary.getHowItWorksShown() < 2)
            processor.presetLibrary.markHowItWorksShown();
        // An effect with two controls, so the window shows its cards.
        processor.requestBuild("a = hslider(\"a\", 0.25, 0, 1, 0.01);\n"
                               "b = hslider(\"b\", 200, 100, 1100, 1);\n"
                               "process = *(a), *(b / 1000);",
                               "bench");
        for (int i = 0; i < 2000 && processor.getStatus().kind == Status::building; ++i)
            runMessageLoopFor(5);
        runMessageLoopFor(50);
        measureOpeningAndPainting(processor);
        measureTicks(processor);
        measureTextBoxes(processor);
        measureIdleFrames(processor);
        measureClipboard(processor);
        measureFixPromptCopy(processor);
        return 0;
    });
}
