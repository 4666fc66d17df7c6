#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Keeps the keys on the component the musician chose, inside a plug-in window
// that a window manager keeps re-focusing.
//
// A plug-in's window lives inside the host's window. Under a window manager
// that gives the focus on click (openbox, and so Ardour's windows), every
// click first focuses the host's window, so the plug-in's window loses the
// focus, and then takes it back. When it gets it back, JUCE hands the keys to
// the component that had them when the window lost them; that event can
// arrive after the click (or the code) already gave them to another one. The
// keeper holds the keys on one component against exactly that: while it
// keeps a component, the keys moving to another component of the same window
// are moved back. It lets go at the next mouse press anywhere in the plug-in,
// at the kept component's next key press, and when that component hides, so
// whatever the musician does next decides again.
//
// A panel that opens over the window (the tour, a question, the save popover, the
// explorer) has the keys while it shows, whatever the window's focus-in
// hands back: the keys go to the component the panel named, or to the one
// the musician clicked inside the panel since. A component the panel covers
// never receives a key meanwhile; one that still gets the focus passes its
// keys on to the panel. A click outside the panel, on what it leaves in
// view, decides again; a click inside it gives it the keys back.
//
// When the keys go to another window of the process (another instance's),
// the window's menus close, as a desktop's menus do: left open, a menu is
// modal for the whole process and takes the musician's next click. They
// close too the moment a press brings another window of the process to the
// front, before that press is routed: JUCE 7 keeps one screen position for
// all the windows it has inside a host's, and brings the window of an open
// menu back to the front, so the press would reach the component at the same
// spot of the menu's window.
class FocusKeeper : private juce::FocusChangeListener,
                    private juce::MouseListener,
                    private juce::KeyListener,
                    private juce::ComponentListener,
                    private juce::Timer
{
public:
    // With a window, a click in it that gives the keys to a text box keeps them there.
    explicit FocusKeeper(juce::Component* windowWhoseClickedBoxesAreKept = nullptr);
    ~FocusKeeper() override;

    // Gives the component the keys, when it can take them, and keeps them there.
    void keep(juce::Component& component);
    void release();
    juce::Component* getKept() const { return kept.getComponent(); }
    // The component kept last, also after the keeper let go of it.
    juce::Component* getLastKept() const { return lastKept.getComponent(); }

    // The panel has just opened over the window with keys (the panel or one
    // of its children) to take them; it holds them until it hides. The panel
    // below it, if any, gets them back then. Opened while the window is not
    // on the screen yet, the panel takes them once it is.
    void openPanel(juce::Component& panel, juce::Component& keys);
    // Called at each tick of the window: once it is on the screen, its
    // presses hold the keys typed after them until the press is read (see
    // holdKeysAtPresses), and the ticks give the keys to the panel that could
    // not take them yet, until it has them, for a second or two at most;
    // afterwards the musician decides where the keys go, also when they go to
    // another program.
    void windowIsOnTheScreen();
    // Called when the window has left the screen (hidden by the host): its
    // presses hold nothing, and nothing of the keeper polls or wakes until
    // the window is on the screen again.
    void windowIsOffTheScreen();
    // Closes the window's pop-up menus, which open inside it.
    void closeMenus();
    // The window's component with the keys lost them, called at once (not on
    // the message loop). While a menu of the window is open, the pointer is
    // in the window and the keys are still inside its top-level window (a
    // click on an item, which the window manager answers by focusing the
    // host's window around it for a moment), the window takes the keys
    // straight back: JUCE's menu closes itself, or ignores the click's
    // release, while no component of the plug-in has them.
    void windowLostTheKeys();
    // The window itself has just taken the keys, called at once (not on the
    // message loop): JUCE does so when the window's focus comes back, also
    // after a click already gave them to a component. With no panel open,
    // they go back to the component kept before another key arrives.
    void windowTookTheKeys();
    // Called at each tick of the window: while one of its menus is on top,
    // the screen's focus moving to another top-level window closes the
    // window's menus, also when the host keeps that focus on its own window
    // (around another instance's) and JUCE is never told.
    void followTheScreensFocus();
    // How often the window's menus closed because another window of the
    // process came to the front: a menu that closed so leaves the keys there.
    int menusClosedForAnotherWindow() const { return closedForAnotherWindow; }

private:
    struct Panel
    {
        juce::Component::SafePointer<juce::Component> panel, keys;
    };

    void globalFocusChanged(juce::Component* focusedComponent) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override;
    void componentVisibilityChanged(juce::Component& component) override;
    void componentBroughtToFront(juce::Component& component) override;
    void componentParentHierarchyChanged(juce::Component& component) override;
    void componentChildrenChanged(juce::Component& component) override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void timerCallback() override;

    void listenToTheMouse(bool listen);
    static void stopJucesPointerPollWhileNoWindowShows();
    // Follows the window's top-level component, which the host's wrapper may give it after it opens.
    void watchTopLevel();
    static juce::Array<FocusKeeper*>& windowKeepers();

    bool hasOpenMenu() const;
    // Looks, as JUCE's menu does at its ticks and mouse events, whether a
    // window of the plug-in has the focus while none of its components has
    // the keys: from then on, the menu on top closes itself when it finds no focus.
    void watchMenuFocus();
    static bool anyWindowFocused();
    bool juceSeesTheFocus();
    // This window's menu, when it is the modal component on top.
    juce::Component* menuOnTop() const;
    // This window's open menu, when the event is inside it.
    juce::Component* openMenuAt(const juce::MouseEvent& event) const;
    Panel* topPanel();
    void closePanel(juce::Component& panel);
    void giveKeysToPanel(Panel& top);
    // Components outside the panel that the window may hand the keys to
    // before the panel has them: they pass their keys on to the panel.
    void watchCoveredKeys(juce::Component& panel);
    void stopWatchingCoveredKeys();

    juce::Component* window = nullptr;
    juce::Component::SafePointer<juce::Component> watchedTopLevel;
    int closedForAnotherWindow = 0;
    unsigned long heldWindow = 0; // the native window whose presses hold the keys
    bool listeningToTheMouse = false;
    bool onTheScreen = true; // till the window is found off it
    juce::Component::SafePointer<juce::Component> kept, lastKept;
    std::vector<Panel> panels; // the open panels, the top one last
    bool panelHoldsKeys = true;
    bool panelWantsKeys = false; // the top panel could not take the keys yet
    int panelKeyTries = 0;       // ticks that tried since the window showed
    static constexpr int maxPanelKeyTries = 45;
    juce::Array<juce::Component::SafePointer<juce::Component>> covered;
    // Where the screen's focus was at the last tick with a menu of the window on top.
    bool menuWasOnTop = false;
    unsigned long focusElsewhere = 0;
    // The menu on top when watchMenuFocus last looked, and whether it has seen
    // a window of the plug-in focused since it opened.
    juce::Component::SafePointer<juce::Component> watchedMenu;
    bool menuHasSeenAWindowFocused = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FocusKeeper)
};
