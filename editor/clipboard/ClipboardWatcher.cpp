#include "editor/clipboard/ClipboardWatcher.h"

#include "editor/clipboard/ClipboardServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "pipeline/Utf8Text.h"

#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#if JUCE_LINUX || JUCE_BSD
#include "editor/clipboard/XcbApi.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace
{
std::string withLineFeeds(std::string text)
{
    size_t out = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            text[out++] = text[i];
    text.resize(out);
    return text;
}

// Latin-1 (the X11 STRING type) to UTF-8.
std::string latin1ToUtf8(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (const char byte : text)
    {
        const auto c = (unsigned char)byte;
        if (c < 0x80)
        {
            result.push_back((char)c);
        }
        else
        {
            result.push_back((char)(0xC0 | (c >> 6)));
            result.push_back((char)(0x80 | (c & 0x3F)));
        }
    }
    return result;
}
} // namespace

#if JUCE_LINUX || JUCE_BSD

namespace
{
using Outcome = ClipboardWatcher::Outcome;
using Clock = std::chrono::steady_clock;

// One X connection of our own, with an invisible window that receives the
// selection. Used by one thread only.
//
// Every request has its own property and its own server time, and only an
// answer that names both is taken: an owner that answers an earlier request
// late (after that read gave up) must not be taken for the current one.
class XcbClipboard
{
public:
    XcbClipboard()
        : x11(XCB_EVENT_MASK_PROPERTY_CHANGE), api(x11.api), connection(x11.connection), window(x11.window)
    {
        if (!x11.isOpen())
            return;
        clipboardAtom = x11.intern("CLIPBOARD");
        utf8Atom = x11.intern("UTF8_STRING");
        incrAtom = x11.intern("INCR");
        timeAtom = x11.intern("ZELVORIN_TIME");
        usable =
            clipboardAtom != XCB_NONE && utf8Atom != XCB_NONE && incrAtom != XCB_NONE && timeAtom != XCB_NONE;
        for (size_t i = 0; i < properties.size() && usable; ++i)
        {
            properties[i] = x11.intern(("ZELVORIN_CLIPBOARD_" + std::to_string(i)).c_str());
            usable = properties[i] != XCB_NONE;
        }
    }

    bool isUsable() const { return usable && x11.isOpen(); }

    // The CLIPBOARD selection's text. cancelFd becomes readable when the read
    // must stop at once.
    Outcome read(int cancelFd, std::string& text)
    {
        text.clear();
        if (!isUsable())
            return Outcome::noText;

        XcbReply<xcb_get_selection_owner_reply_t> owner(
            api.get_selection_owner_reply(connection, api.get_selection_owner(connection, clipboardAtom),
                                          nullptr),
            &std::free);
        if (owner == nullptr || owner->owner == XCB_NONE)
            return Outcome::noText;

        dropQueuedEvents();
        const auto deadline = Clock::now() + std::chrono::milliseconds(ClipboardWatcher::timeoutMilliseconds);

        // An owner that refuses UTF-8 is asked for Latin-1.
        for (const auto target : {utf8Atom, (xcb_atom_t)XCB_ATOM_STRING})
        {
            const auto step = convert(target, cancelFd, deadline, text);
            if (step == Step::refused)
                continue;
            if (step == Step::answered)
            {
                if (target != utf8Atom)
                    text = latin1ToUtf8(text);
                return Outcome::text;
            }
            text.clear();
            return step == Step::tooLarge ? Outcome::tooLarge
                                          : (step == Step::timedOut ? Outcome::timedOut : Outcome::noText);
        }
        return Outcome::noText;
    }

    bool cancelled = false;

private:
    enum class Step
    {
        answered,
        refused, // the owner has no text of that type
        tooLarge,
        timedOut,
        failed // a broken connection or a transfer that broke off
    };

    void dropQueuedEvents()
    {
        while (auto* event = api.poll_for_event(connection))
            std::free(event);
    }

    // The next event for our window before the deadline, or null (timedOut
    // tells whether the deadline passed).
    xcb_generic_event_t* waitForEvent(int cancelFd, Clock::time_point deadline, bool& timedOut)
    {
        timedOut = false;
        for (;;)
        {
            if (auto* event = api.poll_for_event(connection))
                return event;
            if (api.connection_has_error(connection) != 0)
                return nullptr;

            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
            {
                timedOut = true;
                return nullptr;
            }

            pollfd fds[2] = {{api.get_file_descriptor(connection), POLLIN, 0}, {cancelFd, POLLIN, 0}};
            api.flush(connection);
            if (::poll(fds, 2, (int)left) < 0 && errno != EINTR)
                return nullptr;
            if ((fds[1].revents & POLLIN) != 0)
            {
                cancelled = true;
                return nullptr;
            }
        }
    }

    // The server's time now, as the owner will see it in the request: a
    // property change on our own window reports it.
    bool serverTime(int cancelFd, Clock::time_point deadline, xcb_timestamp_t& time, Step& failure)
    {
        api.change_property(connection, XCB_PROP_MODE_APPEND, window, timeAtom, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        for (;;)
        {
            bool timedOut = false;
            XcbReply<xcb_generic_event_t> event(waitForEvent(cancelFd, deadline, timedOut), &std::free);
            if (event == nullptr)
            {
                failure = timedOut ? Step::timedOut : Step::failed;
                return false;
            }
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                continue;
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (change->window == window && change->atom == timeAtom)
            {
                time = change->time;
                return true;
            }
        }
    }

    // Asks the owner for the selection as target, into a property of its own.
    Step convert(xcb_atom_t target, int cancelFd, Clock::time_point deadline, std::string& text)
    {
        xcb_timestamp_t time = 0;
        Step failure = Step::failed;
        if (!serverTime(cancelFd, deadline, time, failure))
            return failure;

        const auto property = properties[nextProperty];
        nextProperty = (nextProperty + 1) % properties.size();
        api.delete_property(connection, window, property);
        api.convert_selection(connection, window, clipboardAtom, target, property, time);
        api.flush(connection);

        for (;;)
        {
            bool timedOut = false;
            XcbReply<xcb_generic_event_t> event(waitForEvent(cancelFd, deadline, timedOut), &std::free);
            if (event == nullptr)
                return timedOut ? Step::timedOut : Step::failed;
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                continue;

            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
            if (notify->requestor != window || notify->selection != clipboardAtom ||
                notify->target != target || notify->time != time)
                continue;
            if (notify->property == XCB_NONE)
                return Step::refused;
            if (notify->property != property)
                continue;
            break;
        }

        bool incremental = false;
        const auto first = takeProperty(property, text, incremental);
        if (first != Step::answered)
            return first;
        if (!incremental)
            return Step::answered;

        // Large texts come in chunks: each new value of the property is the next
        // chunk, and an empty one ends the transfer. The deadline is still the
        // whole read's, so an owner that trickles cannot hold the reader.
        text.clear();
        for (;;)
        {
            bool timedOut = false;
            XcbReply<xcb_generic_event_t> event(waitForEvent(cancelFd, deadline, timedOut), &std::free);
            if (event == nullptr)
                return timedOut ? Step::timedOut : Step::failed;
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                continue;

            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (change->window != window || change->atom != property ||
                change->state != XCB_PROPERTY_NEW_VALUE)
                continue;

            std::string chunk;
            bool chunkIncremental = false;
            const auto step = takeProperty(property, chunk, chunkIncremental);
            if (step == Step::refused || chunkIncremental)
                return Step::failed;
            if (step != Step::answered)
                return step;
            if (chunk.empty())
                return Step::answered;
            if (text.size() + chunk.size() > ClipboardWatcher::maxBytes)
            {
                // Let the owner finish by deleting what it sends, but keep nothing.
                text.clear();
                skipRemainingChunks(property, cancelFd, deadline);
                return Step::tooLarge;
            }
            text += chunk;
        }
    }

    // Reads and deletes the property: text of a text type, or the start of an
    // incremental transfer. Anything else (a number, an atom list) is no text.
    Step takeProperty(xcb_atom_t property, std::string& text, bool& incremental)
    {
        const auto maxWords = (uint32_t)(ClipboardWatcher::maxBytes / 4 + 1);
        XcbReply<xcb_get_property_reply_t> reply(
            api.get_property_reply(
                connection,
                api.get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxWords),
                nullptr),
            &std::free);
        if (reply == nullptr)
            return Step::failed;
        if (reply->bytes_after > 0)
            return Step::tooLarge;

        incremental = reply->type == incrAtom;
        if (incremental)
            return Step::answered;
        if (reply->format != 8 || (reply->type != utf8Atom && reply->type != XCB_ATOM_STRING))
            return Step::refused;

        const auto length = (size_t)api.get_property_value_length(reply.get());
        if (length > ClipboardWatcher::maxBytes)
            return Step::tooLarge;
        text.assign(static_cast<const char*>(api.get_property_value(reply.get())), length);
        return Step::answered;
    }

    // Takes each further piece off the property unread, so the owner goes on
    // to the next, until the empty piece that ends the transfer. X deletes a
    // property on reading only when nothing of it is left unread, so a piece
    // that is not read has to be deleted on its own.
    void skipRemainingChunks(xcb_atom_t property, int cancelFd, Clock::time_point deadline)
    {
        for (;;)
        {
            bool timedOut = false;
            XcbReply<xcb_generic_event_t> event(waitForEvent(cancelFd, deadline, timedOut), &std::free);
            if (event == nullptr)
                return;
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                continue;
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (change->atom != property || change->state != XCB_PROPERTY_NEW_VALUE)
                continue;
            XcbReply<xcb_get_property_reply_t> reply(
                api.get_property_reply(
                    connection,
                    api.get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
                    nullptr),
                &std::free);
            api.delete_property(connection, window, property);
            api.flush(connection);
            if (reply == nullptr || reply->bytes_after == 0)
                return;
        }
    }

    XcbConnection x11;
    const XcbApi& api;
    xcb_connection_t* const connection;
    const xcb_window_t window;
    xcb_atom_t clipboardAtom = XCB_NONE, utf8Atom = XCB_NONE, incrAtom = XCB_NONE, timeAtom = XCB_NONE;
    // Taken in turn, so an answer that comes very late lands where no read looks.
    std::array<xcb_atom_t, 8> properties{};
    size_t nextProperty = 0;
    bool usable = false;
};

// The text as the digest takes it.
std::string asDigestInput(const std::string& text)
{
    return zelvorin::wellFormedText(withLineFeeds(text));
}
} // namespace

// A thread that waits for read requests and keeps its X connection between them.
struct ClipboardWatcher::Reader
{
    explicit Reader(ClipboardWatcher& ownerToUse) : owner(ownerToUse)
    {
        if (::pipe2(cancelPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            cancelPipe[0] = cancelPipe[1] = -1;
        thread = std::thread([this] { run(); });
    }

    ~Reader()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_one();
        if (cancelPipe[1] >= 0)
            (void)!::write(cancelPipe[1], "x", 1);
        thread.join();
        for (const int fd : cancelPipe)
            if (fd >= 0)
                ::close(fd);
    }

    void request(int serial)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            requestedSerial = serial;
        }
        wake.notify_one();
    }

    bool takeResult(Reading& into, int& serial)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!hasResult)
            return false;
        into = std::move(result);
        serial = resultSerial;
        hasResult = false;
        return true;
    }

    void run()
    {
        std::unique_ptr<XcbClipboard> x11;
        for (;;)
        {
            int serial = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return requestedSerial != 0 || stopping; });
                if (stopping)
                    return;
                serial = std::exchange(requestedSerial, 0);
            }

            if (x11 == nullptr || !x11->isUsable())
                x11 = std::make_unique<XcbClipboard>();

            std::string text;
            Reading reading;
            reading.outcome = x11->read(cancelPipe[0], text);
            if (x11->cancelled)
                return;
            if (reading.outcome == Outcome::text)
                reading.digested = owner.digest(asDigestInput(text));

            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping)
                    return;
                result = std::move(reading);
                resultSerial = serial;
                hasResult = true;
            }
            owner.triggerAsyncUpdate();
        }
    }

    ClipboardWatcher& owner;
    std::mutex mutex;
    std::condition_variable wake;
    int requestedSerial = 0, resultSerial = 0;
    bool stopping = false, hasResult = false;
    Reading result;
    int cancelPipe[2] = {-1, -1};
    std::thread thread;
};

ClipboardWatcher::ClipboardWatcher(Digest digestToUse)
    : digest(std::move(digestToUse)), reader(std::make_unique<Reader>(*this))
{
}

ClipboardWatcher::~ClipboardWatcher()
{
    reader.reset();
    cancelPendingUpdate();
}

void ClipboardWatcher::startRead()
{
    reading = true;
    reader->request(++lastSerial);
}

void ClipboardWatcher::handleAsyncUpdate()
{
    Reading result;
    int serial = 0;
    if (!reader->takeResult(result, serial))
        return;
    reading = false;
    if (serial < firstAccepted)
    {
        if (std::exchange(readAgain, false))
            startRead();
        return;
    }
    if (onResult)
        onResult(result);
}

bool ClipboardWatcher::copyText(const juce::String& text)
{
    // JUCE's own paste (the window's text boxes) cannot read a text in pieces:
    // it then reads PRIMARY, which JUCE's copy takes for the text along with
    // CLIPBOARD, so JUCE pastes what was copied whoever serves CLIPBOARD.
    juce::SystemClipboard::copyTextToClipboard(text);
    // JUCE claims the selections without flushing its X connection, so other
    // clients could go on seeing the old owner until the next request goes
    // out. Asking for the pointer is a round trip, which sends the claim now,
    // ahead of the server's.
    (void)juce::Desktop::getMousePosition();
    // JUCE's X11 owner hands a text over in one piece and refuses one of a
    // million bytes or more, with nothing to tell us so.
    if (text.getNumBytesAsUTF8() > ClipboardServer::pieceBytes && !ClipboardServer::offer(text.toStdString()))
    {
        // Nothing serves the text to every program: JUCE's owner, which
        // refuses a large text and hands a smaller one over in one piece, is
        // left with an empty one, so the clipboard holds nothing, as the
        // window then says.
        juce::SystemClipboard::copyTextToClipboard({});
        (void)juce::Desktop::getMousePosition();
        return false;
    }
    return true;
}

ClipboardWatcher::Outcome ClipboardWatcher::readClipboardText(std::string& text)
{
    int cancelPipe[2] = {-1, -1};
    if (::pipe2(cancelPipe, O_CLOEXEC) != 0)
        return Outcome::noText;
    XcbClipboard x11;
    std::string bytes;
    const auto outcome = x11.read(cancelPipe[0], bytes);
    text = outcome == Outcome::text ? asDigestInput(bytes) : std::string();
    ::close(cancelPipe[0]);
    ::close(cancelPipe[1]);
    return outcome;
}

#else

// The platform's clipboard answers from memory: read it on the message thread.
struct ClipboardWatcher::Reader
{
};

ClipboardWatcher::ClipboardWatcher(Digest digestToUse) : digest(std::move(digestToUse)) {}

ClipboardWatcher::~ClipboardWatcher()
{
    cancelPendingUpdate();
}

void ClipboardWatcher::startRead()
{
    reading = true;
    ++lastSerial;
    triggerAsyncUpdate();
}

void ClipboardWatcher::handleAsyncUpdate()
{
    reading = false;
    if (lastSerial < firstAccepted)
    {
        if (std::exchange(readAgain, false))
            startRead();
        return;
    }
    Reading result;
    std::string text;
    result.outcome = readClipboardText(text);
    if (result.outcome == Outcome::text)
        result.digested = digest(text);
    if (onResult)
        onResult(result);
}

bool ClipboardWatcher::copyText(const juce::String& text)
{
    juce::SystemClipboard::copyTextToClipboard(text);
    return true;
}

ClipboardWatcher::Outcome ClipboardWatcher::readClipboardText(std::string& text)
{
    const auto clip = juce::SystemClipboard::getTextFromClipboard();
    const char* raw = clip.toRawUTF8();
    text = zelvorin::wellFormedText(withLineFeeds(std::string(raw, std::strlen(raw))));
    if (text.size() > maxBytes)
    {
        text.clear();
        return Outcome::tooLarge;
    }
    return text.empty() ? Outcome::noText : Outcome::text;
}

#endif

void ClipboardWatcher::requestRead()
{
    if (!reading)
        startRead();
}

void ClipboardWatcher::requestFreshRead()
{
    if (!reading)
    {
        startRead();
        return;
    }
    discardRead();
    readAgain = true;
}

void ClipboardWatcher::discardRead()
{
    readAgain = false;
    if (reading)
        firstAccepted = lastSerial + 1;
}

std::string ClipboardWatcher::readClipboardText()
{
    std::string text;
    (void)readClipboardText(text);
    return text;
}
