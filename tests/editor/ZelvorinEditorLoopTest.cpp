// The whole loop in the real window with the real X clipboard: other clients
// own the clipboard through xclip, as a browser would.
#include "editor/ZelvorinEditorTestSupport.h"
#include "editor/StepLoopRules.h"
#include "pipeline/Utf8Text.h"

#include <atomic>
#include <csignal>
#include <thread>

using namespace zelvorin::test;

namespace
{
// The clipboard's text as another client reads it. The window may be the
// owner, so its message loop runs meanwhile.
std::string readWhileTheWindowAnswers()
{
    std::string text;
    std::atomic<bool> done{false};
    std::thread reader(
        [&]
        {
            text = ClipboardWatcher::readClipboardText();
            done = true;
        });
    while (!done)
        runMessageLoopFor(5);
    reader.join();
    return text;
}

// Another X client that owns a selection with the given text until it ends.
// Started in the foreground (-quiet), so the test ends exactly the process it started.
class ClipboardOwner
{
public:
    explicit ClipboardOwner(const std::string& text, const juce::String& selection = "clipboard")
    {
        file = juce::File::createTempFile(".txt");
        file.replaceWithData(text.data(), text.size());
        juce::ChildProcess shell;
        const auto command = "xclip -selection " + selection + " -quiet -i '" + file.getFullPathName() +
                             "' >/dev/null 2>&1 & echo $!";
        if (shell.start(juce::StringArray{"/bin/sh", "-c", command}))
            pid = shell.readAllProcessOutput().trim().getIntValue();
        // Ready once a reader gets the text back, as the reader makes it well-formed.
        const auto expected = zelvorin::wellFormedText(withLineFeeds(text));
        for (int tries = 0; tries < 200 && pid > 0; ++tries)
        {
            if (selection != "clipboard" || readWhileTheWindowAnswers() == expected)
                break;
            juce::Thread::sleep(10);
        }
        if (selection != "clipboard")
            juce::Thread::sleep(200);
    }

    ~ClipboardOwner() { end(); }

    // Stops answering, like an application that hangs.
    void freeze() const
    {
        if (pid > 0)
            ::kill(pid, SIGSTOP);
    }

    void end()
    {
        if (pid > 0)
        {
            ::kill(pid, SIGCONT);
            ::kill(pid, SIGTERM);
            for (int tries = 0; tries < 200 && ::kill(pid, 0) == 0; ++tries)
                juce::Thread::sleep(5);
            pid = 0;
        }
        file.deleteFile();
    }

    static std::string withLineFeeds(std::string text)
    {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                out.push_back(text[i]);
        return out;
    }

private:
    juce::File file;
    int pid = 0;
};

class ZelvorinEditorLoop : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
        finishReveal();
    }

    // Lets the window's reads finish (a press may wait for two reads to their
    // deadline); the timer keeps ticking meanwhile.
    void finishReads()
    {
        const auto limit = juce::Time::getMillisecondCounter() + 3 * ClipboardWatcher::timeoutMilliseconds;
        while ((editor->clipboard.isReading() || editor->pasteRequested) &&
               juce::Time::getMillisecondCounter() < (juce::uint32)limit)
        {
            runMessageLoopFor(5);
            advance(0.01, 0.01);
        }
        runQueuedMessages();
    }

    void pollOnce()
    {
        advance(0.61);
        finishReads();
    }

    void pressStepButton()
    {
        editor->actionButton.triggerClick();
        runQueuedMessages();
        finishReads();
    }

    void typeRequest(const juce::String& text)
    {
        editor->requestBox.setText(text, true);
        runQueuedMessages();
    }

    static std::string replyWith(const std::string& code)
    {
        return "Here is your effect.\r\n\r\n```faust\r\n" + code + "\r\n```\r\n\r\nEnjoy!";
    }
};

TEST_F(ZelvorinEditorLoop, PromptOutReplyInBuildAndFixPrompt)
{
    auto& e = *editor;
    EXPECT_EQ(e.actionButton.getButtonText(), "Copy prompt");

    typeRequest("  Make the drums ring like bells ");
    pressStepButton();
    EXPECT_EQ(e.awaitingReply, 1);
    EXPECT_EQ(juce::String(readWhileTheWindowAnswers()),
              processor->makePrompt("Make the drums ring like bells"));

    // The prompt pasted straight back holds no code: refused by the poll and by the button.
    {
        ClipboardOwner echo(processor->makePrompt("Make the drums ring like bells").toStdString());
        pollOnce();
        EXPECT_FALSE(e.replyReady);
        EXPECT_EQ(e.actionButton.compactCaption, "Paste reply");
        pressStepButton();
        EXPECT_EQ(e.awaitingReply, 1);
        EXPECT_TRUE(e.callout.isVisible());
        EXPECT_EQ(e.callout.title, "No effect code on your clipboard yet");
    }

    // A reply with a faust block, CR LF line ends: "Build reply" at the next poll.
    ClipboardOwner reply(replyWith(effects::twoControls));
    pollOnce();
    EXPECT_TRUE(e.replyReady);
    EXPECT_EQ(e.actionButton.getButtonText(), "Build reply");
    EXPECT_FALSE(e.callout.isVisible());
    EXPECT_EQ(e.heading, "The reply is ready");

    pressStepButton();
    EXPECT_EQ(e.actionStep, StepLoopRules::building);
    EXPECT_EQ(e.actionButton.compactCaption, StepLoopRules::buildingCaption());
    EXPECT_TRUE(e.buildPending);
    EXPECT_EQ(e.codeBox.getText(), juce::String(effects::twoControls) + "\n");
    EXPECT_TRUE(waitForBuild(*processor));
    ASSERT_TRUE(runQueuedMessages());

    EXPECT_EQ(e.statusKind, Status::ready);
    EXPECT_EQ(e.stateWord, "On");
    EXPECT_FALSE(e.buildPending);
    EXPECT_TRUE(e.cards[0]->isVisible());
    EXPECT_TRUE(e.cards[1]->isVisible());
    EXPECT_FALSE(e.cards[2]->isVisible());
    EXPECT_EQ(e.cards[0]->label, "a");
    EXPECT_EQ(e.requestBox.getText(), "");
    advance(0.6);
    EXPECT_EQ(e.composerLayout.current, 0.0f);
    EXPECT_EQ(e.actionButton.getButtonText(), "Copy prompt");

    // A reply whose code fails: the button offers the fix prompt, which carries the code and the report.
    typeRequest("Make it shimmer");
    pressStepButton();
    ClipboardOwner failing(replyWith(effects::doesNotCompile));
    pollOnce();
    EXPECT_TRUE(e.replyReady);
    pressStepButton();
    EXPECT_TRUE(waitForBuild(*processor));
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_EQ(e.statusKind, Status::failed);
    EXPECT_EQ(e.actionStep, StepLoopRules::copyFixPrompt);
    advance(0.6);
    EXPECT_EQ(e.actionButton.getButtonText(), "Copy fix prompt");
    EXPECT_TRUE(e.detailsPanel.isVisible());

    // One letter changed turns it back into "Copy prompt"; undoing it brings the fix prompt back.
    typeRequest("Make it shimmerr");
    EXPECT_EQ(e.actionButton.getButtonText(), "Copy prompt");
    typeRequest("Make it shimmer");
    EXPECT_EQ(e.actionButton.getButtonText(), "Copy fix prompt");

    pressStepButton();
    const juce::String fixPrompt(readWhileTheWindowAnswers());
    EXPECT_EQ(fixPrompt, processor->makeFixPrompt());
    EXPECT_TRUE(fixPrompt.contains("nonexistent_thing"));
    EXPECT_TRUE(fixPrompt.contains(processor->getStatus().details.trim()));
    EXPECT_EQ(e.callout.title, "Fix prompt copied");
    EXPECT_EQ(e.awaitingReply, 1);
}

TEST_F(ZelvorinEditorLoop, ClearingTheClipboardTurnsBuildReplyBackAndEditRequestLeavesTheWait)
{
    auto& e = *editor;
    typeRequest("Tape wobble delay");
    pressStepButton();
    {
        ClipboardOwner reply(replyWith(effects::half));
        pollOnce();
        EXPECT_EQ(e.actionButton.getButtonText(), "Build reply");
    }
    ClipboardOwner noCode("Sorry, I can't help with that.");
    pollOnce();
    EXPECT_EQ(e.actionButton.getButtonText(), "Paste reply");

    e.editRequestButton.onClick();
    EXPECT_EQ(e.awaitingReply, 0);
    advance(0.6);
    EXPECT_EQ(e.actionButton.getButtonText(), "Copy prompt");
    EXPECT_TRUE(e.requestBox.isVisible());
}

TEST_F(ZelvorinEditorLoop, SelectedTextAndAnOwnerThatNeverAnswersAreNotAReply)
{
    auto& e = *editor;
    typeRequest("Gate the reverb to 1/16 notes");
    pressStepButton();

    // No client owns the clipboard, and code is merely selected elsewhere: it is not taken.
    ClipboardOwner("gone").end();
    EXPECT_EQ(ClipboardWatcher::readClipboardText(), "");
    ClipboardOwner selected(replyWith(effects::half), "primary");
    pollOnce();
    EXPECT_FALSE(e.replyReady);
    EXPECT_EQ(e.actionButton.getButtonText(), "Paste reply");

    // An owner that hangs: the window keeps ticking while the read waits, and the press says why.
    ClipboardOwner hanging(replyWith(effects::half));
    hanging.freeze();
    advance(0.61);
    EXPECT_TRUE(e.clipboard.isReading());
    for (int i = 0; i < 10; ++i)
        advance(0.1);
    pressStepButton();
    EXPECT_FALSE(e.replyReady);
    EXPECT_EQ(e.awaitingReply, 1);
    EXPECT_EQ(e.callout.title, "Your clipboard didn't answer in time");
}

TEST_F(ZelvorinEditorLoop, FourMegabytesOfTranscriptWithAndWithoutCode)
{
    auto& e = *editor;
    typeRequest("Glue for the drum bus");
    pressStepButton();

    std::string transcript;
    const std::string line =
        "User: make it warmer \xe2\x80\x94 like tape \xf0\x9f\x8e\xb8, but not muddy.\r\n";
    while (transcript.size() < 4 * 1024 * 1024)
        transcript += line;
    transcript += "\xff\xfe broken UTF-8 \xc3\r\n";

    {
        ClipboardOwner chat(transcript);
        pollOnce();
        EXPECT_FALSE(e.replyReady);
        EXPECT_EQ(e.actionButton.getButtonText(), "Paste reply");
    }

    ClipboardOwner chatWithCode(transcript + replyWith(effects::half));
    pollOnce();
    EXPECT_TRUE(e.replyReady);
    pressStepButton();
    EXPECT_TRUE(waitForBuild(*processor));
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_EQ(e.statusKind, Status::ready);
}

TEST_F(ZelvorinEditorLoop, CardsMoveTheHostParameterAndFollowAutomation)
{
    auto& e = *editor;
    build(effects::twoControls);
    ASSERT_TRUE(runQueuedMessages());
    auto& card = *e.cards[0];
    auto& parameter = *processor->parameters.getParameter("knob1");
    const float before = parameter.getValue();

    // A drag upwards with the mouse, through the X server.
    const auto centre = card.knob.localPointToGlobal(card.knob.getLocalBounds().getCentre());
    auto xdotool = [](const juce::String& arguments)
    {
        juce::ChildProcess process;
        if (process.start("xdotool " + arguments))
            process.waitForProcessToFinish(5000);
    };
    xdotool("mousemove " + juce::String(centre.x) + " " + juce::String(centre.y) + " mousedown 1");
    runMessageLoopFor(50);
    for (int step = 1; step <= 6; ++step)
    {
        xdotool("mousemove " + juce::String(centre.x) + " " + juce::String(centre.y - 10 * step));
        runMessageLoopFor(30);
    }
    xdotool("mouseup 1");
    runMessageLoopUntil(
        [&] { return parameter.getValue() > before + 0.2f && !card.knob.isMouseButtonDown(); }, 10000);
    EXPECT_GT(parameter.getValue(), before + 0.2f);
    EXPECT_NEAR(card.knob.getValue(), parameter.getValue(), 1.0e-4);

    // Host automation moves the card.
    parameter.setValueNotifyingHost(0.1f);
    runMessageLoopUntil([&] { return std::abs(card.knob.getValue() - 0.1) < 1.0e-3; }, 10000);
    EXPECT_NEAR(card.knob.getValue(), 0.1, 1.0e-3);
}
} // namespace
