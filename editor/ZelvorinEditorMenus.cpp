#include "editor/ZelvorinEditor.h"

#include "core/DrawingSettings.h"
#include "editor/EditorMenus.h"

// The header's menus. JUCE 7 pop-up menus do not take the look-and-feel of
// the component they open from, so each menu gets the window's own. Results
// arrive later on the message thread through a safe pointer, and are dropped
// when the window has gone meanwhile.

void ZelvorinEditor::showNameMenu()
{
    // Presets saved or deleted outside this window appear or vanish.
    presetLibrary.scanUserPresets();

    auto nameMenu = buildNameMenu(presetLibrary, presetId);
    nameMenu.menu.setLookAndFeel(&lookAndFeel);

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent(&nameButton)
                             .withMaximumNumColumns(1)
                             .withStandardItemHeight(26);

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
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&themeChip),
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
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&settingsButton),
                       [safeThis = juce::Component::SafePointer<ZelvorinEditor>(this)](int result)
                       {
                           if (safeThis != nullptr)
                               safeThis->handleMenuResult(result);
                       });
}
