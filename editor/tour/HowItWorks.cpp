/*
 * Draws a step-by-step tour as a dimming overlay with a centred card: title, text, illustration,
 * step markers and three controls. The member step drives everything: setStep clamps and stores
 * it, updates the controls, lays them out again and repaints, and paint reads it for the texts and
 * the picture. Buttons and keys both end in setStep, next or close. The pictures are mock-ups
 * painted from the theme, with no live controls behind them. A tour opened through
 * showOnFirstOpenings also holds a pointer to the preset library until countIfSeen finds the tour
 * visible and records the showing.
 */
#include "editor/tour/HowItWorks.h"

#include "core/PresetLibrary.h"
#include "core/Theme.h"
#include "editor/widgets/EditorText.h"

namespace
{
// The offsets in paint and resized are fixed pixels within this 620 by 470 card, so changing
// either size means moving them too.
constexpr int cardWidth = 620;
constexpr int cardHeight = 470;

struct StepText
{
    const char* title;
    const char* body;
};

// Indexed by step, in the same order as the cases of drawStepIllustration. Too many entries fail
// to compile, but too few compile and leave null pointers for stepTitle and stepBody to read.
const StepText stepTexts[HowItWorks::numSteps] = {
    {"Describe the sound",
     "Type what you want to hear, in your own words. For example: make the drums ring like bells."},
    {"Copy the prompt", "Press Copy prompt. Zelvorin turns your words into instructions for an AI chat and "
                        "copies them for you."},
    {"Paste it into your chat",
     "Open the AI chat you already use, paste and send. When the answer has finished, copy the whole reply."},
    {"Paste the reply",
     "Come back and press the green Paste reply button. Zelvorin checks the code, tests it for "
     "safety, then plays it on your track."},
    {"Make it yours",
     "Turn the knobs until it sounds right, then save it as a preset. Presets has ready-made "
     "effects to start from."},
};

// The check mark is drawn (drawCheckMark), taking the advance a glyph would.
float checkMarkWidth(const juce::Font& font)
{
    // For a font 13 high the mark takes 9.1 pixels. Measuring and drawing both use this value, so
    // centred rows stay centred if it changes.
    return 0.7f * font.getHeight();
}

// The width of a check mark followed by the text.
float checkedWidth(const juce::Font& font, const juce::String& text)
{
    // Leaves no gap between mark and text: callers put leading spaces in the text, which are
    // measured with it.
    return checkMarkWidth(font) + textWidth(font, text);
}

// A check mark and then the text, left-aligned from x and vertically centred in the row.
void drawChecked(juce::Graphics& g, const juce::Font& font, const juce::String& text, float x, float rowY,
                 float rowHeight, float textAreaWidth)
{
    // The mark's size and offsets scale with the font height. No colour is set here, so the text
    // takes the one the caller set last.
    const float h = font.getHeight();
    drawCheckMark(g, x + 0.08f * h, rowY + rowHeight / 2.0f - 0.28f * h, h);

    g.setFont(font);
    g.drawText(text, juce::Rectangle<float>(x + checkMarkWidth(font), rowY, textAreaWidth, rowHeight),
               juce::Justification::centredLeft, false);
}

void drawMockPanel(juce::Graphics& g, const Theme& theme, juce::Rectangle<float> area, float cornerSize)
{
    g.setColour(theme.panel);
    g.fillRoundedRectangle(area, cornerSize);
    g.setColour(theme.outline);
    g.drawRoundedRectangle(area, cornerSize, 1.0f);
}

// Paints a pill: the corner radius is half the height, and the label's font is 0.36 of it, so a
// button 52 high gets text of about 18.7. A glow of 0 skips the halo, and larger values make it
// stronger.
void drawMockButton(juce::Graphics& g, const Theme& theme, juce::Rectangle<float> area, juce::Colour fill,
                    juce::Colour textColour, const juce::String& label, float glow)
{
    const float h = area.getHeight();

    if (glow > 0.0f)
    {
        // Three translucent pills reach 18, 12 and 6 pixels beyond the button. They overlap, so
        // the tint builds up towards the edge: at glow 1 one layer gives 8% and all three about
        // 22%.
        for (int k = 3; k >= 1; --k)
        {
            const float grow = 6.0f * (float)k;
            const auto halo = juce::Rectangle<float>(area.getX() - grow, area.getY() - grow,
                                                     juce::jmax(0.0f, area.getWidth() + 2.0f * grow),
                                                     juce::jmax(0.0f, area.getHeight() + 2.0f * grow));
            g.setColour(fill.withAlpha(0.08f * glow));
            g.fillRoundedRectangle(halo, h / 2.0f + grow);
        }
    }

    g.setColour(fill);
    g.fillRoundedRectangle(area, h / 2.0f);
    g.setColour(textColour);
    g.setFont(themeFont(theme, 0.36f * h, true));
    g.drawText(label, area, juce::Justification::centred, false);
}

// Expects value between 0 and 1 and does not clamp it: a larger one would run the arc past the end
// of the track.
void drawMockKnob(juce::Graphics& g, const Theme& theme, juce::Point<float> centre, float radius, float value,
                  const juce::String& label)
{
    // JUCE measures these angles clockwise from twelve o'clock, so the track runs 270 degrees from
    // lower left (1.25 pi) over the top to lower right (2.75 pi).
    constexpr float start = 1.25f * juce::MathConstants<float>::pi;
    const juce::PathStrokeType stroke(4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, start,
                        2.75f * juce::MathConstants<float>::pi, true);
    g.setColour(theme.text.withAlpha(0.15f));
    g.strokePath(track, stroke);

    juce::Path arc;
    // The filled part is value's share of the same 1.5 pi sweep: 0.7 covers 1.05 pi and ends at
    // 2.3 pi.
    arc.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, start,
                      start + 1.5f * juce::MathConstants<float>::pi * value, true);
    g.setColour(theme.highlight);
    g.strokePath(arc, stroke);

    g.setColour(theme.text);
    g.setFont(themeFont(theme, 11.5f, true));
    g.drawText(label, juce::Rectangle<float>(centre.x - 50.0f, centre.y + radius + 8.0f, 100.0f, 16.0f),
               juce::Justification::centred, false);
}
} // namespace

HowItWorks::HowItWorks()
{
    // keyPressed is called only while this component, or a child of it, has the keyboard focus.
    setWantsKeyboardFocus(true);

    // The controls never take the focus, so the tour's keys keep working after a click.
    for (auto* control : std::initializer_list<juce::Component*>{&backButton, &nextStepButton, &skipLink})
    {
        control->setWantsKeyboardFocus(false);
        addAndMakeVisible(*control);
    }

    nextStepButton.getProperties().set("primary", true);

    backButton.onClick = [this] { setStep(step - 1); };
    nextStepButton.onClick = [this] { next(); };
    skipLink.onClick = [this] { close(); };
}

// Out-of-range numbers give the nearest step's title. The literal is read as UTF-8, so it may hold
// characters beyond ASCII.
juce::String HowItWorks::stepTitle(int n)
{
    return juce::CharPointer_UTF8(stepTexts[juce::jlimit(0, numSteps - 1, n)].title);
}

juce::String HowItWorks::stepBody(int n)
{
    return juce::CharPointer_UTF8(stepTexts[juce::jlimit(0, numSteps - 1, n)].body);
}

// Restarts at the first step each time. The component is made visible before countIfSeen, whose
// isShowing test would fail otherwise. toFront(false) raises the tour without taking the keyboard
// focus, so the keys work only once it gets the focus some other way.
void HowItWorks::show()
{
    setVisible(true);
    toFront(false);
    setStep(0);
    countIfSeen();
}

// Returns whether it opened the tour; from two counted showings on, it does nothing. The library
// is kept by pointer, so it must stay alive until the showing has been counted or this object
// goes.
bool HowItWorks::showOnFirstOpenings(PresetLibrary& library)
{
    if (library.getHowItWorksShown() >= 2)
        return false;

    // Hosts build windows they never show (Ardour, when it loads a session):
    // the showing counts once the musician can see it.
    libraryToCount = &library;
    // Counts at once if the tour is already visible. If not, libraryToCount stays set and a later
    // call of countIfSeen does it.
    show();
    return true;
}

// May be called repeatedly: clearing the pointer makes each request from showOnFirstOpenings count
// once. isShowing needs every parent visible and a native window, and the alpha test holds the
// count back while the tour is even partly transparent.
void HowItWorks::countIfSeen()
{
    if (libraryToCount != nullptr && isShowing() && getAlpha() >= 1.0f)
    {
        libraryToCount->markHowItWorksShown();
        libraryToCount = nullptr;
    }
}

void HowItWorks::setStep(int n)
{
    // Clamping lets callers pass step - 1 or step + 1 unchecked.
    step = juce::jlimit(0, numSteps - 1, n);
    const bool last = step + 1 >= numSteps;

    backButton.setVisible(step > 0);
    nextStepButton.setButtonText(last ? "Start" : "Next");
    skipLink.setVisible(!last);

    // The next button's width follows its text, which may just have changed between Next and
    // Start, so the layout has to run after setButtonText.
    resized();
    repaint();
}

void HowItWorks::next()
{
    if (step + 1 < numSteps)
        setStep(step + 1);
    else
        close();
}

// Hides the tour before calling onClose, so the callback finds it already invisible. The last
// step's Start, the skip link and Escape all end here.
void HowItWorks::close()
{
    setVisible(false);

    if (onClose)
        onClose();
}

bool HowItWorks::keyPressed(const juce::KeyPress& key)
{
    // Return acts like the right arrow, so on the last step either one closes the tour. Left on
    // the first step does nothing but is still consumed.
    if (key == juce::KeyPress::escapeKey)
        close();
    else if (key == juce::KeyPress::rightKey || key == juce::KeyPress::returnKey)
        next();
    else if (key == juce::KeyPress::leftKey && step > 0)
        setStep(step - 1);

    // Nothing reaches the window behind the tour while it has the focus.
    return true;
}

// Centres the card: in a 900 by 700 component it starts at (140, 115). A component smaller than
// the card gives a negative offset, and the card is cut off evenly on both sides.
juce::Rectangle<int> HowItWorks::cardBounds() const
{
    const auto area = getLocalBounds();
    return {area.getX() + (area.getWidth() - cardWidth) / 2,
            area.getY() + (area.getHeight() - cardHeight) / 2, cardWidth, cardHeight};
}

void HowItWorks::resized()
{
    const auto& theme = getCurrentTheme();
    const auto card = cardBounds();
    const int g = juce::roundToInt(textWidth(themeFont(theme, 14.0f, true), nextStepButton.getButtonText()));

    // The right edge stays put whatever the text: 548 - g plus g + 44 is 592, which leaves 28
    // pixels to the card's edge, the same margin the skip link has on the left. The back button
    // follows the left edge with a gap of 10.
    nextStepButton.setBounds(card.getX() + 548 - g, card.getY() + 404, g + 44, 38);
    backButton.setBounds(nextStepButton.getX() - 94, card.getY() + 404, 84, 38);
    skipLink.setBounds(card.getX() + 28, card.getY() + 412, skipLink.preferredWidth(), 22);
}

void HowItWorks::paint(juce::Graphics& g)
{
    const auto& theme = getCurrentTheme();
    const auto card = cardBounds();
    const auto cardX = (float)card.getX();
    const auto cardY = (float)card.getY();

    g.fillAll(theme.background.withAlpha(0.94f));

    juce::Path outline;
    // One path serves the shadow, the fill and the outline. The shadow goes first so that the fill
    // covers the part under the card.
    outline.addRoundedRectangle(card.toFloat(), 22.0f);
    juce::DropShadow(juce::Colours::black.withAlpha(theme.dark ? 0.5f : 0.12f), 40, {0, 16})
        .drawForPath(g, outline);
    g.setColour(theme.panel);
    g.fillPath(outline);
    g.setColour(theme.outline);
    g.strokePath(outline, juce::PathStrokeType(1.0f));

    g.setColour(theme.mutedText);
    g.setFont(themeFont(theme, 12.0f, true));
    g.drawText("HOW IT WORKS  " + juce::String::charToString((juce::juce_wchar)0x00B7) + "  " +
                   juce::String(step + 1) + " OF " + juce::String(numSteps),
               juce::Rectangle<float>(cardX, cardY + 26.0f, (float)cardWidth, 24.0f),
               juce::Justification::centred, false);

    drawStepIllustration(g, {cardX + 40.0f, cardY + 66.0f, 540.0f, 170.0f});

    g.setColour(theme.text);
    g.setFont(titleFontAt(theme, 27.0f));
    g.drawText(stepTitle(step), juce::Rectangle<float>(cardX, cardY + 258.0f, (float)cardWidth, 34.0f),
               juce::Justification::centred, false);

    juce::AttributedString body;
    body.append(stepBody(step), themeFont(theme, 15.0f), theme.mutedText);
    body.setJustification(juce::Justification::centredTop);
    body.setLineSpacing(3.0f);
    body.setWordWrap(juce::AttributedString::byWord);
    juce::TextLayout layout;
    // The wrapping width must match the width of the rectangle it is drawn into, or the centred
    // lines shift.
    layout.createLayout(body, 500.0f);
    layout.draw(g, {cardX + 60.0f, cardY + 300.0f, 500.0f, 80.0f});

    // The markers sit 18 pixels apart, and y0 is the vertical centre of the buttons (404 + 19). x0
    // is fixed and does not follow numSteps, so adding a step means moving it to keep the row near
    // the middle.
    const float x0 = cardX + 265.0f;
    const float y0 = cardY + 423.0f;

    for (int i = 0; i < numSteps; ++i)
    {
        const float x = x0 + 18.0f * (float)i;

        if (i == step)
        {
            g.setColour(theme.accent);
            g.fillRoundedRectangle(x, y0 - 4.0f, 14.0f, 8.0f, 4.0f);
        }
        else
        {
            g.setColour(theme.text.withAlpha(0.25f));
            g.fillRoundedRectangle(x + 2.0f, y0 - 2.0f, 4.0f, 4.0f, 2.0f);
        }
    }
}

void HowItWorks::drawStepIllustration(juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto& theme = getCurrentTheme();
    const float X = area.getX();
    const float Y = area.getY();
    const float W = area.getWidth();
    const float H = area.getHeight();
    const float cx = X + W / 2.0f;
    const float cy = Y + H / 2.0f;

    // The default case draws the last step, and would also draw any step added without a case of
    // its own.
    switch (step)
    {
        case 0:
        {
            drawMockPanel(g, theme, {X + 20.0f, cy - 34.0f, W - 40.0f, 68.0f}, 34.0f);
            const auto font = themeFont(theme, 17.0f);
            const juce::String request = "make the drums ring like bells";
            g.setColour(theme.text);
            g.setFont(font);
            g.drawText(request,
                       juce::Rectangle<float>(X + 50.0f, cy - 34.0f, juce::jmax(0.0f, W - 100.0f), 68.0f),
                       juce::Justification::centredLeft, false);
            g.setColour(theme.accent);
            // A text caret, placed 3 pixels after the measured end of the request, so it follows a
            // change of wording or font.
            g.fillRect(X + 50.0f + textWidth(font, request) + 3.0f, cy - 11.0f, 2.0f, 22.0f);
            break;
        }

        case 1:
            drawMockButton(g, theme, {cx - 98.0f, cy - 26.0f, 196.0f, 52.0f}, theme.accent, theme.onAccent,
                           "Copy prompt", 1.0f);
            {
                const auto font = themeFont(theme, 13.0f);
                const juce::String text = "  Copied to the clipboard";
                const float width = checkedWidth(font, text);
                g.setColour(theme.mutedText);
                drawChecked(g, font, text, X + (W - width) / 2.0f, cy + 44.0f, 20.0f, width);
            }
            break;

        case 2:
        {
            const juce::Rectangle<float> bubble(X + 250.0f, Y + 12.0f, 250.0f, 46.0f);
            g.setColour(theme.accent);
            g.fillRoundedRectangle(bubble, 18.0f);
            g.setColour(theme.onAccent);
            g.setFont(themeFont(theme, 13.5f));
            g.drawText("(the prompt you copied)", bubble, juce::Justification::centred, false);

            drawMockPanel(g, theme, {X + 40.0f, Y + 72.0f, 330.0f, 92.0f}, 18.0f);
            g.setColour(theme.text);
            g.setFont(themeFont(theme, 13.5f, true));
            g.drawText("The reply", juce::Rectangle<float>(X + 58.0f, Y + 82.0f, 294.0f, 20.0f),
                       juce::Justification::centredLeft, false);

            const float lineWidths[] = {260.0f, 260.0f, 150.0f};
            g.setColour(theme.text.withAlpha(0.14f));
            for (int i = 0; i < 3; ++i)
                g.fillRoundedRectangle(X + 58.0f, Y + 112.0f + 14.0f * (float)i, lineWidths[i], 6.0f, 3.0f);

            drawMockButton(g, theme, {X + 386.0f, Y + 130.0f, 104.0f, 34.0f}, theme.text.withAlpha(0.08f),
                           theme.text, "Copy all", 0.0f);
            break;
        }

        case 3:
        {
            drawMockButton(g, theme, {cx - 113.0f, cy - 44.0f, 226.0f, 52.0f}, theme.successFill,
                           theme.onSuccess, "Paste reply", 1.0f);

            const auto font = themeFont(theme, 13.5f, true);
            const juce::String labels[] = {" Checked", " Safety-tested", " Playing"};
            // Two gaps of 28 between three labels. The loop below advances by the same 28, and the
            // two must agree for the row to stay centred: labels of 70, 110 and 65 make 301,
            // starting 150.5 left of the centre.
            float rowWidth = 2.0f * 28.0f;
            for (const auto& label : labels)
                rowWidth += checkedWidth(font, label);

            float x = cx - rowWidth / 2.0f;
            g.setColour(theme.successFill);
            for (const auto& label : labels)
            {
                const float width = checkedWidth(font, label);
                // The 4 extra pixels only give the text room; x advances without them.
                drawChecked(g, font, label, x, cy + 32.0f, 20.0f, width + 4.0f);
                x += width + 28.0f;
            }
            break;
        }

        default:
        {
            const char* const labels[] = {"Size", "Ring", "Tone", "Mix"};
            const float values[] = {0.7f, 0.45f, 0.6f, 0.3f};
            // Everything in this picture hangs off x0. The cards are 92 wide at a pitch of 104, so
            // the last ends at x0 + 404, and the two buttons start 26 pixels further on.
            const float x0 = cx - 272.0f;

            for (int i = 0; i < 4; ++i)
            {
                const juce::Rectangle<float> cardArea(x0 + 104.0f * (float)i, Y + 20.0f, 92.0f, 120.0f);
                g.setColour(theme.panel);
                g.fillRoundedRectangle(cardArea, 16.0f);
                g.setColour(theme.outline);
                g.drawRoundedRectangle(cardArea, 16.0f, 1.0f);
                drawMockKnob(g, theme, {x0 + 104.0f * (float)i + 46.0f, Y + 70.0f}, 26.0f, values[i],
                             labels[i]);
            }

            drawMockButton(g, theme, {x0 + 430.0f, Y + 34.0f, 128.0f, 38.0f}, theme.accent, theme.onAccent,
                           "Save preset", 0.0f);

            // Drawn directly because drawMockButton fills its pill and has no outlined form; 19 is
            // half the height, for the same round ends.
            const juce::Rectangle<float> presets(x0 + 430.0f, Y + 88.0f, 128.0f, 38.0f);
            g.setColour(theme.outline);
            g.drawRoundedRectangle(presets, 19.0f, 1.0f);
            g.setColour(theme.text);
            g.setFont(themeFont(theme, 13.5f, true));
            g.drawText("Presets", presets, juce::Justification::centred, false);
            break;
        }
    }
}
