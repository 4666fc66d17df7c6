#include "editor/ZelvorinEditor.h"

#include "core/DrawingSettings.h"
#include "editor/EditorMenus.h"

// The header's menus. JUCE 7 pop-up menus do not take the look-and-feel of
// the component they open from, so each menu gets the window's own. Results
// arrive later on the message thread through a safe pointer, and are dropped
// when the window has gone meanwhile.
//
// A menu opens inside the window rather than as a window of its own: a
// window of its own takes the X focus, and when it closes the window manager
// hands the focus to a window of its choice (under openbox, the host's main
// window), so the musician's next keys would reach the host.

juce::PopupMenu::Options ZelvorinEditor::menuOptions(juce::Component& target)
{
    return juce::PopupMenu::Options().withTargetComponent(&target).withParentComponent(this);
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
        [safeThis = juce::Component::SafePointer<ZelvorinEditor>(this), ids = nameMenu.presetIds](int result)
        {
            if (safeThis != nullptr)
                safeThis->handleNameMenuResult(result, ids);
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
    auto menu = buildThemeMenu(themeId);
    menu.setLookAndFeel(&lookAndFeel);
    menu.showMenuAsync(menuOptions(themeChip),
                       [safeThis = juce::Component::SafePointer<ZelvorinEditor>(this)](int result)
                       {
                           if (safeThis != nullptr)
                               safeThis->handleMenuResult(result);
                       });
}

void ZelvorinEditor::showSettingsMenu()
{
    auto menu = buildSettingsMenu(themeId, getDrawingSettings());
    menu.setLookAndFeel(&lookAndFeel);
    menu.showMenuAsync(menuOptions(settingsButton),
                       [safeThis = juce::Component::SafePointer<ZelvorinEditor>(this)](int result)
                       {
                           if (safeThis != nullptr)
                               safeThis->handleMenuResult(result);
                       });
}
