// How the window follows the processor, and what it says about the effect and
// the loop: the status panel, the header's state word, the notes line, the
// step guide with the footer, the callout and the notice.

#include "editor/ZelvorinEditor.h"

#include "editor/EditorGeometry.h"
#include "editor/widgets/EditorText.h"
#include "editor/StatusRules.h"
#include "editor/widgets/TextLimit.h"

namespace
{
// The status panel's body: its font size, and the width and lines it wraps into.
constexpr float statusBodySize = 13.5f;
constexpr float statusBodyWidth = 520.0f - 53.0f;
constexpr int statusBodyLines = 2;
} // namespace

void ZelvorinEditor::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &processor.requestChanges)
        showRequest();
    else
        refreshFromProcessor();
}

void ZelvorinEditor::showRequest()
{
    // A request the window did not type: a build of the window's own that was
    // under way has been dropped for it, and the next one to finish leaves it.
    buildKeepsRequest = true;
    const auto request = processor.getRequest();
    const auto shown = limitText(request, maxRequestLength);
    if (shown == requestBox.getText())
        return;

    requestBox.setText(shown, false); // clears the undo history too
    requestBox.moveCaretToEnd();
    if (request.length() > maxRequestLength)
    {
        // A window still fading in says so once it can be seen.
        if (revealing)
            noticeAfterReveal = textCutNotice(maxRequestLength);
        else
            showNotice(textCutNotice(maxRequestLength));
    }
    // As after a key: the composer's height follows the text.
    callout.setVisible(false);
    layoutEditor();
    updateActionButton();
}

void ZelvorinEditor::refreshFromProcessor()
{
    const auto status = processor.getStatus();
    const int previousKind = statusKind;
    const bool hadEffect = hasEffect;
    statusKind = status.kind;

    hasEffect = processor.getSource().isNotEmpty();
    lastBuildFailed = status.lastBuildFailed;
    statusMessage = status.message;
    effectName = processor.getEffectName();
    presetId = processor.getPresetId();
    modified = processor.isModified();
    knobsMoved = processor.knobsMovedFromHome();

    if (statusKind == Status::failed && previousKind != Status::failed)
        failedRequest = requestBox.getText();

    if (statusKind != Status::building)
    {
        buildPending = false;
        // A new effect plays: the request that made it is done with. A
        // preset's effect, or the one from before the explorer, answers none.
        if (statusKind == Status::ready && previousKind == Status::building && awaitingReply == 0 &&
            !explorer.isVisible() && !buildKeepsRequest)
        {
            requestBox.setText({}, true); // clears the undo history too
        }
        buildKeepsRequest = false;
    }

    if (hasEffect != hadEffect)
        requestBox.setTextToShowWhenEmpty(StatusRules::requestPlaceholder(hasEffect),
                                          getCurrentTheme().mutedText);

    notesText = StatusRules::makeNotesText(statusKind, status.message, status.details);
    detailsBox.setText(status.details, false);

    const bool cardsShown = hasEffect && statusKind != Status::failed && statusKind != Status::stoppedByGuard;
    for (size_t i = 0; i < cards.size(); ++i)
    {
        auto& card = *cards[i];
        const bool shown = cardsShown && i < status.params.size();
        if (shown)
            card.setParam(status.params[i]);
        card.setVisible(shown);
    }

    detailsPanel.setVisible(statusKind == Status::failed || statusKind == Status::stoppedByGuard);
    saveButton.setEnabled(hasEffect);

    if (statusKind == Status::ready && !codeBox.hasKeyboardFocus(true))
        codeBox.setText(limitText(processor.getSource(), maxCodeLength), false);

    if (explorer.isVisible())
        explorer.setHeardPreset(presetId, signalPresent);

    updateActionButton();
    updateTitle();
    repaint();
}

void ZelvorinEditor::updateStatus()
{
    StatusRules::Inputs in;
    in.statusKind = statusKind;
    in.awaitingReply = awaitingReply;
    in.replyReady = replyReady;
    in.hasEffect = hasEffect;
    in.bypassed = hearOriginalButton.getToggleState();
    in.modified = modified;
    in.signalPresent = signalPresent;
    in.requestBlank = requestBox.getText().trim().isEmpty();
    in.actionStep = actionStep;
    in.effectTitle = effectTitle();
    in.effectName = effectName;
    in.presetId = presetId;
    if (hasEffect && modified)
        in.versionName = presetLibrary.makeUniqueName(effectName, {});

    const auto& theme = getCurrentTheme();
    const auto panel = StatusRules::decidePanel(in);
    eyebrow = panel.eyebrow;
    heading = panel.heading;
    // The names in the body are shortened so that the sentence fits its lines whole.
    body = fitQuotedNames(panel.body, themeFont(theme, statusBodySize), statusBodyWidth, statusBodyLines);
    accentColour = theme.*panel.accent;
    showLevelMeter = panel.showLevelMeter;
    showSpinner = panel.showSpinner;

    const auto word = StatusRules::decideStateWord(statusKind, in.bypassed);
    stateWord = word.word;
    stateWordColour = theme.*word.colour;

    examplesPanel.setVisible(StatusRules::examplesShown(hasEffect, awaitingReply, statusKind));
    statusButton.setButtonText(panel.buttonText);
    statusButton.getProperties().set("primary", panel.buttonText.isNotEmpty());

    layoutContent();
    updateTitle();
    statusPanel.repaint();
}

std::array<float, 4> ZelvorinEditor::meterLevels() const
{
    std::array<float, 4> levels{discState.low, discState.mid, discState.high, discState.level};
    for (auto& v : levels)
        v = signalPresent ? juce::jlimit(0.0f, 1.0f, v) : 0.0f;
    return levels;
}

juce::String ZelvorinEditor::effectTitle() const
{
    return hasEffect ? effectName + (modified ? "*" : "") : juce::String("No effect yet");
}

void ZelvorinEditor::showCallout(const juce::String& title, const juce::String& text, double seconds)
{
    callout.title = title;
    callout.body = text;
    calloutText = Callout::calloutText(title, text);

    juce::TextLayout measured;
    measured.createLayout(calloutText, 240.0f);
    // The request box always sits 19 px below the full composer's top.
    const int fullComposerTop = requestBox.getY() - 19;
    const auto place =
        EditorGeometry::placeCallout(measured.getHeight(), composerLayout.target > 0.5f, fullComposerTop);
    callout.setBounds(place.bounds);
    callout.arrowX = place.arrowX;

    callout.repaint();
    callout.setVisible(true);
    callout.toFront(false);
    calloutHideTime = now() + seconds;
}

void ZelvorinEditor::showNotice(const juce::String& text)
{
    noticeText = text;
    // Wrapped, never squeezed: a long notice takes more lines.
    const auto font = themeFont(12.5f);
    const bool overExplorer = explorer.isVisible();
    const auto width = textWidth(font, text);
    const auto wrapped =
        makeTextLayout(text, font, {}, (float)EditorGeometry::noticeWidth(width, overExplorer) - 28.0f);
    auto bounds = EditorGeometry::placeNotice(width, wrapped.getHeight(), overExplorer);
    // The popover opens at the notice's place: a notice about it goes under it.
    if (popover.isVisible())
        bounds.setY(popover.getBottom() + 8);
    noticePanel.setBounds(bounds);
    noticePanel.setVisible(true);
    noticePanel.toFront(false);
    noticePanel.repaint();
    noticeHideTime = now() + 2.8;
}

void ZelvorinEditor::paintStatusPanel(juce::Graphics& g, PaintedPanel& panel)
{
    const auto& theme = getCurrentTheme();
    const auto w = (float)panel.getWidth(), h = (float)panel.getHeight();
    const auto b = panel.getLocalBounds().toFloat().reduced(0.5f);

    g.setColour(theme.panel.withAlpha(theme.dark ? 0.78f : 0.84f));
    g.fillRoundedRectangle(b, 18.0f);
    g.setColour(theme.outline);
    g.drawRoundedRectangle(b, 18.0f, 1.0f);

    const bool compact = h < 104.0f;
    const float top = compact ? 14.0f : 18.0f;

    const auto eyebrowFont = themeFont(theme, 11.5f, true);
    const auto caps = eyebrow.toUpperCase();
    const float capsWidth = 1.08f * textWidth(eyebrowFont, caps) + 4.0f;

    float textX = 0.0f;
    if (showLevelMeter)
    {
        const float x0 = w / 2.0f - (capsWidth + 30.0f) / 2.0f;
        const auto levels = meterLevels();
        g.setColour(theme.success);
        for (int i = 0; i < 4; ++i)
        {
            const float barHeight = 3.0f + 11.0f * levels[(size_t)i];
            g.fillRoundedRectangle(x0 + 6.0f * (float)i, top + 14.0f - barHeight, 3.5f, barHeight, 1.5f);
        }
        textX = x0 + 30.0f;
    }
    else
    {
        const float x0 = w / 2.0f - (capsWidth + 22.0f) / 2.0f;
        g.setColour(accentColour);
        if (showSpinner)
        {
            const float t = discState.time;
            juce::Path arc;
            arc.addCentredArc(x0 + 7.0f, top + 7.0f, 6.0f, 6.0f, 0.0f, 6.0f * t, 6.0f * t + 4.2f, true);
            g.strokePath(
                arc, juce::PathStrokeType(1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
        else
        {
            g.fillEllipse(x0 + 3.0f, top + 3.0f, 8.0f, 8.0f);
        }
        textX = x0 + 22.0f;
    }

    // Letter-spaced capitals: each glyph moves right by 0.08 em per index.
    juce::GlyphArrangement letters;
    letters.addLineOfText(eyebrowFont, caps, textX, top + 11.5f);
    const float spacing = 0.08f * eyebrowFont.getHeight();
    for (int i = 1; i < letters.getNumGlyphs(); ++i)
        letters.moveRangeOfGlyphs(i, 1, spacing * (float)i, 0.0f);
    g.setColour(accentColour == theme.danger ? theme.danger : theme.text);
    letters.draw(g);

    g.setColour(theme.text);
    g.setFont(titleFontAt(theme, compact ? 21.0f : 26.0f));
    const int headingWidth = std::max(0, (int)w - 41);
    // The heading is an effect's name or a short title: a name too long is shortened in its middle.
    g.drawFittedText(shortenName(heading, g.getCurrentFont(), (float)headingWidth - 0.5f),
                     compact ? juce::Rectangle<int>(20, (int)top + 22, headingWidth, 26)
                             : juce::Rectangle<int>(20, (int)top + 26, headingWidth, 32),
                     juce::Justification::centred, 1, noSqueeze);

    if (!compact)
    {
        const auto bodyWidth = (float)std::max(0, (int)w - 53);
        makeWrappedLayout(body, themeFont(theme, statusBodySize), theme.mutedText, bodyWidth,
                          juce::Justification::centredTop)
            .draw(g, {26.0f, top + 64.0f, bodyWidth, 36.0f});
    }
}

void ZelvorinEditor::drawStepGuide(juce::Graphics& g)
{
    const auto& theme = getCurrentTheme();
    const float l = composerLayout.current;
    const float e = EditorGeometry::easeInOut(l);

    const juce::String labels[] = {"Describe", "Copy prompt", "Paste reply"};
    float widths[3];
    float total = 0.0f;
    for (int j = 0; j < 3; ++j)
    {
        widths[j] = textWidth(themeFont(theme, 12.0f, j + 1 == hintStep), labels[j]);
        total += widths[j] + 25.0f;
    }
    total += 22.0f * 2.0f;

    const float y = (float)composerBounds.getY() - 30.0f;
    float x = 196.0f + ((1000.0f - total) / 2.0f - 196.0f) * e;
    const auto numberFont = themeFont(theme, 10.5f, true);
    // A done step's mark is about as tall as the step numbers' digits.
    const float checkSize = 16.0f;

    for (int j = 0; j < 3; ++j)
    {
        const int stepNumber = j + 1;
        const bool current = stepNumber == hintStep;
        const bool done = stepNumber < hintStep && l > 0.5f;
        const juce::Rectangle<float> circle(x, y, 17.0f, 17.0f);

        if (current)
        {
            g.setColour(theme.accent);
            g.fillEllipse(circle);
            g.setColour(theme.onAccent);
        }
        else
        {
            g.setColour(theme.text.withAlpha(0.35f));
            g.drawEllipse(x + 0.5f, y + 0.5f, 16.0f, 16.0f, 1.0f);
            g.setColour(done ? theme.text : theme.mutedText);
        }
        if (done)
        {
            drawCheckMark(g, circle.getCentreX() - 0.25f * checkSize, circle.getCentreY() - 0.25f * checkSize,
                          checkSize);
        }
        else
        {
            g.setFont(numberFont);
            g.drawText(juce::String(stepNumber), circle, juce::Justification::centred, false);
        }

        g.setColour(current ? theme.text : theme.mutedText);
        g.setFont(themeFont(theme, 12.0f, current));
        g.drawText(labels[j], juce::Rectangle<float>(x + 23.0f, y, widths[j] + 2.0f, 17.0f),
                   juce::Justification::centredLeft, false);
        x += widths[j] + 2.0f + 23.0f + 22.0f;
    }

    // The footer fades out as the composer becomes compact.
    const float fade = 1.0f - EditorGeometry::smoothstep(l / 0.3f);
    if (fade <= 0.01f)
        return;
    x += 10.0f;
    if (804.0f - x > 60.0f)
    {
        g.setColour(theme.mutedText.withMultipliedAlpha(fade));
        g.setFont(themeFont(theme, 12.0f));
        g.drawText(footerText, juce::Rectangle<float>(x, y, 804.0f - x, 17.0f),
                   juce::Justification::centredRight, true);
    }
}
