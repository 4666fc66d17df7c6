#include "editor/FocusKeeper.h"

#include "editor/XErrorTrap.h"

FocusKeeper::FocusKeeper(juce::Component* windowWhoseClickedBoxesAreKept)
    : window(windowWhoseClickedBoxesAreKept)
{
    auto& desktop = juce::Desktop::getInstance();
    desktop.addFocusChangeListener(this);
    // Every window of the plug-in, its menus included: a press anywhere lets go.
    desktop.addGlobalMouseListener(this);
}

FocusKeeper::~FocusKeeper()
{
    release();
    auto& desktop = juce::Desktop::getInstance();
    desktop.removeGlobalMouseListener(this);
    desktop.removeFocusChangeListener(this);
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
    if (auto* component = kept.getComponent())
        component->removeKeyListener(this);
    kept = nullptr;
}

// Called on the message loop after the focus moved, once for a burst of moves.
void FocusKeeper::globalFocusChanged(juce::Component* focusedComponent)
{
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

void FocusKeeper::mouseDown(const juce::MouseEvent& event)
{
    release();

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

bool FocusKeeper::keyPressed(const juce::KeyPress&, juce::Component*)
{
    release();
    return false;
}
