/*
 * Builds the name, theme and settings menus as plain popup menus, without showing them or acting
 * on a choice. A choice comes back as an item id, so the numbering is the contract with the
 * caller: presets are numbered by their place in presetIds, themes by themeId + 1, and the
 * remaining items by the MenuIds constants. The theme and settings menus share one theme section,
 * so a theme has the same id in both.
 */
#include "editor/EditorMenus.h"

#include "core/Theme.h"
#include "editor/widgets/EditorText.h"
#include "editor/widgets/ThemeChip.h"

#include <functional>

namespace
{
const juce::String myPresets = "My presets";

// Adds the presets the filter accepts, in library order, under their title;
// a group without presets adds nothing, not even its title.
void addGroup(NameMenu& nameMenu, const PresetLibrary& library, const juce::String& currentPresetId,
              const juce::String& title, const std::function<bool(const PresetInfo&)>& accepts)
{
    bool headerAdded = false;

    // The title waits for the first accepted preset, because only the loop finds out whether the
    // group has one.
    for (const auto& preset : library.allPresets)
    {
        if (!accepts(preset))
            continue;

        if (!headerAdded)
        {
            nameMenu.menu.addSectionHeader(title);
            headerAdded = true;
        }

        // The id goes in first, so the array's new size is this preset's item id: the first preset
        // gets 1 and is presetIds[0]. The numbering runs on from group to group, since they all
        // share one array.
        nameMenu.presetIds.add(preset.id);
        nameMenu.menu.addItem(nameMenu.presetIds.size(), preset.name, true, preset.id == currentPresetId);
    }
}

void addThemeSection(juce::PopupMenu& menu, int themeId)
{
    menu.addSectionHeader("Theme");

    for (const auto id : getThemeIds())
        menu.addItem(makeThemeMenuItem(id, id == themeId));
}
} // namespace

NameMenu buildNameMenu(const PresetLibrary& library, const juce::String& currentPresetId)
{
    NameMenu nameMenu;

    // A user preset stays under "My presets" whatever its category.
    addGroup(nameMenu, library, currentPresetId, myPresets,
             [](const PresetInfo& preset) { return !preset.isFactory; });

    // A factory preset whose category is not among these names gets no item.
    for (const auto& category : getCategoryNames())
        addGroup(nameMenu, library, currentPresetId, category,
                 [&category](const PresetInfo& preset)
                 { return preset.isFactory && preset.category == category; });

    nameMenu.menu.addSeparator();
    // The explorer's id is negative, so it can't collide with a preset's number however long the
    // library grows.
    nameMenu.menu.addItem(MenuIds::openExplorer, "Open the preset explorer" + ellipsis);
    return nameMenu;
}

juce::PopupMenu::Item makeThemeMenuItem(int themeId, bool ticked)
{
    juce::Image swatch(juce::Image::ARGB, 32, 32, true);
    {
        // The inner scope ends the Graphics object, and with it the drawing, before the image is
        // handed on.
        juce::Graphics g(swatch);
        drawThemeSwatch(g, {3.0f, 3.0f, 26.0f, 26.0f}, themeId);
    }

    auto image = std::make_unique<juce::DrawableImage>();
    image->setImage(swatch);

    juce::PopupMenu::Item item(getTheme(themeId).name);
    // The shift keeps theme 0 off item id 0, which JUCE returns when a menu is dismissed without a
    // choice.
    item.itemID = themeId + MenuIds::firstTheme;
    item.isTicked = ticked;
    item.image = std::move(image);
    return item;
}

juce::PopupMenu buildThemeMenu(int themeId)
{
    juce::PopupMenu menu;
    addThemeSection(menu, themeId);
    return menu;
}

juce::PopupMenu buildSettingsMenu(int themeId, const DrawingSettings& drawing)
{
    juce::PopupMenu menu;
    addThemeSection(menu, themeId);

    // Exact comparisons: the stored settings are quantised to these values.
    menu.addSectionHeader("Background");
    menu.addItem(MenuIds::moving, "Moving", true, !drawing.still);
    menu.addItem(MenuIds::still, "Still (lightest)", true, drawing.still);

    menu.addSectionHeader("Background sharpness");
    // A resolution that equals none of the three values leaves this section without a tick; the
    // frame rates below behave the same way.
    menu.addItem(MenuIds::fullSharpness, "Full", true, drawing.resolution == 1.0f);
    menu.addItem(MenuIds::halfSharpness, "Half (lighter)", true, drawing.resolution == 0.5f);
    menu.addItem(MenuIds::quarterSharpness, "Quarter (lightest)", true, drawing.resolution == 0.25f);

    menu.addSectionHeader("Frame rate");
    menu.addItem(MenuIds::fps60, "60 fps", true, drawing.fps == 60);
    menu.addItem(MenuIds::fps30, "30 fps", true, drawing.fps == 30);
    menu.addItem(MenuIds::fps15, "15 fps (lightest)", true, drawing.fps == 15);

    menu.addSeparator();
    menu.addItem(MenuIds::howItWorks, "How it works" + ellipsis);
    return menu;
}
