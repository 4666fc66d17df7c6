#pragma once

// What a host does to a plug-in's window through its own X connection: a
// window to hold the plug-in's, hidden, shown, focused and destroyed as the
// host pleases; and an X error handler of the host's that counts what
// reaches it. Xlib stays in X11TestHost.cpp (its names clash with JUCE's).
#include <string>

namespace zelvorin::test
{
class X11TestHost
{
public:
    X11TestHost();
    ~X11TestHost();

    bool isOpen() const { return display != nullptr; }

    // A mapped top-level window of the host, as a native handle for addToDesktop.
    void* createWindow(int width, int height);
    void hide(void* window);
    void show(void* window);
    void focus(void* window);
    // The window that has the keyboard focus now, as the server says.
    void* focusedWindow();
    // Stamps a window's last user action (_NET_WM_USER_TIME) at the given
    // server time: JUCE asks for the focus with that time, and the server
    // refuses a request older than the last focus change, as it does when a
    // window manager took the focus after the window's last press.
    void setUserTime(void* window, unsigned long serverTime);
    // Moves the pointer to a point of the screen, as the musician's mouse does.
    void movePointer(int x, int y);
    // Moves a window inside its parent, as a host lays out the plug-in's window in its own.
    void moveWindow(void* window, int x, int y);
    void destroy(void* window);
    // An input-only child of the window that takes the host's keys, as a GTK
    // host's window has: keys go there while it has the focus, also with the
    // pointer over the plug-in's window.
    void* createKeysChild(void* window);
    // Key presses that reached the window since the last call.
    int takeKeyPresses(void* window);
    // Waits until the server has done all of the above.
    void sync();

    // The handler a host installs: counts every error that reaches it from
    // the other connections of the process (the host's own are not counted),
    // from now until the object goes.
    struct ErrorCounter
    {
        ErrorCounter();
        ~ErrorCounter();
        int count() const;
        // "request 15, error 3; ..." for the errors counted.
        std::string describe() const;
        // Whether this counter is the process's handler now: no one else took its place.
        bool isInstalled() const;

    private:
        void* previous = nullptr;
    };

private:
    void* display = nullptr;
};
} // namespace zelvorin::test
