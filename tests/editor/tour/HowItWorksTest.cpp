#include "editor/tour/HowItWorks.h"
#include "editor/widgets/DiscLookAndFeel.h"
#include "editor/background/DiscRendererTestSupport.h"
#include "editor/GlyphRecorder.h"
#include "editor/background/StillBackground.h"
#include "editor/ZelvorinEditorTestSupport.h"

#include "core/LibraryTestSupport.h"
#include "core/PresetLibrary.h"
#include "core/Theme.h"

#include <gtest/gtest.h>

using namespace zelvorin::test;

namespace
{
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

struct Tour : JuceFirst
{
    Tour()
    {
        tour.setBounds(0, 0, 1000, 640);
        tour.onClose = [this] { ++closed; };
    }

    juce::Button& back() { return *findButton(tour, "Back"); }
    juce::Button& next()
    {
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
        addChildComponent(tour);
        tour.setBounds(getLocalBounds());
    }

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

struct StepText
{
    int index;
    const char* title;
    const char* body;
    std::vector<const char*> drawing; // the texts of the step's small drawing
};

const StepText stepTexts[] = {
    {0,
     "Describe the sound",
     "Type what you want to hear, in your own words. For example: make the drums ring like bells.",
     {"make the drums ring like bells"}},
    {1,
     "Copy the prompt",
     "Press Copy prompt. Zelvorin turns your words into instructions for an AI chat and copies them for you.",
     {"Copy prompt", "Copied to the clipboard"}},
    {2,
     "Paste it into your chat",
     "Open the AI chat you already use, paste and send. When the answer has finished, copy the whole reply.",
     {"(the prompt you copied)", "The reply", "Copy all"}},
    {3,
     "Paste the reply",
     "Come back and press the green Paste reply button. Zelvorin checks the code, tests it for safety, then "
     "plays it on your track.",
     {"Paste reply", "Checked", "Safety-tested", "Playing"}},
    {4,
     "Make it yours",
     "Turn the knobs until it sounds right, then save it as a preset. Presets has ready-made effects to "
     "start "
     "from.",
     {"Size", "Ring", "Tone", "Mix", "Save preset", "Presets"}},
};

// Whether two colours differ by at most tolerance in each of red, green and blue.
bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// Moves the pointer there, then sends the X server's own input, as the musician's hand does.
void xdotool(juce::Point<int> screenPosition, const juce::String& input)
{
    juce::ChildProcess process;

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
    for (const auto& step : stepTexts)
    {
        EXPECT_EQ(HowItWorks::stepTitle(step.index), step.title) << step.index;
        EXPECT_EQ(HowItWorks::stepBody(step.index), step.body) << step.index;
    }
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
        Tour t;
        t.tour.setVisible(true);
        t.tour.setStep(c.from);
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

    t.next().triggerClick();
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_EQ(t.tour.getStep(), 1);

    t.back().triggerClick();
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_EQ(t.tour.getStep(), 0);

    t.tour.setStep(3);
    t.next().triggerClick();
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_EQ(t.tour.getStep(), 4);
    EXPECT_TRUE(t.tour.isVisible()) << "Next on step 3 does not close";

    t.next().triggerClick();
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_FALSE(t.tour.isVisible());
    EXPECT_EQ(t.closed, 1);

    t.tour.show();
    EXPECT_EQ(t.tour.getStep(), 0) << "show always starts at the first step";
    t.skip().triggerClick();
    ASSERT_TRUE(runQueuedMessages());
    EXPECT_FALSE(t.tour.isVisible());
    EXPECT_EQ(t.closed, 2);

    // Without anyone listening, closing still hides the tour.
    t.tour.onClose = nullptr;
    t.tour.show();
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
    EXPECT_EQ(nextBounds.getRight(), 190 + 548 + 44);
    EXPECT_EQ(startBounds.getRight(), nextBounds.getRight());
    EXPECT_EQ(backBounds.getX(), nextBounds.getX() - 94);
    if (startBounds.getWidth() > nextBounds.getWidth())
    {
        EXPECT_LT(startBounds.getX(), nextBounds.getX());
        EXPECT_EQ(t.back().getX(), startBounds.getX() - 94);
    }
    EXPECT_EQ(t.skip().getBounds().getPosition(), juce::Point<int>(190 + 28, 85 + 412));
}

// Which component has the keys, for a failure's message.
std::string describeFocus()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr)
        return juce::Process::isForegroundProcess() ? "nothing" : "nothing (the plug-in is not active)";
    return typeid(*focused).name() + std::string(" \"") + focused->getName().toStdString() + "\"";
}

// The window shows the tour on its first opening, while the host has not put
// it on the screen yet: the tour takes the keys once the window shows.
using HowItWorksInTheWindow = LibraryFolders;

TEST_F(HowItWorksInTheWindow, TakesTheFocusOnceTheWindowShows)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs a display";
    ensureJuceInitialised();
    setCurrentTheme(2);

    ZelvorinProcessor processor;
    ZelvorinEditor window(processor);
    ASSERT_TRUE(window.tour.isVisible()) << "the first opening shows the tour";
    EXPECT_FALSE(window.tour.hasKeyboardFocus(false)) << "the window is not showing yet";

    ASSERT_TRUE(showOnScreen(window));
    EXPECT_TRUE(runMessageLoopUntil([&] { return window.tour.hasKeyboardFocus(false); }, 5000))
        << "the keys are with " << describeFocus();
    xdotool(window.tour.getScreenBounds().getCentre(), "key Right");
    EXPECT_TRUE(runMessageLoopUntil([&] { return window.tour.getStep() == 1; }, 10000))
        << "the tour ignores the arrow keys";
}

// The settings menu shows the tour from its callback, once the menu has
// gone: the tour must end up with the keys, also after the window's late
// focus-in event, and give them back to the request box when it closes. The
// clicks and keys go through the X server.
using HowItWorksFromTheMenu = EditorFixture;

TEST_F(HowItWorksFromTheMenu, TakesTheKeysWhenShownFromAPopupMenu)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs a display";

    auto& e = openEditor();
    finishReveal();
    const auto request = e.requestBox.getText();
    e.requestBox.grabKeyboardFocus();
    ASSERT_TRUE(runMessageLoopUntil([&] { return e.requestBox.hasKeyboardFocus(false); }, 5000));

    // The settings menu opens inside the window; "How it works…" is its last item.
    xdotool(e.settingsButton.getScreenBounds().getCentre(), "click 1");
    juce::Component* item = nullptr;
    ASSERT_TRUE(runMessageLoopUntil(
        [&]
        {
            for (auto* child : e.getChildren())
                if (child->isCurrentlyModal(false) && child->isShowing() && !child->getChildren().isEmpty())
                    item = child->getChildren().getLast();
            return item != nullptr;
        },
        5000))
        << "the settings menu never opened";

    // The pointer on the item, then the click once the menu has seen it there
    // and is past its first quarter second, in which it ignores clicks.
    const auto menuOpened = juce::Time::getMillisecondCounter();
    xdotool(item->getScreenBounds().getCentre(), "");
    ASSERT_TRUE(runMessageLoopUntil(
        [&]
        {
            auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
            return juce::Time::getMillisecondCounter() > menuOpened + 300 && under != nullptr &&
                   (under == item || item->isParentOf(under));
        },
        10000))
        << "the menu never saw the pointer on its item";
    xdotool(item->getScreenBounds().getCentre(), "click 1");
    ASSERT_TRUE(runMessageLoopUntil([&] { return e.tour.isVisible(); }, 5000)) << "the tour never showed";

    xdotool(e.tour.getScreenBounds().getCentre(), "key Right");
    EXPECT_TRUE(runMessageLoopUntil([&] { return e.tour.getStep() == 1; }, 10000))
        << "the tour ignores the arrow keys";
    xdotool(e.tour.getScreenBounds().getCentre(), "key Escape");
    EXPECT_TRUE(runMessageLoopUntil([&] { return !e.tour.isVisible(); }, 10000)) << "the tour ignores Escape";
    EXPECT_TRUE(runMessageLoopUntil([&] { return e.requestBox.hasKeyboardFocus(false); }, 10000))
        << "the request box did not get the keys back";
    EXPECT_EQ(e.requestBox.getText(), request);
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
        runMessageLoopFor(200);
    }
    EXPECT_EQ(PresetLibrary().getHowItWorksShown(), 0);

    bool shown[4] = {};
    for (bool& opening : shown)
    {
        PresetLibrary library; // every window reads the count anew
        HowItWorks tour;
        tour.setSize(400, 300);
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

// Each step in each theme: the header, title, body and drawing texts in the
// theme's colours, the step's pill among the dots, and the controls of the step.
TEST(HowItWorks, Snapshots)
{
    const juce::String dot = juce::String::charToString((juce::juce_wchar)0x00B7);

    for (int theme = 0; theme < 4; ++theme)
    {
        setCurrentTheme(theme);
        const auto& colours = getCurrentTheme();
        TourWindow window;
        window.tour.show();

        for (const auto& step : stepTexts)
        {
            const auto what = juce::String(themeKeys[theme]) + " step " + juce::String(step.index + 1);
            window.tour.setStep(step.index);
            const auto painting = paintWithTexts(window);
            saveSnapshot(painting.image,
                         juce::String("tour-") + themeKeys[theme] + "-" + juce::String(step.index + 1));

            const auto* header =
                painting.find("HOW IT WORKS  " + dot + "  " + juce::String(step.index + 1) + " OF 5");
            ASSERT_NE(header, nullptr) << what << "\n" << painting.allTexts();
            EXPECT_EQ(header->colour, colours.mutedText) << what;

            const auto* title = painting.find(step.title);
            ASSERT_NE(title, nullptr) << what << "\n" << painting.allTexts();
            EXPECT_EQ(title->colour, colours.text) << what;
            EXPECT_GT(title->start.y, header->start.y) << what;

            // The body's lines, wrapped inside (250, 385, 500, 80).
            juce::StringArray bodyLines;
            for (const auto& run : painting.texts)
                if (run.start.y > 385.0f && run.start.y < 465.0f && run.start.x >= 250.0f &&
                    run.start.x < 750.0f)
                {
                    bodyLines.add(run.text);
                    EXPECT_EQ(run.colour, colours.mutedText) << what << ": " << run.text;
                }
            EXPECT_GE(bodyLines.size(), 2) << what;
            EXPECT_EQ(bodyLines.joinIntoString(" "), step.body) << what;

            for (const auto* text : step.drawing)
                EXPECT_TRUE(painting.has(text)) << what << ": " << text << "\n" << painting.allTexts();

            const bool last = step.index == 4;
            EXPECT_EQ(painting.has("Back"), step.index > 0) << what;
            EXPECT_EQ(painting.has("Skip"), !last) << what;
            EXPECT_TRUE(painting.has(last ? "Start" : "Next")) << what;

            // The dots below the body, on the card 190, 85 in the window: the
            // step's own is a pill in the accent colour, the others are faint.
            for (int i = 0; i < HowItWorks::numSteps; ++i)
            {
                const auto centre = painting.image.getPixelAt(455 + 18 * i + (i == step.index ? 7 : 4), 508);
                EXPECT_EQ(near(centre, colours.accent, 3), i == step.index) << what << ", dot " << i;
            }
            EXPECT_TRUE(near(painting.image.getPixelAt(455 + 18 * step.index + 12, 508), colours.accent, 3))
                << what;
        }
    }
    setCurrentTheme(2);
}
