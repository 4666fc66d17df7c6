#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The window's look: pill buttons in three styles chosen by the component
// properties "primary", "danger" and "chip", the control cards' knob with its
// value arc and step dots ("steps"), and the theme's fonts for buttons and
// menus, and ticks on menu items that carry an image. Everything is read from the current theme at paint
// time, so a theme change needs only a repaint; the colour table is filled by the editor.
class DiscLookAndFeel : public juce::LookAndFeel_V4
{
public:
    DiscLookAndFeel() = default;

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool highlighted, bool down) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;

    juce::Font getPopupMenuFont() override;

    // JUCE draws an item's image in place of its tick, so the theme menu's
    // swatches would hide which theme is current. Items with an image get the
    // tick at their right edge; all other items are JUCE's own.
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                           const juce::String& text, const juce::String& shortcutKeyText,
                           const juce::Drawable* icon, const juce::Colour* textColour) override;

    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // The window whose menus this look draws. A menu that names no parent
    // (JUCE's own, a text box's) opens inside it too, as the window's other
    // menus do, and onMenuWithoutParent hears of each one's window as it opens.
    void setMenuParent(juce::Component* window);
    std::function<void(juce::Component& menuWindow)> onMenuWithoutParent;
    juce::Component* getParentComponentForMenuOptions(const juce::PopupMenu::Options& options) override;
    void preparePopupMenuWindow(juce::Component& menuWindow) override;

private:
    juce::Component::SafePointer<juce::Component> menuParent;
    bool openingMenuWithoutParent = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DiscLookAndFeel)
};
