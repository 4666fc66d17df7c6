/*
 * Offers a text to other programs through the X11 clipboard on Linux and BSD; on other platforms
 * take just returns false. A call to offer reaches the singleton's Connection, which stores the
 * text and claims the selection. From then on a thread of its own answers requests, sending short
 * texts whole and long ones piece by piece. The offered text is shared under a mutex, while the
 * list of transfers belongs to the thread alone.
 */
#include "editor/ClipboardServer.h"

#if JUCE_LINUX || JUCE_BSD

#include "editor/XcbApi.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// A requestor that stops taking pieces is given up after this long.
constexpr auto transferPatience = std::chrono::seconds(5);

// One text on its way to one requestor.
struct Transfer
{
    xcb_window_t requestor = 0;
    xcb_atom_t property = XCB_NONE;
    // Shared ownership keeps this text alive when a newer one is offered midway.
    std::shared_ptr<const std::string> text;
    size_t sent = 0;
    bool ended = false; // the closing empty piece is out
    Clock::time_point lastProgress;
};
} // namespace

struct ClipboardServer::Connection
{
    Connection() : x11(XCB_EVENT_MASK_NO_EVENT)
    {
        // On failure usable stays false and no thread starts, so take refuses every text.
        if (!x11.isOpen() || ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        clipboardAtom = x11.intern("CLIPBOARD");
        utf8Atom = x11.intern("UTF8_STRING");
        targetsAtom = x11.intern("TARGETS");
        incrAtom = x11.intern("INCR");
        usable = clipboardAtom != XCB_NONE && utf8Atom != XCB_NONE && targetsAtom != XCB_NONE &&
                 incrAtom != XCB_NONE;
        // Started last, because run reads the atoms and the pipe without a lock.
        if (usable)
            thread = std::thread([this] { run(); });
    }

    ~Connection()
    {
        if (thread.joinable())
        {
            (void)!::write(wakePipe[1], "x", 1);
            // The byte wakes a poll that may have no timeout. The join comes before the closing,
            // since the thread still polls the pipe.
            thread.join();
        }
        for (const int fd : wakePipe)
            if (fd >= 0)
                ::close(fd);
    }

    bool take(std::string text)
    {
        if (!usable || !x11.isOpen())
            return false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // A new string replaces the pointer; the old text is never altered under a running
            // transfer.
            offered = std::make_shared<const std::string>(std::move(text));
        }
        auto& api = x11.api;
        // The text is stored first, because requests can arrive as soon as the selection is owned.
        api.set_selection_owner(x11.connection, x11.window, clipboardAtom, XCB_CURRENT_TIME);
        XcbReply<xcb_get_selection_owner_reply_t> owner(
            api.get_selection_owner_reply(x11.connection,
                                          api.get_selection_owner(x11.connection, clipboardAtom), nullptr),
            &std::free);
        // Claiming gives no answer of its own, so the server is asked who the owner is.
        return owner != nullptr && owner->owner == x11.window;
    }

private:
    void run()
    {
        auto& api = x11.api;
        for (;;)
        {
            // Events may already wait in xcb's own queue, where poll on the socket can't see them,
            // so the queue is emptied before sleeping.
            while (auto* event = api.poll_for_event(x11.connection))
            {
                handle(*event);
                std::free(event);
            }
            if (api.connection_has_error(x11.connection) != 0)
                return;
            dropStalledTransfers();
            // Without this, answers could stay in the output buffer while poll sleeps.
            api.flush(x11.connection);

            pollfd fds[2] = {{api.get_file_descriptor(x11.connection), POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
            // With transfers open the loop wakes twice a second to find stalled ones; otherwise it
            // sleeps until an event or the wake byte.
            const int wait = transfers.empty() ? -1 : 500;
            if (::poll(fds, 2, wait) < 0 && errno != EINTR)
                return;
            if ((fds[1].revents & POLLIN) != 0)
                return;
        }
    }

    void handle(const xcb_generic_event_t& event)
    {
        // The top bit marks events sent by another client: 0x9e becomes 0x1e, a selection request.
        switch (event.response_type & 0x7f)
        {
            case XCB_SELECTION_REQUEST:
                answer(reinterpret_cast<const xcb_selection_request_event_t&>(event));
                break;
            case XCB_SELECTION_CLEAR:
            {
                // Another owner has the clipboard now; transfers under way may finish.
                std::lock_guard<std::mutex> lock(mutex);
                offered.reset();
                break;
            }
            case XCB_PROPERTY_NOTIFY:
                sendNextPiece(reinterpret_cast<const xcb_property_notify_event_t&>(event));
                break;
            default:
                break;
        }
    }

    void answer(const xcb_selection_request_event_t& request)
    {
        std::shared_ptr<const std::string> text;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Only the pointer is copied under the lock, so take can offer a new text while this
            // one is being answered.
            text = offered;
        }
        // Programs from before the conventions name no property: the target is used.
        const auto property = request.property != XCB_NONE ? request.property : request.target;
        bool answered = false;

        if (text != nullptr && request.selection == clipboardAtom)
        {
            if (request.target == targetsAtom)
            {
                const xcb_atom_t targets[] = {targetsAtom, utf8Atom};
                put(request.requestor, property, XCB_ATOM_ATOM, 32, targets, 2);
                answered = true;
            }
            else if (request.target == utf8Atom && text->size() <= pieceBytes)
            {
                put(request.requestor, property, utf8Atom, 8, text->data(), (uint32_t)text->size());
                answered = true;
            }
            else if (request.target == utf8Atom)
            {
                // The requestor's deletions of the property ask for each next piece.
                const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                // Must precede the put below, or a quick deletion of the property could go
                // unnoticed and the transfer would never start.
                x11.api.change_window_attributes(x11.connection, request.requestor, XCB_CW_EVENT_MASK,
                                                 &events);
                // Announces the size in 32 bits, so larger texts are capped here; the pieces still
                // follow the real size.
                const auto size = (uint32_t)std::min(text->size(), (size_t)UINT32_MAX);
                put(request.requestor, property, incrAtom, 32, &size, 1);
                transfers.push_back({request.requestor, property, text, 0, false, Clock::now()});
                answered = true;
            }
        }

        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        // No property tells the requestor it was refused. The notice goes out after the data is in
        // place.
        notify.property = answered ? property : (xcb_atom_t)XCB_NONE;
        x11.api.send_event(x11.connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&notify));
    }

    void sendNextPiece(const xcb_property_notify_event_t& change)
    {
        // Writing a piece also raises this event; only a deletion asks for more.
        if (change.state != XCB_PROPERTY_DELETE)
            return;
        for (auto it = transfers.begin(); it != transfers.end(); ++it)
        {
            if (it->requestor != change.window || it->property != change.atom)
                continue;
            if (it->ended)
            {
                transfers.erase(it);
                return;
            }
            // A text of two and a half pieces answers four deletions with full, full, half and
            // empty. The empty one marks the end, and the fifth deletion removes the transfer.
            const auto length = std::min(pieceBytes, it->text->size() - it->sent);
            put(it->requestor, it->property, utf8Atom, 8, it->text->data() + it->sent, (uint32_t)length);
            it->sent += length;
            it->ended = length == 0;
            it->lastProgress = Clock::now();
            return;
        }
    }

    void dropStalledTransfers()
    {
        const auto now = Clock::now();
        for (auto it = transfers.begin(); it != transfers.end();)
            it = now - it->lastProgress > transferPatience ? transfers.erase(it) : it + 1;
    }

    void put(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint8_t format, const void* data,
             uint32_t items)
    {
        // The count is in items of the given format, not bytes: two 32-bit atoms count as 2.
        x11.api.change_property(x11.connection, XCB_PROP_MODE_REPLACE, window, property, type, format, items,
                                data);
    }

    XcbConnection x11;
    xcb_atom_t clipboardAtom = XCB_NONE, utf8Atom = XCB_NONE, targetsAtom = XCB_NONE, incrAtom = XCB_NONE;
    bool usable = false;
    int wakePipe[2] = {-1, -1};
    std::mutex mutex;
    std::shared_ptr<const std::string> offered; // guarded by mutex
    std::vector<Transfer> transfers;            // the thread's own
    std::thread thread;
};

#else

struct ClipboardServer::Connection
{
    bool take(std::string) { return false; }
};

#endif

JUCE_IMPLEMENT_SINGLETON(ClipboardServer)

ClipboardServer::ClipboardServer() : connection(std::make_unique<Connection>()) {}

ClipboardServer::~ClipboardServer()
{
    // Clears JUCE's static pointer, which would otherwise point to a deleted object.
    clearSingletonInstance();
}

bool ClipboardServer::take(std::string text)
{
    return connection->take(std::move(text));
}

bool ClipboardServer::offer(std::string text)
{
    // The first call creates the singleton and with it the connection.
    return getInstance()->take(std::move(text));
}
