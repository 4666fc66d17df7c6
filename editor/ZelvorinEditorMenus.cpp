#include "editor/ZelvorinEditor.h"

#include "core/DrawingSettings.h"
#include "editor/EditorMenus.h"

// The header's menus. JUCE 7 pop-up menus do not take the look-and-feel of
// the component they open from, so each menu gets the window's own. Results
// arrive later on the message thread through a safe pointer, and are dropped
// when the window has gone meanwhile.
//
// A menu open when its window closes is dismissed by JUCE as its parent goes,
// but deleted only later, on the message loop; JUCE destroys the menu's result
// callback after the menu, so the callback holds the look-and-feel.
//
// A menu opens inside the window rather than as a window of its own: a
// window of its own takes the X focus, and when it closes the window manager
// hands the focus to a window of its choice (under openbox, the host's main
// window), so the musician's next keys would reach the host.

juce::PopupMenu::Options ZelvorinEditor::menuOptions(juce::Component& target)
{
    return juce::PopupMenu::Options().withTargetComponent(&target).withParentComponent(this);
}

juce::Component* ZelvorinEditor::componentWithTheKeys() const
{
    // The text box the musician typed in: the click that opened the menu may
    // have taken the keys from it for a moment (see below).
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (dynamic_cast<juce::TextEditor*>(focused) != nullptr && isParentOf(focused))
        return focused;
    auto* lastBox = focusKeeper.getLastKept();
    return lastBox != nullptr && lastBox->isShowing() ? lastBox : nullptr;
}

// A click in the window makes the window manager focus the host's window for
// a moment, and JUCE hands the keys back only when the window's focus-in
// arrives, to what it saw focused before (or, having seen nothing, to the
// window's first control). After a menu, the keys go back at once to the box
// the musician was typing in, unless the choice opened something that took
// them (the tour, the explorer, a question), or the menu closed because the
// musician pressed in another window of the process: the keys are that window's.
void ZelvorinEditor::keysBackAfterMenu(juce::Component* hadKeys, int closingsForOtherWindowsAtOpen)
{
    if (focusKeeper.menusClosedForAnotherWindow() != closingsForOtherWindowsAtOpen)
        return;
    for (auto* opened : std::initializer_list<juce::Component*>{&tour, &explorer, &popover})
        if (opened->isVisible() && (hadKeys == nullptr || !opened->isParentOf(hadKeys)))
            return;

    // A window that its host hid meanwhile (or is closing) takes no focus, nor
    // one whose menu closed because the musician turned to another window.
    if (windowHidden || !isWindowViewable(*this) || otherTopLevelWindowWithTheFocus(*this) != 0)
        return;

    if (auto* peer = getPeer())
    {
        const XErrorTrap trap;
        peer->grabFocus();
    }
    if (hadKeys != nullptr && hadKeys->isShowing() && isParentOf(hadKeys))
        focusKeeper.keep(*hadKeys);
}

// A text box's own menu (JUCE's) opens inside the window like the header's
// (the look-and-feel gives it the window as parent) and hands the keys back
// the same way once it has closed and done what was picked (a paste).
void ZelvorinEditor::keysBackAfterTextBoxMenu(juce::Component& menuWindow)
{
    auto afterClose = [safeThis = juce::Component::SafePointer<ZelvorinEditor>(this),
                       hadKeys = juce::Component::SafePointer<juce::Component>(componentWithTheKeys()),
                       closings = focusKeeper.menusClosedForAnotherWindow()](int)
    {
        juce::MessageManager::callAsync(
            [safeThis, hadKeys, closings]
            {
                if (safeThis != nullptr)
                    safeThis->keysBackAfterMenu(hadKeys, closings);
            });
    };
    // JUCE makes the menu modal only after preparing its window.
    juce::MessageManager::callAsync(
        [menu = juce::Component::SafePointer<juce::Component>(&menuWindow), afterClose]() mutable
        {
            if (menu != nullptr && menu->isCurrentlyModal(false))
                juce::ModalComponentManager::getInstance()->attachCallback(
                    menu, juce::ModalCallbackFunction::create(std::move(afterClose)));
            else
                afterClose(0);
        });
}

// JUCE hands the keys to the window itself when its X focus comes back and it
// remembers nothing focused; the keeper gives them at once to what the
// musician chose meanwhile, before a key typed since arrives.
void ZelvorinEditor::focusGained(FocusChangeType)
{
    if (!closing)
        focusKeeper.windowTookTheKeys();
}

// The window's focus loss is told to the keeper at once, while a menu may need the keys back.
void ZelvorinEditor::focusLost(FocusChangeType)
{
    if (!closing)
        focusKeeper.windowLostTheKeys();
}

void ZelvorinEditor::focusOfChildComponentChanged(FocusChangeType)
{
    if (!closing && !hasKeyboardFocus(true))
        focusKeeper.windowLostTheKeys();
}

void ZelvorinEditor::showNameMenu()
{
    // Presets saved or deleted outside this window appear or vanish.
    presetLibrary.scanUserPresets();

    auto nameMenu = buildNameMenu(presetLibrary, presetId);
    nameMenu.menu.setLookAndFeel(&lookAndFeel);

    const auto options = menuOptions(nameButton).withMaximumNumColumns(1).withStandardItemHeight(26);

    nameMenu.menu.showMenuAsync(
        options,
        [safeThis = juce::Component::SafePointer<ZelvorinEditor>(this),
         hadKeys = juce::Component::SafePointer<juce::Component>(componentWithTheKeys()),
         ids = nameMenu.presetIds, menuLookAndFeel = ownedLookAndFeel,
         closings = focusKeeper.menusClosedForAnotherWindow()](int result)
        {
            if (safeThis == nullptr)
                return;
            safeThis->handleNameMenuResult(result, ids);
            safeThis->keysBackAfterMenu(hadKeys, closings);
        });
}

void ZelvorinEditor::handleNameMenuResult(int result, const juce::StringArray& presetIds)
{
    if (result == MenuIds::openExplorer)
        openPresetExplorer();
    else if (result > 0 && result <= presetIds.size())
        askBeforeLoading(presetIds[result - 1]);
}

void ZelvorinEditor::showThemeMenu()
{
    showChoiceMenu(buildThemeMenu(themeId), themeChip);
}

void ZelvorinEditor::showSettingsMenu()
{
    showChoiceMenu(buildSettingsMenu(themeId, getDrawingSettings()), settingsButton);
}

void ZelvorinEditor::showChoiceMenu(juce::PopupMenu menu, juce::Component& target)
{
    menu.setLookAndFeel(&lookAndFeel);
    menu.showMenuAsync(menuOptions(target),
                       [menuLookAndFeel = ownedLookAndFeel,
                        safeThis = juce::Component::SafePointer<ZelvorinEditor>(this),
                        hadKeys = juce::Component::SafePointer<juce::Component>(componentWithTheKeys()),
                        closings = focusKeeper.menusClosedForAnotherWindow()](int result)
                       {
                           if (safeThis == nullptr)
                               return;
                           safeThis->handleMenuResult(result);
                           safeThis->keysBackAfterMenu(hadKeys, closings);
                       });
}
