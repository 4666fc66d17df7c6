/*
 * Serves one clipboard read at a time: requestRead sets a flag, the text is fetched and reduced by
 * digest, and handleAsyncUpdate clears the flag and passes the result on. In the X11 build a
 * long-lived reader thread does the fetching over its own connection, and a mutex guards the
 * request, stop and result fields it shares with the message thread. The fetch converts the
 * selection into a window property, as one value or as a series of chunks. In the other build the
 * read and digest both run inside handleAsyncUpdate.
 */
#include "editor/ClipboardWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#if JUCE_LINUX || JUCE_BSD
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace
{
// Compacts the string in place: out never passes i, so no unread byte is overwritten. A CR is
// dropped just when an LF follows it, so "a\r\nb" becomes "a\nb" while a lone CR stays, even as
// the last byte.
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
        // The cast comes first because plain char may be signed, and shifting a negative value
        // would spoil the lead byte. 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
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
// One list drives both the declarations and the loading below, so a function added here gets a
// typed pointer and a lookup together. A name the library lacks makes the whole API count as not
// loaded.
#define ZELVORIN_XCB_FUNCTIONS(X)                                                                            \
    X(connect)                                                                                               \
    X(connection_has_error)                                                                                  \
    X(get_setup)                                                                                             \
    X(setup_roots_iterator) X(screen_next) X(generate_id) X(create_window) X(intern_atom)                    \
        X(intern_atom_reply) X(disconnect) X(get_selection_owner) X(get_selection_owner_reply)               \
            X(poll_for_event) X(get_file_descriptor) X(flush) X(delete_property) X(convert_selection)        \
                X(get_property) X(get_property_reply) X(get_property_value_length) X(get_property_value)

// libxcb, loaded by name when the first read needs it (as JUCE loads libX11),
// so the plug-in itself never depends on it and still loads without X.
struct XcbApi
{
// decltype takes each pointer's type from the xcb header without calling the function, so no
// link-time reference to libxcb arises.
#define ZELVORIN_XCB_FUNCTION(name) decltype(&::xcb_##name) name = nullptr;
    ZELVORIN_XCB_FUNCTIONS(ZELVORIN_XCB_FUNCTION)
#undef ZELVORIN_XCB_FUNCTION
    bool loaded = false;

    // The function-local static is built once even when several threads arrive together, so the
    // reader thread and a direct caller of readClipboardText can share it.
    static const XcbApi& get()
    {
        static const XcbApi api;
        return api;
    }

private:
    XcbApi()
    {
        auto* library = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            return;
        loaded = true;
#define ZELVORIN_XCB_FUNCTION(name)                                                                          \
    name = reinterpret_cast<decltype(name)>(::dlsym(library, "xcb_" #name));                                 \
    loaded = loaded && name != nullptr;
        ZELVORIN_XCB_FUNCTIONS(ZELVORIN_XCB_FUNCTION)
#undef ZELVORIN_XCB_FUNCTION
        // Kept loaded for the life of the process: connections may outlive any one owner.
    }
};

// One X connection of our own, with an invisible window that receives the
// selection. Used by one thread only.
class XcbClipboard
{
public:
    XcbClipboard()
    {
        if (!api.loaded || std::getenv("DISPLAY") == nullptr)
            return;

        // connect fills in the screen number that DISPLAY names, and the loop steps that many
        // times through the server's list: 0 keeps the first screen, 1 moves on once. If the list
        // ends first, rem is 0 and the object stays unusable.
        int screenNumber = 0;
        connection = api.connect(nullptr, &screenNumber);
        if (connection == nullptr || api.connection_has_error(connection) != 0)
            return;

        auto screens = api.setup_roots_iterator(api.get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            api.screen_next(&screens);
        if (screens.rem == 0)
            return;

        window = api.generate_id(connection);
        // Chunked transfers are announced by property changes on this window, so without this mask
        // the loop in convert would wait in vain after the first reply.
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        api.create_window(connection, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screens.data->root_visual, XCB_CW_EVENT_MASK, &events);

        clipboardAtom = intern("CLIPBOARD");
        utf8Atom = intern("UTF8_STRING");
        incrAtom = intern("INCR");
        propertyAtom = intern("ZELVORIN_CLIPBOARD");
        // A single failed atom leaves the object unusable. The connection then stays open until
        // the destructor, and Reader::run replaces the object at its next request.
        usable = clipboardAtom != XCB_NONE && utf8Atom != XCB_NONE && incrAtom != XCB_NONE &&
                 propertyAtom != XCB_NONE;
    }

    ~XcbClipboard()
    {
        if (connection != nullptr)
            api.disconnect(connection);
    }

    // usable is tested first because connection may still be null. The error check also catches a
    // connection that broke after construction.
    bool isUsable() const { return usable && api.connection_has_error(connection) == 0; }

    // The CLIPBOARD selection's text, or nothing. cancelFd becomes readable when
    // the read must stop at once.
    std::string read(int cancelFd)
    {
        if (!isUsable())
            return {};

        // With no owner nobody would supply the text, so this returns before any conversion is
        // asked for. xcb replies are allocated with malloc and belong to the caller, hence the
        // free deleter here and on the other replies and events.
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
            api.get_selection_owner_reply(connection, api.get_selection_owner(connection, clipboardAtom),
                                          nullptr),
            &std::free);
        if (owner == nullptr || owner->owner == XCB_NONE)
            return {};

        // A late answer to an earlier read that timed out names the same window and selection, so
        // convert could take it for the answer to this one.
        dropQueuedEvents();

        // An owner that refuses UTF-8 is asked for Latin-1; one that does not answer is not asked again.
        for (const auto target : {utf8Atom, (xcb_atom_t)XCB_ATOM_STRING})
        {
            std::string text;
            const auto outcome = convert(target, cancelFd, text);
            if (outcome == Outcome::answered)
                return target == utf8Atom ? text : latin1ToUtf8(text);
            if (outcome == Outcome::failed)
                break;
        }
        return {};
    }

    // Set by waitForEvent and never cleared. Both a stop and a time-out make read return empty
    // text, and this tells Reader::run which of them happened.
    bool cancelled = false;

private:
    using Clock = std::chrono::steady_clock;

    // The 0 asks the server to create the atom if it does not exist yet, so XCB_NONE here means
    // that the request itself failed.
    xcb_atom_t intern(const char* name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            api.intern_atom_reply(connection,
                                  api.intern_atom(connection, 0, (uint16_t)std::strlen(name), name), nullptr),
            &std::free);
        return reply != nullptr ? reply->atom : (xcb_atom_t)XCB_NONE;
    }

    void dropQueuedEvents()
    {
        while (auto* event = api.poll_for_event(connection))
            std::free(event);
    }

    // The next event for our window before the deadline, or null.
    xcb_generic_event_t* waitForEvent(int cancelFd, Clock::time_point deadline)
    {
        for (;;)
        {
            // The queue is checked before sleeping because xcb may have read events off the socket
            // while it waited for a reply. poll would not see those and could sleep until the
            // deadline with the event already here.
            if (auto* event = api.poll_for_event(connection))
                return event;
            if (api.connection_has_error(connection) != 0)
                return nullptr;

            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return nullptr;

            // poll ignores a negative descriptor, so a cancelFd of -1 simply never cancels. The
            // flush must come before the sleep, or a buffered request might not reach the server
            // while we wait for its effect.
            pollfd fds[2] = {{api.get_file_descriptor(connection), POLLIN, 0}, {cancelFd, POLLIN, 0}};
            api.flush(connection);
            // An interrupted poll goes round again, and the time left is worked out afresh from
            // the fixed deadline, so signals do not lengthen the wait.
            if (::poll(fds, 2, (int)left) < 0 && errno != EINTR)
                return nullptr;
            if ((fds[1].revents & POLLIN) != 0)
            {
                cancelled = true;
                return nullptr;
            }
        }
    }

    enum class Outcome
    {
        answered,
        refused, // the owner has no text of that type
        failed   // no answer in time, a broken connection, or too much text
    };

    // Asks the owner for the selection as target.
    Outcome convert(xcb_atom_t target, int cancelFd, std::string& text)
    {
        // Clears what an earlier transfer may have left, so that the value read later belongs to
        // this request.
        api.delete_property(connection, window, propertyAtom);
        api.convert_selection(connection, window, clipboardAtom, target, propertyAtom, XCB_CURRENT_TIME);
        api.flush(connection);

        auto deadline = Clock::now() + std::chrono::milliseconds(ClipboardWatcher::timeoutMilliseconds);
        for (;;)
        {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(waitForEvent(cancelFd, deadline),
                                                                             &std::free);
            if (event == nullptr)
                return Outcome::failed;
            // The top bit of response_type marks an event sent by another client, as a selection
            // owner's answer is, so it is masked off before comparing. Property changes that
            // arrive before the answer are skipped here.
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                continue;

            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
            if (notify->requestor != window || notify->selection != clipboardAtom)
                continue;
            // An answer without a property is how an owner declines a target. It is kept apart
            // from failed so that read can go on to the next type.
            if (notify->property == XCB_NONE)
                return Outcome::refused;
            break;
        }

        bool incremental = false;
        // Reading also deletes the property. For a chunked transfer that deletion tells the owner
        // to send the first chunk, so it has to happen before the loop below waits.
        if (!takeProperty(text, incremental))
            return Outcome::failed;

        if (incremental)
        {
            // Large texts come in chunks: each new value of the property is the
            // next chunk, and an empty one ends the transfer.
            text.clear();
            for (;;)
            {
                // The time limit starts again on each pass, so it bounds the wait for the next
                // event and not the whole transfer. A large text that keeps arriving may take
                // longer than 1500 ms in total.
                deadline = Clock::now() + std::chrono::milliseconds(ClipboardWatcher::timeoutMilliseconds);
                std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(
                    waitForEvent(cancelFd, deadline), &std::free);
                if (event == nullptr)
                    return Outcome::failed;
                if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    continue;

                const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
                // Our own deletion of each chunk also raises a property event, with the deleted
                // state. Taking that for new data would read an absent property as the empty chunk
                // that ends the transfer.
                if (change->window != window || change->atom != propertyAtom ||
                    change->state != XCB_PROPERTY_NEW_VALUE)
                    continue;

                std::string chunk;
                bool chunkIncremental = false;
                if (!takeProperty(chunk, chunkIncremental))
                    return Outcome::failed;
                if (chunk.empty())
                    break;
                // The cap applies to the sum of the chunks, and a total of exactly maxBytes is
                // still accepted.
                if (text.size() + chunk.size() > ClipboardWatcher::maxBytes)
                {
                    // Let the owner finish by deleting what it sends, but keep nothing.
                    text.clear();
                    skipRemainingChunks(cancelFd);
                    return Outcome::failed;
                }
                text += chunk;
            }
        }

        return Outcome::answered;
    }

    // Reads and deletes the property. False when it is larger than the cap.
    bool takeProperty(std::string& text, bool& incremental)
    {
        // The request length counts 4-byte units. 16 MiB gives 4194304 + 1 units, four bytes
        // beyond the cap, so a slightly larger value arrives whole and is turned down by the
        // length check below, while a still larger one shows up in bytes_after.
        const auto maxWords = (uint32_t)(ClipboardWatcher::maxBytes / 4 + 1);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            api.get_property_reply(
                connection,
                api.get_property(connection, 1, window, propertyAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, maxWords),
                nullptr),
            &std::free);
        if (reply == nullptr || reply->bytes_after > 0)
            return false;

        // For an INCR reply the value is not text, so text is left untouched and the caller has to
        // collect the chunks.
        incremental = reply->type == incrAtom;
        const auto length = (size_t)api.get_property_value_length(reply.get());
        if (!incremental && length > ClipboardWatcher::maxBytes)
            return false;
        if (!incremental)
            text.assign(static_cast<const char*>(api.get_property_value(reply.get())), length);
        return true;
    }

    void skipRemainingChunks(int cancelFd)
    {
        for (;;)
        {
            const auto deadline =
                Clock::now() + std::chrono::milliseconds(ClipboardWatcher::timeoutMilliseconds);
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(waitForEvent(cancelFd, deadline),
                                                                             &std::free);
            if (event == nullptr)
                return;
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                continue;
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (change->atom != propertyAtom || change->state != XCB_PROPERTY_NEW_VALUE)
                continue;
            std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
                api.get_property_reply(
                    connection,
                    api.get_property(connection, 1, window, propertyAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
                    nullptr),
                &std::free);
            if (reply == nullptr || reply->bytes_after == 0)
                return;
        }
    }

    const XcbApi& api = XcbApi::get();
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_atom_t clipboardAtom = XCB_NONE, utf8Atom = XCB_NONE, incrAtom = XCB_NONE, propertyAtom = XCB_NONE;
    bool usable = false;
};
} // namespace

// A thread that waits for read requests and keeps its X connection between them.
struct ClipboardWatcher::Reader
{
    explicit Reader(ClipboardWatcher& ownerToUse) : owner(ownerToUse)
    {
        if (::pipe2(cancelPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            cancelPipe[0] = cancelPipe[1] = -1;
        // Started in the constructor body, when the mutex, the flags and the pipe that run uses
        // are already set up.
        thread = std::thread([this] { run(); });
    }

    ~Reader()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        // The thread may be in either of two waits: the notify ends the one for a request, and the
        // byte in the pipe ends a poll on the X connection. The byte is never read back, so later
        // polls see it too. The pipe is closed after the join because the thread polls it until
        // then.
        wake.notify_one();
        if (cancelPipe[1] >= 0)
            (void)!::write(cancelPipe[1], "x", 1);
        thread.join();
        for (const int fd : cancelPipe)
            if (fd >= 0)
                ::close(fd);
    }

    void request()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            requested = true;
        }
        wake.notify_one();
    }

    // Moves the result out and clears the flag under one lock, so a result is handed over once.
    // False leaves into unchanged.
    bool takeResult(std::string& into)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!hasResult)
            return false;
        into = std::move(result);
        hasResult = false;
        return true;
    }

    void run()
    {
        std::unique_ptr<XcbClipboard> x11;
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock(mutex);
                // The predicate covers a request made before the thread got here and spurious
                // wake-ups. When both flags are set, stopping wins and the request is dropped.
                wake.wait(lock, [this] { return requested || stopping; });
                if (stopping)
                    return;
                requested = false;
            }

            // The connection is kept between reads and replaced if it broke or could not be set
            // up, so a display that comes back is picked up by a later request.
            if (x11 == nullptr || !x11->isUsable())
                x11 = std::make_unique<XcbClipboard>();

            // Runs without the lock, so request and takeResult do not wait for a slow owner or a
            // long digest. The string lives until the end of this statement, so digest may view it
            // during the call but must not keep the view.
            auto digested = owner.digest(withLineFeeds(x11->read(cancelPipe[0])));
            if (x11->cancelled)
                return;

            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping)
                    return;
                result = std::move(digested);
                hasResult = true;
            }
            // The result is stored before the update is posted, so handleAsyncUpdate finds it.
            // owner is still alive here because its destructor joins this thread first.
            owner.triggerAsyncUpdate();
        }
    }

    ClipboardWatcher& owner;
    std::mutex mutex;
    std::condition_variable wake;
    bool requested = false, stopping = false, hasResult = false;
    std::string result;
    int cancelPipe[2] = {-1, -1};
    std::thread thread;
};

ClipboardWatcher::ClipboardWatcher(Digest digestToUse)
    : digest(std::move(digestToUse)), reader(std::make_unique<Reader>(*this))
{
}

ClipboardWatcher::~ClipboardWatcher()
{
    // The order matters: once the thread is joined it can post no more updates, so cancelling
    // afterwards removes the last one. The other way round, an update could be posted after the
    // cancel.
    reader.reset();
    cancelPendingUpdate();
}

void ClipboardWatcher::requestRead()
{
    // reading is used on the message thread alone and needs no lock. It keeps one read in flight,
    // so the single result slot in Reader is enough.
    if (reading)
        return;
    reading = true;
    reader->request();
}

void ClipboardWatcher::handleAsyncUpdate()
{
    std::string digested;
    if (!reader->takeResult(digested))
        return;
    // Cleared before the callback so that onResult may itself call requestRead.
    reading = false;
    if (onResult)
        onResult(digested);
}

void ClipboardWatcher::copyText(const juce::String& text)
{
    juce::SystemClipboard::copyTextToClipboard(text);
    // JUCE claims the selection without flushing its X connection, so other
    // clients could go on seeing the old owner until the next request goes
    // out. Asking for the pointer is a round trip, which sends the claim now.
    (void)juce::Desktop::getMousePosition();
}

std::string ClipboardWatcher::readClipboardText()
{
    // Nothing writes to this pipe. It exists because read needs a descriptor to watch, so here a
    // read ends by an answer, a failure or the time-out.
    int cancelPipe[2] = {-1, -1};
    if (::pipe2(cancelPipe, O_CLOEXEC) != 0)
        return {};
    XcbClipboard x11;
    auto text = withLineFeeds(x11.read(cancelPipe[0]));
    ::close(cancelPipe[0]);
    ::close(cancelPipe[1]);
    return text;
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

void ClipboardWatcher::requestRead()
{
    if (reading)
        return;
    reading = true;
    // Posting the read rather than doing it here keeps onResult from running inside requestRead,
    // as in the X11 build.
    triggerAsyncUpdate();
}

void ClipboardWatcher::handleAsyncUpdate()
{
    reading = false;
    const auto digested = digest(readClipboardText());
    if (onResult)
        onResult(digested);
}

void ClipboardWatcher::copyText(const juce::String& text)
{
    juce::SystemClipboard::copyTextToClipboard(text);
}

std::string ClipboardWatcher::readClipboardText()
{
    return withLineFeeds(juce::SystemClipboard::getTextFromClipboard().toStdString());
}

#endif
