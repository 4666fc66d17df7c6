/*
 * Compares HintTextEditor with JUCE's own TextEditor pixel by pixel, using the same layout and
 * hint for both. For each layout the JUCE box is pictured without the focus, and that picture is
 * the standard for the hint box first without and then with the focus. Afterwards both boxes get
 * text, which must hide the hint. Keyboard focus needs a window that is really showing, so the
 * boxes sit on the desktop and the test is skipped where there is no display.
 */
#include "editor/widgets/HintTextEditor.h"

#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace zelvorin::test;

namespace
{
// Comes first among the bases of Boxes. C++ builds bases in the order they are listed and members
// after them, so JUCE is ready before the component and its text boxes are created.
struct JuceFirst
{
    JuceFirst() { ensureJuceInitialised(); }
};

// JUCE's own box and the hint box side by side in a window on the screen, so
// that one of them can hold the keyboard focus.
struct Boxes : JuceFirst, juce::Component
{
    Boxes()
    {
        setSize(640, 200);
        addAndMakeVisible(reference);
        addAndMakeVisible(hinted);
        addAndMakeVisible(other);
        // The layouts below end at y = 170 at the latest, so this box at 180 stays clear of them.
        other.setBounds(0, 180, 40, 20);
    }

    juce::TextEditor reference;
    HintTextEditor hinted;
    juce::TextEditor other; // takes the focus away from both
};

struct Case
{
    const char* what;
    juce::Rectangle<int> bounds;
    juce::Justification justification;
    juce::BorderSize<int> border;
    int leftIndent, topIndent;
};

// Has to be applied to both boxes alike, so that nothing but the hint can make the pictures
// differ.
void style(juce::TextEditor& box, const Case& c)
{
    box.setBounds(c.bounds);
    box.setFont(juce::Font(15.0f));
    box.setColour(juce::TextEditor::backgroundColourId, juce::Colours::white);
    box.setColour(juce::TextEditor::textColourId, juce::Colours::black);
    // JUCE draws the focused outline thicker: no outline, so that only the hint can differ.
    box.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    box.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    box.setJustification(c.justification);
    box.setBorder(c.border);
    box.setIndents(c.leftIndent, c.topIndent);
    // A caret is drawn in the focused box and blinks, so it would change the picture from one
    // moment to the next.
    box.setCaretVisible(false);
}

juce::Image picture(juce::Component& box)
{
    return box.createComponentSnapshot(box.getLocalBounds(), true, 1.0f);
}

int differingPixels(const juce::Image& a, const juce::Image& b)
{
    // Pictures of different size count as more than wholly different: for 90 by 30 the result is
    // 2701, one above the highest possible count. A mismatch can thus never pass as zero.
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight() + 1;

    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                ++count;

    return count;
}
} // namespace

// The hint box draws the hint exactly as JUCE's box draws it without the
// focus: same colour, font, indents, justification and clipping; with the
// focus too; and never over text.
TEST(HintTextEditor, DrawsJucesHintAlsoWhileFocused)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display";

    const juce::String hint = "Search names, sounds and requests";
    const auto hintColour = juce::Colours::darkorange;

    const std::vector<Case> cases{
        {"the search box's layout",
         {0, 0, 340, 34},
         juce::Justification::topLeft,
         juce::BorderSize<int>(0),
         4,
         9},
        {"centred inside a border",
         {0, 40, 300, 40},
         juce::Justification::centred,
         juce::BorderSize<int>(6),
         12,
         10},
        {"right-aligned, uneven border",
         {0, 90, 320, 44},
         juce::Justification::centredRight,
         {2, 8, 2, 20},
         0,
         0},
        {"too narrow: ellipsis and clipping",
         {0, 140, 90, 30},
         juce::Justification::centredLeft,
         juce::BorderSize<int>(1),
         6,
         4},
    };

    Boxes boxes;
    boxes.addToDesktop(0);
    boxes.setVisible(true);
    // The window system shows the window in its own time, so the message loop runs until it does,
    // for at most five seconds. Grabbing the focus before that would fail.
    ASSERT_TRUE(runMessageLoopUntil([&] { return boxes.isShowing(); }, 5000));

    for (const auto& c : cases)
    {
        style(boxes.reference, c);
        style(boxes.hinted, c);
        // Clears the "tape" left by the previous layout, without notifying listeners; the hint is
        // drawn only in an empty box.
        boxes.reference.setText({}, false);
        boxes.hinted.setText({}, false);
        boxes.reference.setTextToShowWhenEmpty({}, hintColour);
        // Taken with an empty hint, as proof further down that the JUCE picture really contains
        // one.
        const auto blank = picture(boxes.reference);
        boxes.reference.setTextToShowWhenEmpty(hint, hintColour);
        boxes.hinted.setTextToShowWhenEmpty(hint, hintColour);

        // JUCE's box hides its hint while it has the focus, so a third box takes the focus before
        // the standard picture is made.
        boxes.other.grabKeyboardFocus();
        ASSERT_TRUE(boxes.other.hasKeyboardFocus(false)) << c.what;
        const auto juceHint = picture(boxes.reference);
        // Without this check, two boxes that both drew nothing would count as equal.
        EXPECT_GT(differingPixels(juceHint, blank), 0) << c.what << ": JUCE shows the hint";
        EXPECT_EQ(differingPixels(picture(boxes.hinted), juceHint), 0) << c.what << ", without the focus";

        boxes.hinted.grabKeyboardFocus();
        ASSERT_TRUE(boxes.hinted.hasKeyboardFocus(false)) << c.what;
        // Still compared with the picture taken earlier, since that is how the hint must look with
        // the focus too.
        EXPECT_EQ(differingPixels(picture(boxes.hinted), juceHint), 0) << c.what << ", with the focus";

        boxes.reference.setText("tape", false);
        boxes.hinted.setText("tape", false);
        EXPECT_EQ(differingPixels(picture(boxes.hinted), picture(boxes.reference)), 0)
            << c.what << ": text hides the hint";
    }
}
