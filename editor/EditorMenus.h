#pragma once

#include "core/DrawingSettings.h"
#include "core/PresetLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The header's three pop-up menus, built as plain PopupMenus so tests can walk
// them; the window shows them and acts on the chosen id.
namespace MenuIds
{
// The name menu's last item; its presets are numbered from 1.
constexpr int openExplorer = -1;

// A theme's item is its id + 1.
constexpr int firstTheme = 1;

constexpr int moving = 101;
constexpr int still = 102;
constexpr int fullSharpness = 201;
constexpr int halfSharpness = 202;
constexpr int quarterSharpness = 203;
constexpr int fps60 = 301;
constexpr int fps30 = 302;
constexpr int fps15 = 303;
constexpr int howItWorks = 401;
} // namespace MenuIds

// The name menu and the preset ids behind its items: item n is presetIds[n - 1].
struct NameMenu
{
    juce::PopupMenu menu;
    juce::StringArray presetIds;
};

// "My presets" (the user presets, newest first), then one section per
// category with its factory presets, then the explorer item. The preset whose
// id is currentPresetId carries the tick.
NameMenu buildNameMenu(const PresetLibrary& library, const juce::String& currentPresetId);

// A theme's item: its name beside its swatch, ticked as asked.
juce::PopupMenu::Item makeThemeMenuItem(int themeId, bool ticked);

// The four themes under "Theme", the one with themeId ticked.
juce::PopupMenu buildThemeMenu(int themeId);

// The themes again, then the background, its sharpness and frame rate with
// the drawing settings' choices ticked, then the guided tour.
juce::PopupMenu buildSettingsMenu(int themeId, const DrawingSettings& drawing);
