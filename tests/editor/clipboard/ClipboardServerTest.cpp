// The window's large copies as other programs paste them: through the real X
// clipboard, from the clipboard server's own thread, to a requestor of the
// tests' own that asks on one property of one window for every paste (as GTK
// and Qt programs do) and can stop in the middle of a transfer, to xclip, and
// to JUCE's own reader, which the window's text boxes paste with. A copy is
// said to be made only when the server owns the clipboard for it, also after
// its connection or its thread was lost.
#include "editor/clipboard/ClipboardServer.h"
#include "editor/clipboard/ClipboardWatcher.h"
#include "support/JuceTestEnvironment.h"
#include "support/TestClipboardOwner.h"
#include "support/XcbAtoms.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

using namespace zelvorin::test;

namespace
{
using Clock = std::chrono::steady_clock;

class Requestor
{
public:
    enum class Stop
    {
        never,
        afterTheFirstPiece,
        beforeDeletingTheLastPiece // the transfer is read whole, its closing empty piece left
    };

    struct Paste
    {
        bool whole = false; // the text came to its end
        xcb_atom_t type = XCB_NONE;
        std::string text;
    };

    Requestor()
    {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection) != 0)
            return;
        const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        window = xcb_generate_id(connection);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &events);
        clipboardAtom = atom("CLIPBOARD");
        utf8Atom = atom("UTF8_STRING");
        targetsAtom = atom("TARGETS");
        incrAtom = atom("INCR");
        property = atom("TEST_PASTE");
    }

    ~Requestor() { xcb_disconnect(connection); }

    xcb_atom_t atom(const char* name) { return internAtom(connection, name); }

    xcb_window_t clipboardOwner()
    {
        auto* reply = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, clipboardAtom), nullptr);
        const auto owner = reply != nullptr ? reply->owner : (xcb_window_t)XCB_NONE;
        std::free(reply);
        return owner;
    }

    // Waits until the clipboard's owner is none of the given windows; returns it.
    xcb_window_t waitForOwnerOtherThan(std::vector<xcb_window_t> windows)
    {
        const auto end = Clock::now() + std::chrono::seconds(10);
        for (;;)
        {
            const auto owner = clipboardOwner();
            if (std::find(windows.begin(), windows.end(), owner) == windows.end() || Clock::now() > end)
                return owner;
            juce::Thread::sleep(1);
        }
    }

    // Ends the X connection of the program that made the window, as a display
    // that reset would.
    void endConnectionOf(xcb_window_t owner)
    {
        xcb_kill_client(connection, owner);
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    // Asks for the clipboard as the target, always into the same property,
    // and reads the answer, in pieces when it comes so.
    Paste paste(xcb_atom_t target, Stop stop = Stop::never)
    {
        Paste result;
        xcb_convert_selection(connection, window, clipboardAtom, target, property, XCB_CURRENT_TIME);
        xcb_flush(connection);
        const auto notify = waitFor(XCB_SELECTION_NOTIFY);
        if (notify == nullptr ||
            reinterpret_cast<const xcb_selection_notify_event_t*>(notify.get())->property == XCB_NONE)
            return result;

        auto value = read();
        if (value.type != incrAtom)
        {
            take();
            value.whole = true;
            return value;
        }
        take(); // asks for the first piece
        for (;;)
        {
            if (waitFor(XCB_PROPERTY_NOTIFY) == nullptr)
                return result;
            const auto piece = read();
            result.type = piece.type;
            if (piece.text.empty())
            {
                if (stop != Stop::beforeDeletingTheLastPiece)
                    take();
                result.whole = true;
                return result;
            }
            take();
            result.text += piece.text;
            if (stop == Stop::afterTheFirstPiece)
                return result;
        }
    }

    xcb_atom_t utf8Atom = XCB_NONE, targetsAtom = XCB_NONE;

private:
    using Event = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

    // The next selection notice, or the next new value of our property, within five seconds.
    Event waitFor(uint8_t type)
    {
        const auto end = Clock::now() + std::chrono::seconds(5);
        for (;;)
        {
            Event event(xcb_poll_for_event(connection), &std::free);
            if (event != nullptr)
            {
                if ((event->response_type & 0x7f) != type)
                    continue;
                if (type != XCB_PROPERTY_NOTIFY)
                    return event;
                const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
                if (change->window == window && change->atom == property &&
                    change->state == XCB_PROPERTY_NEW_VALUE)
                    return event;
                continue;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0 || xcb_connection_has_error(connection) != 0)
                return Event(nullptr, &std::free);
            pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&fd, 1, (int)left);
        }
    }

    Paste read()
    {
        Paste value;
        auto* reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
            nullptr);
        if (reply != nullptr)
        {
            value.type = reply->type;
            value.text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                              (size_t)xcb_get_property_value_length(reply));
        }
        std::free(reply);
        return value;
    }

    void take()
    {
        xcb_delete_property(connection, window, property);
        xcb_flush(connection);
    }

    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_atom_t clipboardAtom = XCB_NONE, incrAtom = XCB_NONE, property = XCB_NONE;
};

// A text of about the size whose every line is numbered, so that a piece out
// of place shows.
std::string numberedText(size_t bytes, const std::string& line = "a line of a large prompt")
{
    std::string text;
    for (int n = 0; text.size() < bytes; ++n)
        text += std::to_string(n) + " " + line + "\n";
    return text;
}

// What a copy gave: whether the window was told the text was copied, whether
// the server owned the clipboard the moment it was told so, what another
// program then pastes, and how long the message thread waited.
struct Copy
{
    bool said = false;
    bool ownedWhenSaid = false;
    bool pasted = false;
    double seconds = 0.0;
};

// The message thread waits for the server's answer a short bounded time.
constexpr double longestWaitSeconds = 1.0;

class ClipboardServerTest : public ::testing::Test
{
protected:
    void SetUp() override { ensureJuceInitialised(); }

    // Copies the text as the window does and waits until the server has
    // taken the clipboard over from JUCE's own owner, which JUCE's copy makes
    // the owner first.
    bool copyLarge(const juce::String& text)
    {
        if (!ClipboardWatcher::copyText("a small text first"))
            return false;
        juceOwner = requestor.clipboardOwner();
        if (!ClipboardWatcher::copyText(text))
            return false;
        return requestor.waitForOwnerOtherThan({juceOwner, XCB_NONE}) != juceOwner;
    }

    Copy copyAndPaste(const std::string& text)
    {
        Copy copy;
        const auto start = Clock::now();
        copy.said = ClipboardWatcher::copyText(text);
        copy.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const auto owner = requestor.clipboardOwner();
        copy.ownedWhenSaid = owner != XCB_NONE && owner != juceOwner;
        copy.pasted = clipboardOfAnotherClientWhileJuceAnswers() == text;
        return copy;
    }

    Requestor requestor;
    xcb_window_t juceOwner = XCB_NONE;
};

// A requestor that stopped reading a transfer, or left its closing piece,
// and asks again on the same property gets the whole text from its start.
TEST_F(ClipboardServerTest, AskingAgainOnTheSamePropertyStartsAfresh)
{
    using Stop = Requestor::Stop;
    const auto text = numberedText(300 * 1000);
    ASSERT_TRUE(copyLarge(text));

    for (const auto stop : {Stop::afterTheFirstPiece, Stop::beforeDeletingTheLastPiece})
    {
        const auto first = requestor.paste(requestor.utf8Atom, stop);
        ASSERT_EQ(first.text.substr(0, 100), text.substr(0, 100));

        const auto again = requestor.paste(requestor.utf8Atom);
        EXPECT_TRUE(again.whole) << (int)stop;
        EXPECT_EQ(again.text.size(), text.size()) << (int)stop;
        EXPECT_TRUE(again.text == text) << (int)stop << ": starts " << again.text.substr(0, 40);
    }
}

// JUCE cannot read a transfer in pieces and then reads PRIMARY: after a large
// copy it pastes that copy, not the small one before it, and xclip reads it too.
TEST_F(ClipboardServerTest, JucePastesTheLargeTextLastCopied)
{
    for (const size_t bytes : {100u * 1024u, 1500u * 1000u})
    {
        const auto text = numberedText(bytes);
        ASSERT_TRUE(copyLarge(text)) << bytes;
        EXPECT_TRUE(juce::SystemClipboard::getTextFromClipboard().toStdString() == text) << bytes;
        EXPECT_TRUE(clipboardOfAnotherClient() == text) << bytes;
    }
}

// A requestor that asks for STRING gets the text in ISO 8859-1, with '?' for
// what it cannot hold; TARGETS names STRING too.
TEST_F(ClipboardServerTest, AStringRequestGetsTheTextInLatin1)
{
    std::string text, latin1;
    for (int n = 0; text.size() < 100 * 1024; ++n)
    {
        text += std::to_string(n) + " caf\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d\n";
        latin1 += std::to_string(n) + " caf\xe9 ?quoted?\n";
    }
    ASSERT_TRUE(copyLarge(juce::String::fromUTF8(text.data(), (int)text.size())));

    const auto paste = requestor.paste(XCB_ATOM_STRING);
    EXPECT_TRUE(paste.whole);
    EXPECT_EQ(paste.type, (xcb_atom_t)XCB_ATOM_STRING);
    EXPECT_TRUE(paste.text == latin1);

    const auto targets = requestor.paste(requestor.targetsAtom);
    std::vector<xcb_atom_t> atoms(targets.text.size() / sizeof(xcb_atom_t));
    std::memcpy(atoms.data(), targets.text.data(), atoms.size() * sizeof(xcb_atom_t));
    EXPECT_NE(std::find(atoms.begin(), atoms.end(), (xcb_atom_t)XCB_ATOM_STRING), atoms.end());
}

// After the server's connection was ended, the next large copy is served on a
// new one: only the server can hand over a text of 1.5 MB.
TEST_F(ClipboardServerTest, TheNextCopyAfterALostConnectionIsServed)
{
    ASSERT_TRUE(copyLarge(numberedText(100 * 1024)));
    requestor.endConnectionOf(requestor.clipboardOwner());
    ASSERT_EQ(requestor.clipboardOwner(), (xcb_window_t)XCB_NONE);

    const auto text = numberedText(1500 * 1000, "after the display reset");
    ASSERT_TRUE(copyLarge(text));
    EXPECT_TRUE(clipboardOfAnotherClient() == text);
}

// A connection the X server dropped is found dead by the next large copy,
// which is served on a new one: the copy is said to be made only when another
// program can paste it. Whether the server's thread saw the drop before the
// copy or not, both must hold.
TEST_F(ClipboardServerTest, ACopyOnADroppedConnectionIsServedOnANewOne)
{
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_TRUE(copyLarge(numberedText(100 * 1024))) << round;
        ClipboardServer::dropConnectionForTests();

        const auto text = numberedText(1500 * 1000, "after the connection dropped " + std::to_string(round));
        const auto copy = copyAndPaste(text);
        EXPECT_TRUE(copy.said) << round;
        EXPECT_TRUE(copy.ownedWhenSaid) << round;
        EXPECT_TRUE(copy.pasted) << round;
        EXPECT_LT(copy.seconds, longestWaitSeconds) << round;
    }
}

// When no new connection can be made either, the copy says it failed, and no
// program pastes the text, nor a part of it.
TEST_F(ClipboardServerTest, ACopyThatNothingServesSaysSo)
{
    ASSERT_TRUE(copyLarge(numberedText(100 * 1024)));
    const char* const absentDisplay = ":4711";
    {
        auto* probe = xcb_connect(absentDisplay, nullptr);
        const bool absent = xcb_connection_has_error(probe) != 0;
        xcb_disconnect(probe);
        ASSERT_TRUE(absent) << absentDisplay << " is a display here";
    }

    ClipboardServer::dropConnectionForTests();
    // The environment stays as it is: the clipboard's threads read it.
    ClipboardServer::connectToDisplayForTests(absentDisplay);
    const auto start = Clock::now();
    const auto text = numberedText(1500 * 1000, "with no display to serve it");
    const bool said = ClipboardWatcher::copyText(text);
    const auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ClipboardServer::connectToDisplayForTests(nullptr);

    EXPECT_FALSE(said);
    EXPECT_LT(seconds, longestWaitSeconds);
    const auto pasted = clipboardOfAnotherClientWhileJuceAnswers();
    EXPECT_TRUE(pasted.empty()) << pasted.size() << " bytes pasted";

    // With the display back, the next copy is served again.
    const auto copy = copyAndPaste(text);
    EXPECT_TRUE(copy.said);
    EXPECT_TRUE(copy.ownedWhenSaid);
    EXPECT_TRUE(copy.pasted);
}

// The server's thread ended after an error in its wait for events: the next
// large copy starts it again and is served.
TEST_F(ClipboardServerTest, ACopyAfterTheServersThreadEndedIsServed)
{
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(copyLarge(numberedText(100 * 1024))) << round;
        ClipboardServer::endThreadForTests();

        const auto text = numberedText(1500 * 1000, "after the thread ended " + std::to_string(round));
        const auto copy = copyAndPaste(text);
        EXPECT_TRUE(copy.said) << round;
        EXPECT_TRUE(copy.ownedWhenSaid) << round;
        EXPECT_TRUE(copy.pasted) << round;
        EXPECT_LT(copy.seconds, longestWaitSeconds) << round;
    }
}
} // namespace
