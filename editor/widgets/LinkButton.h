#pragma once

#include "editor/widgets/EditorText.h"
#include "editor/widgets/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A text link with a thin underline, optionally after an icon, in the theme's
// text colour or, for destructive actions, its danger colour.
class LinkButton : public juce::Button
{
public:
    LinkButton(const juce::String& text, bool danger, bool showIcon);

    // The width owners give the link: its text in the 13 px body font plus 4,
    // and 20 more with the icon.
    int preferredWidth() const;

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    bool danger = false;
    bool showIcon = false;
    int iconKind = 6; // pencil

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LinkButton)
};
