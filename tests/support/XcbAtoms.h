#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

// The atom of a name, made if the server has none yet (one round trip); XCB_NONE when the server refuses.
inline xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, (uint16_t)std::strlen(name), name), nullptr);
    const auto atom = reply != nullptr ? reply->atom : (xcb_atom_t)XCB_NONE;
    std::free(reply);
    return atom;
}
