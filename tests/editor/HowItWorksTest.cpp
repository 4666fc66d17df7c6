/*
 * Tests a five-step tour laid over a window: its steps and texts, its keys and buttons, its
 * layout, its hold on the keyboard and how often it opens by itself. Most tests call the tour
 * directly on a component without a window, and run the message loop only where a click is posted.
 * The focus, menu and counter tests put real windows on the desktop and are skipped without a
 * display. Waits for the window system poll a condition with a time limit, because focus and input
 * arrive as later events. The current theme is shared by the tests, so the one that changes it
 * sets it again at its end.
 */
#include "editor/HowItWorks.h"
#include "editor/DiscLookAndFeel.h"
#include "editor/DiscRendererTestSupport.h"
#include "editor/StillBackground.h"

#include "core/LibraryTestSupport.h"
#include "core/PresetLibrary.h"
#include "core/Theme.h"

#include <gtest/gtest.h>

using namespace zelvorin::test;

namespace
{
// Looks through the direct children only and accepts a match on either the name or the text shown.
// Null for no match is part of the contract: next() uses it to try a second label.
juce::Button* findButton(juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child))
            if (button->getName() == name || button->getButtonText() == name)
                return button;
    return nullptr;
}

// JUCE starts before any component is made: a Desktop made first leaves the
// process without X input for the window tests that follow.
struct JuceFirst
{
    JuceFirst() { ensureJuceInitialised(); }
};

// The base is constructed before the members, so JUCE is running by the time the tour member is
// made. Moving that call into the constructor body would be too late.
struct Tour : JuceFirst
{
    Tour()
    {
        tour.setBounds(0, 0, 1000, 640);
        // Counts the calls, so a test can tell closing once from closing twice or not at all.
        tour.onClose = [this] { ++closed; };
    }

    juce::Button& back() { return *findButton(tour, "Back"); }
    juce::Button& next()
    {
        // The same button reads "Next" on the earlier steps and "Start" on the last one, so both
        // labels are tried.
        auto* button = findButton(tour, "Next");
        return button != nullptr ? *button : *findButton(tour, "Start");
    }
    juce::Button& skip() { return *findButton(tour, "Skip"); }

    HowItWorks tour;
    int closed = 0;
};

// A window-sized parent in the window's look, with the software background under the tour.
struct TourWindow : JuceFirst, juce::Component
{
    TourWindow()
    {
        setLookAndFeel(&lookAndFeel);
        setSize(1000, 640);
        // Added without being made visible: the tour appears only when a test calls show().
        addChildComponent(tour);
        tour.setBounds(getLocalBounds());
    }

    // The members, lookAndFeel among them, are destroyed before the Component base. Letting go of
    // it here keeps the component from pointing at a look-and-feel that is gone.
    ~TourWindow() override { setLookAndFeel(nullptr); }

    void paint(juce::Graphics& g) override
    {
        g.drawImageAt(
            renderStillBackground(getCurrentTheme().id, getWidth(), getHeight(), makeStillDiscState(1.0f, 2)),
            0, 0);
    }

    DiscLookAndFeel lookAndFeel;
    HowItWorks tour;
};

// A plain window with a request box, a settings button and the tour over them.
struct MenuWindow : JuceFirst, juce::Component
{
    MenuWindow()
    {
        setLookAndFeel(&lookAndFeel);
        setSize(1000, 640);
        addAndMakeVisible(requestBox);
        requestBox.setBounds(40, 40, 400, 36);
        addAndMakeVisible(settingsButton);
        settingsButton.setBounds(900, 20, 80, 30);
        addChildComponent(tour);
        tour.setBounds(getLocalBounds());
    }

    ~MenuWindow() override { setLookAndFeel(nullptr); }

    void paint(juce::Graphics& g) override { g.fillAll(getCurrentTheme().background); }

    DiscLookAndFeel lookAndFeel;
    juce::TextEditor requestBox;
    juce::TextButton settingsButton{"Settings"};
    HowItWorks tour;
};

// Moves the pointer there, then sends the X server's own input, as the musician's hand does.
void xdotool(juce::Point<int> screenPosition, const juce::String& input)
{
    juce::ChildProcess process;

    // Move and input go in one command, so the pointer is in place when the input is sent: the
    // point (940, 35) with "click 1" runs "xdotool mousemove 940 35 click 1". If the program can't
    // be started nothing is sent, and the caller notices when its own wait runs out.
    if (process.start("xdotool mousemove " + juce::String(screenPosition.x) + " " +
                      juce::String(screenPosition.y) + " " + input))
        process.waitForProcessToFinish(5000);
}
} // namespace

TEST(HowItWorks, StepsAreClampedAndTheControlsFollow)
{
    struct Case
    {
        int requested, step;
        bool backVisible, skipVisible;
        const char* nextText;
    };

    // One tour serves all the cases, so each starts from the step the last one left. Requests
    // outside 0 to 4 land on the nearest end: -3 gives 0 and 9 gives 4.
    Tour t;
    for (const auto& c :
         {Case{-3, 0, false, true, "Next"}, Case{0, 0, false, true, "Next"}, Case{2, 2, true, true, "Next"},
          Case{4, 4, true, false, "Start"}, Case{9, 4, true, false, "Start"}})
    {
        t.tour.setStep(c.requested);
        EXPECT_EQ(t.tour.getStep(), c.step) << c.requested;
        EXPECT_EQ(t.back().isVisible(), c.backVisible) << c.requested;
        EXPECT_EQ(t.skip().isVisible(), c.skipVisible) << c.requested;
        EXPECT_EQ(t.next().getButtonText(), c.nextText) << c.requested;
    }
}

TEST(HowItWorks, StepTexts)
{
    // The loop below runs to numSteps and indexes this table, so a step added to the tour needs
    // its title here too.
    const char* const titles[] = {"Describe the sound", "Copy the prompt", "Paste it into your chat",
                                  "Paste the reply", "Make it yours"};
    for (int i = 0; i < HowItWorks::numSteps; ++i)
        EXPECT_EQ(HowItWorks::stepTitle(i), titles[i]);

    EXPECT_EQ(HowItWorks::stepBody(0),
              "Type what you want to hear, in your own words. For example: make the drums ring like bells.");
    EXPECT_EQ(HowItWorks::stepBody(4),
              "Turn the knobs until it sounds right, then save it as a preset. Presets "
              "has ready-made effects to start from.");
}

TEST(HowItWorks, Keys)
{
    struct Case
    {
        const char* what;
        int from;
        juce::KeyPress key;
        int step;
        bool visible;
        int closed;
    };

    const std::vector<Case> cases{
        {"right goes on", 1, juce::KeyPress(juce::KeyPress::rightKey), 2, true, 0},
        {"return goes on", 3, juce::KeyPress(juce::KeyPress::returnKey), 4, true, 0},
        {"left goes back", 3, juce::KeyPress(juce::KeyPress::leftKey), 2, true, 0},
        {"left on the first step does nothing", 0, juce::KeyPress(juce::KeyPress::leftKey), 0, true, 0},
        {"right on the last step closes", 4, juce::KeyPress(juce::KeyPress::rightKey), 4, false, 1},
        {"return on the last step closes", 4, juce::KeyPress(juce::KeyPress::returnKey), 4, false, 1},
        {"escape closes", 2, juce::KeyPress(juce::KeyPress::escapeKey), 2, false, 1},
        {"other keys are swallowed", 2, juce::KeyPress('a'), 2, true, 0},
    };

    for (const auto& c : cases)
    {
        // A fresh tour for each case keeps the closing count at zero before the key is pressed.
        Tour t;
        t.tour.setVisible(true);
        t.tour.setStep(c.from);
        // The tour reports every one of these keys as used, even where nothing changes, so that
        // none is passed on to the components behind it.
        EXPECT_TRUE(t.tour.keyPressed(c.key)) << c.what;
        EXPECT_EQ(t.tour.getStep(), c.step) << c.what;
        EXPECT_EQ(t.tour.isVisible(), c.visible) << c.what;
        EXPECT_EQ(t.closed, c.closed) << c.what;
    }
}

TEST(HowItWorks, Buttons)
{
    Tour t;
    t.tour.show();
    EXPECT_TRUE(t.tour.isVisible());

    // triggerClick only posts the click as a message; the step changes once the message loop has
    // run.
    t.next().triggerClick();
    runMessageLoopFor(30);
    EXPECT_EQ(t.tour.getStep(), 1);

    t.back().triggerClick();
    runMessageLoopFor(30);
    EXPECT_EQ(t.tour.getStep(), 0);

    // Step 3 is the last but one: the first click must stop at step 4 with the tour still open,
    // and only the second one closes it.
    t.tour.setStep(3);
    t.next().triggerClick();
    runMessageLoopFor(30);
    EXPECT_EQ(t.tour.getStep(), 4);
    EXPECT_TRUE(t.tour.isVisible()) << "Next on step 3 does not close";

    t.next().triggerClick();
    runMessageLoopFor(30);
    EXPECT_FALSE(t.tour.isVisible());
    EXPECT_EQ(t.closed, 1);

    t.tour.show();
    EXPECT_EQ(t.tour.getStep(), 0) << "show always starts at the first step";
    t.skip().triggerClick();
    runMessageLoopFor(30);
    EXPECT_FALSE(t.tour.isVisible());
    EXPECT_EQ(t.closed, 2);

    // Without anyone listening, closing still hides the tour.
    t.tour.onClose = nullptr;
    t.tour.show();
    // A direct call is handled before it returns, so no message loop is needed here.
    t.tour.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(t.tour.isVisible());
}

TEST(HowItWorks, StartIsWiderThanNextAndTheButtonsGrowToTheLeft)
{
    Tour t;
    t.tour.setStep(3);
    const auto nextBounds = t.next().getBounds();
    const auto backBounds = t.back().getBounds();
    t.tour.setStep(4);
    const auto startBounds = t.next().getBounds();

    // The card is centred: 620 x 470 inside 1000 x 640.
    EXPECT_EQ(nextBounds.getY(), 85 + 404);
    // The card's left edge is (1000 - 620) / 2 = 190 and its top (640 - 470) / 2 = 85. The
    // button's right edge is therefore fixed at 782 whatever its width, and a wider label moves
    // its left edge.
    EXPECT_EQ(nextBounds.getRight(), 190 + 548 + 44);
    EXPECT_EQ(startBounds.getRight(), nextBounds.getRight());
    EXPECT_EQ(backBounds.getX(), nextBounds.getX() - 94);
    // How wide the labels come out depends on the font. With equal widths nothing moves, and there
    // is no shift to check.
    if (startBounds.getWidth() > nextBounds.getWidth())
    {
        EXPECT_LT(startBounds.getX(), nextBounds.getX());
        // Back keeps its 94 pixels from the left edge of the button beside it, so it moves along
        // when that one grows.
        EXPECT_EQ(t.back().getX(), startBounds.getX() - 94);
    }
    EXPECT_EQ(t.skip().getBounds().getPosition(), juce::Point<int>(190 + 28, 85 + 412));
}

TEST(HowItWorks, TakesTheFocusOnceTheWindowShows)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs a display";

    TourWindow window;
    window.tour.show();
    // show() has been called, but the window is not on the desktop yet and can't hold the focus.
    // The tour has to take it later, without a second call.
    EXPECT_FALSE(window.tour.hasKeyboardFocus(false)) << "the window is not showing yet";

    window.addToDesktop(0);
    window.setVisible(true);
    // The window system hands over the focus in its own time, so this polls in steps of 20 ms and
    // gives up after five seconds.
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (!window.tour.hasKeyboardFocus(false) && juce::Time::getMillisecondCounter() < end)
        runMessageLoopFor(20);
    EXPECT_TRUE(window.tour.hasKeyboardFocus(false));
}

// The settings menu shows the tour from its callback, once the menu's own
// window has gone: the tour must end up with the keys, also after the window's
// late focus-in event. The clicks and keys go through the X server.
TEST(HowItWorks, TakesTheKeysWhenShownFromAPopupMenu)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs a display";

    MenuWindow window;
    window.addToDesktop(0);
    window.setVisible(true);
    ASSERT_TRUE(runMessageLoopUntil([&] { return window.isShowing(); }, 5000));
    // The request box holds the focus first, so the test starts with another component that could
    // keep the keys.
    window.requestBox.grabKeyboardFocus();
    ASSERT_TRUE(runMessageLoopUntil([&] { return window.requestBox.hasKeyboardFocus(false); }, 5000));

    // A click on the settings button gives it the focus, as in the window.
    xdotool(window.settingsButton.getScreenBounds().getCentre(), "click 1");
    ASSERT_TRUE(runMessageLoopUntil([&] { return window.settingsButton.hasKeyboardFocus(false); }, 5000));

    juce::PopupMenu menu;
    menu.addItem(1, "How it works");
    menu.addItem(2, "Something else");
    menu.setLookAndFeel(&window.lookAndFeel);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&window.settingsButton),
                       [&window](int result)
                       {
                           // The result is the id of the chosen item, or 0 when the menu is
                           // dismissed, so only the first item opens the tour.
                           if (result == 1)
                               window.tour.show();
                       });

    juce::Component* menuWindow = nullptr;
    ASSERT_TRUE(runMessageLoopUntil(
        [&]
        {
            auto& desktop = juce::Desktop::getInstance();
            // The menu is a desktop window of its own, found as a showing component other than the
            // test window. The search doesn't stop at a match, so the last one counts.
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* c = desktop.getComponent(i); c != &window && c->isShowing())
                    menuWindow = c;
            return menuWindow != nullptr;
        },
        5000));

    // The menu ignores a click in its first quarter second; the first item is at its top.
    runMessageLoopFor(300);
    xdotool(menuWindow->localPointToGlobal(juce::Point<int>(menuWindow->getWidth() / 2, 12)), "click 1");
    ASSERT_TRUE(runMessageLoopUntil([&] { return window.tour.isVisible(); }, 5000));
    // Leaves time for a late focus event to arrive before the keys are sent; sent at once, they
    // could pass before it had any effect.
    runMessageLoopFor(100);

    xdotool(window.tour.getScreenBounds().getCentre(), "key Right");
    EXPECT_TRUE(runMessageLoopUntil([&] { return window.tour.getStep() == 1; }, 3000))
        << "the tour ignores the arrow keys";
    xdotool(window.tour.getScreenBounds().getCentre(), "key Escape");
    EXPECT_TRUE(runMessageLoopUntil([&] { return !window.tour.isVisible(); }, 3000))
        << "the tour ignores Escape";
    EXPECT_EQ(window.requestBox.getText(), "");
}

using HowItWorksCounter = LibraryFolders;

TEST_F(HowItWorksCounter, ShownOnTheFirstTwoOpeningsOnly)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs a display";
    ensureJuceInitialised();

    // A tour that never reaches the screen counts nothing.
    {
        PresetLibrary library;
        HowItWorks tour;
        EXPECT_TRUE(tour.showOnFirstOpenings(library));
        // Gives a count made later from the message loop its chance to happen, so the zero below
        // means more than that it was read too early.
        runMessageLoopFor(200);
    }
    EXPECT_EQ(PresetLibrary().getHowItWorksShown(), 0);

    // Four openings, two past the limit: the stored count goes from 0 to 1 to 2 and then stays, so
    // the third and fourth must both stay closed.
    bool shown[4] = {};
    for (bool& opening : shown)
    {
        PresetLibrary library; // every window reads the count anew
        HowItWorks tour;
        tour.setSize(400, 300);
        // Here the tour is on the desktop before it is asked to show, unlike the one above, so
        // these openings count.
        tour.addToDesktop(0);
        opening = tour.showOnFirstOpenings(library);
        EXPECT_EQ(tour.isVisible(), opening);
    }

    EXPECT_TRUE(shown[0]);
    EXPECT_TRUE(shown[1]);
    EXPECT_FALSE(shown[2]);
    EXPECT_FALSE(shown[3]);
    EXPECT_EQ(PresetLibrary().getHowItWorksShown(), 2);

    // The settings menu still opens it, without counting.
    HowItWorks tour;
    tour.show();
    EXPECT_TRUE(tour.isVisible());
    EXPECT_EQ(PresetLibrary().getHowItWorksShown(), 2);
}

TEST(HowItWorks, Snapshots)
{
    for (int theme = 0; theme < 4; ++theme)
    {
        // Set before the window is made, so that whatever reads the theme during construction gets
        // the right one.
        setCurrentTheme(theme);
        TourWindow window;
        window.tour.show();

        for (int step = 0; step < HowItWorks::numSteps; ++step)
        {
            window.tour.setStep(step);
            // Nothing is compared here: the test hands over one picture per theme and step, 4 x 5
            // = 20 in all. The names count steps from 1, so step 0 ends in "-1".
            saveSnapshot(window.createComponentSnapshot(window.getLocalBounds()),
                         juce::String("tour-") + themeKeys[theme] + "-" + juce::String(step + 1));
        }
    }
    // The theme outlives this test. Without this line, later tests in the same process would run
    // with theme 3 from the last round.
    setCurrentTheme(2);
}
