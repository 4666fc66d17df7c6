/*
 * Checks the rules that decide what the editor says and where it puts things, without opening a
 * window. The step button and the status panel are tested with tables: each row holds the inputs
 * and the full expected answer, and a loop passes the inputs to the rule and compares the result
 * field by field. The geometry tests call the layout functions with plain numbers and compare
 * exact rectangles. The tests share no state, only two small helpers that build inputs.
 */
#include "core/Status.h"
#include "editor/EditorGeometry.h"
#include "editor/widgets/EditorText.h"
#include "editor/StatusRules.h"
#include "editor/StepLoopRules.h"

#include <gtest/gtest.h>

namespace
{
//==============================================================================
// The step button

struct StepCase
{
    const char* name;
    // Built with inputs() below, so a row reads as one line.
    StepLoopRules::Inputs in;
    int step;
    // Captions are UTF-8 and are converted before the comparison. A row gives both, whichever of
    // the two the composer would be showing.
    const char* wide;
    const char* compact;
    // Where the composer should be heading, 0 for full and 1 for compact. The last argument of
    // inputs() is where it is now, so the two may differ within a row.
    float target;
    int hint;
    bool enabled;
    bool pulsing;
};

// Fills the struct by position, so the parameters must keep the order of its fields. Five of them
// are bools in a row, and swapping two of those would still compile.
StepLoopRules::Inputs inputs(int kind, int awaiting, bool failed, bool equalsFailed, bool blank, bool ready,
                             bool pending, float current)
{
    return {kind, awaiting, failed, equalsFailed, blank, ready, pending, current};
}

// Pins the precedence between the states. Building comes first and gives step 3 even while a reply
// is awaited. Waiting comes next and gives step 1, also after a failure. A failure gives step 2
// only when both the failure flag and the unchanged request are set; editing the request or
// clearing the flag falls back to step 0.
TEST(ZelvorinEditorStepRules, EveryStateGivesItsStepCaptionsTargetAndHint)
{
    // Kept in a named variable because the table stores pointers from toRawUTF8, which stay valid
    // only as long as this string lives.
    const auto building = StepLoopRules::buildingCaption();
    const StepCase cases[] = {
        {"empty box, idle", inputs(0, 0, false, false, true, false, false, 0), 0, "Copy prompt",
         "Paste reply", 0, 1, true, false},
        {"request typed", inputs(0, 0, false, false, false, false, false, 0), 0, "Copy prompt", "Paste reply",
         0, 2, true, false},
        {"waiting for the reply", inputs(2, 1, false, false, false, false, false, 0), 1, "Copy prompt",
         "Paste reply", 1, 3, true, true},
        {"waiting, code on the clipboard", inputs(2, 1, false, false, false, true, false, 1), 1,
         "Copy prompt", "Build reply", 1, 3, true, true},
        {"failed, same request", inputs(3, 0, true, true, false, false, false, 0), 2, "Copy fix prompt",
         "Paste reply", 0, 2, true, false},
        {"guard stopped, same request", inputs(4, 0, true, true, false, false, false, 0), 2,
         "Copy fix prompt", "Paste reply", 0, 2, true, false},
        {"failed, request edited", inputs(3, 0, true, false, false, false, false, 0), 0, "Copy prompt",
         "Paste reply", 0, 2, true, false},
        {"failed status without the failure flag", inputs(3, 0, false, true, false, false, false, 0), 0,
         "Copy prompt", "Paste reply", 0, 2, true, false},
        {"failed, waiting for a fix", inputs(3, 1, true, true, false, false, false, 1), 1, "Copy prompt",
         "Paste reply", 1, 3, true, true},
        {"building a pasted reply", inputs(1, 0, false, false, false, false, true, 1), 3, "Copy prompt",
         building.toRawUTF8(), 1, 3, false, false},
        {"building from elsewhere, full composer", inputs(1, 0, false, false, true, false, false, 0), 3,
         building.toRawUTF8(), building.toRawUTF8(), 0, 1, false, false},
        {"building from elsewhere, composer still compact",
         inputs(1, 0, false, false, false, false, false, 0.7f), 3, "Copy prompt", building.toRawUTF8(), 0, 2,
         false, false},
        {"preset built while waiting", inputs(1, 1, false, false, false, false, false, 1), 3, "Copy prompt",
         building.toRawUTF8(), 0, 2, false, false},
        {"ready, not waiting", inputs(2, 0, false, false, true, false, false, 0), 0, "Copy prompt",
         "Paste reply", 0, 1, true, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The row "composer still compact" shows why the current position is an input: at 0.7 the
        // wide caption stays "Copy prompt" while the target is already 0. At position 0 the same
        // build puts the building caption in both places.
        const auto view = StepLoopRules::decide(c.in);
        EXPECT_EQ(view.step, c.step);
        EXPECT_EQ(view.wideCaption, juce::String::fromUTF8(c.wide));
        EXPECT_EQ(view.compactCaption, juce::String::fromUTF8(c.compact));
        EXPECT_EQ(view.composerTarget, c.target);
        // Outside the loop the hint follows the request box, 1 when it is blank and 2 when it has
        // text. It is 3 while waiting or while a pasted reply builds.
        EXPECT_EQ(view.hintStep, c.hint);
        // In the table the button is disabled in the step 3 rows alone, and it pulses in the step
        // 1 rows alone.
        EXPECT_EQ(view.enabled, c.enabled);
        EXPECT_EQ(view.pulsing, c.pulsing);
    }
}

//==============================================================================
// The status panel, the state word and the notes line

StatusRules::Inputs effectPlaying()
{
    // The common starting point of the rows below: a ready effect under its own name. What isn't
    // set here keeps the struct's default, so a row shows its cause by the few fields it changes.
    StatusRules::Inputs in;
    in.statusKind = Status::ready;
    in.hasEffect = true;
    in.effectTitle = "Glass Bells";
    in.effectName = "Glass Bells";
    return in;
}

// Pins which message wins when several could apply. Most rows start from a playing effect, so they
// also show that building, waiting, a failure and a stop each take the panel over from the
// effect's name.
TEST(ZelvorinEditorStatusRules, EveryRowOfTheStatusTable)
{
    struct Case
    {
        const char* name;
        StatusRules::Inputs in;
        const char* eyebrow;
        const char* heading;
        const char* body;
        // Names which colour of the theme is meant and not its value, so the table holds for
        // whatever theme is in use.
        StatusRules::ThemeColour accent;
        bool meter, spinner;
        const char* button;
    };

    auto building = effectPlaying();
    building.statusKind = Status::building;
    // A copy of the row before with one field changed, so only the body may differ: with no effect
    // yet, there is nothing that keeps playing.
    auto buildingFirst = building;
    buildingFirst.hasEffect = false;
    auto replyReady = effectPlaying();
    replyReady.awaitingReply = 1;
    replyReady.replyReady = true;
    // Still awaits the reply, because it is copied from replyReady. Only the flag for a reply that
    // has arrived is taken back.
    auto waiting = replyReady;
    waiting.replyReady = false;
    auto failedWithEffect = effectPlaying();
    failedWithEffect.statusKind = Status::failed;
    failedWithEffect.actionStep = 2;
    auto failedNew = failedWithEffect;
    failedNew.hasEffect = false;
    // The step picks the button that the body names: "Copy fix prompt" at step 2, "Copy prompt" at
    // step 0. The heading is the same for both.
    failedNew.actionStep = 0;
    auto stopped = effectPlaying();
    stopped.statusKind = Status::stoppedByGuard;
    auto changed = effectPlaying();
    changed.modified = true;
    // Title and name differ on purpose. The heading shows the title with its star, while the body
    // quotes the preset's name without it.
    changed.effectTitle = "Glass Bells*";
    changed.presetId = "user:Glass Bells.zelvorin";
    changed.versionName = "Glass Bells 2";
    // With no preset id the effect counts as unsaved and the panel offers "Save preset". The next
    // row has an id and so gets no button.
    auto onSilent = effectPlaying();
    auto onPlayingPreset = effectPlaying();
    onPlayingPreset.signalPresent = true;
    onPlayingPreset.presetId = "factory:bells";
    auto onPlayingNew = effectPlaying();
    onPlayingNew.signalPresent = true;
    auto bypassed = effectPlaying();
    bypassed.bypassed = true;
    bypassed.presetId = "factory:bells";
    StatusRules::Inputs typed;
    // The one difference from the empty inputs below, and enough to move the panel from step 1 to
    // step 2.
    typed.requestBlank = false;
    StatusRules::Inputs empty;

    const Case cases[] = {
        {"building over an effect", building, "Building", "Checking and testing your effect",
         "Your current effect keeps playing until the new one passes every test.", &Theme::text, false, true,
         ""},
        {"building the first effect", buildingFirst, "Building", "Checking and testing your effect",
         "Every effect is checked and tested before you hear it.", &Theme::text, false, true, ""},
        {"reply ready", replyReady, "Step 3 of 3", "The reply is ready",
         "Press Build reply below to check, test and play it.", &Theme::text, false, false, ""},
        {"waiting", waiting, "Step 3 of 3", "Waiting for the reply",
         "Paste the prompt into your chat. Copy the whole reply, then press the green button.", &Theme::text,
         false, false, ""},
        {"failed over an effect", failedWithEffect, "Didn't build", "That code didn't pass",
         "Your previous effect is still playing. Press Copy fix prompt below and paste it into your chat.",
         &Theme::danger, false, false, ""},
        {"failed, new request", failedNew, "Didn't build", "That code didn't pass",
         "Press Copy prompt below to send your new request.", &Theme::danger, false, false, ""},
        {"stopped", stopped, "Stopped", "The safety guard stopped this effect",
         "You're hearing the original sound. Ask for a fix, or describe a new effect.", &Theme::danger, false,
         false, ""},
        {"changed", changed, "Changed", "Glass Bells*",
         "You've changed this preset. Save it as a new version, \xe2\x80\x9cGlass Bells 2\xe2\x80\x9d, and "
         "\xe2\x80\x9cGlass Bells\xe2\x80\x9d stays as it was.",
         &Theme::success, true, false, "Save new version"},
        {"on, silent", onSilent, "Effect on", "Glass Bells",
         "Play your track to hear it. Shape it with the controls below.", &Theme::success, true, false,
         "Save preset"},
        {"on, playing a preset", onPlayingPreset, "Effect on", "Glass Bells",
         "Shape it with the controls below, or describe a change in the box.", &Theme::success, true, false,
         ""},
        {"on, playing a new effect", onPlayingNew, "Effect on", "Glass Bells",
         "Shape it with the controls below, then save it as a preset.", &Theme::success, true, false,
         "Save preset"},
        {"bypassed", bypassed, "Bypassed", "Glass Bells",
         "You're hearing the original sound. Press Hear original again to switch back.", &Theme::mutedText,
         false, false, ""},
        {"request typed", typed, "Step 2 of 3", "Copy the prompt",
         "Press Copy prompt, then paste it into your chat.", &Theme::text, false, false, ""},
        {"nothing yet", empty, "Step 1 of 3", "Describe a sound",
         "Type what you want to hear in the box at the bottom.", &Theme::text, false, false, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto panel = StatusRules::decidePanel(c.in);
        EXPECT_EQ(panel.eyebrow, c.eyebrow);
        EXPECT_EQ(panel.heading, c.heading);
        // The body is the one text here with characters outside ASCII, so it has to be read as
        // UTF-8.
        EXPECT_EQ(panel.body, juce::String::fromUTF8(c.body));
        EXPECT_TRUE(panel.accent == c.accent);
        // The meter shows in the rows where an effect is on, changed ones included, and not while
        // it is bypassed or stopped. The spinner belongs to the two building rows.
        EXPECT_EQ(panel.showLevelMeter, c.meter);
        EXPECT_EQ(panel.showSpinner, c.spinner);
        EXPECT_EQ(panel.buttonText, c.button);
    }
}

// Bypass changes the word for a ready effect only as far as these rows go: an effect stopped by
// the guard still reads "Stopped" with bypass on.
TEST(ZelvorinEditorStatusRules, StateWordPerStatusKind)
{
    struct Case
    {
        int kind;
        bool bypassed;
        const char* word;
        StatusRules::ThemeColour colour;
    };
    const Case cases[] = {
        {Status::idle, false, "Off", &Theme::mutedText},
        {Status::building, false, "Building", &Theme::text},
        {Status::ready, false, "On", &Theme::success},
        {Status::ready, true, "Bypassed", &Theme::mutedText},
        {Status::failed, false, "Didn't build", &Theme::danger},
        {Status::stoppedByGuard, true, "Stopped", &Theme::danger},
    };
    for (const auto& c : cases)
    {
        const auto word = StatusRules::decideStateWord(c.kind, c.bypassed);
        EXPECT_EQ(word.word, c.word);
        EXPECT_TRUE(word.colour == c.colour) << c.word;
    }
}

TEST(ZelvorinEditorStatusRules, NotesLineKeepsTheExtraLinesOfAReadyStatus)
{
    // The first line of the status is dropped because it is no note, so a status of one line with
    // no details leaves nothing.
    EXPECT_EQ(StatusRules::makeNotesText(Status::ready, "Ready. Compiled and tested in 0.2 s.", ""), "");
    // The second status line is kept and the details follow it, joined by two spaces. The empty
    // line and the line with only spaces and a carriage return vanish, so they leave no wider
    // gaps.
    EXPECT_EQ(StatusRules::makeNotesText(
                  Status::ready, "Ready. Compiled and tested in 0.2 s.\nShowing the first 8 of 12 controls.",
                  "Quiet at the start.\n\n   \r\nLoud at the end."),
              "Showing the first 8 of 12 controls.  Quiet at the start.  Loud at the end.");
    // Other kinds give an empty line even when there is text to show.
    EXPECT_EQ(StatusRules::makeNotesText(Status::failed, "A note", "details"), "");
    EXPECT_EQ(StatusRules::makeNotesText(Status::building, "A note", "details"), "");
}

TEST(ZelvorinEditorStatusRules, ExamplesShowOnlyBeforeTheFirstEffectOutsideTheLoop)
{
    // The arguments are whether there is an effect, whether a reply is awaited, and the status
    // kind. Each false case below differs in one argument from one of the two true ones, so each
    // condition is seen to hide the examples by itself.
    EXPECT_TRUE(StatusRules::examplesShown(false, 0, Status::idle));
    EXPECT_TRUE(StatusRules::examplesShown(false, 0, Status::ready));
    EXPECT_FALSE(StatusRules::examplesShown(true, 0, Status::ready));
    EXPECT_FALSE(StatusRules::examplesShown(false, 1, Status::idle));
    EXPECT_FALSE(StatusRules::examplesShown(false, 0, Status::building));
    EXPECT_FALSE(StatusRules::examplesShown(false, 0, Status::failed));
}

//==============================================================================
// Geometry

TEST(ZelvorinEditorGeometry, CurvesAreClampedAndMeetInTheMiddle)
{
    // Inputs outside 0 to 1 give exactly the end values, hence the exact comparison there.
    EXPECT_EQ(EditorGeometry::smoothstep(-1.0f), 0.0f);
    EXPECT_EQ(EditorGeometry::smoothstep(2.0f), 1.0f);
    EXPECT_FLOAT_EQ(EditorGeometry::smoothstep(0.5f), 0.5f);
    EXPECT_EQ(EditorGeometry::easeInOut(0.0f), 0.0f);
    // Fits a cubic curve: 4 * 0.25^3 = 0.0625. Its first half ends at 4 * 0.5^3 = 0.5, where the
    // second half has to take over without a jump.
    EXPECT_FLOAT_EQ(EditorGeometry::easeInOut(0.25f), 0.0625f);
    EXPECT_FLOAT_EQ(EditorGeometry::easeInOut(0.5f), 0.5f);
    EXPECT_EQ(EditorGeometry::easeInOut(1.5f), 1.0f);
}

// With lines of 15 px the height stays between 15 and 60. The third argument adds one line, so 30
// becomes 45. Expanded, the height is ten lines, 150, however short or long the text is.
TEST(ZelvorinEditorGeometry, RequestTextHeightKeepsBetweenOneAndFourLinesUnlessExpanded)
{
    EXPECT_EQ(EditorGeometry::requestTextHeight(15, 15, false, false), 15);
    EXPECT_EQ(EditorGeometry::requestTextHeight(5, 15, false, false), 15);
    EXPECT_EQ(EditorGeometry::requestTextHeight(30, 15, true, false), 45);
    EXPECT_EQ(EditorGeometry::requestTextHeight(300, 15, false, false), 60);
    EXPECT_EQ(EditorGeometry::requestTextHeight(15, 15, false, true), 150);
    EXPECT_EQ(EditorGeometry::requestTextHeight(300, 15, true, true), 150);
}

TEST(ZelvorinEditorGeometry, ComposerFullCompactAndBuilding)
{
    const auto full = EditorGeometry::layoutComposer(0.0f, 15, false);
    // A text of 15 px needs less than the smallest pill, so the height stays 60 and the request
    // box gets 60 - 38 = 22.
    EXPECT_EQ(full.bounds, juce::Rectangle<int>(170, 556, 660, 60));
    EXPECT_EQ(full.actionButton, juce::Rectangle<int>(611, 547, 228, 78));
    EXPECT_EQ(full.requestBox, juce::Rectangle<int>(196, 575, 377, 22));
    EXPECT_EQ(full.expandButton, juce::Rectangle<int>(585, 570, 32, 32));
    EXPECT_EQ(full.innerFade, 1.0f);
    EXPECT_EQ(full.editFade, 0.0f);

    const auto tall = EditorGeometry::layoutComposer(0.0f, 150, false);
    // The pill grows upwards. Its height is 150 + 38 = 188 and its lower edge stays at 428 + 188 =
    // 616, as in the short form, so the action button doesn't move.
    EXPECT_EQ(tall.bounds, juce::Rectangle<int>(170, 428, 660, 188));
    EXPECT_EQ(tall.requestBox, juce::Rectangle<int>(196, 447, 377, 150));
    EXPECT_EQ(tall.actionButton, juce::Rectangle<int>(611, 547, 228, 78));

    // The compact pill hides the request box and shows "Edit request" below it...
    const auto compact = EditorGeometry::layoutComposer(1.0f, 150, false);
    // Centred on x = 500, as 379 + 242 / 2 = 500. The height is back to 60 although the text is
    // still 150 px high.
    EXPECT_EQ(compact.bounds, juce::Rectangle<int>(379, 542, 242, 60));
    EXPECT_EQ(compact.actionButton, juce::Rectangle<int>(371, 532, 258, 78));
    EXPECT_LT(compact.innerFade, 0.01f);
    EXPECT_FLOAT_EQ(compact.editFade, 1.0f);
    EXPECT_EQ(compact.editRequestButton, juce::Rectangle<int>(430, 609, 140, 24));
    // ...except while it builds.
    EXPECT_EQ(EditorGeometry::layoutComposer(1.0f, 150, true).editFade, 0.0f);
}

// Everything is placed upwards from base, the lower edge of the content. Buttons and boxes inside
// a panel are given relative to that panel, the panels and cards relative to the window.
TEST(ZelvorinEditorGeometry, ContentHangsFromTheComposer)
{
    EditorGeometry::ContentInputs empty;
    empty.base = 514;
    empty.exampleLabelWidths = {180, 90, 150, 120};
    empty.examplesVisible = true;
    const auto start = EditorGeometry::layoutContent(empty);
    // Each button is its label plus 34 px, with gaps of 10 and margins of 24: 24 + 214 + 10 + 124
    // + 10 + 184 + 10 + 154 + 24 = 754. The panel ends at 410 + 104 = 514, which is base.
    EXPECT_EQ(start.examplesPanel, juce::Rectangle<int>(123, 410, 754, 104));
    EXPECT_EQ(start.exampleButtons[0], juce::Rectangle<int>(24, 52, 214, 32));
    EXPECT_EQ(start.exampleButtons[1], juce::Rectangle<int>(248, 52, 124, 32));
    EXPECT_EQ(start.statusPanel, juce::Rectangle<int>(240, 171, 520, 132));
    EXPECT_FALSE(start.statusButtonVisible);
    EXPECT_TRUE(start.cards.isEmpty());

    // Three cards, moved knobs and a status button.
    EditorGeometry::ContentInputs playing;
    playing.base = 514;
    playing.visibleCards = 3;
    playing.knobsMoved = true;
    playing.resetControlsWidth = 120;
    playing.statusButtonHasText = true;
    const auto effect = EditorGeometry::layoutContent(playing);
    ASSERT_EQ(effect.cards.size(), 3);
    // Cards are 104 wide with gaps of 10, so three take 332 px and run from 334 to 666, centred on
    // 500.
    EXPECT_EQ(effect.cards[0], juce::Rectangle<int>(334, 364, 104, 150));
    EXPECT_EQ(effect.cards[2], juce::Rectangle<int>(562, 364, 104, 150));
    // Ends at 546 + 120 = 666, flush with the last card, and sits 6 px above the cards.
    EXPECT_EQ(effect.resetControls, juce::Rectangle<int>(546, 334, 120, 24));
    EXPECT_TRUE(effect.resetControlsVisible);
    // The button makes the panel 46 px higher than the 132 px it has without one.
    EXPECT_EQ(effect.statusPanel, juce::Rectangle<int>(240, 106, 520, 178));
    EXPECT_EQ(effect.statusButton, juce::Rectangle<int>(185, 130, 150, 32));
    EXPECT_TRUE(effect.statusButtonVisible);

    // A failure: the details panel decides; the panel is never lower than 72 px.
    EditorGeometry::ContentInputs failed;
    failed.base = 386;
    failed.detailsVisible = true;
    const auto failure = EditorGeometry::layoutContent(failed);
    // Ends at base again, 250 + 136 = 386. The status panel above it has to finish before 250.
    EXPECT_EQ(failure.detailsPanel, juce::Rectangle<int>(190, 250, 620, 136));
    EXPECT_EQ(failure.detailsBox, juce::Rectangle<int>(56, 52, 544, 74));
    EXPECT_EQ(failure.statusPanel, juce::Rectangle<int>(240, 91, 520, 132));
    // Moves the top of the details up to 250 - 136 = 114, which leaves too little height for the
    // usual 132 px.
    failed.base = 250;
    EXPECT_EQ(EditorGeometry::layoutContent(failed).statusPanel, juce::Rectangle<int>(240, 78, 520, 72));
}

TEST(ZelvorinEditorGeometry, HeaderMakesRoomForTheRenameButton)
{
    EditorGeometry::HeaderInputs in;
    in.wordmarkTextWidth = 60.4f;
    in.stateWordWidth = 20.0f;
    in.nameTextWidth = 90.0f;
    auto header = EditorGeometry::layoutHeader(in);
    EXPECT_EQ(header.wordmark, juce::Rectangle<int>(16, 16, 102, 34));
    EXPECT_EQ(header.themeChip, juce::Rectangle<int>(120, 20, 40, 26));
    EXPECT_EQ(header.titleX, 178);
    // The header is laid out from left to right, each part starting where the one before ends. The
    // name button is its text plus 32 px, 90 + 32 = 122, and ends at 300, so the previous button
    // starts at 304.
    EXPECT_EQ(header.nameButton, juce::Rectangle<int>(178, 19, 122, 28));
    EXPECT_EQ(header.previousButton, juce::Rectangle<int>(304, 21, 24, 24));
    EXPECT_EQ(header.nextButton, juce::Rectangle<int>(328, 21, 24, 24));
    EXPECT_EQ(header.statePillX, 360);

    in.showRename = true;
    header = EditorGeometry::layoutHeader(in);
    EXPECT_EQ(header.renameButton, juce::Rectangle<int>(356, 21, 24, 24));
    // The rename button takes 24 px and a gap of 4, so the state pill moves from 360 to 388.
    EXPECT_EQ(header.statePillX, 388);

    // A long name shrinks to the room before "Hear original", never below 60 px.
    in.nameTextWidth = 2000.0f;
    // The sum comes to 150. The 28 is the room for the rename button, which is still shown, and
    // 178 is titleX.
    EXPECT_EQ(EditorGeometry::layoutHeader(in).nameButton.getWidth(), 480 - 12 - 28 - 178 - 52 - 60);
    in.hearOriginalX = 200;
    // With 200 in place of 480 the same sum would be -130, so the lower limit of 60 decides.
    EXPECT_EQ(EditorGeometry::layoutHeader(in).nameButton.getWidth(), 60);
}

// The arrow position is relative to the callout, so the two have to be added to see where it
// points.
TEST(ZelvorinEditorGeometry, CalloutPointsAtTheStepButtonAndNoticeSitsTopRight)
{
    const auto compact = EditorGeometry::placeCallout(40.2f, true, 556);
    EXPECT_EQ(compact.bounds, juce::Rectangle<int>(364, 456, 272, 76));
    // 364 + 136 = 500, the middle of the compact button.
    EXPECT_EQ(compact.arrowX, 136.0f);

    const auto full = EditorGeometry::placeCallout(40.0f, false, 556);
    EXPECT_EQ(full.bounds, juce::Rectangle<int>(564, 470, 272, 76));
    // 564 + 161 = 725, the middle of the full action button, which runs from 611 to 839.
    EXPECT_EQ(full.arrowX, 161.0f);

    EXPECT_EQ(EditorGeometry::placeNotice(100.4f), juce::Rectangle<int>(848, 58, 130, 38));
    // The right edge stays at 978 for both widths, 848 + 130 and 618 + 360. The second text is
    // wider than the notice may get, so the width stops at 360.
    EXPECT_EQ(EditorGeometry::placeNotice(400.0f), juce::Rectangle<int>(618, 58, 360, 38));
}
} // namespace
