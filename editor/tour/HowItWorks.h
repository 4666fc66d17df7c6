#pragma once

#include "editor/widgets/LinkButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PresetLibrary;

// The five-step guided tour: covers the whole window, dims it and shows a card
// with a small drawing of the part of the window each step is about. The
// window opens it on its first openings and from the settings menu.
class HowItWorks : public juce::Component
{
public:
    static constexpr int numSteps = 5;

    HowItWorks();

    // Visible, in front, at the first step. The tour itself takes the keys
    // (its buttons never do): the window opens it as a panel of its focus
    // keeper, which gives it the keys.
    void show();

    // Shows the tour while it has been shown fewer than two times; the showing
    // counts in the settings once countIfSeen finds the tour on the screen: a
    // window made and deleted unseen counts nothing. Returns whether it was shown.
    bool showOnFirstOpenings(PresetLibrary& library);

    // Counts a showing of showOnFirstOpenings once the tour shows at full
    // opacity, not while its window is still fading in. The window calls it
    // while it is on the screen.
    void countIfSeen();

    // Goes to step n, clamped to the five steps.
    void setStep(int n);
    int getStep() const { return step; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    // The buttons are as wide as their texts in the theme's face.
    void lookAndFeelChanged() override { resized(); }
    bool keyPressed(const juce::KeyPress& key) override;

    // Called after the tour hides itself.
    std::function<void()> onClose;

    // The step's title and body, for steps 0..4.
    static juce::String stepTitle(int n);
    static juce::String stepBody(int n);

private:
    void next();
    void close();
    juce::Rectangle<int> cardBounds() const;
    void drawStepIllustration(juce::Graphics& g, juce::Rectangle<float> area) const;

    int step = 0;
    PresetLibrary* libraryToCount = nullptr; // a showing to count once the tour is seen
    juce::TextButton backButton{"Back"};
    juce::TextButton nextStepButton{"Next"};
    LinkButton skipLink{"Skip", false, false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HowItWorks)
};
