// Another X program that owns the CLIPBOARD selection and hands its text over
// well or badly, as programs on a musician's desktop may do.
//
//     zelvorin-test-owner MODE FILE [MS]
//
// plain      the file's bytes as the text type asked for
// delay      the same, MS milliseconds after each request (one at a time, so a
//            request that came before this owner lost the clipboard is still
//            answered, late)
// incr       the file in incremental chunks of 64 KB, as large texts travel
// trickle    an incremental transfer of one byte every MS milliseconds, for ever
// drip       the file in incremental pieces of one byte, MS milliseconds apart
// wrongtype  the file's bytes as 32-bit INTEGERs instead of text
//
// Prints "ready" once it owns the selection, then a line for each incremental
// transfer: "taken" when the requestor took every piece, "stalled" when it
// stopped taking them. Runs until it is ended.
#include "../support/XcbAtoms.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace
{
xcb_connection_t* connection = nullptr;
xcb_window_t window = 0;
xcb_atom_t clipboardAtom, utf8Atom, targetsAtom, incrAtom;

xcb_atom_t intern(const char* name)
{
    return internAtom(connection, name);
}

void sleepFor(long milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void notify(const xcb_selection_request_event_t& request, xcb_atom_t property)
{
    xcb_selection_notify_event_t event{};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = request.time;
    event.requestor = request.requestor;
    event.selection = request.selection;
    event.target = request.target;
    event.property = property;
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

void put(xcb_window_t target, xcb_atom_t property, xcb_atom_t type, uint8_t format, const void* data,
         uint32_t items)
{
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, target, property, type, format, items, data);
    xcb_flush(connection);
}

// Waits until the requestor has taken (deleted) the property; false after 10 s.
bool waitForDeletion(xcb_window_t target, xcb_atom_t property)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end)
    {
        auto* event = xcb_poll_for_event(connection);
        if (event == nullptr)
        {
            if (xcb_connection_has_error(connection) != 0)
                return false;
            sleepFor(1);
            continue;
        }
        bool deleted = false;
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
        {
            const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
            deleted =
                change->window == target && change->atom == property && change->state == XCB_PROPERTY_DELETE;
        }
        else if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST)
        {
            notify(*reinterpret_cast<xcb_selection_request_event_t*>(event), XCB_NONE);
        }
        std::free(event);
        if (deleted)
            return true;
    }
    return false;
}

// True when the requestor took every piece, the closing empty one too. Pieces
// of one byte come for ever unless the text is to end.
bool sendIncrementally(const xcb_selection_request_event_t& request, xcb_atom_t property,
                       const std::string& text, size_t chunk, long pause, bool ends = true)
{
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, request.requestor, XCB_CW_EVENT_MASK, &events);
    const auto size = (uint32_t)text.size();
    put(request.requestor, property, incrAtom, 32, &size, 1);
    notify(request, property);
    if (!waitForDeletion(request.requestor, property))
        return false;

    if (!ends)
    {
        for (size_t i = 0; !text.empty(); ++i)
        {
            sleepFor(pause);
            put(request.requestor, property, request.target, 8, &text[i % text.size()], 1);
            if (!waitForDeletion(request.requestor, property))
                return false;
        }
    }
    for (size_t at = 0; at < text.size(); at += chunk)
    {
        sleepFor(pause);
        const auto piece = text.substr(at, chunk);
        put(request.requestor, property, request.target, 8, piece.data(), (uint32_t)piece.size());
        if (!waitForDeletion(request.requestor, property))
            return false;
    }
    put(request.requestor, property, request.target, 8, "", 0);
    return waitForDeletion(request.requestor, property);
}

void report(bool taken)
{
    std::printf(taken ? "taken\n" : "stalled\n");
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zelvorin-test-owner MODE FILE [MS]\n");
        return 2;
    }
    const std::string mode = argv[1];
    std::ifstream file(argv[2], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const long milliseconds = argc > 3 ? std::atol(argv[3]) : 0;

    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) != 0)
        return 1;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screens.data->root_visual, 0, nullptr);
    clipboardAtom = intern("CLIPBOARD");
    utf8Atom = intern("UTF8_STRING");
    targetsAtom = intern("TARGETS");
    incrAtom = intern("INCR");

    xcb_set_selection_owner(connection, window, clipboardAtom, XCB_CURRENT_TIME);
    auto* owner = xcb_get_selection_owner_reply(connection,
                                                xcb_get_selection_owner(connection, clipboardAtom), nullptr);
    const bool owns = owner != nullptr && owner->owner == window;
    std::free(owner);
    if (!owns)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);

    while (auto* event = xcb_wait_for_event(connection))
    {
        if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        {
            std::free(event);
            continue;
        }
        const auto request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
        std::free(event);
        const auto property = request.property != XCB_NONE ? request.property : request.target;

        if (request.target == targetsAtom)
        {
            const xcb_atom_t targets[] = {targetsAtom, utf8Atom, XCB_ATOM_STRING};
            put(request.requestor, property, XCB_ATOM_ATOM, 32, targets, 3);
            notify(request, property);
        }
        else if (request.target != utf8Atom && request.target != XCB_ATOM_STRING)
        {
            notify(request, XCB_NONE);
        }
        else if (mode == "wrongtype")
        {
            // The file's bytes, padded to whole 32-bit numbers.
            auto numbers = text;
            numbers.resize((text.size() + 3) / 4 * 4, ' ');
            put(request.requestor, property, XCB_ATOM_INTEGER, 32, numbers.data(),
                (uint32_t)(numbers.size() / 4));
            notify(request, property);
        }
        else if (mode == "incr")
        {
            report(sendIncrementally(request, property, text, 64 * 1024, 0));
        }
        else if (mode == "trickle")
        {
            report(sendIncrementally(request, property, text, 1, milliseconds, false));
        }
        else if (mode == "drip")
        {
            report(sendIncrementally(request, property, text, 1, milliseconds));
        }
        else
        {
            if (mode == "delay")
                sleepFor(milliseconds);
            put(request.requestor, property, request.target, 8, text.data(), (uint32_t)text.size());
            notify(request, property);
        }
    }
    return 0;
}
