#pragma once

// Renders widgets the way the window does: with the window's look-and-feel,
// in a chosen theme, through JUCE's software renderer.
#include "core/Theme.h"
#include "editor/widgets/DiscLookAndFeel.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

namespace zelvorin::test
{
// Makes a theme current for one test and puts the default back afterwards.
class ScopedTheme
{
public:
    explicit ScopedTheme(int id) { setCurrentTheme(id); }
    ~ScopedTheme() { setCurrentTheme(2); }
};

inline DiscLookAndFeel& widgetLookAndFeel()
{
    static DiscLookAndFeel lookAndFeel;
    return lookAndFeel;
}

// The component painted on a transparent image at its own size.
inline juce::Image render(juce::Component& component)
{
    component.setLookAndFeel(&widgetLookAndFeel());
    component.setVisible(true);
    auto image = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    component.setLookAndFeel(nullptr);
    return image;
}

// Whether two colours differ by at most tolerance in every channel.
inline ::testing::AssertionResult sameColour(juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const int differences[] = {actual.getAlpha() - expected.getAlpha(), actual.getRed() - expected.getRed(),
                               actual.getGreen() - expected.getGreen(),
                               actual.getBlue() - expected.getBlue()};
    for (int difference : differences)
        if (std::abs(difference) > tolerance)
            return ::testing::AssertionFailure()
                   << "got " << actual.toDisplayString(true) << ", wanted " << expected.toDisplayString(true);

    return ::testing::AssertionSuccess();
}

inline const char* themeKey(int id)
{
    return getTheme(id).key.toRawUTF8();
}
} // namespace zelvorin::test
