// Every widget in its states, drawn on the theme's background, written to
// build/snapshots/widgets-<theme>.png for a person to look at, and checked at
// a few fixed points.
#include "core/ZelvorinProcessor.h"
#include "editor/widgets/ActionButton.h"
#include "editor/widgets/Callout.h"
#include "editor/widgets/ControlCard.h"
#include "editor/widgets/EditorText.h"
#include "editor/widgets/ExpandButton.h"
#include "editor/widgets/IconButton.h"
#include "editor/widgets/LinkButton.h"
#include "editor/widgets/NameButton.h"
#include "editor/widgets/PaintedPanel.h"
#include "editor/widgets/Popover.h"
#include "editor/widgets/ThemeChip.h"
#include "editor/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace zelvorin::test;

namespace
{
// A fixed sheet of 1000 × 660 that holds the widgets as children in chosen states. The constructor
// places everything once; for each theme the test then calls restyle() and takes a new snapshot of
// the same sheet. The widgets are public so that the test can derive its sample points from their
// actual bounds instead of repeating coordinates.
class WidgetSheet : public juce::Component
{
public:
    explicit WidgetSheet(juce::AudioProcessorValueTreeState& parameters)
        : knobCard(parameters, "knob1"), menuCard(parameters, "knob2"), switchCard(parameters, "knob3")
    {
        setSize(1000, 660);
        add(themeChip, {20, 20, 40, 26});
        nameButton.setButtonText("Tape echo");
        add(nameButton, {76, 19, 140, 28});
        longName.setButtonText("A very long effect name that does not fit");
        add(longName, {226, 19, 160, 28});

        // One button for each icon kind, 30 px apart. The last one starts at x = 610 and ends at
        // 634, just before the settings button at 650.
        for (int kind = 0; kind < 8; ++kind)
        {
            // The array owns the button, and add returns the same pointer for placing it.
            auto* icon = icons.add(new IconButton(kind, "Icon"));
            add(*icon, {400 + kind * 30, 21, 24, 24});
        }
        icons[4]->filled = true;
        settings.framed = true;
        add(settings, {650, 17, 32, 32});
        star.setEnabled(false);
        add(star, {690, 21, 24, 24});

        // Each entry is a caption and the name of a property that selects the style. An entry
        // without a name leaves the button plain.
        const std::pair<const char*, const char*> styles[] = {
            {"Presets", ""},   {"Save preset", "primary"}, {"Delete", "danger"},
            {"Drums", "chip"}, {"Hear original", ""},      {"Save", "primary"}};
        // Each button starts 12 px after the one before it. The widths are 120, or 70 for the
        // chip, so the starts are 20, 152, 284, 416, 498 and 630.
        int x = 20;
        for (const auto& [text, property] : styles)
        {
            auto* button = textButtons.add(new juce::TextButton(text));
            if (*property != 0)
                button->getProperties().set(property, true);
            const int width = juce::String(property) == "chip" ? 70 : 120;
            add(*button, {x, 70, width, juce::String(property) == "chip" ? 26 : 32});
            x += width + 12;
        }
        // These indexes follow the order of the table above: 4 is "Hear original", shown switched
        // on, and 5 is "Save", shown disabled. Reordering the table changes which buttons get
        // these states, and the test also relies on index 1 being the primary button.
        textButtons[4]->setToggleState(true, juce::dontSendNotification);
        textButtons[5]->setEnabled(false);

        wide.setCaptions("Copy prompt", "Paste reply");
        add(wide, {10, 110, 260, 78});
        compact.setCaptions("Copy prompt", "Paste reply");
        // At 1 the button shows its second caption and the fill that the test looks for in the
        // success colour, while the wide button keeps the first.
        compact.setLayoutValue(1.0f);
        add(compact, {280, 110, 220, 78});
        pulsing.setCaptions("Copy fix prompt", "Build reply");
        pulsing.pulsing = true;
        // A fixed phase gives one chosen moment of the pulse, so the picture doesn't depend on a
        // timer.
        pulsing.pulsePhase = 0.3f;
        add(pulsing, {510, 110, 260, 78});
        disabled.setCaptions("Copy prompt", juce::String("Building") + ellipsis);
        disabled.setLayoutValue(1.0f);
        disabled.setEnabled(false);
        add(disabled, {780, 110, 200, 78});

        add(collapsed, {20, 204, 28, 28});
        expanded.setExpanded(true);
        add(expanded, {60, 204, 28, 28});
        add(editRequest, {110, 207, editRequest.preferredWidth(), 22});
        // Kind 2 is the circular arrow.
        resetControls.iconKind = 2;
        add(resetControls, {250, 207, resetControls.preferredWidth(), 22});
        add(deleteLink, {400, 207, deleteLink.preferredWidth(), 22});

        knobCard.setParam(knobControl());
        menuCard.setParam(menuControl());
        switchCard.setParam(switchControl());
        add(knobCard, {20, 250, 120, 170});
        add(menuCard, {150, 250, 120, 170});
        add(switchCard, {280, 250, 80, 170});
        // This card's value is set on its knob; the test sets the other two through the
        // processor's parameters.
        menuCard.knob.setValue(0.5);

        callout.title = "Prompt copied";
        callout.body = "Paste it into your AI chat, then copy the whole reply and come back here.";
        // The text wraps at 240 px, which is the callout's width of 272 less 32, and 36 px are
        // added to its height. The top is computed from the height, so the lower edge stays at y =
        // 420 however many lines the body takes.
        const int calloutHeight =
            juce::roundToInt(Callout::textHeight(callout.title, callout.body, 240.0f)) + 36;
        callout.arrowX = 161.0f;
        add(callout, {390, 420 - calloutHeight, 272, calloutHeight});

        details.painter = [](juce::Graphics& g, PaintedPanel& panel) {
            paintDetailsPanel(g, panel, "This code didn't compile. The line with the error is marked below.");
        };
        add(details, {680, 250, 300, 110});

        // The texts and visibility are set before add() gives the popover its bounds, so its
        // buttons are laid out with their final captions.
        naming.title = "Save preset";
        naming.saveForm = true;
        naming.hintFor = [](const juce::String& text) { return "Saved as " + quoted(text); };
        naming.nameBox.setText("Tape echo", false);
        naming.nameBox.setVisible(true);
        naming.middleButton.setButtonText("Cancel");
        naming.middleButton.setVisible(true);
        naming.lastButton.setButtonText("Save");
        naming.lastButton.setVisible(true);
        add(naming, {40, 470, 300, 152});

        question.title = "Load " + quoted("Concert hall") + "?";
        question.message = "Your changes to " + quoted("Tape echo") + " are not saved yet.";
        // This form uses all three buttons, whereas the naming form leaves the first one alone.
        for (auto* button : {&question.firstButton, &question.middleButton, &question.lastButton})
            button->setVisible(true);
        question.firstButton.setButtonText("Cancel");
        question.middleButton.setButtonText("Load anyway");
        question.lastButton.setButtonText("Save, then load");
        add(question, {400, 480, 380, 136});
    }

    // The window's colour table for text boxes: the painters draw their frames.
    void restyle()
    {
        // Needs the new theme to be current already. White with zero alpha makes the editor's own
        // background and outlines invisible. The colours go into the shared look-and-feel, not
        // into the one text box.
        for (auto id : {juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                        juce::TextEditor::focusedOutlineColourId})
            widgetLookAndFeel().setColour(id, juce::Colour(0x00ffffff));
        applyThemeFont(naming.nameBox, themeFont(14.0f), getCurrentTheme().text);
        // Comes last, so that the children are told of the change after the colours and the font
        // are in place.
        sendLookAndFeelChange();
    }

    void paint(juce::Graphics& g) override
    {
        const auto& theme = getCurrentTheme();
        g.fillAll(theme.background);

        // The swatches are placed by theme id, 34 px apart and 26 wide, which leaves gaps of 8 px.
        // Id 2, for example, starts at x = 888.
        for (int id : getThemeIds())
            drawThemeSwatch(g, {820.0f + (float)id * 34.0f, 20.0f, 26.0f, 26.0f}, id);

        drawCaps(g, "Categories", 820.0f, 236.0f, 11.0f, theme.mutedText);
        g.setColour(theme.text);
        g.setFont(titleFontAt(theme, 26.0f));
        g.drawText("Zelvorin", 690, 380, 300, 32, juce::Justification::centred);
        g.setFont(themeFont(13.0f));
        g.setColour(theme.mutedText);
        g.drawText("Starting up" + dotSeparator + "40%", 690, 414, 300, 18, juce::Justification::centred);
    }

    ThemeChip themeChip{"Theme"};
    NameButton nameButton{"Effect name"}, longName{"Long name"};
    juce::OwnedArray<IconButton> icons;
    IconButton settings{7, "Settings"}, star{4, "Favourite"};
    juce::OwnedArray<juce::TextButton> textButtons;
    ActionButton wide{"Wide"}, compact{"Compact"}, pulsing{"Pulsing"}, disabled{"Disabled"};
    ExpandButton collapsed{"Expand"}, expanded{"Collapse"};
    LinkButton editRequest{"Edit request", false, true}, resetControls{"Reset controls", false, true},
        deleteLink{"Delete", true, false};
    // Built in the constructor's initialiser list, because each card needs the parameters and the
    // id of the one it shows.
    ControlCard knobCard, menuCard, switchCard;
    Callout callout;
    PaintedPanel details;
    Popover naming, question;

private:
    // Shared by all the widgets. For a popover, joining the sheet also brings in its shadow, which
    // then follows the bounds set here.
    void add(juce::Component& child, juce::Rectangle<int> bounds)
    {
        addAndMakeVisible(child);
        child.setBounds(bounds);
    }

    // Sets only what the knob card needs; the kind and the remaining fields keep their defaults.
    static zelvorin::ParamInfo knobControl()
    {
        zelvorin::ParamInfo info;
        info.label = "Feedback";
        info.unit = "%";
        info.max = 100.0f;
        info.init = 40.0f;
        return info;
    }

    static zelvorin::ParamInfo menuControl()
    {
        zelvorin::ParamInfo info;
        info.label = "Shape";
        info.kind = zelvorin::ParamKind::menu;
        info.max = 2.0f;
        // Each item pairs a label with its value. The values run up to 2, which matches the
        // maximum above.
        info.items = {{"Sine", 0.0f}, {"Triangle", 1.0f}, {"Square", 2.0f}};
        return info;
    }

    static zelvorin::ParamInfo switchControl()
    {
        zelvorin::ParamInfo info;
        info.label = "Freeze";
        info.kind = zelvorin::ParamKind::toggle;
        return info;
    }
};

juce::File snapshotFolder()
{
    // The path comes from the build, so the pictures land in the same place whatever directory the
    // tests are started in.
    return juce::File(ZELVORIN_BINARY_DIR).getChildFile("snapshots");
}

// Returns nothing because the ASSERT macros need a void function. A failed assertion ends only
// this helper, so the test carries on with its remaining checks.
void writeSnapshot(const juce::Image& image, const juce::String& name)
{
    const auto file = snapshotFolder().getChildFile(name + ".png");
    // JUCE's FileOutputStream appends to an existing file, so without this a second run would add
    // its picture after the old one.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    ASSERT_TRUE(stream.openedOk());
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, stream));
}
} // namespace

TEST(WidgetSnapshot, EveryWidgetInEveryTheme)
{
    ensureJuceInitialised();
    auto processor = std::make_unique<ZelvorinProcessor>();
    // Sets the parameters of the first and third cards. The third has to be fully on, as the test
    // later looks for the accent colour on its switch.
    processor->parameters.getParameter("knob1")->setValueNotifyingHost(0.4f);
    processor->parameters.getParameter("knob3")->setValueNotifyingHost(1.0f);
    // Lets messages queued by the parameter changes arrive before the sheet is built.
    runQueuedMessages();

    // Declared after the processor and so destroyed before it, which keeps the parameters alive
    // for as long as the cards use them.
    WidgetSheet sheet(processor->parameters);
    sheet.setLookAndFeel(&widgetLookAndFeel());
    // Must come before the first snapshot, since opening a file stream doesn't create missing
    // folders.
    snapshotFolder().createDirectory();

    for (int id : getThemeIds())
    {
        // Has to precede restyle(), which reads the current theme. It puts the default theme back
        // at the end of each round.
        ScopedTheme theme(id);
        const auto& t = getTheme(id);
        sheet.restyle();

        // At a scale of 1 a position in the sheet is also a pixel in the image, so the checks
        // below can use component bounds directly.
        const auto image = sheet.createComponentSnapshot(sheet.getLocalBounds(), true, 1.0f);
        writeSnapshot(image, juce::String("widgets-") + themeKey(id));

        // The header's small icons and the cards, three times as large, for a closer look.
        writeSnapshot(sheet.createComponentSnapshot({0, 10, 730, 46}, true, 3.0f),
                      juce::String("widgets-") + themeKey(id) + "-header@3x");
        writeSnapshot(sheet.createComponentSnapshot({10, 200, 360, 230}, true, 3.0f),
                      juce::String("widgets-") + themeKey(id) + "-cards@3x");

        // The primary button, the full step button and the switch that is on carry the accent.
        const auto primary = sheet.textButtons[1]->getBounds();
        // 6 px in from the left edge, at half height, the point is on the fill but clear of the
        // centred caption.
        EXPECT_TRUE(sameColour(image.getPixelAt(primary.getX() + 6, primary.getCentreY()), t.accent))
            << themeKey(id);
        // The action button's pill starts 16 px inside its bounds, so 24 px lands 8 px into the
        // fill. For this button that is x = 34.
        EXPECT_TRUE(sameColour(image.getPixelAt(sheet.wide.getX() + 24, sheet.wide.getBounds().getCentreY()),
                               t.accent))
            << themeKey(id);
        EXPECT_TRUE(
            sameColour(image.getPixelAt(sheet.compact.getX() + 24, sheet.compact.getBounds().getCentreY()),
                       t.successFill))
            << themeKey(id);
        // The toggle's bounds are relative to its card, so the card's position is added to get
        // coordinates in the sheet.
        const auto track = sheet.switchCard.toggle.getBounds() + sheet.switchCard.getPosition();
        EXPECT_TRUE(sameColour(image.getPixelAt(track.getX() + 6, track.getCentreY()), t.accent))
            << themeKey(id);

        // The popovers are opaque panels, and their shadows darken the background below them.
        const auto naming = sheet.naming.getBounds();
        // This point lies in the popover's 16 px side margin, left of the name box and above its
        // top at 58, so only the panel colour can show there.
        EXPECT_TRUE(
            sameColour(image.getPixelAt(naming.getX() + 8, naming.getY() + 40), t.panel.withAlpha(1.0f)))
            << themeKey(id);
        // 6 px below the popover's lower edge at y = 622, still on the sheet and on plain
        // background except for the shadow.
        const auto belowShadow = image.getPixelAt(naming.getCentreX(), naming.getBottom() + 6);
        // Only asks for a slightly darker pixel, because the shadow's exact strength isn't what is
        // being tested.
        EXPECT_LT(belowShadow.getBrightness(), t.background.getBrightness() - 0.01f) << themeKey(id);
    }

    // Detaches the shared look-and-feel before the sheet is destroyed, as render() does for single
    // widgets.
    sheet.setLookAndFeel(nullptr);
}
