#include "editor/clipboard/ClipboardServer.h"

#if JUCE_LINUX || JUCE_BSD

#include "editor/clipboard/XcbApi.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// A requestor that stops taking pieces is given up after this long.
constexpr auto transferPatience = std::chrono::seconds(5);

// Server times and the sequence numbers in events wrap around: one is before
// another when it lies less than half their range behind it.
bool isBefore(uint32_t a, uint32_t b)
{
    return (int32_t)(a - b) < 0;
}

bool isBefore(uint16_t a, uint16_t b)
{
    return (int16_t)(a - b) < 0;
}

// The text as the STRING type holds it: ISO 8859-1, with '?' for each
// character beyond it. The text is well-formed UTF-8.
std::string latin1Of(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = (unsigned char)text[i];
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (length == 1)
            result.push_back((char)lead);
        else if (lead >= 0xC2 && lead <= 0xC3 && i + 1 < text.size())
            result.push_back((char)(((lead & 0x1F) << 6) | ((unsigned char)text[i + 1] & 0x3F)));
        else
            result.push_back('?');
        i += length;
    }
    return result;
}

// One text on its way to one requestor.
struct Transfer
{
    xcb_window_t requestor = 0;
    xcb_atom_t property = XCB_NONE, type = XCB_NONE;
    std::shared_ptr<const std::string> text;
    size_t sent = 0;
    bool ended = false; // the closing empty piece is out
    Clock::time_point lastProgress;
};

// One connection to the display, the text offered on it and the transfers
// under way. The server's thread alone uses it.
class ServedClipboard
{
public:
    ServedClipboard() : x11(XCB_EVENT_MASK_PROPERTY_CHANGE), api(x11.api), connection(x11.connection)
    {
        if (!x11.isOpen())
            return;
        clipboardAtom = x11.intern("CLIPBOARD");
        utf8Atom = x11.intern("UTF8_STRING");
        targetsAtom = x11.intern("TARGETS");
        incrAtom = x11.intern("INCR");
        timeAtom = x11.intern("ZELVORIN_TIME");
        usable = clipboardAtom != XCB_NONE && utf8Atom != XCB_NONE && targetsAtom != XCB_NONE &&
                 incrAtom != XCB_NONE && timeAtom != XCB_NONE;
    }

    bool isUsable() const { return usable && x11.isOpen(); }
    int fileDescriptor() const { return api.get_file_descriptor(connection); }
    bool hasTransfers() const { return !transfers.empty(); }

    // Takes the clipboard for the text and waits until the X server names
    // this connection its owner, serving other requests meanwhile. False when
    // the connection broke, the deadline passed or another owner came first;
    // the text is then not taken later.
    //
    // The clipboard is taken at the server's time, which a property change on
    // our own window reports: with a claim at CurrentTime, a clear that comes
    // late, about an earlier claim, could not be told from one about this claim.
    bool own(const std::shared_ptr<const std::string>& text, Clock::time_point deadline)
    {
        claim = text;
        ++timesAsked;
        api.change_property(connection, XCB_PROP_MODE_APPEND, x11.window, timeAtom, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        for (;;)
        {
            serve();
            if (!isUsable())
                break;
            if (claim == nullptr)
            {
                // A claim at a time before another owner's is ignored by the
                // server: only its answer tells.
                XcbReply<xcb_get_selection_owner_reply_t> owner(
                    api.get_selection_owner_reply(
                        connection, api.get_selection_owner(connection, clipboardAtom), nullptr),
                    &std::free);
                return owner != nullptr && owner->owner == x11.window && offered == text && isUsable();
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd fd{fileDescriptor(), POLLIN, 0};
            if (left <= 0 || (::poll(&fd, 1, (int)left) < 0 && errno != EINTR))
                break;
        }
        claim.reset();
        return false;
    }

    // Stops serving the text, for an owner that was told it was not offered.
    void withdraw(const std::shared_ptr<const std::string>& text)
    {
        if (offered == text)
        {
            offered.reset();
            offeredLatin1.reset();
        }
        transfers.erase(std::remove_if(transfers.begin(), transfers.end(),
                                       [&](const Transfer& transfer) { return transfer.text == text; }),
                        transfers.end());
    }

    // Handles every event that has come in, then sends what that asked for.
    void serve()
    {
        // A flush may read events in while it waits to write: the socket is
        // waited on only once no event is left, after the last flush.
        for (;;)
        {
            api.flush(connection);
            XcbReply<xcb_generic_event_t> event(api.poll_for_event(connection), &std::free);
            if (event == nullptr)
                break;
            handle(*event);
        }
        dropStalledTransfers();
    }

private:
    void handle(const xcb_generic_event_t& event)
    {
        switch (event.response_type & 0x7f)
        {
            case XCB_SELECTION_REQUEST:
                answer(reinterpret_cast<const xcb_selection_request_event_t&>(event));
                break;
            case XCB_SELECTION_CLEAR:
                lose(reinterpret_cast<const xcb_selection_clear_event_t&>(event));
                break;
            case XCB_PROPERTY_NOTIFY:
            {
                const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
                if (change.window == x11.window)
                {
                    // Only the answer to the latest question is this claim's
                    // time: one to a claim that gave up may still come in.
                    if (change.atom == timeAtom && change.state == XCB_PROPERTY_NEW_VALUE && timesAsked > 0 &&
                        --timesAsked == 0)
                        take(change.time);
                }
                else
                {
                    sendNextPiece(change);
                }
                break;
            }
            default:
                break;
        }
    }

    void take(xcb_timestamp_t time)
    {
        if (claim == nullptr)
            return;
        claimSequence =
            (uint16_t)api.set_selection_owner(connection, x11.window, clipboardAtom, time).sequence;
        ownedSince = time;
        offered = std::move(claim);
        offeredLatin1.reset();
    }

    // Another owner has the clipboard now; transfers under way may finish. A
    // clear that was sent before our latest claim was made is about an
    // earlier one: its time is earlier, or, within the same millisecond, the
    // last request of ours it had seen was older than the claim.
    void lose(const xcb_selection_clear_event_t& clear)
    {
        if (clear.selection != clipboardAtom)
            return;
        if (isBefore(clear.time, ownedSince) ||
            (clear.time == ownedSince && isBefore((uint16_t)clear.sequence, claimSequence)))
            return;
        offered.reset();
        offeredLatin1.reset();
    }

    void answer(const xcb_selection_request_event_t& request)
    {
        // Programs from before the conventions name no property: the target is used.
        const auto property = request.property != XCB_NONE ? request.property : request.target;

        // GTK and Qt ask on one property of one window for every paste: a new
        // request there starts afresh, whatever an earlier transfer left.
        transfers.erase(std::remove_if(transfers.begin(), transfers.end(),
                                       [&](const Transfer& transfer) {
                                           return transfer.requestor == request.requestor &&
                                                  transfer.property == property;
                                       }),
                        transfers.end());

        bool answered = false;
        if (offered != nullptr && request.selection == clipboardAtom)
        {
            if (request.target == targetsAtom)
            {
                const xcb_atom_t targets[] = {targetsAtom, utf8Atom, XCB_ATOM_STRING};
                put(request.requestor, property, XCB_ATOM_ATOM, 32, targets, 3);
                answered = true;
            }
            else if (request.target == utf8Atom || request.target == XCB_ATOM_STRING)
            {
                const auto text = request.target == utf8Atom ? offered : latin1();
                if (text->size() <= ClipboardServer::pieceBytes)
                {
                    put(request.requestor, property, request.target, 8, text->data(), (uint32_t)text->size());
                }
                else
                {
                    // The requestor's deletions of the property ask for each next piece.
                    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    api.change_window_attributes(connection, request.requestor, XCB_CW_EVENT_MASK, &events);
                    const auto size = (uint32_t)std::min(text->size(), (size_t)UINT32_MAX);
                    put(request.requestor, property, incrAtom, 32, &size, 1);
                    transfers.push_back(
                        {request.requestor, property, request.target, text, 0, false, Clock::now()});
                }
                answered = true;
            }
        }

        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = answered ? property : (xcb_atom_t)XCB_NONE;
        api.send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
    }

    std::shared_ptr<const std::string> latin1()
    {
        if (offeredLatin1 == nullptr)
            offeredLatin1 = std::make_shared<const std::string>(latin1Of(*offered));
        return offeredLatin1;
    }

    void sendNextPiece(const xcb_property_notify_event_t& change)
    {
        if (change.state != XCB_PROPERTY_DELETE)
            return;
        const auto it =
            std::find_if(transfers.begin(), transfers.end(),
                         [&](const Transfer& transfer)
                         { return transfer.requestor == change.window && transfer.property == change.atom; });
        if (it == transfers.end())
            return;
        if (it->ended)
        {
            transfers.erase(it);
            return;
        }
        const auto length = std::min(ClipboardServer::pieceBytes, it->text->size() - it->sent);
        put(it->requestor, it->property, it->type, 8, it->text->data() + it->sent, (uint32_t)length);
        it->sent += length;
        it->ended = length == 0;
        it->lastProgress = Clock::now();
    }

    void dropStalledTransfers()
    {
        const auto now = Clock::now();
        transfers.erase(std::remove_if(transfers.begin(), transfers.end(),
                                       [&](const Transfer& transfer)
                                       { return now - transfer.lastProgress > transferPatience; }),
                        transfers.end());
    }

    void put(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint8_t format, const void* data,
             uint32_t items)
    {
        api.change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, format, items, data);
    }

    XcbConnection x11;
    const XcbApi& api;
    xcb_connection_t* const connection;
    xcb_atom_t clipboardAtom = XCB_NONE, utf8Atom = XCB_NONE, targetsAtom = XCB_NONE, incrAtom = XCB_NONE,
               timeAtom = XCB_NONE;
    bool usable = false;
    std::shared_ptr<const std::string> claim;   // waits for the server's time
    std::shared_ptr<const std::string> offered; // null while another owner has the clipboard
    std::shared_ptr<const std::string> offeredLatin1;
    xcb_timestamp_t ownedSince = 0;
    uint16_t claimSequence = 0;
    unsigned timesAsked = 0; // the server's time, not answered yet
    std::vector<Transfer> transfers;
};
} // namespace

struct ClipboardServer::Worker
{
    Worker()
    {
        if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) == 0)
            thread = std::thread([this] { run(); });
    }

    ~Worker()
    {
        if (thread.joinable())
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                stopping = true;
            }
            wake();
            thread.join();
        }
        for (const int fd : wakePipe)
            if (fd >= 0)
                ::close(fd);
    }

    bool take(std::string text)
    {
        if (wakePipe[0] < 0 || !XcbConnection::canConnect())
            return false;
        std::unique_lock<std::mutex> lock(mutex);
        if (ended)
        {
            lock.unlock();
            thread.join();
            lock.lock();
            ended = false;
            thread = std::thread([this] { run(); });
        }

        const auto serial = ++lastSerial;
        const auto deadline = Clock::now() + std::chrono::milliseconds(ClipboardServer::answerMilliseconds);
        pending = std::make_shared<const std::string>(std::move(text));
        pendingSerial = serial;
        pendingDeadline = deadline;
        lock.unlock();
        wake();
        lock.lock();
        answer.wait_until(lock, deadline, [&] { return answeredSerial == serial || ended; });
        if (answeredSerial == serial)
            return owned;

        // The caller hears the text was not offered: the thread must not take
        // the clipboard for it now, nor serve it should it have taken it.
        abandonedSerial = serial;
        if (pendingSerial == serial)
            pending.reset();
        return false;
    }

    void dropConnection()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (connectionFd >= 0)
            ::shutdown(connectionFd, SHUT_RDWR);
    }

    void endThread()
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!thread.joinable() || ended)
            return;
        endRequested = true;
        lock.unlock();
        wake();
        lock.lock();
        answer.wait_for(lock, std::chrono::seconds(5), [this] { return ended; });
    }

private:
    void wake() { (void)!::write(wakePipe[1], "x", 1); }

    // The connection's socket is published for dropConnection.
    void replace(std::unique_ptr<ServedClipboard>& clipboard, std::unique_ptr<ServedClipboard> next)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            connectionFd = -1;
        }
        clipboard = std::move(next);
        std::lock_guard<std::mutex> lock(mutex);
        connectionFd = clipboard != nullptr ? clipboard->fileDescriptor() : -1;
    }

    // Owns the clipboard for the text, on a new connection when there is
    // none or the one there was turns out dead, as after a display reset or
    // when the X server closed it.
    bool own(std::unique_ptr<ServedClipboard>& clipboard, const std::shared_ptr<const std::string>& text,
             Clock::time_point deadline)
    {
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            if (clipboard == nullptr || !clipboard->isUsable())
                replace(clipboard, std::make_unique<ServedClipboard>());
            if (!clipboard->isUsable())
                return false;
            if (clipboard->own(text, deadline))
                return true;
            if (clipboard->isUsable())
                return false;
        }
        return false;
    }

    void run()
    {
        std::unique_ptr<ServedClipboard> clipboard;
        for (;;)
        {
            std::shared_ptr<const std::string> text;
            uint64_t serial = 0;
            Clock::time_point deadline;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping || std::exchange(endRequested, false))
                    break;
                text = std::move(pending);
                serial = pendingSerial;
                deadline = pendingDeadline;
            }
            if (text != nullptr)
            {
                const bool ownedNow = own(clipboard, text, deadline);
                bool abandoned = false;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    abandoned = abandonedSerial == serial;
                    if (!abandoned)
                    {
                        answeredSerial = serial;
                        owned = ownedNow;
                    }
                }
                answer.notify_all();
                if (abandoned && clipboard != nullptr)
                    clipboard->withdraw(text);
            }
            if (clipboard != nullptr && clipboard->isUsable())
                clipboard->serve();
            if (clipboard != nullptr && !clipboard->isUsable())
                replace(clipboard, nullptr);

            // Stalled transfers are looked for while some are under way.
            pollfd fds[2] = {{wakePipe[0], POLLIN, 0},
                             {clipboard != nullptr ? clipboard->fileDescriptor() : -1, POLLIN, 0}};
            const int wait = clipboard != nullptr && clipboard->hasTransfers() ? 500 : -1;
            if (::poll(fds, 2, wait) < 0 && errno != EINTR)
                break;
            char drained[64];
            while (::read(wakePipe[0], drained, sizeof(drained)) > 0)
            {
            }
        }

        // The connection goes with the thread, and with it the clipboard;
        // the next text starts a new thread.
        replace(clipboard, nullptr);
        {
            std::lock_guard<std::mutex> lock(mutex);
            ended = true;
        }
        answer.notify_all();
    }

    int wakePipe[2] = {-1, -1};
    std::mutex mutex;
    std::condition_variable answer;
    // Guarded by mutex:
    std::shared_ptr<const std::string> pending;
    uint64_t lastSerial = 0, pendingSerial = 0, answeredSerial = 0, abandonedSerial = 0;
    Clock::time_point pendingDeadline;
    bool owned = false; // the answer for answeredSerial
    bool stopping = false, ended = false, endRequested = false;
    int connectionFd = -1;
    std::thread thread;
};

#else

struct ClipboardServer::Worker
{
    bool take(std::string) { return false; }
    void dropConnection() {}
    void endThread() {}
};

#endif

JUCE_IMPLEMENT_SINGLETON(ClipboardServer)

ClipboardServer::ClipboardServer() : worker(std::make_unique<Worker>()) {}

ClipboardServer::~ClipboardServer()
{
    clearSingletonInstance();
}

bool ClipboardServer::take(std::string text)
{
    return worker->take(std::move(text));
}

bool ClipboardServer::offer(std::string text)
{
    return getInstance()->take(std::move(text));
}

void ClipboardServer::dropConnection()
{
    worker->dropConnection();
}

void ClipboardServer::endThread()
{
    worker->endThread();
}

void ClipboardServer::dropConnectionForTests()
{
    getInstance()->dropConnection();
}

void ClipboardServer::endThreadForTests()
{
    getInstance()->endThread();
}

void ClipboardServer::connectToDisplayForTests(const char* displayName)
{
    XcbConnection::displayForTests().store(displayName);
}
