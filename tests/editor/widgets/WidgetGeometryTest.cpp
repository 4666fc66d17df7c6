/*
 * Pins down the layout and behaviour of the action button, expand button, popover and callout
 * without drawing them. Buttons are checked by hit tests and by the captions and titles they
 * report, the popover by the bounds of its children and of the shadow it keeps in its parent.
 * Expected widths are computed from the theme's own fonts, so the popover's layout is checked once
 * for each theme.
 */
#include "editor/widgets/ActionButton.h"
#include "editor/widgets/Callout.h"
#include "editor/widgets/EditorText.h"
#include "editor/widgets/ExpandButton.h"
#include "editor/widgets/Popover.h"
#include "editor/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace zelvorin::test;

TEST(ActionButton, MarginAroundThePillTakesNoClicks)
{
    ActionButton button("Action");
    button.setSize(260, 78);

    struct Case
    {
        const char* where;
        int x, y;
        bool taken;
    };
    // The pill is inset by 16 px on each side, so in a button of 260 × 78 it covers x 16 to 243
    // and y 16 to 61. The last four cases sit right at those edges.
    const Case cases[] = {
        {"10 px inside the left edge", 10, 39, false}, {"20 px inside the left edge", 20, 39, true},
        {"10 px inside the top edge", 130, 10, false}, {"20 px inside the top edge", 130, 20, true},
        {"first pixel of the pill", 16, 16, true},     {"last pixel of the pill", 243, 61, true},
        {"just right of the pill", 244, 39, false},    {"just below the pill", 130, 62, false},
    };

    for (const auto& c : cases)
        EXPECT_EQ(button.hitTest(c.x, c.y), c.taken) << c.where;
}

TEST(ActionButton, ShowsTheCaptionOfTheLayout)
{
    ActionButton button("Action");
    button.setCaptions("Copy prompt", "Paste reply");
    EXPECT_EQ(button.getButtonText(), "Copy prompt");

    // The second caption takes over at 0.5 itself, not just above it.
    button.setLayoutValue(0.5f);
    EXPECT_EQ(button.getButtonText(), "Paste reply");

    // New captions show at once, picked by the layout value already set.
    button.setCaptions("Copy fix prompt", "Build reply");
    EXPECT_EQ(button.getButtonText(), "Build reply");

    // Changes below 1e-4 are not taken.
    button.setLayoutValue(0.49995f);
    // The step from 0.5 to 0.49995 is only 0.00005, so the old value and its caption stay.
    EXPECT_FLOAT_EQ(button.layoutValue, 0.5f);
    button.setLayoutValue(0.2f);
    EXPECT_EQ(button.getButtonText(), "Copy fix prompt");
}

TEST(ExpandButton, SaysWhatAClickDoes)
{
    ExpandButton button("Expand");
    button.setExpanded(true);
    EXPECT_TRUE(button.expanded);
    // The title names what the next click will do, so an expanded button offers to make the box
    // smaller.
    EXPECT_EQ(button.getTitle(), "Make the text box smaller");
    EXPECT_EQ(button.getTooltip(), "Make the text box smaller");
    button.setExpanded(false);
    EXPECT_EQ(button.getTitle(), "Make the text box bigger");
    EXPECT_EQ(button.getTooltip(), "Make the text box bigger");
}

TEST(Popover, ButtonsSitRightAlignedAsWideAsTheirText)
{
    ensureJuceInitialised();

    struct Case
    {
        const char* form;
        int width, height;
        const char* first; // nullptr: hidden
        const char* middle;
        const char* last;
    };
    const Case cases[] = {
        {"naming", 300, 152, nullptr, "Cancel", "Save"},
        {"question", 380, 136, "Cancel", "Load anyway", "Save, then load"},
    };

    for (int id : getThemeIds())
    {
        ScopedTheme theme(id);
        for (const auto& c : cases)
        {
            Popover popover;
            // Captions and visibility are set before the size, because the layout under test
            // depends on both and nothing asks for another layout afterwards.
            popover.firstButton.setButtonText(c.first != nullptr ? c.first : "");
            popover.firstButton.setVisible(c.first != nullptr);
            popover.middleButton.setButtonText(c.middle);
            popover.middleButton.setVisible(true);
            popover.lastButton.setButtonText(c.last);
            popover.lastButton.setVisible(true);
            popover.setSize(c.width, c.height);

            // Each button is its text plus 28 px. The last one is measured in the medium weight,
            // the others in the regular one.
            const auto widthOf = [](const char* text, bool medium)
            { return juce::roundToInt(textWidth(themeFont(13.0f, medium), text)) + 28; };

            const auto last = popover.lastButton.getBounds();
            const auto middle = popover.middleButton.getBounds();
            // The row is built from the right: the last button ends 16 px from the right edge and,
            // being 32 high and starting at height - 48, 16 px above the bottom. In the naming
            // form that is y 104 to 136 of 152.
            EXPECT_EQ(last, juce::Rectangle<int>(c.width - 16 - widthOf(c.last, true), c.height - 48,
                                                 widthOf(c.last, true), 32))
                << c.form << " in " << themeKey(id);
            EXPECT_EQ(middle.getRight(), last.getX() - 8) << c.form;
            EXPECT_EQ(middle.getWidth(), widthOf(c.middle, false)) << c.form;

            // When the first button is hidden, the other two keep their places, since the row is
            // anchored on the right.
            if (c.first != nullptr)
            {
                EXPECT_EQ(popover.firstButton.getRight(), middle.getX() - 8) << c.form;
                EXPECT_EQ(popover.firstButton.getWidth(), widthOf(c.first, false)) << c.form;
            }

            // The name box has the same place in both forms, whether or not the form uses it.
            EXPECT_EQ(popover.nameBox.getBounds(), juce::Rectangle<int>(16, 58, c.width - 32, 36)) << c.form;
        }
    }
}

TEST(Popover, ShadowIsDrawnBehindItInItsParent)
{
    ensureJuceInitialised();

    juce::Component parent;
    parent.setSize(1000, 640);
    juce::Component sibling;
    parent.addAndMakeVisible(sibling);

    Popover popover;
    // Added hidden, so the shadow's own visibility can be checked before the popover is first
    // shown.
    parent.addChildComponent(popover);
    popover.setBounds(678, 58, 300, 152);

    // One extra child, hidden with the popover and shown just behind it, over everything else.
    ASSERT_EQ(parent.getNumChildComponents(), 3);
    // Index 0 is the sibling and index 2 the popover, so the shadow must have been inserted
    // between them.
    auto* shadow = parent.getChildComponent(1);
    ASSERT_NE(shadow, &popover);
    ASSERT_NE(shadow, &sibling);
    EXPECT_FALSE(shadow->isVisible());

    popover.setVisible(true);
    popover.toFront(false);
    EXPECT_TRUE(shadow->isVisible());
    // Bringing the popover to the front has to take the shadow along, or other children could end
    // up between the two.
    EXPECT_EQ(parent.getIndexOfChildComponent(shadow), parent.getIndexOfChildComponent(&popover) - 1);
    EXPECT_EQ(shadow->getBounds(), Popover::shadowMargin().addedTo(popover.getBounds()));
    bool clicks = true, childClicks = true;
    shadow->getInterceptsMouseClicks(clicks, childClicks);
    // The shadow reaches beyond the popover, so it must let clicks through to the widgets under
    // its margin.
    EXPECT_FALSE(clicks);

    // A move without a change of size must also carry the shadow along.
    popover.setTopLeftPosition(150, 54);
    EXPECT_EQ(shadow->getBounds(), Popover::shadowMargin().addedTo(popover.getBounds()));

    popover.setVisible(false);
    EXPECT_FALSE(shadow->isVisible());

    parent.removeChildComponent(&popover);
    // The shadow leaves the parent together with the popover, so only the sibling remains.
    EXPECT_EQ(parent.getNumChildComponents(), 1);
}

TEST(Callout, TextHeightGrowsWithTheBody)
{
    ensureJuceInitialised();
    const float titleOnly = Callout::textHeight("Prompt copied", "", 240.0f);
    const float withBody = Callout::textHeight(
        "Prompt copied", "Paste it into your AI chat, then copy the whole reply and come back here.", 240.0f);

    // The heights depend on font metrics and on where lines wrap at 240 px, so only lower bounds
    // are checked.
    EXPECT_GT(titleOnly, 12.0f);
    EXPECT_GT(withBody, titleOnly + 24.0f);
}
