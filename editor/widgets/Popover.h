#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The small dialog that names a preset (saveForm, with nameBox) or asks before
// loading (the question form). Its buttons sit right-aligned at the bottom,
// each as wide as its text. Its drop shadow spreads beyond its bounds, so a
// sibling drawn behind it in the parent paints it (see Popover.cpp).
class Popover : public juce::Component
{
public:
    Popover();
    ~Popover() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    std::function<juce::String(const juce::String&)> hintFor; // hint under the name box
    juce::String title;
    juce::String message;  // body of the question form
    bool saveForm = false; // true: the naming form
    juce::TextEditor nameBox;
    juce::TextButton firstButton;  // "Cancel" of the question; hidden in the naming form
    juce::TextButton middleButton; // "Cancel" / "Load anyway"
    juce::TextButton lastButton;   // "Save" / "Save, then load"; primary

    // The shadow's reach beyond the popover's bounds on each side.
    static juce::BorderSize<int> shadowMargin();

    // The height the question form's message takes in a popover of that
    // width: it wraps onto as many lines as it needs.
    static float messageHeight(const juce::String& message, int width);
    static constexpr float messageSize = 12.5f;
    static constexpr int hintLines = 2; // under the name box, above the buttons

private:
    class Shadow;
    std::unique_ptr<Shadow> shadow;

    void parentHierarchyChanged() override;
    void visibilityChanged() override;
    void moved() override;
    void broughtToFront() override;
    void focusOfChildComponentChanged(FocusChangeType) override;
    void lookAndFeelChanged() override;
    void updateShadow();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Popover)
};
