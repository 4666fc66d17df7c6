#pragma once

// libxcb for the clipboard's reader and server, loaded by name when first
// needed (as JUCE loads libX11), so the plug-in never depends on it and still
// loads where there is no X. Linux only.
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>

#define ZELVORIN_XCB_FUNCTIONS(X)                                                                            \
    X(connect)                                                                                               \
    X(connection_has_error)                                                                                  \
    X(get_setup)                                                                                             \
    X(setup_roots_iterator)                                                                                  \
    X(screen_next) X(generate_id) X(create_window) X(intern_atom) X(intern_atom_reply) X(disconnect)         \
        X(get_selection_owner) X(get_selection_owner_reply) X(poll_for_event) X(get_file_descriptor)         \
            X(flush) X(delete_property) X(convert_selection) X(get_property) X(get_property_reply)           \
                X(get_property_value_length) X(get_property_value) X(change_property) X(set_selection_owner) \
                    X(send_event) X(change_window_attributes)

struct XcbApi
{
#define ZELVORIN_XCB_FUNCTION(name) decltype(&::xcb_##name) name = nullptr;
    ZELVORIN_XCB_FUNCTIONS(ZELVORIN_XCB_FUNCTION)
#undef ZELVORIN_XCB_FUNCTION
    bool loaded = false;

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

template <typename Reply> using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// A connection of our own to the display, with an invisible window that
// receives the given events. Not open when there is no X or no libxcb.
class XcbConnection
{
public:
    explicit XcbConnection(uint32_t windowEvents)
    {
        if (!canConnect())
            return;

        int screenNumber = 0;
        connection = api.connect(displayForTests().load(), &screenNumber);
        if (connection == nullptr || api.connection_has_error(connection) != 0)
            return;

        auto screens = api.setup_roots_iterator(api.get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            api.screen_next(&screens);
        if (screens.rem == 0)
            return;

        window = api.generate_id(connection);
        api.create_window(connection, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screens.data->root_visual, XCB_CW_EVENT_MASK,
                          &windowEvents);
    }

    ~XcbConnection()
    {
        if (connection != nullptr)
            api.disconnect(connection);
    }

    // Whether a connection can be tried at all: libxcb is there and a display is named.
    static bool canConnect()
    {
        return XcbApi::get().loaded &&
               (displayForTests().load() != nullptr || std::getenv("DISPLAY") != nullptr);
    }

    // The display new connections open instead of the one DISPLAY names, for
    // tests: they must not change the environment while threads read it.
    static std::atomic<const char*>& displayForTests()
    {
        static std::atomic<const char*> name{nullptr};
        return name;
    }

    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    bool isOpen() const { return window != 0 && api.connection_has_error(connection) == 0; }

    xcb_atom_t intern(const char* name) const
    {
        if (connection == nullptr)
            return XCB_NONE;
        XcbReply<xcb_intern_atom_reply_t> reply(
            api.intern_atom_reply(connection,
                                  api.intern_atom(connection, 0, (uint16_t)std::strlen(name), name), nullptr),
            &std::free);
        return reply != nullptr ? reply->atom : (xcb_atom_t)XCB_NONE;
    }

    const XcbApi& api = XcbApi::get();
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
};
