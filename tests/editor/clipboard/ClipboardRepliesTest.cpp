// Replies that reach the window in odd ways: with ill-formed bytes, from
// clipboard owners that answer late, slowly, with too much or with no text, and
// prompts too large for a plain clipboard answer. The owners are the tests' own
// X program (tests/tools/ClipboardTestOwner.cpp); another client reads what
// the window copied through xclip.
#include "editor/ZelvorinEditorTestSupport.h"
#include "editor/StepLoopRules.h"
#include "editor/clipboard/ClipboardServer.h"

#include "core/JsonReader.h"
#include "support/CraftedStates.h"
#include "support/TestClipboardOwner.h"
#include "pipeline/Utf8Text.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace zelvorin::test;

namespace
{
using TestOwner = TestClipboardOwner;

class ClipboardReplies : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
        finishReveal();
    }

    // Runs the message loop and the window's timer until the window's read has
    // come back (a press may wait for two reads to their deadline); returns
    // the real time it took. onTick runs at each step of the clock.
    double finishReads(const std::function<void()>& onTick = {})
    {
        const auto start = std::chrono::steady_clock::now();
        const auto limit = start + std::chrono::milliseconds(3 * ClipboardWatcher::timeoutMilliseconds);
        while ((editor->clipboard.isReading() || editor->pasteRequested) &&
               std::chrono::steady_clock::now() < limit)
        {
            runMessageLoopFor(5);
            advance(0.01, 0.01);
            if (onTick)
                onTick();
        }
        runQueuedMessages();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void press()
    {
        editor->actionButton.triggerClick();
        runQueuedMessages();
    }

    // Describes an effect and copies its prompt: the loop then waits for the reply.
    void startWaiting()
    {
        editor->requestBox.setText("Tape echo", true);
        press();
        ASSERT_EQ(editor->awaitingReply, 1);
    }

    std::string builtSource() const { return processor->getSource().toStdString(); }

    // A reply of 1.5 MB, taken in pieces and rightly refused for its size: the
    // build fails and the window offers the fix prompt. The reply's code.
    void failAHugeReply(std::string& code)
    {
        code = "process = *(0.5), *(0.5);\n";
        while (code.size() < 1500 * 1000)
            code += "// a long comment that makes the code far too large to build\n";
        ASSERT_NO_FATAL_FAILURE(startWaiting());
        TestOwner reply("incr", "```faust\n" + code + "```\n");
        ASSERT_TRUE(reply.started);
        press();
        finishReads();
        ASSERT_TRUE(waitForBuild(*processor));
        ASSERT_TRUE(runQueuedMessages());
        ASSERT_EQ(processor->getStatus().kind, Status::failed);
        ASSERT_EQ(editor->actionStep, StepLoopRules::copyFixPrompt);
    }
};

const std::string replacement = "\xef\xbf\xbd";

// Wherever ill-formed bytes enter (a reply on the clipboard, a preset file, the
// host's saved state), the code that is built, shown, saved as a preset and
// restored by the host is one and the same well-formed text.
TEST_F(ClipboardReplies, IllFormedBytesReadTheSameWhereverTheyEnter)
{
    const std::string play = "process = *(0.5), *(0.5);\n";
    const std::string label = "g = hslider(\"g%s\", 0.5, 0, 1, 0.01);\nprocess = *(g), *(g);\n";
    const auto withLabel = [&](const std::string& bytes)
    {
        auto code = label;
        return code.replace(code.find("%s"), 2, bytes);
    };
    struct Bytes
    {
        const char* name;
        std::string code;
    };
    const Bytes codes[] = {
        {"a lone lead byte in a comment", "// Tape echo \xf0 warm\n" + play},
        {"an overlong form in a comment", "// Tape echo \xc0\xaf warm\n" + play},
        {"a lone lead byte in a label", withLabel("\xf0")},
        {"a surrogate in a label", withLabel("\xed\xa0\x80")},
        {"a sequence cut at the end", play + "// the end \xe2\x82"},
    };

    const auto escaped = [](const std::string& code, bool json)
    {
        std::string out;
        for (const char c : code)
        {
            if (c == '"')
                out += json ? "\\\"" : "&quot;";
            else if (c == '\n')
                out += json ? "\\n" : "&#10;";
            else if (c == '&' && !json)
                out += "&amp;";
            else
                out += c;
        }
        return out;
    };

    enum class Entry
    {
        clipboard,
        presetFile,
        state
    };
    for (const auto entry : {Entry::clipboard, Entry::presetFile, Entry::state})
    {
        for (const auto& c : codes)
        {
            const auto where = juce::String(c.name) + (entry == Entry::clipboard    ? " on the clipboard"
                                                       : entry == Entry::presetFile ? " in a preset file"
                                                                                    : " in a saved state");
            processor->clearEffect();
            ASSERT_TRUE(runQueuedMessages());

            if (entry == Entry::clipboard)
            {
                startWaiting();
                TestOwner owner("plain", c.code);
                ASSERT_TRUE(owner.started);
                press();
                finishReads();
            }
            else if (entry == Entry::presetFile)
            {
                const auto file = juce::File::createTempFile(".zelvorin");
                const auto json = "{\"schemaVersion\": 2, \"name\": \"Bad Bytes\", \"source\": \"" +
                                  escaped(c.code, true) + "\"}";
                file.replaceWithData(json.data(), json.size());
                juce::String error;
                ASSERT_TRUE(processor->loadPresetJson(readJsonFile(file), error)) << where << error;
                file.deleteFile();
            }
            else
            {
                // The source and the base source both carry the bytes.
                auto xml = writtenState("@SOURCE@")->toString().toStdString();
                for (auto at = xml.find("@SOURCE@"); at != std::string::npos; at = xml.find("@SOURCE@"))
                    xml.replace(at, 8, escaped(c.code, false));
                const auto state = binaryState(xml);
                processor->setStateInformation(state.getData(), (int)state.getSize());
            }
            ASSERT_TRUE(waitForBuild(*processor)) << where;
            ASSERT_TRUE(runQueuedMessages()) << where;

            const auto built = builtSource();
            EXPECT_EQ(processor->getStatus().kind, Status::ready) << where << processor->getStatus().details;
            EXPECT_TRUE(zelvorin::isWellFormedText(built)) << where;
            EXPECT_NE(built.find(replacement), std::string::npos) << where;
            EXPECT_NE(built.find("process = "), std::string::npos) << where;
            EXPECT_EQ(editor->codeBox.getText().toStdString(), built) << where;

            juce::String error;
            const auto id = processor->presetLibrary.saveUserPreset(processor->currentPresetJson("Bad Bytes"),
                                                                    "Bad Bytes", error);
            ASSERT_TRUE(id.isNotEmpty()) << where << error;
            const auto* saved = processor->presetLibrary.findPreset(id);
            ASSERT_NE(saved, nullptr) << where;
            EXPECT_EQ(readJsonFile(saved->file)["source"].toString().toStdString(), built) << where;
            ASSERT_TRUE(processor->presetLibrary.deleteUserPreset(id, error)) << where;

            juce::MemoryBlock hostState;
            processor->getStateInformation(hostState);
            ZelvorinProcessor restored;
            restored.setStateInformation(hostState.getData(), (int)hostState.getSize());
            ASSERT_TRUE(waitForBuild(restored));
            EXPECT_EQ(restored.getSource().toStdString(), built) << where;
        }
    }
}

//==============================================================================
// The owner before answers the window's request late, after the read gave up
// and a new owner holds the reply: only the new owner's answer is built.
TEST_F(ClipboardReplies, AnAnswerToAnEarlierRequestIsNeverTaken)
{
    startWaiting();
    TestOwner before("delay", "process = *(0.25), *(0.25);", ClipboardWatcher::timeoutMilliseconds + 1000);
    ASSERT_TRUE(before.started);
    press();
    TestOwner now("delay", "process = *(0.75), *(0.75);", 1000);
    ASSERT_TRUE(now.started);

    finishReads();
    EXPECT_EQ(editor->callout.title, "Your clipboard didn't answer in time");
    EXPECT_EQ(editor->awaitingReply, 1);

    // The earlier owner answers while the window waits for the new one.
    press();
    finishReads();
    ASSERT_TRUE(waitForBuild(*processor));
    EXPECT_EQ(builtSource(), "process = *(0.75), *(0.75);\n");
}

// An owner that trickles its text one byte at a time cannot hold the reader:
// the whole read has one deadline, the window says why it found nothing, and
// the next press asks the clipboard afresh.
TEST_F(ClipboardReplies, ATrickleEndsAtOneDeadlineForTheWholeRead)
{
    startWaiting();
    {
        TestOwner trickle("trickle", "process = *(0.25), *(0.25);", 100);
        ASSERT_TRUE(trickle.started);
        press();
        const auto seconds = finishReads();
        EXPECT_LT(seconds, ClipboardWatcher::timeoutMilliseconds / 1000.0 + 1.0);
        EXPECT_EQ(editor->callout.title, "Your clipboard didn't answer in time");
        EXPECT_EQ(editor->awaitingReply, 1);
        saveSnapshot(snapshot(), "callout-clipboard-slow");
    }

    TestOwner reply("plain", "process = *(0.75), *(0.75);");
    press();
    finishReads();
    ASSERT_TRUE(waitForBuild(*processor));
    EXPECT_EQ(builtSource(), "process = *(0.75), *(0.75);\n");
}

// A program that takes a few seconds to hand the reply over is read, while a
// poll was already waiting for it when the step button was pressed; until it
// answers, the window says that it is reading.
TEST_F(ClipboardReplies, AnOwnerThatTakesSecondsIsRead)
{
    const auto reading = juce::String::fromUTF8("Reading your clipboard\xe2\x80\xa6");
    for (const int milliseconds : {2500, 4000})
    {
        const auto code = "process = *(0." + std::to_string(milliseconds) + "), *(0.5);";
        startWaiting();
        TestOwner owner("delay", "```faust\n" + code + "\n```\n", milliseconds);
        ASSERT_TRUE(owner.started);
        advance(0.61);
        ASSERT_TRUE(editor->clipboard.isReading());
        press();

        bool saidReading = false;
        finishReads(
            [&]
            {
                if (saidReading || !editor->callout.isVisible() || editor->callout.title != reading)
                    return;
                saidReading = true;
                saveSnapshot(snapshot(), "callout-clipboard-reading");
            });
        EXPECT_TRUE(saidReading) << milliseconds;
        ASSERT_TRUE(waitForBuild(*processor)) << milliseconds;
        EXPECT_EQ(builtSource(), code + "\n") << milliseconds << ": " << editor->callout.title;
    }
}

// While a program still hands the reply over in pieces, the window never
// says that the clipboard holds no code: the reply is built once it is whole.
TEST_F(ClipboardReplies, AReplyInSlowPiecesIsNeverTakenForNoCode)
{
    const std::string code = "process = *(0.5), *(0.5);";
    startWaiting();
    TestOwner owner("drip", "```faust\n" + code + "\n```\n", 50);
    ASSERT_TRUE(owner.started);
    advance(0.61);
    ASSERT_TRUE(editor->clipboard.isReading());
    press();

    bool saidNoCode = false;
    finishReads(
        [&]
        {
            saidNoCode = saidNoCode || (editor->callout.isVisible() &&
                                        editor->callout.title == "No effect code on your clipboard yet");
        });
    EXPECT_FALSE(saidNoCode);
    ASSERT_TRUE(waitForBuild(*processor));
    EXPECT_EQ(builtSource(), code + "\n");
}

// A paste pressed for before "Edit request" or before a new prompt was copied
// belongs to the old wait: when its read comes back it builds nothing and says nothing.
TEST_F(ClipboardReplies, ANewWaitStartsWithNothingPending)
{
    struct Case
    {
        const char* name;
        bool copyNewPrompt;
    };
    for (const Case c : {Case{"Edit request", false}, Case{"a new prompt copied", true}})
    {
        startWaiting();
        TestOwner slow("delay", "process = *(0.25), *(0.25);", 800);
        ASSERT_TRUE(slow.started);
        press();
        ASSERT_TRUE(editor->clipboard.isReading()) << c.name;

        editor->editRequestButton.triggerClick();
        ASSERT_TRUE(runQueuedMessages()) << c.name;
        if (c.copyNewPrompt)
            press();
        EXPECT_EQ(editor->awaitingReply, c.copyNewPrompt ? 1 : 0) << c.name;
        const auto calloutBefore = editor->callout.title;

        for (int i = 0; i < 300 && editor->clipboard.isReading(); ++i)
            runMessageLoopFor(5);
        runMessageLoopFor(50); // time for a late reply to be taken, which must not happen
        EXPECT_EQ(processor->getStatus().kind, Status::idle) << c.name;
        EXPECT_FALSE(editor->replyReady) << c.name << ": the clipboard holds the new prompt";
        EXPECT_TRUE(editor->codeBox.getText().isEmpty()) << c.name;
        EXPECT_EQ(editor->callout.title, calloutBefore) << c.name;
        editor->editRequestButton.triggerClick();
        ASSERT_TRUE(runQueuedMessages()) << c.name;
    }
}

// After a 1.5 MB reply, rightly refused for its size, the fix prompt the window
// says it copied is what another program reads, whole.
TEST_F(ClipboardReplies, AFixPromptAfterAHugeReplyIsReadWholeByAnotherProgram)
{
    std::string code;
    ASSERT_NO_FATAL_FAILURE(failAHugeReply(code));

    press();
    EXPECT_EQ(editor->callout.title, "Fix prompt copied");
    const auto fixPrompt = processor->makeFixPrompt().toStdString();
    EXPECT_EQ(clipboardOfAnotherClientWhileJuceAnswers(), fixPrompt);
    EXPECT_NE(fixPrompt.find("process = *(0.5), *(0.5);"), std::string::npos);
    EXPECT_LT(fixPrompt.size(), 200u * 1000u);

    // A text of that size, should the window ever copy one, goes in pieces.
    const auto large = fixPrompt + code;
    ASSERT_TRUE(ClipboardWatcher::copyText(large));
    EXPECT_EQ(clipboardOfAnotherClientWhileJuceAnswers(), large);
    runMessageLoopFor(20);
    EXPECT_EQ(clipboardOfAnotherClientWhileJuceAnswers(), large) << "read twice";
}

// A fix prompt too large for JUCE's own owner that nothing can serve (the
// server's connection is gone and no new one can be made) is not said to be
// copied: the window says the copy failed and offers it again, and another
// program pastes nothing of it. With the display back, the next press copies it.
TEST_F(ClipboardReplies, AFixPromptNothingServesIsSaidNotToBeCopied)
{
    std::string code;
    ASSERT_NO_FATAL_FAILURE(failAHugeReply(code));
    const auto fixPrompt = processor->makeFixPrompt().toStdString();
    ASSERT_GT(fixPrompt.size(), ClipboardServer::pieceBytes);

    // The environment stays as it is: the clipboard's threads read it.
    ClipboardServer::dropConnectionForTests();
    ClipboardServer::connectToDisplayForTests(":4711");
    press();
    ClipboardServer::connectToDisplayForTests(nullptr);
    EXPECT_EQ(editor->callout.title, "Couldn't copy the fix prompt");
    EXPECT_EQ(editor->callout.body, "Nothing was put on your clipboard. Press here to try again.");
    EXPECT_EQ(editor->awaitingReply, 0);
    EXPECT_EQ(editor->actionStep, StepLoopRules::copyFixPrompt);
    const auto pasted = clipboardOfAnotherClientWhileJuceAnswers();
    EXPECT_TRUE(pasted.empty()) << pasted.size() << " bytes pasted";

    press();
    EXPECT_EQ(editor->callout.title, "Fix prompt copied");
    EXPECT_EQ(editor->awaitingReply, 1);
    EXPECT_TRUE(clipboardOfAnotherClientWhileJuceAnswers() == fixPrompt);
}

// A clipboard too large to read says so, and its owner is let finish; an owner
// that answers with a number instead of text holds no reply.
TEST_F(ClipboardReplies, TooMuchTextOrNoTextIsNotAReply)
{
    // Pieces still come after the reader has stopped keeping the text: it
    // must take them all, or the owner waits for it and the read for its deadline.
    std::string huge = "```faust\nprocess = *(0.5), *(0.5);\n```\n";
    while (huge.size() <= ClipboardWatcher::maxBytes + 1024 * 1024)
        huge += std::string(1024 * 1024, ' ');
    struct Case
    {
        const char* mode;
        std::string text;
        const char* callout;
    };
    const Case cases[] = {
        {"incr", huge, "Your clipboard holds too much text"},
        {"wrongtype", "process = *(0.5), *(0.5);", "No effect code on your clipboard yet"},
    };
    startWaiting();
    for (const auto& c : cases)
    {
        TestOwner owner(c.mode, c.text);
        ASSERT_TRUE(owner.started) << c.mode;
        advance(0.61);
        finishReads();
        EXPECT_FALSE(editor->replyReady) << c.mode;
        press();
        finishReads();
        EXPECT_EQ(editor->callout.title, c.callout) << c.mode;
        if (std::string(c.mode) == "incr")
        {
            EXPECT_EQ(owner.nextTransfer(), "taken") << "the owner is left waiting for the reader";
        }
        saveSnapshot(snapshot(), juce::String("callout-clipboard-") + c.mode);
        EXPECT_EQ(editor->awaitingReply, 1) << c.mode;
        EXPECT_EQ(processor->getStatus().kind, Status::idle) << c.mode;
    }
}
} // namespace
