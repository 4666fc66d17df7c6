/*
 * Drives a ControlCard, which shows one plug-in parameter as a knob or a switch, and checks both
 * directions of its link to the host. User input goes straight into the child widgets' mouse and
 * key handlers, and the tests read the result from the parameter and from a listener that counts
 * gestures. Host changes are set on the parameter, and the tests that read the widgets afterwards
 * first run the queued messages. The fixture builds a new processor, listener and card for each
 * test, with the card at 120 x 170, a size on which the layout and pixel positions depend.
 */
#include "core/ZelvorinProcessor.h"
#include "editor/widgets/ControlCard.h"
#include "pipeline/ControlValues.h"
#include "editor/widgets/WidgetTestSupport.h"
#include "editor/GlyphRecorder.h"
#include "editor/screen/WindowOnScreen.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zelvorin::test;

namespace
{
// Counts what the host would see of one parameter.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    // A user's edit should raise begins and ends by the same amount, while a change that comes
    // from the host should raise neither. The -1 lies outside the 0 to 1 range of parameter
    // values, so it means that no change has arrived yet.
    int begins = 0, ends = 0, changes = 0;
    float lastValue = -1.0f;

    void parameterValueChanged(int, float value) override
    {
        ++changes;
        lastValue = value;
    }

    // The conditional yields the counter itself, not a copy, so the increment lands in begins or
    // ends.
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begins : ends); }
};

// Builds a left-button event for calling a component's handlers directly, without a window or a
// real pointer. Both positions are in the target's own coordinates, and the distance of a drag is
// position minus downAt, so every event of one drag must pass the same downAt.
juce::MouseEvent mouseAt(juce::Component& target, juce::Point<float> position, juce::Point<float> downAt,
                         bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            position,
            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            &target,
            &target,
            now,
            downAt,
            now,
            1,
            dragged};
}

// Describes a control in its own units, not in the parameter's 0 to 1: an init of 500 in a range
// of 0 to 2000 is a parameter value of 0.25.
zelvorin::ParamInfo control(const char* label, zelvorin::ParamKind kind, float min, float max, float init,
                            std::vector<zelvorin::MenuItem> items = {})
{
    zelvorin::ParamInfo info;
    info.label = label;
    info.kind = kind;
    info.min = min;
    info.max = max;
    info.init = init;
    info.items = std::move(items);
    return info;
}

class ControlCardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureJuceInitialised();
        processor = std::make_unique<ZelvorinProcessor>();
        // The processor owns the parameter, so this pointer is valid only until the processor is
        // reset.
        parameter = processor->parameters.getParameter("knob3");
        // Listening starts before the card exists, so a gesture opened while the card is built
        // would be counted too.
        parameter->addListener(&log);
        card = std::make_unique<ControlCard>(processor->parameters, "knob3");
        card->setSize(120, 170);
    }

    void TearDown() override
    {
        // The order matters: the card was built on the processor's parameters and goes first, then
        // the listener leaves the parameter while the parameter still exists, and the processor
        // goes last.
        card.reset();
        parameter->removeListener(&log);
        processor.reset();
    }

    std::unique_ptr<ZelvorinProcessor> processor;
    juce::RangedAudioParameter* parameter = nullptr;
    GestureLog log;
    std::unique_ptr<ControlCard> card;
};
} // namespace

TEST_F(ControlCardTest, LayoutCentresKnobAndSwitch)
{
    // The odd width leaves half a pixel on each side: (121 - 72) / 2 is 24.5 for the knob and (121
    // - 54) / 2 is 33.5 for the switch. Both must round down to the places they have at width 120.
    for (int width : {120, 121})
    {
        card->setSize(width, 170);
        EXPECT_EQ(card->knob.getBounds(), juce::Rectangle<int>(24, 44, 72, 72)) << width;
        EXPECT_EQ(card->toggle.getBounds(), juce::Rectangle<int>(33, 66, 54, 30)) << width;
    }
}

TEST_F(ControlCardTest, CardShapeCorners)
{
    struct Case
    {
        const char* what;
        int width;
        bool arched;
        float topRadius;
        bool squareBottom;
    };
    // An 80 px arched card: half of the inset width 79, so 39.5.
    const Case cases[] = {{"arched 80", 80, true, 39.5f, true},
                          {"arched 100", 100, true, 46.0f, true},
                          {"rounded 80", 80, false, 18.0f, false},
                          {"rounded 100", 100, false, 18.0f, false}};

    for (const auto& c : cases)
    {
        const juce::Rectangle<float> r(0.5f, 0.5f, (float)c.width - 1.0f, 169.0f);
        const auto shape = ControlCard::cardShape(r, c.arched);
        const juce::Point<float> centre(r.getX() + c.topRadius, r.getY() + c.topRadius);
        // A unit vector towards the top left. From the corner's centre it crosses the arc at
        // exactly the radius, so one point 0.4 px short of it and one 0.4 px beyond pin the radius
        // down: for 18, the points at 17.6 and 18.4.
        const juce::Point<float> diagonal(-0.70710678f, -0.70710678f);

        EXPECT_TRUE(shape.contains(centre + diagonal * (c.topRadius - 0.4f))) << c.what;
        EXPECT_FALSE(shape.contains(centre + diagonal * (c.topRadius + 0.4f))) << c.what;
        // A point 0.3 px in from both edges is inside the shape only if the bottom corner is
        // square; a rounded corner cuts it off.
        EXPECT_EQ(shape.contains(r.getX() + 0.3f, r.getBottom() - 0.3f), c.squareBottom) << c.what;
    }
}

TEST_F(ControlCardTest, DraggingTheKnobMovesTheHostParameterInOneGesture)
{
    // This test sets no control on the card, so it makes the knob visible itself.
    card->knob.setVisible(true);
    card->setVisible(true);
    const juce::Point<float> start(36.0f, 36.0f);
    const float before = parameter->getValue();

    card->knob.mouseDown(mouseAt(card->knob, start, start, false));
    card->knob.mouseDrag(mouseAt(card->knob, start.translated(0.0f, -30.0f), start, true));
    card->knob.mouseDrag(mouseAt(card->knob, start.translated(0.0f, -60.0f), start, true));
    card->knob.mouseUp(mouseAt(card->knob, start.translated(0.0f, -60.0f), start, true));

    EXPECT_EQ(log.begins, 1);
    EXPECT_EQ(log.ends, 1);
    EXPECT_GE(log.changes, 1);
    // 180 px for the full range: 60 px up is a third of it.
    EXPECT_NEAR(parameter->getValue(), before + 60.0f / 180.0f, 0.02f);
    EXPECT_NEAR(card->knob.getValue(), parameter->getValue(), 1.0e-6);
}

TEST_F(ControlCardTest, HostAutomationMovesTheKnobAndItsText)
{
    card->setParam(control("Mix", zelvorin::ParamKind::knob, 0.0f, 100.0f, 50.0f));

    // The host sets parameters from its own threads; the card follows on the message thread.
    std::thread host([this] { parameter->setValueNotifyingHost(0.25f); });
    // Joining first makes sure that the host's change has been made, and any message it posted is
    // in the queue, before the queue is run.
    host.join();
    ASSERT_TRUE(runQueuedMessages());

    EXPECT_NEAR(card->knob.getValue(), 0.25, 1.0e-6);
    EXPECT_EQ(card->valueText(), juce::String(zelvorin::valueText(*card->param, 25.0f)));
    // Following the host must not open a gesture, or the host would take its own automation for an
    // edit by the user.
    EXPECT_EQ(log.begins, 0);
}

TEST_F(ControlCardTest, SwitchFollowsTheParameterAtOneHalf)
{
    card->setParam(control("Freeze", zelvorin::ParamKind::toggle, 0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(card->isSwitch);
    EXPECT_TRUE(card->toggle.isVisible());
    EXPECT_FALSE(card->knob.isVisible());

    struct Case
    {
        float value;
        bool on;
    };
    // The order makes the switch change both ways: 0.4999 and 0.5 bracket the threshold, and the
    // final 0 must turn it off again after 1.
    for (const auto& c : {Case{0.4999f, false}, Case{0.5f, true}, Case{1.0f, true}, Case{0.0f, false}})
    {
        parameter->setValueNotifyingHost(c.value);
        ASSERT_TRUE(runQueuedMessages());
        EXPECT_EQ(card->toggle.isOn, c.on) << c.value;
        EXPECT_EQ(card->valueText(), c.on ? "On" : "Off") << c.value;
    }
}

TEST_F(ControlCardTest, SwitchKeysAndClicksAreCompleteGestures)
{
    card->setParam(control("Freeze", zelvorin::ParamKind::toggle, 0.0f, 1.0f, 0.0f));
    parameter->setValueNotifyingHost(0.0f);
    ASSERT_TRUE(runQueuedMessages());
    // Drops what the preparation above was counted as. The object stays at the same address, so it
    // is still registered as the parameter's listener.
    log = {};

    EXPECT_TRUE(card->toggle.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_FLOAT_EQ(parameter->getValue(), 1.0f);
    EXPECT_TRUE(card->toggle.isOn);
    EXPECT_EQ(log.begins, 1);
    EXPECT_EQ(log.ends, 1);

    EXPECT_TRUE(card->toggle.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_FLOAT_EQ(parameter->getValue(), 0.0f);

    // No mouseUp follows: the press alone must flip the switch and close its gesture. It is the
    // third after the two keys, hence the counts of 3.
    card->toggle.mouseDown(mouseAt(card->toggle, {10.0f, 10.0f}, {10.0f, 10.0f}, false));
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_FLOAT_EQ(parameter->getValue(), 1.0f);
    EXPECT_EQ(log.begins, 3);
    EXPECT_EQ(log.ends, 3);

    // Returning false lets JUCE offer the key to the parent components, so the switch must not
    // claim keys it has no use for.
    EXPECT_FALSE(card->toggle.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(card->toggle.keyPressed(juce::KeyPress('a')));
    EXPECT_EQ(log.begins, 3);
}

TEST_F(ControlCardTest, NewControlChangesTheKnobsTextAtOnce)
{
    const std::vector<zelvorin::MenuItem> shapes{{"Sine", 0.0f}, {"Triangle", 1.0f}, {"Square", 2.0f}};
    card->setParam(control("Shape", zelvorin::ParamKind::menu, 0.0f, 2.0f, 1.0f, shapes));

    // Three items lie at 0, 0.5 and 1 on the knob, so the interval is 1 / (3 - 1) = 0.5. The init
    // of 1 in the range 0 to 2 gives the double-click value 0.5, which is Triangle.
    EXPECT_EQ((int)card->knob.getProperties()["steps"], 3);
    EXPECT_DOUBLE_EQ(card->knob.getInterval(), 0.5);
    EXPECT_EQ(card->knob.getTextFromValue(0.5), "Triangle");
    EXPECT_EQ(card->knob.getTextFromValue(1.0), "Square");
    EXPECT_EQ(card->label, "Shape");
    EXPECT_EQ(card->knob.getTitle(), "Shape");
    EXPECT_DOUBLE_EQ(card->knob.getDoubleClickReturnValue(), 0.5);

    card->setParam(control("Time", zelvorin::ParamKind::knob, 0.0f, 2000.0f, 500.0f));
    // The menu's steps must be cleared: with an interval of 0.5 left over, the continuous knob
    // would still snap to three positions.
    EXPECT_EQ((int)card->knob.getProperties()["steps"], 0);
    EXPECT_DOUBLE_EQ(card->knob.getInterval(), 0.0);
    EXPECT_EQ(card->knob.getTextFromValue(0.5),
              juce::String(zelvorin::valueText(*card->param, zelvorin::denormalise(*card->param, 0.5f))));
    EXPECT_DOUBLE_EQ(card->knob.getDoubleClickReturnValue(), 0.25);
}

TEST_F(ControlCardTest, CardPaintsItsThemeAndTexts)
{
    const auto mix = control("Mix", zelvorin::ParamKind::knob, 0.0f, 100.0f, 50.0f);
    const auto freeze = control("Freeze", zelvorin::ParamKind::toggle, 0.0f, 1.0f, 0.0f);
    const juce::String quarter = zelvorin::valueText(mix, 25.0f);
    // Guards the expected text itself, since the knob case below compares the painting with
    // whatever valueText returned.
    ASSERT_TRUE(quarter.startsWith("25")) << quarter;

    struct Case
    {
        const char* what;
        zelvorin::ParamInfo info;
        float value;
        juce::String label, valueText;
    };

    for (const auto& c :
         {Case{"knob", mix, 0.25f, "Mix", quarter}, Case{"switch off", freeze, 0.0f, "Freeze", "Off"},
          Case{"switch on", freeze, 1.0f, "Freeze", "On"}})
        for (int id : getThemeIds())
        {
            ScopedTheme theme(id);
            const auto& t = getTheme(id);
            card->setParam(c.info);
            parameter->setValueNotifyingHost(c.value);
            card->setLookAndFeel(&widgetLookAndFeel());
            card->setVisible(true);
            const auto painting = paintWithTexts(*card);
            // The look comes off before the checks, so a fatal check that leaves the test early
            // does not leave it set on the card.
            card->setLookAndFeel(nullptr);
            const auto what = juce::String(c.what) + " in " + themeKey(id);

            // Panel at the card's own opacity inside, no fill outside an arched corner.
            EXPECT_TRUE(
                sameColour(painting.image.getPixelAt(10, 150), t.panel.withAlpha(t.dark ? 0.7f : 0.74f)))
                << what;
            // This holds for the rounded shape as well: the pixel lies about 24 px from that
            // corner's centre, beyond the radius of 18.
            EXPECT_EQ(painting.image.getPixelAt(1, 1).getAlpha(), 0) << what;

            // The label at the top and the value text at the bottom, both in the text colour.
            ASSERT_EQ(painting.texts.size(), 2u) << what << "\n" << painting.allTexts();
            // The indices rely on the card drawing its label before its value.
            const auto& label = painting.texts[0];
            const auto& value = painting.texts[1];
            EXPECT_EQ(label.text, c.label) << what;
            EXPECT_EQ(value.text, c.valueText) << what;
            EXPECT_EQ(label.colour, t.text) << what;
            EXPECT_EQ(value.colour, t.text) << what;
            EXPECT_TRUE(juce::Range<float>(22.0f, 40.0f).contains(label.start.y))
                << what << " " << label.start.y;
            EXPECT_TRUE(juce::Range<float>(136.0f, 154.0f).contains(value.start.y))
                << what << " " << value.start.y;
        }
}

TEST_F(ControlCardTest, FocusedSwitchIsRingedByTheCard)
{
    ScopedTheme theme(2);
    card->setParam(control("Freeze", zelvorin::ParamKind::toggle, 0.0f, 1.0f, 0.0f));
    card->setLookAndFeel(&widgetLookAndFeel());
    // Keyboard focus needs a real window, and the X server gives it only to a window that is
    // viewable, hence the wait before the switch asks for it.
    card->addToDesktop(0);
    card->setVisible(true);
    ASSERT_TRUE(runMessageLoopUntil([this] { return isWindowViewable(*card); }, 10000));

    // The ring lies 2 px outside the switch, on the card: its top edge at y 64.
    const auto ringPixel = [this] { return render(*card).getPixelAt(60, 64); };
    const auto unfocused = ringPixel();
    EXPECT_TRUE(sameColour(unfocused, getTheme(2).panel.withAlpha(0.74f)));

    card->toggle.grabKeyboardFocus();
    runMessageLoopUntil([this] { return card->toggle.hasKeyboardFocus(false); }, 10000);
    // The wait's own result is not looked at; this check is what stops the test if the focus never
    // came.
    ASSERT_TRUE(card->toggle.hasKeyboardFocus(false));
    // The ring in the text colour at 35 % over the card's panel.
    const auto focused = ringPixel();
    // With an opaque text colour, 35 % over a panel at 0.74 gives an alpha of 0.35 + 0.65 x 0.74 =
    // 0.83, or about 212 against 189. The margin of 10 leaves room for rounding and smoothed
    // edges. Red falls because this theme's text is darker than its panel.
    EXPECT_GT(focused.getAlpha(), unfocused.getAlpha() + 10);
    EXPECT_LT(focused.getRed(), unfocused.getRed() - 10);

    card->removeFromDesktop();
}
