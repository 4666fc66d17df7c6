/*
 * Sets up a popover's name box and three buttons. They are added with addChildComponent, which
 * leaves them hidden until something shows them.
 */
#include "editor/Popover.h"

class Popover::Shadow : public juce::Component
{
};

Popover::Popover()
{
    nameBox.setTitle("Name");
    lastButton.getProperties().set("primary", true);
    addChildComponent(nameBox);
    addChildComponent(firstButton);
    addChildComponent(middleButton);
    addChildComponent(lastButton);
}

// Defaulted here, below Shadow's definition, since the class is complete only in this file.
Popover::~Popover() = default;

juce::BorderSize<int> Popover::shadowMargin()
{
    return {};
}

void Popover::paint(juce::Graphics&) {}
void Popover::resized() {}
void Popover::parentHierarchyChanged() {}
void Popover::visibilityChanged() {}
void Popover::moved() {}
void Popover::broughtToFront() {}
void Popover::lookAndFeelChanged() {}
void Popover::updateShadow() {}
