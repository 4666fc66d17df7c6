#include "editor/screen/FocusKeeper.h"

#include "editor/screen/HeldInput.h"
#include "editor/screen/PointerRouting.h"
#include "editor/screen/WindowOnScreen.h"

FocusKeeper::FocusKeeper(juce::Component* windowWhoseClickedBoxesAreKept)
    : window(windowWhoseClickedBoxesAreKept)
{
    auto& desktop = juce::Desktop::getInstance();
    desktop.addFocusChangeListener(this);
    // Every window of the plug-in, its menus included: a press anywhere lets go.
    listenToTheMouse(true);
    if (window != nullptr)
    {
        windowKeepers().add(this);
        window->addComponentListener(this);
        watchTopLevel();
    }
}

FocusKeeper::~FocusKeeper()
{
    if (window != nullptr)
        PointerRouting::windowIsOffTheScreen(*window);
    stopHoldingKeys(std::exchange(heldWindow, 0));
    letHeldInputGo();
    release();
    stopWatchingCoveredKeys();
    for (auto& open : panels)
        if (auto* panel = open.panel.getComponent())
            panel->removeComponentListener(this);
    if (window != nullptr)
    {
        window->removeComponentListener(this);
        if (auto* watched = watchedTopLevel.getComponent(); watched != nullptr && watched != window)
            watched->removeComponentListener(this);
        windowKeepers().removeAllInstancesOf(this);
    }
    listenToTheMouse(false);
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    // The window's text boxes, which go after the keeper, start JUCE's poll
    // again as they go, also when the windows left are all hidden; so can the
    // messages they post as they go (JUCE's mouse source sends a last mouse
    // event for a component that went from under the pointer). The check
    // waits for those: it asks again once the first turn has passed them by.
    if (window != nullptr && !windowKeepers().isEmpty())
        juce::MessageManager::callAsync(
            []
            {
                juce::MessageManager::callAsync(
                    []
                    {
                        if (!windowKeepers().isEmpty())
                            stopJucesPointerPollWhileNoWindowShows();
                    });
            });
}

// While a global listener lives, JUCE asks the server where the pointer is
// ten times a second, also with every window hidden.
void FocusKeeper::listenToTheMouse(bool listen)
{
    if (listen == listeningToTheMouse)
        return;
    listeningToTheMouse = listen;
    if (listen)
        juce::Desktop::getInstance().addGlobalMouseListener(this);
    else
        juce::Desktop::getInstance().removeGlobalMouseListener(this);
}

// The keepers of the process's open windows; message thread only.
juce::Array<FocusKeeper*>& FocusKeeper::windowKeepers()
{
    static juce::Array<FocusKeeper*> keepers;
    return keepers;
}

void FocusKeeper::watchTopLevel()
{
    auto* now = window->getTopLevelComponent();
    if (now == watchedTopLevel.getComponent())
        return;
    if (auto* watched = watchedTopLevel.getComponent(); watched != nullptr && watched != window)
        watched->removeComponentListener(this);
    watchedTopLevel = now;
    if (now != window)
        now->addComponentListener(this);
}

void FocusKeeper::componentParentHierarchyChanged(juce::Component& component)
{
    if (&component == window)
        watchTopLevel();
}

// A menu opens as a child of the window: its focus is watched until it closes,
// more often than JUCE's menu looks, so that the keeper has seen what it saw.
void FocusKeeper::componentChildrenChanged(juce::Component& component)
{
    if (&component == window && !isTimerRunning())
        startTimer(15);
}

void FocusKeeper::timerCallback()
{
    watchMenuFocus();
    if (watchedMenu == nullptr)
    {
        stopTimer();
        // An open menu took every event; the pointer may rest on another window now.
        PointerRouting::windowCameToTheFront(*window);
    }
}

// JUCE brings a window to the front at a press in it, once it has asked for
// the X focus and before it routes the press (the window comes to the front
// at other times too, before a press is read). What the press held may go on
// now, and the keys come here; the other windows' menus close first, so the
// press goes where it was aimed, and nothing of the window that had the
// menu changes.
void FocusKeeper::componentBroughtToFront(juce::Component& component)
{
    if (&component != watchedTopLevel.getComponent())
        return;
    // Shown or raised while the pointer rests on another window: that one keeps the pointer.
    if (!juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
    {
        PointerRouting::windowCameToTheFront(*window);
        return;
    }
    letHeldInputGo();
    for (auto* other : windowKeepers())
        if (other != this && other->hasOpenMenu())
        {
            ++other->closedForAnotherWindow;
            other->closeMenus();
        }
}

void FocusKeeper::keep(juce::Component& component)
{
    if (kept.getComponent() != &component)
    {
        release();
        kept = &component;
        lastKept = &component;
        component.addKeyListener(this);
    }
    if (component.isShowing() && !component.hasKeyboardFocus(true))
        grabKeyboardFocusOnScreen(component);
}

void FocusKeeper::release()
{
    if (auto* component = kept.getComponent(); component != nullptr && !covered.contains(component))
        component->removeKeyListener(this);
    kept = nullptr;
}

void FocusKeeper::openPanel(juce::Component& panel, juce::Component& keys)
{
    closePanel(panel);
    panels.push_back({&panel, &keys});
    panel.addComponentListener(this);
    panelHoldsKeys = true;
    watchCoveredKeys(panel);
    giveKeysToPanel(panels.back());
}

FocusKeeper::Panel* FocusKeeper::topPanel()
{
    // A panel that went without hiding first (its window closed) is closed too.
    while (!panels.empty() && (panels.back().panel == nullptr || !panels.back().panel->isVisible()))
    {
        if (auto* panel = panels.back().panel.getComponent())
            panel->removeComponentListener(this);
        panels.pop_back();
    }
    return panels.empty() ? nullptr : &panels.back();
}

void FocusKeeper::closePanel(juce::Component& panel)
{
    const bool wasTop = !panels.empty() && panels.back().panel == &panel;
    panel.removeComponentListener(this);
    panels.erase(
        std::remove_if(panels.begin(), panels.end(), [&](const Panel& open) { return open.panel == &panel; }),
        panels.end());

    auto* top = topPanel();
    if (top == nullptr)
    {
        stopWatchingCoveredKeys();
        panelWantsKeys = false;
        return;
    }
    // A question over the explorer closed: the explorer has the keys again.
    if (wasTop)
    {
        panelHoldsKeys = true;
        watchCoveredKeys(*top->panel);
        giveKeysToPanel(*top);
    }
}

void FocusKeeper::giveKeysToPanel(Panel& top)
{
    auto* keys = top.keys.getComponent();
    if (keys == nullptr || !keys->isShowing() || !top.panel->isParentOf(keys))
        keys = top.panel.getComponent();
    if (keys->isShowing() && !keys->hasKeyboardFocus(false))
        grabKeyboardFocusOnScreen(*keys);
    // A window the server has not shown yet takes no keys, nor one whose
    // focus the window manager still holds: the window's ticks try again.
    panelWantsKeys = !keys->hasKeyboardFocus(true);
}

void FocusKeeper::windowIsOnTheScreen()
{
    onTheScreen = true;
    listenToTheMouse(true);
    if (window != nullptr)
    {
        heldWindow = holdKeysAtPresses(*window, heldWindow);
        PointerRouting::windowIsOnTheScreen(*window);
    }

    if (!panelWantsKeys)
    {
        panelKeyTries = 0;
        return;
    }
    auto* top = topPanel();
    if (top == nullptr || !panelHoldsKeys || panelKeyTries >= maxPanelKeyTries)
    {
        panelWantsKeys = false;
        panelKeyTries = 0;
        return;
    }
    // However long the host takes to show the window; once it shows, a few
    // ticks more, never for good.
    if (!isWindowViewable(*top->panel))
        return;
    ++panelKeyTries;
    giveKeysToPanel(*top);
}

void FocusKeeper::windowIsOffTheScreen()
{
    if (window != nullptr)
        PointerRouting::windowIsOffTheScreen(*window);
    stopHoldingKeys(std::exchange(heldWindow, 0));
    listenToTheMouse(false);
    onTheScreen = false;
    stopJucesPointerPollWhileNoWindowShows();
}

void FocusKeeper::stopJucesPointerPollWhileNoWindowShows()
{
    for (auto* other : windowKeepers())
        if (other->onTheScreen)
            return;
    // JUCE's text boxes each keep a global mouse listener for their whole
    // life, so JUCE goes on asking the server where the pointer is ten times
    // a second, for nothing while no window is on the screen. Its timer
    // starts again when a global listener comes or goes: this keeper's, when
    // its window is back on the screen.
    auto& desktopTimer = (juce::Timer&)juce::Desktop::getInstance();
    desktopTimer.stopTimer();
}

void FocusKeeper::watchCoveredKeys(juce::Component& panel)
{
    stopWatchingCoveredKeys();
    // What has the keys now, what the window hands them back to when it gets
    // its focus back, the box the musician typed in last, and the window itself.
    juce::Array<juce::Component*> candidates{juce::Component::getCurrentlyFocusedComponent(),
                                             lastKept.getComponent(), window};
    if (auto* peer = panel.getPeer())
        candidates.add(peer->getLastFocusedSubcomponent());

    auto* topLevel = panel.getTopLevelComponent();
    for (auto* candidate : candidates)
        if (candidate != nullptr && candidate != &panel && !panel.isParentOf(candidate) &&
            (candidate == topLevel || topLevel->isParentOf(candidate)) && !covered.contains(candidate))
        {
            covered.add(candidate);
            candidate->addKeyListener(this);
        }
}

void FocusKeeper::stopWatchingCoveredKeys()
{
    for (auto& component : covered)
        if (component != nullptr && component != kept)
            component->removeKeyListener(this);
    covered.clear();
}

void FocusKeeper::componentVisibilityChanged(juce::Component& component)
{
    if (&component != window && &component != watchedTopLevel.getComponent() && !component.isVisible())
        closePanel(component);
}

void FocusKeeper::closeMenus()
{
    if (window == nullptr)
        return;
    for (auto* child : window->getChildren())
        if (child->isCurrentlyModal(false))
            child->exitModalState(0);
}

bool FocusKeeper::hasOpenMenu() const
{
    if (window != nullptr)
        for (auto* child : window->getChildren())
            if (child->isCurrentlyModal(false))
                return true;
    return false;
}

void FocusKeeper::windowLostTheKeys()
{
    if (!hasOpenMenu())
        return;
    // JUCE's last-seen pointer stays on the window when the click went to
    // another window: the server tells where the pointer is. The window
    // manager answers a click by focusing the window around this one; keys
    // that went to another top-level window went there for good.
    if (isWindowViewable(*window) && pointerIsOverWindow(*window) &&
        otherTopLevelWindowWithTheFocus(*window) == 0)
        if (auto* peer = window->getPeer())
        {
            const XErrorTrap trap;
            peer->grabFocus();
        }
}

void FocusKeeper::windowTookTheKeys()
{
    // An open panel gets them back when the focus change is announced.
    if (topPanel() != nullptr)
        return;
    if (auto* component = kept.getComponent();
        component != nullptr && component != window && component->isShowing() && component->isEnabled())
        component->grabKeyboardFocus();
}

void FocusKeeper::followTheScreensFocus()
{
    if (menuOnTop() == nullptr)
    {
        menuWasOnTop = false;
        return;
    }

    // A menu opens from a click in its window, with the focus there; a menu
    // that found the focus elsewhere already closes only when it moves on.
    const auto elsewhere = otherTopLevelWindowWithTheFocus(*window);
    const bool moved = menuWasOnTop && elsewhere != 0 && elsewhere != focusElsewhere;
    menuWasOnTop = true;
    focusElsewhere = elsewhere;
    if (!moved)
        return;
    closeMenus();
    // A closing menu gives the keys back to the component that had them,
    // bringing its window to the front: they went elsewhere.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent();
        focused != nullptr && (focused == window || window->isParentOf(focused)))
        focused->giveAwayKeyboardFocus();
}

// Called on the message loop after the focus moved, once for a burst of moves.
void FocusKeeper::globalFocusChanged(juce::Component* focusedComponent)
{
    watchMenuFocus();

    // The keys went to another window of the process: this window's menus
    // close, unless a menu of that window opened over this one's.
    if (focusedComponent != nullptr && menuOnTop() != nullptr &&
        focusedComponent->getTopLevelComponent() != window->getTopLevelComponent())
        closeMenus();

    if (auto* top = topPanel())
    {
        auto* panel = top->panel.getComponent();
        if (focusedComponent == nullptr || !panelHoldsKeys)
            return;
        if (focusedComponent == panel || panel->isParentOf(focusedComponent))
        {
            top->keys = focusedComponent;
            return;
        }
        // The window itself too: JUCE hands it the keys when its focus-in
        // finds nothing it remembers.
        if (auto* topLevel = panel->getTopLevelComponent();
            focusedComponent == topLevel || topLevel->isParentOf(focusedComponent))
        {
            if (!covered.contains(focusedComponent))
            {
                covered.add(focusedComponent);
                focusedComponent->addKeyListener(this);
            }
            giveKeysToPanel(*top);
        }
        return;
    }

    auto* component = kept.getComponent();
    if (component == nullptr)
        return;

    if (!component->isShowing() || !component->isEnabled())
    {
        release();
        return;
    }

    // Nothing focused: the window itself lost the focus (to a menu or to the
    // host); when it gets it back, the kept component is the one it remembers.
    if (focusedComponent == nullptr || focusedComponent == component ||
        component->isParentOf(focusedComponent))
        return;

    if (component->getTopLevelComponent()->isParentOf(focusedComponent))
        grabKeyboardFocusOnScreen(*component);
}

void FocusKeeper::mouseMove(const juce::MouseEvent&)
{
    watchMenuFocus();
}

void FocusKeeper::mouseDrag(const juce::MouseEvent&)
{
    watchMenuFocus();
}

void FocusKeeper::mouseDown(const juce::MouseEvent& event)
{
    letHeldInputGo();
    // The window manager took the focus for the press. Without it JUCE's menu
    // closes itself before the release, or at the release when the focus is
    // still on its way back: a press on an item of this window's menu then
    // picks it, as Return does. A menu that would stay open is left to pick
    // the item under the release.
    watchMenuFocus();
    if (auto* menu = openMenuAt(event); menu != nullptr && !juceSeesTheFocus())
    {
        windowLostTheKeys();
        menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    }
    release();

    // A click inside the panel on top gives it the keys back; one on what it
    // leaves in view of the window decides again.
    if (auto* top = topPanel(); top != nullptr && event.originalComponent != nullptr)
    {
        auto* panel = top->panel.getComponent();
        auto* clicked = event.originalComponent;
        if (clicked == panel || panel->isParentOf(clicked))
            panelHoldsKeys = true;
        else if (panel->getTopLevelComponent()->isParentOf(clicked))
            panelHoldsKeys = false;
    }

    // Global listeners hear the press after the component did: the click has
    // already given the keys to what it chose.
    auto* clicked = event.originalComponent;
    if (window == nullptr || clicked == nullptr || !window->isParentOf(clicked))
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto* box = dynamic_cast<juce::TextEditor*>(focused);
    if (box != nullptr && (box == clicked || box->isParentOf(clicked)))
        keep(*box);
}

// JUCE's menu ignores a release while no component of the plug-in has the
// keys, the moment the window manager takes them for the click: a release
// on an item of this window's menu that is still open picks the item, as
// Return does.
void FocusKeeper::mouseUp(const juce::MouseEvent& event)
{
    letHeldInputGo();
    watchMenuFocus();
    if (auto* menu = openMenuAt(event))
        menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
}

// What JUCE's menu asks before it stays open: the plug-in counts as the
// active application, and one of its components or windows has the focus, or
// none of its windows has had it since the menu opened.
bool FocusKeeper::juceSeesTheFocus()
{
    if (!juce::Process::isForegroundProcess())
        return false;
    if (juce::Component::getCurrentlyFocusedComponent() != nullptr || anyWindowFocused())
        return true;
    return !menuHasSeenAWindowFocused;
}

void FocusKeeper::watchMenuFocus()
{
    auto* menu = menuOnTop();
    if (menu != watchedMenu.getComponent())
    {
        watchedMenu = menu;
        menuHasSeenAWindowFocused = false;
    }
    // JUCE's menu takes note of a focused window only when no component has the keys.
    if (menu != nullptr && !menuHasSeenAWindowFocused && juce::Process::isForegroundProcess() &&
        juce::Component::getCurrentlyFocusedComponent() == nullptr && anyWindowFocused())
        menuHasSeenAWindowFocused = true;
}

bool FocusKeeper::anyWindowFocused()
{
    const XErrorTrap trap;
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (juce::ComponentPeer::getPeer(i)->isFocused())
            return true;
    return false;
}

juce::Component* FocusKeeper::menuOnTop() const
{
    auto* menu = juce::Component::getCurrentlyModalComponent();
    return window != nullptr && menu != nullptr && menu->getParentComponent() == window ? menu : nullptr;
}

juce::Component* FocusKeeper::openMenuAt(const juce::MouseEvent& event) const
{
    auto* menu = menuOnTop();
    auto* target = event.originalComponent;
    if (menu == nullptr || target == nullptr || !(target == menu || menu->isParentOf(target)))
        return nullptr;
    return menu->getLocalBounds().contains(menu->getLocalPoint(nullptr, event.getScreenPosition())) ? menu
                                                                                                    : nullptr;
}

bool FocusKeeper::keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent)
{
    if (auto* top = topPanel(); top != nullptr && panelHoldsKeys)
    {
        auto* panel = top->panel.getComponent();
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused == panel || panel->isParentOf(focused))
            return false;

        // A covered component has the keys: the key goes to the panel instead.
        giveKeysToPanel(*top);
        focused = juce::Component::getCurrentlyFocusedComponent();
        if (auto* peer = panel->getPeer();
            peer != nullptr && (focused == panel || panel->isParentOf(focused)))
            peer->handleKeyPress(key);
        return true;
    }

    if (originatingComponent == kept)
        release();
    return false;
}
