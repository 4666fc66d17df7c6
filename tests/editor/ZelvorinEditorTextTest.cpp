// Every text the window draws can be read, in every theme: a character the
// theme's faces lack is drawn from a face that has it, no text is squeezed,
// a sentence is never cut, and the effect's name keeps its room.
#include "editor/EditorGeometry.h"
#include "editor/GlyphRecorder.h"
#include "editor/widgets/DiscLookAndFeel.h"
#include "editor/widgets/EditorText.h"
#include "editor/ZelvorinEditorTestSupport.h"

#include <functional>
#include <set>

using namespace zelvorin::test;

namespace
{
// Eight three-byte UTF-8 sequences, so length() is 8. It goes through fromUTF8 because a plain
// juce::String literal may hold ASCII only.
const juce::String japaneseName =
    juce::String::fromUTF8("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3"
                           "\x83\xaa\xe3\x83\x90\xe3\x83\xbc\xe3\x83\x96");
const juce::String longPresetName = "A very long preset name for the evening strings and the choir";
// No mayShorten list names this one, so a run that starts with it and ends in an ellipsis fails
// the test.
const juce::String otherLongName = "Another long preset name with a tail that matters 7";

// A knob with a name longer than its card, and one whose name holds a stray byte made U+FFFD.
const char* const labelled = "d = hslider(\"Drive amount for the low band\", 0.5, 0, 1, 0.01);\n"
                             "t = hslider(\"Tone \xef\xbf\xbd\", 0.5, 0, 1, 0.01);\n"
                             "process = *(d), *(t);";

class ZelvorinEditorText : public EditorFixture
{
protected:
    // Every glyph drawn in the face of its font, and at the face's own width.
    static void expectLegible(const std::vector<DrawnGlyph>& glyphs, const juce::String& what)
    {
        // Counted over the whole painting, so one bad font gives one failure with its first
        // example instead of a failure for each glyph.
        int boxes = 0, squeezed = 0;
        juce::String example;
        for (const auto& glyph : glyphs)
        {
            const bool box = !faceHasGlyph(glyph.font, glyph.character);
            // Fitted text in JUCE narrows its font before it shortens the words. The tolerance
            // absorbs float rounding only: a scale of 0.99 already counts as squeezed.
            const bool narrow = std::abs(glyph.font.getHorizontalScale() - 1.0f) > 1.0e-4f;
            boxes += box ? 1 : 0;
            squeezed += narrow ? 1 : 0;
            if ((box || narrow) && example.isEmpty())
                example << "U+" << juce::String::toHexString((int)glyph.character).toUpperCase() << " in "
                        << glyph.font.getTypefaceName() << " at scale " << glyph.font.getHorizontalScale();
        }
        EXPECT_EQ(boxes, 0) << what << ": missing-glyph boxes, e.g. " << example;
        EXPECT_EQ(squeezed, 0) << what << ": squeezed glyphs, e.g. " << example;
    }

    // Saves the effect as it stands now, so a build must come first. A failed save is reported but
    // doesn't end the test: the caller goes on with an empty id.
    juce::String savePreset(const juce::String& name)
    {
        juce::String error;
        const auto id =
            processor->presetLibrary.saveUserPreset(processor->currentPresetJson(name), name, error);
        EXPECT_TRUE(id.isNotEmpty()) << error;
        return id;
    }

    // Takes over the processor's state without waiting for a tick, then runs 18 ticks of 1/30 s so
    // that timed changes have played out before painting.
    void refresh()
    {
        editor->refreshFromProcessor();
        advance(0.6);
    }
};
} // namespace

// The cases share one window and run in order, each starting from what the one before left open.
// Moving or removing one changes what the next one paints.
TEST_F(ZelvorinEditorText, EveryTextReadsWholeInEveryTheme)
{
    auto& e = openEditor(false);
    finishReveal();
    build(juce::String::fromUTF8(labelled));
    refresh();

    struct Case
    {
        const char* what;
        std::function<void()> setUp;
        juce::StringArray mustRead; // texts painted whole, each on one line or wrapped
        juce::String shortened;     // a name read at least this far, whole or shortened; empty: none
        // A case that leaves this out gets "A very lon", as the long preset name can stay in the
        // header after the case that saved it.
        juce::StringArray mayShorten{longPresetName.substring(0, 10)}; // names the header may shorten
    };

    const Case cases[] = {
        {"a long control name and a stray byte on cards",
         [] {},
         {juce::String::fromUTF8("Tone \xef\xbf\xbd")},
         "Drive a"},
        {"a Japanese preset name in the explorer",
         [&]
         {
             const auto id = savePreset(japaneseName);
             e.openPresetExplorer();
             e.explorer.selectPreset(id, false);
         },
         {japaneseName},
         {}},
        {"a long name in the changed status",
         [&]
         {
             // The explorer is still open from the case before, and while it is visible the
             // two-line check below is skipped. The knob moves only after markSaved, so the preset
             // counts as changed.
             e.explorer.onClose();
             processor->markSaved(savePreset(longPresetName), longPresetName);
             setKnob(0, 0.9f);
             refresh();
         },
         {"You've changed this preset. Save it as a new version,", "stays as it was."},
         {}},
        {"long names in the question before loading",
         [&] { e.askBeforeLoading(savePreset(otherLongName)); },
         {"aren't saved.", "Save them as a new version,", "first?"},
         {}},
        {"a long name after a failed build",
         [&]
         {
             // The question's popover would also switch off the two-line check.
             e.popover.setVisible(false);
             processor->setEffectName("Cloudy Reverb Shimmer");
             build(effects::doesNotCompile);
             refresh();
         },
         {},
         "Cloudy Rev"},
    };

    for (const auto& c : cases)
    {
        c.setUp();
        for (const int id : getThemeIds())
        {
            const auto& theme = getTheme(id);
            // Theme items are numbered one above the theme's id, so theme 2 is item 3; a JUCE menu
            // returns 0 when nothing was chosen.
            e.handleMenuResult(id + 1);
            const auto what = juce::String(c.what) + " in " + theme.key;

            expectLegible(recordGlyphs(e), what);
            const auto painting = paintWithTexts(e);
            // The index comes from the address of c, so the loop must take the cases by reference.
            // The first case in the disc theme gives text-0-disc.png.
            saveSnapshot(snapshot(), "text-" + juce::String(&c - cases) + "-" + theme.key);

            // The status panel's sentence stays within its two lines.
            if (e.statusPanel.isVisible() && !e.popover.isVisible() && !e.explorer.isVisible())
            {
                // Runs on the same line share their y and count once, so the set's size is the
                // number of lines. The muted colour tells the sentence from the heading.
                std::set<float> bodyLines;
                for (const auto& run : painting.texts)
                    if (run.colour == theme.mutedText &&
                        e.statusPanel.getBounds().toFloat().contains(run.start))
                        bodyLines.insert(run.start.y);
                EXPECT_LE(bodyLines.size(), 2u) << what << "\n" << painting.allTexts();
            }

            const auto all = painting.joined();
            for (const auto& text : c.mustRead)
                EXPECT_TRUE(all.contains(text)) << what << ": " << text << " is not read whole in\n"
                                                << painting.allTexts();

            // Only names end in an ellipsis (JUCE's own is three full stops).
            int namesRead = 0;
            for (const auto& run : painting.texts)
            {
                // The guard is needed because every string starts with an empty one. This is
                // counted before mayShorten is looked at: "Cloudy Rev..." adds to namesRead, while
                // "A very lon..." may be cut but adds nothing.
                bool name = c.shortened.isNotEmpty() && run.text.startsWith(c.shortened);
                namesRead += name ? 1 : 0;
                for (const auto& start : c.mayShorten)
                    name = name || run.text.startsWith(start);
                EXPECT_FALSE(!name && (run.text.endsWith(ellipsis) || run.text.endsWith("...")))
                    << what << ": " << run.text << " is cut";
            }
            // Exactly once: a name that is missing fails, and so does one drawn twice.
            EXPECT_EQ(namesRead, c.shortened.isEmpty() ? 0 : 1) << what << ": " << c.shortened << " read\n"
                                                                << painting.allTexts();
        }
    }

    // After the failed build the name kept its room, and the pill its coloured dot.
    EXPECT_EQ(e.stateWord, "Didn't build");
    // The word is still set, but not drawn, which leaves its width to the name.
    EXPECT_FALSE(e.stateWordShown);
    EXPECT_GE(e.nameButton.getWidth(), EditorGeometry::nameButtonFloor);
    for (const int id : getThemeIds())
    {
        e.handleMenuResult(id + 1);
        const auto painting = paintWithTexts(e, e.nameButton.getBounds());
        // Stops here unless the button drew a single run, since the next line reads texts[0].
        ASSERT_EQ(painting.texts.size(), 1u) << getTheme(id).key << "\n" << painting.allTexts();
        // The full name has 21 characters; at least 15 must remain, counting an ellipsis if there
        // is one.
        EXPECT_GE(painting.texts[0].text.length(), 15) << getTheme(id).key << ": " << painting.texts[0].text;
    }
}

TEST_F(ZelvorinEditorText, TheNameMenuDrawsEveryScript)
{
    DiscLookAndFeel lookAndFeel;
    for (const int id : getThemeIds())
    {
        // No window is open here, so the theme is set directly and not through a menu result.
        setCurrentTheme(id);
        juce::Image image(juce::Image::ARGB, 300, 26, true);
        GlyphRecorder recorder(image);
        {
            juce::Graphics g(recorder);
            lookAndFeel.drawPopupMenuItem(g, {0, 0, 300, 26}, false, true, false, false, false, japaneseName,
                                          {}, nullptr, nullptr);
        }
        // One glyph for each character shows that nothing was dropped or shortened. Without this,
        // an empty recording would pass expectLegible.
        ASSERT_EQ(recorder.glyphs.size(), (size_t)japaneseName.length()) << getTheme(id).key;
        expectLegible(recorder.glyphs, "the name menu in " + getTheme(id).key);
    }
}
