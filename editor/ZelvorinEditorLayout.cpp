// Where the window's children sit, and what the window paints itself: the
// background while OpenGL cannot, the start-up overlay, the header, the step
// guide with the footer, the notes line and the composer card.

#include "editor/ZelvorinEditor.h"

#include "editor/EditorGeometry.h"
#include "editor/widgets/EditorText.h"
#include "editor/StepLoopRules.h"
#include "editor/background/StillBackgroundWorker.h"

namespace
{
// The request box's text is at most four lines tall on screen, so a prefix
// that long is enough to measure, however much was pasted into it.
constexpr int measuredRequestLength = 2000;

void drawTextIn(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                juce::Justification justification)
{
    // The last argument lets JUCE shorten text that is too wide with an ellipsis, so a caller that
    // needs the whole word must pass a wide enough area.
    g.drawText(text, area, justification, true);
}
} // namespace

// Sizes are fixed pixels, and the order matters: the header buttons come first because
// updateTitle() reads where hearOriginalButton starts.
void ZelvorinEditor::resized()
{
    settingsButton.setBounds(946, 17, 32, 32);
    saveButton.setBounds(792, 17, 108, 32);
    presetsButton.setBounds(680, 17, 104, 32);
    codeButton.setBounds(608, 17, 64, 32);
    hearOriginalButton.setBounds(480, 17, 120, 32);

    codePanel.setBounds(40, 76, 920, 434);
    const int w = codePanel.getWidth(), h = codePanel.getHeight();
    // With the 920 by 434 panel, the box ends at y = 372 and the buttons start at 380. The test
    // button spans x = 640 to 800, ten pixels short of the close button at 810.
    codeBox.setBounds(20, 52, w - 40, h - 114);
    closeCodeButton.setBounds(w - 110, h - 54, 90, 34);
    testCodeButton.setBounds(closeCodeButton.getX() - 170, closeCodeButton.getY(), 160, 34);

    contentLayer.setBounds(getLocalBounds());
    explorer.setBounds(getLocalBounds());
    tour.setBounds(getLocalBounds());

    updateTitle();
    layoutEditor();
}

// Measures the request text, turns its height and the current composerLayout value into the
// composer's geometry, then moves the content that stands on top of it. The result depends on
// composerLayout.current, so it has to run again whenever that value, the text or the step
// changes.
void ZelvorinEditor::layoutEditor()
{
    const auto font = requestBox.getFont();
    const int lineHeight = juce::roundToInt(font.getHeight());
    const auto text = requestBox.getText();

    juce::AttributedString measured;
    measured.setWordWrap(juce::AttributedString::byWord);
    // An empty box is measured as one space, so the layout still has a character to take a height
    // from.
    measured.append(text.isEmpty() ? juce::String(" ") : text.substring(0, measuredRequestLength), font);
    juce::TextLayout textLayout;
    // The wrap width is a constant because the box's own bounds are set further down, from the
    // height measured here.
    textLayout.createLayout(measured, 365.0f);
    const int textHeight = EditorGeometry::requestTextHeight(
        juce::roundToInt(textLayout.getHeight()), lineHeight, text.containsAnyOf("\r\n"), expanded);

    const float l = composerLayout.current;
    const auto composer =
        EditorGeometry::layoutComposer(l, textHeight, actionStep == StepLoopRules::building);

    // Compared before composerBounds is overwritten; afterwards the two would always be equal and
    // the card would not be repainted.
    const bool composerMoved = composer.bounds != composerBounds;
    composerBounds = composer.bounds;

    actionButton.setBounds(composer.actionButton);
    actionButton.setLayoutValue(l);

    requestBox.setBounds(composer.requestBox);
    expandButton.setBounds(composer.expandButton);
    for (auto* child : {(juce::Component*)&requestBox, (juce::Component*)&expandButton})
    {
        // The two fades multiply: 0.5 and 0.5 give an alpha of 0.25. Alpha alone would leave a
        // faded-out control able to take clicks, so it is also hidden once innerFade is nearly
        // zero.
        child->setAlpha(composer.innerFade * revealAlpha);
        child->setVisible(composer.innerFade > 0.01f);
    }

    // This has to follow setVisible() above, since a hidden box is not showing. Until the box
    // shows, the wish for focus stays pending for a later layout.
    if (requestBoxWantsFocus && requestBox.isShowing())
        focusRequestBox();

    editRequestButton.setBounds(composer.editRequestButton);
    editRequestButton.setAlpha(composer.editFade * revealAlpha);
    editRequestButton.setVisible(composer.editFade > 0.01f);

    // The content is placed from this line, 42 pixels above the composer, and paintNotesLine()
    // measures from it too. It must be set before layoutContent() reads it.
    contentBase = composerBounds.getY() - 42;
    layoutContent();

    // The card is painted by the window, not by a child, so moving the children would leave it
    // drawn at its old place.
    if (composerMoved)
        repaint();
}

// Collects what the arrangement depends on, lets EditorGeometry work it out, and applies the
// answer. Cards and panels must already have their visibility set, because it is read here as
// input.
void ZelvorinEditor::layoutContent()
{
    const auto& theme = getCurrentTheme();

    EditorGeometry::ContentInputs in;
    in.base = contentBase;
    for (auto& card : cards)
        in.visibleCards += card->isVisible() ? 1 : 0;
    in.knobsMoved = knobsMoved;
    in.resetControlsWidth = resetControlsButton.preferredWidth() + 8;
    in.hasNotes = notesText.isNotEmpty();
    const auto exampleFont = themeFont(theme, 13.0f);
    // One width per button, in button order; the bounds that come back are matched to the buttons
    // by the same index.
    for (auto* button : exampleButtons)
        in.exampleLabelWidths.add(juce::roundToInt(textWidth(exampleFont, button->getButtonText())));
    in.examplesVisible = examplesPanel.isVisible();
    in.detailsVisible = detailsPanel.isVisible();
    in.statusButtonHasText = statusButton.getButtonText().isNotEmpty();

    const auto content = EditorGeometry::layoutContent(in);

    // Visible cards fill the slots without gaps: if only the first and third are visible, they
    // take slots 0 and 1.
    int shown = 0;
    for (auto& card : cards)
        if (card->isVisible())
            card->setBounds(content.cards[shown++]);

    resetControlsButton.setBounds(content.resetControls);
    resetControlsButton.setVisible(content.resetControlsVisible);

    examplesPanel.setBounds(content.examplesPanel);
    for (int i = 0; i < exampleButtons.size(); ++i)
        exampleButtons[i]->setBounds(content.exampleButtons[i]);

    detailsPanel.setBounds(content.detailsPanel);
    detailsBox.setBounds(content.detailsBox);

    statusPanel.setBounds(content.statusPanel);
    statusButton.setBounds(content.statusButton);
    statusButton.setVisible(content.statusButtonVisible);
}

// Paints from back to front. The start-up overlay stays outside the reveal layer, so introFade and
// revealAlpha can change independently.
void ZelvorinEditor::paint(juce::Graphics& g)
{
    if (!renderer.isReady())
    {
        if (stillBackground.isNull())
        {
            // Asked for on each paint until a picture arrives, which is cheap because a request
            // already under way returns at once. The plain theme colour fills in meanwhile.
            requestStillBackground();
            g.fillAll(getCurrentTheme().background);
        }
        else
        {
            g.drawImageAt(stillBackground, 0, 0);
        }
    }

    if (introFade > 0.001f)
        paintStartupOverlay(g);

    if (revealAlpha <= 0.001f)
        return;

    // A layer at full opacity would only cost a copy of the window.
    const bool layered = revealAlpha < 0.999f;
    // Fading everything as one layer keeps overlapping shapes, such as the card's fill and
    // outline, from showing through each other. The layer must be closed at the end of this
    // method.
    if (layered)
        g.beginTransparencyLayer(revealAlpha);

    paintHeader(g);
    drawStepGuide(g);
    paintNotesLine(g);

    const auto& theme = getCurrentTheme();
    // The card fades out over the last part of the composer's movement: the value passed to
    // smoothstep is 0 at 0.7, 0.5 at 0.85 and 1 at 1.0.
    const float k = 1.0f - EditorGeometry::smoothstep((composerLayout.current - 0.7f) / 0.3f);
    const auto card = composerBounds.toFloat().reduced(0.5f);
    // A low card gets fully round ends and a tall one stops at 30: a height of 47 gives 23.5,
    // while 99 would give 49.5 and is capped.
    const float radius = std::min(card.getHeight() / 2.0f, 30.0f);
    g.setColour(theme.panel.withAlpha(0.92f * k));
    g.fillRoundedRectangle(card, radius);
    g.setColour(theme.outline.withMultipliedAlpha(k));
    g.drawRoundedRectangle(card, radius, requestBoxFocused ? 1.5f : 1.0f);

    if (layered)
        g.endTransparencyLayer();
}

// Starts at most one drawing at a time; drawingStillBackground stays set until the callback clears
// it.
void ZelvorinEditor::requestStillBackground()
{
    if (drawingStillBackground)
        return;

    drawingStillBackground = true;
    // A copy, because themeId may change while the picture is being drawn; the callback compares
    // the two. The safe pointer covers a window that is deleted meanwhile.
    const int theme = themeId;
    StillBackgroundWorker::draw(
        this, theme, EditorGeometry::windowWidth, EditorGeometry::windowHeight,
        [window = juce::Component::SafePointer<ZelvorinEditor>(this), theme](juce::Image image)
        {
            if (window == nullptr)
                return;
            window->drawingStillBackground = false;
            // A picture of a theme no longer shown is dropped; the
            // next paint asks for the right one.
            if (window->themeId == theme)
                window->stillBackground = image;
            // Needed even when the picture was dropped, since it is the next paint that makes the
            // new request.
            window->repaint();
        });
}

// Measures the header's texts, has EditorGeometry place them, and keeps titleX, statePillX and
// stateWordShown for paintHeader(). Run it after a change of name, state word or theme, or the
// painted parts and the child buttons no longer agree.
void ZelvorinEditor::updateTitle()
{
    const auto& theme = getCurrentTheme();

    // Set before the measuring below, which reads the button's text back.
    nameButton.setButtonText(effectTitle());

    EditorGeometry::HeaderInputs in;
    in.wordmarkTextWidth = textWidth(themeFont(theme, 15.0f, true), "Zelvorin");
    in.stateWordWidth = textWidth(themeFont(theme, 12.0f), stateWord);
    in.nameTextWidth = textWidth(titleFontAt(theme, 16.0f), nameButton.getButtonText());
    in.showRename = hasEffect && presetId.isEmpty();
    in.hearOriginalX = hearOriginalButton.getX();
    const auto header = EditorGeometry::layoutHeader(in);

    wordmark.setBounds(header.wordmark);
    themeChip.setBounds(header.themeChip);
    titleX = header.titleX;
    renameButton.setVisible(in.showRename);
    nameButton.setBounds(header.nameButton);
    themeChip.setTooltip("Theme: " + theme.name + ". Click to change it.");
    previousButton.setBounds(header.previousButton);
    nextButton.setBounds(header.nextButton);
    renameButton.setBounds(header.renameButton);
    statePillX = header.statePillX;
    stateWordShown = header.stateWordShown;

    nameButton.setTooltip(modified ? "Changed since it was saved. Click to choose a preset."
                                   : "Choose a preset");
    const auto suffix = browseOrder.contains(presetId) ? browseContext : juce::String();
    previousButton.setTooltip("Previous preset" + suffix);
    nextButton.setTooltip("Next preset" + suffix);

    // Only the header strip is repainted; what paintHeader() draws ends at about y = 45.
    repaint(0, 0, EditorGeometry::windowWidth, 66);
}

void ZelvorinEditor::paintHeader(juce::Graphics& g)
{
    const auto& theme = getCurrentTheme();

    const juce::Rectangle<float> emblem(22.0f, 22.0f, 22.0f, 22.0f);
    // A radial gradient from the emblem's centre. Its end point lies about 15.6 pixels away,
    // beyond the circle's radius of 11, so the rim never quite reaches the second colour.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFFE6F2FF), 33.0f, 33.0f, juce::Colour(0xFFC8B6FF),
                                           44.0f, 22.0f, true));
    g.fillEllipse(emblem);
    g.setColour(theme.dark ? theme.background : juce::Colours::white);
    g.fillEllipse(30.0f, 30.0f, 6.0f, 6.0f);
    g.setColour(theme.outline);
    g.drawEllipse(emblem, 1.0f);

    g.setColour(theme.text);
    g.setFont(themeFont(theme, 15.0f, true));
    drawTextIn(g, "Zelvorin", {52.0f, 22.0f, (float)themeChip.getX() - 52.0f, 22.0f},
               juce::Justification::centredLeft);

    g.setColour(theme.outline.withMultipliedAlpha(0.3f));
    g.drawVerticalLine(titleX - 9, 22.0f, 44.0f);

    const auto pillFont = themeFont(theme, 12.0f);
    const float wordWidth = textWidth(pillFont, stateWord);
    // The 32 pixels are 24 before the word, which hold the dot, and 8 after it: a 40 pixel word
    // makes a 72 pixel pill. Without the word, the dot is centred in a pill of fixed width.
    const float pillWidth = stateWordShown ? wordWidth + 32.0f : (float)EditorGeometry::dotPillWidth;
    const auto x = (float)statePillX;
    g.setColour(theme.panel.withAlpha(theme.panelAlpha));
    g.fillRoundedRectangle(x, 21.0f, pillWidth, 24.0f, 12.0f);
    g.setColour(theme.outline);
    g.drawRoundedRectangle(x + 0.5f, 21.5f, std::max(0.0f, pillWidth - 1.0f), 23.0f, 12.0f, 1.0f);

    auto dot = stateWordColour;
    if (statusKind == Status::building)
        dot = dot.withAlpha((std::sin(9.0f * discState.time) * 0.5f + 0.5f) * 0.6f + 0.4f);
    g.setColour(dot);
    g.fillEllipse(x + (stateWordShown ? 11.0f : 0.5f * (pillWidth - 7.0f)), 29.5f, 7.0f, 7.0f);

    if (!stateWordShown)
        return;

    g.setColour(theme.text);
    g.setFont(pillFont);
    // Half a pixel of slack, so rounding never turns the word into an ellipsis.
    drawTextIn(g, stateWord, {x + 24.0f, 21.0f, wordWidth + 0.5f, 24.0f}, juce::Justification::centredLeft);
}

// Draws a full faint ring with the progress arc over it, both centred on (500, 288) with radius
// 122, and the texts below. The whole overlay fades as one layer by introFade.
void ZelvorinEditor::paintStartupOverlay(juce::Graphics& g)
{
    const auto& theme = getCurrentTheme();
    g.beginTransparencyLayer(introFade);

    g.setColour(theme.text.withAlpha(0.15f));
    g.drawEllipse(378.0f, 166.0f, 244.0f, 244.0f, 1.5f);

    juce::Path arc;
    // The arc runs clockwise from the top, so a progress of 0.25 ends at the right-hand side. The
    // lower limit keeps a tiny arc to stroke at zero progress.
    arc.addCentredArc(500.0f, 288.0f, 122.0f, 122.0f, 0.0f, 0.0f,
                      std::max(introProgress, 0.001f) * juce::MathConstants<float>::twoPi, true);
    g.setColour(theme.text);
    g.strokePath(arc,
                 juce::PathStrokeType(1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setFont(titleFontAt(theme, 26.0f));
    drawTextIn(g, "Zelvorin", {0.0f, 424.0f, 1000.0f, 32.0f}, juce::Justification::centred);

    const auto doing = statusKind == Status::building && effectName.isNotEmpty()
                           ? "Rebuilding " + effectName
                           : juce::String("Starting up");
    g.setColour(theme.mutedText);
    g.setFont(themeFont(theme, 13.0f));
    drawTextIn(g, doing + dotSeparator + juce::String(juce::roundToInt(introProgress * 100.0f)) + "%",
               {0.0f, 460.0f, 1000.0f, 18.0f}, juce::Justification::centred);

    g.endTransparencyLayer();
}

// Draws the notes above the cards, in at most two lines, and only while the first card is visible.
// It reads cards[0], so the list must not be empty.
void ZelvorinEditor::paintNotesLine(juce::Graphics& g)
{
    if (notesText.isEmpty() || !cards[0]->isVisible())
        return;

    const auto& theme = getCurrentTheme();
    // The text starts at x = 50, so subtracting 62 ends it 12 pixels before the reset button.
    // Without that button it runs to x = 950.
    const int width = resetControlsButton.isVisible() ? resetControlsButton.getX() - 62 : 900;
    g.setColour(theme.mutedText);
    g.setFont(themeFont(theme, 12.5f));
    g.drawFittedText(notesText, {50, contentBase - 184, width, 30}, juce::Justification::centredBottom, 2,
                     noSqueeze);
}
