#pragma once

#include <juce_graphics/juce_graphics.h>

// One of the window's four colour themes. The themes are process-wide
// constants: every editor in the host process paints with the current one.
struct Theme
{
    int id = 2;        // 0 glow, 1 droplet, 2 disc, 3 halo; also the background's theme index
    juce::String key;  // stored as "look" in settings.json
    juce::String name; // shown in the theme menu
    juce::Colour background;
    juce::Colour text;
    juce::Colour mutedText;
    juce::Colour outline;
    juce::Colour accent;
    juce::Colour onAccent;
    juce::Colour highlight;
    juce::Colour panel;
    float panelAlpha = 0.86f;
    juce::Colour danger;
    juce::Colour success;
    juce::Colour successFill;
    juce::Colour onSuccess;
    juce::String bodyFont;
    juce::String titleFont;
    juce::String titleStyle = "Medium";
    bool archCards = true; // control cards with an arched top
    bool dark = false;     // light-on-dark: overlays and hover fills need stronger opacities
    juce::String regularStyle = "Regular";
    juce::String mediumStyle = "Medium";
};

// 0 glow, 1 droplet, 3 halo, anything else disc. Built once, thread-safely, on
// first use; the references stay valid for the life of the module.
const Theme& getTheme(int id);

// {0, 1, 2, 3}: the order of the theme menu.
const juce::Array<int>& getThemeIds();

// The first theme whose key equals key exactly (case-sensitive); disc when none.
const Theme& getThemeByKey(const juce::String& key);

// The process-wide current theme (disc until set).
const Theme& getCurrentTheme();

// Any int is accepted; an unknown id reads back as disc.
void setCurrentTheme(int id);
