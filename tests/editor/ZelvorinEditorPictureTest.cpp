// What the window draws: a theme chosen in an open window gives the picture a
// window opened in that theme has, and every character the window draws is in
// the face it is drawn in.
#include "editor/GlyphRecorder.h"
#include "editor/widgets/EditorText.h"
#include "editor/widgets/TextLimit.h"
#include "editor/ZelvorinEditorTestSupport.h"

#include <map>
#include <set>

using namespace zelvorin::test;

namespace
{
// A knob, a three-way menu and a switch, so that every kind of card shows.
const char* const threeKinds = "k = hslider(\"Mix\", 0.4, 0, 1, 0.01);\n"
                               "m = nentry(\"Shape [style:menu{'Soft':0;'Mid':1;'Hard':2}]\", 1, 0, 2, 1);\n"
                               "s = checkbox(\"Freeze\");\n"
                               "process = *(k * (1 + m) * (1 - s)), *(k);";

// Adds to the fixture a way to compare two windows, by the pixels they draw and by the tree of
// components behind them. When the pixels differ, the tree can tell which component moved.
class ZelvorinEditorPicture : public EditorFixture
{
protected:
    // Every component of the window with its bounds, in the order of the tree.
    static std::vector<std::pair<juce::String, juce::Rectangle<int>>> childBounds(juce::Component& root)
    {
        std::vector<std::pair<juce::String, juce::Rectangle<int>>> all;
        // Held in a std::function because a lambda can't call itself by name. It captures itself
        // by reference, so it has to outlive the whole walk.
        std::function<void(juce::Component&, const juce::String&)> visit =
            [&](juce::Component& c, const juce::String& path)
        {
            for (int i = 0; i < c.getNumChildComponents(); ++i)
            {
                auto& child = *c.getChildComponent(i);
                // The index among the siblings keeps untitled components apart. The hidden mark
                // goes on the component's own entry but not into the path handed to its children,
                // so one hidden panel doesn't rename what lies under it.
                const auto childPath = path + "/" + juce::String(i) + ":" + child.getTitle() +
                                       (child.getName().isNotEmpty() ? "(" + child.getName() + ")" : "");
                all.push_back({childPath + (child.isVisible() ? "" : " hidden"), child.getBounds()});
                visit(child, childPath);
            }
        };
        visit(root, {});
        return all;
    }

    struct Picture
    {
        juce::Image image;
        std::vector<std::pair<juce::String, juce::Rectangle<int>>> bounds;
    };

    // Needs an open window. Braced initialisers run left to right, so the snapshot is taken before
    // the bounds are read.
    Picture picture() { return {snapshot(), childBounds(*editor)}; }

    // Pixels that differ by more than a few levels in any channel.
    static int differingPixels(const juce::Image& a, const juce::Image& b, juce::Point<int>& first)
    {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
                // The channels are promoted to int before the subtraction, so a darker pixel gives
                // a negative difference and not a wrapped one. Levels 120 and 123 count as equal,
                // 120 and 124 don't. Alpha is not compared.
                if (std::abs(p.getRed() - q.getRed()) > 3 || std::abs(p.getGreen() - q.getGreen()) > 3 ||
                    std::abs(p.getBlue() - q.getBlue()) > 3)
                {
                    // The position is written for the first difference in row order and left alone
                    // when there is none.
                    if (count++ == 0)
                        first = {x, y};
                }
            }
        return count;
    }
};
} // namespace

TEST_F(ZelvorinEditorPicture, AWindowSwitchedToAThemeLooksLikeOneOpenedInIt)
{
    struct Case
    {
        const char* state;
        const char* source; // nothing built for null
    };
    // The idle case has to come first, because the ready case builds into the processor that the
    // windows share.
    const Case cases[] = {{"idle", nullptr}, {"ready", threeKinds}};

    for (const auto& c : cases)
    {
        if (c.source != nullptr)
            build(c.source);

        for (const int id : getThemeIds())
        {
            const auto& theme = getTheme(id);
            SCOPED_TRACE(juce::String(c.state) + " " + theme.key);
            // From a theme other than the one switched to.
            const int from = id == 2 ? 0 : 2;
            // Theme 2 is reached from 0 and the others from 2, so the menu choice below is always
            // a real change.
            setCurrentTheme(from);
            processor->presetLibrary.setLook(getTheme(from).key);

            openEditor(false);
            finishReveal();
            // Menu results are theme ids plus one, as a JUCE popup menu returns 0 when it is
            // dismissed. Theme 0 is therefore chosen with 1.
            editor->handleMenuResult(id + 1);
            const auto switched = picture();
            saveSnapshot(switched.image, juce::String("theme-switched-") + c.state + "-" + theme.key);
            editor.reset();

            // Nothing sets the theme here. The second window has to pick up what the menu choice
            // in the first one left behind, and the assertion on themeId checks that before the
            // pictures are compared.
            openEditor(false);
            finishReveal();
            ASSERT_EQ(editor->themeId, id);
            const auto opened = picture();
            saveSnapshot(opened.image, juce::String("theme-opened-") + c.state + "-" + theme.key);
            editor.reset();

            // Fatal, because the loop below uses one index for both lists.
            ASSERT_EQ(switched.bounds.size(), opened.bounds.size());
            for (size_t i = 0; i < switched.bounds.size(); ++i)
            {
                EXPECT_EQ(switched.bounds[i].first, opened.bounds[i].first);
                EXPECT_EQ(switched.bounds[i].second.toString(), opened.bounds[i].second.toString())
                    << switched.bounds[i].first;
            }

            juce::Point<int> first;
            EXPECT_EQ(differingPixels(switched.image, opened.image, first), 0)
                << "first at " << first.toString() << ": "
                << switched.image.getPixelAt(first.x, first.y).toString() << " switched, "
                << opened.image.getPixelAt(first.x, first.y).toString() << " opened";
        }
    }
}

// Leads one window through its states, each starting from what the one before left, so the order
// of the blocks matters. Missing characters are collected and reported at the end, so one run
// shows them all.
TEST_F(ZelvorinEditorPicture, EveryCharacterTheWindowDrawsIsInTheFaceItIsDrawnIn)
{
    auto& e = openEditor(false);
    finishReveal();

    // Face and style -> the characters it was asked to draw but lacks.
    std::map<juce::String, std::set<juce::juce_wchar>> missing;
    int drawn = 0;
    std::set<juce::juce_wchar> characters;
    const auto recordInEveryTheme = [&](const char* state)
    {
        for (const int id : getThemeIds())
        {
            e.handleMenuResult(id + 1);
            for (const auto& glyph : recordGlyphs(e))
            {
                ++drawn;
                characters.insert(glyph.character);
                // Grouped by state and face. The set drops repeats, so a character drawn many
                // times is listed once per group.
                if (!faceHasGlyph(glyph.font, glyph.character))
                    missing[juce::String(state) + ": " + glyph.font.getTypefaceName() + " " +
                            glyph.font.getTypefaceStyle()]
                        .insert(glyph.character);
            }
        }
    };

    recordInEveryTheme("no effect yet");

    // The prompt is copied: the guide's first two steps are done.
    e.requestBox.setText("Tape wobble on the vocals", true);
    e.onActionButton();
    advance(3.1);
    // Makes sure that the state named in the next recording has really been reached.
    ASSERT_EQ(e.hintStep, 3);
    recordInEveryTheme("waiting for the reply");
    for (const int id : getThemeIds())
    {
        e.handleMenuResult(id + 1);
        saveSnapshot(snapshot(), "window-steps-done-" + getTheme(id).key);
    }

    e.editRequestButton.onClick();
    build(threeKinds);
    // The value is on the host's scale of 0 to 1. Moving a knob off its default brings up the
    // reset button, whose caption is then recorded too.
    knob(0).setValueNotifyingHost(0.9f);
    advance(0.6);
    ASSERT_TRUE(e.resetControlsButton.isVisible());
    recordInEveryTheme("an effect with its cards");

    e.showSavePopover();
    // The notice is shown while the popover is open, so one pass records both.
    e.showNotice(textCutNotice(4000));
    recordInEveryTheme("saving");
    e.popover.setVisible(false);

    e.showCodePanel(true);
    recordInEveryTheme("the code");
    e.showCodePanel(false);

    juce::String error;
    const auto id = processor->presetLibrary.saveUserPreset(processor->currentPresetJson("Wobbly Tape"),
                                                            "Wobbly Tape", error);
    ASSERT_TRUE(id.isNotEmpty()) << error;
    e.openPresetExplorer();
    e.explorer.selectPreset(id, false);
    recordInEveryTheme("the explorer");
    for (const int mode : {1, 2})
    {
        e.explorer.mode = mode;
        // The mode is set directly, so the details have to be brought up to date before they are
        // recorded.
        e.explorer.details->updateDetails();
        recordInEveryTheme(mode == 1 ? "renaming" : "deleting");
    }
    e.explorer.mode = 0;
    e.explorer.onClose();

    build(effects::doesNotCompile);
    recordInEveryTheme("a failed build");

    e.tour.show();
    for (int step = 0; step < HowItWorks::numSteps; ++step)
    {
        e.tour.setStep(step);
        recordInEveryTheme("the tour");
    }

    // Floors that keep the test from passing when the recorder sees little or nothing, since
    // missing would then be empty as well.
    EXPECT_GT(drawn, 10000);
    EXPECT_GT(characters.size(), 60u);
    for (const auto& [face, lacking] : missing)
    {
        juce::String list;
        // The code point is added because a log may not be able to show the character itself. A
        // bullet is listed with U+2022.
        for (const auto c : lacking)
            list << juce::String::charToString(c) << " (U+" << juce::String::toHexString((int)c).toUpperCase()
                 << ") ";
        ADD_FAILURE() << face << " lacks " << list;
    }
}
