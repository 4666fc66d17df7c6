/*
 * Works out where the editor's parts go, as functions that depend on their arguments and fixed
 * measures and keep no state. The composer morphs between two layouts along one value, and the
 * content is stacked upwards from a base line, with the status panel fitted into what remains.
 * Buttons inside the examples and status panels are placed relative to their panel.
 */
#include "editor/EditorGeometry.h"

#include <algorithm>
#include <cmath>

namespace EditorGeometry
{
float smoothstep(float t)
{
    t = juce::jlimit(0.0f, 1.0f, t);
    return (3.0f - 2.0f * t) * t * t;
}

// A cubic in two halves that meet at 0.5: 0.25 gives 0.0625 and 0.75 gives 1 - 0.125 / 2 = 0.9375.
float easeInOut(float t)
{
    t = juce::jlimit(0.0f, 1.0f, t);
    if (t < 0.5f)
        return 4.0f * t * t * t;
    const float u = 2.0f - 2.0f * t;
    return 1.0f - u * u * u / 2.0f;
}

// With a line height of 20, one line plus a break gives 40, and the result stays within 20 to 80.
// Expanded is 200 whatever the text.
int requestTextHeight(int laidOutHeight, int lineHeight, bool hasLineBreak, bool expanded)
{
    if (expanded)
        return 10 * lineHeight;
    const int height = laidOutHeight + (hasLineBreak ? lineHeight : 0);
    return juce::jlimit(lineHeight, 4 * lineHeight, height);
}

Composer layoutComposer(float layoutValue, int textHeight, bool building)
{
    const float l = layoutValue;
    const float e = easeInOut(l);
    // A text height of 22 gives 22 + 38 = 60, the minimum. The full card's bottom stays at 616, so
    // a taller text moves its top up.
    const int cardHeight = std::max(60, textHeight + 38);
    const int fullTop = 616 - cardHeight;

    Composer c;
    c.bounds = {juce::roundToInt(170.0f + 209.0f * e),
                juce::roundToInt((float)fullTop + (542.0f - (float)fullTop) * e),
                juce::roundToInt(660.0f - 418.0f * e),
                juce::roundToInt((float)cardHeight + (60.0f - (float)cardHeight) * e)};

    // The button draws inside a 16 px margin that holds its pulse ring.
    const int w = juce::roundToInt(196.0f + 30.0f * e);
    const int m = l > 0.5f ? 8 : 7;
    c.actionButton = {c.bounds.getRight() - m - w - 16, c.bounds.getBottom() - 62 - m, w + 32, 78};

    // The inner parts are gone by 0.3 and the edit button starts to appear at 0.85, so the two are
    // never visible together.
    c.innerFade = 1.0f - smoothstep(l / 0.3f);
    c.expandButton = {585, 570, 32, 32};
    c.requestBox = {196, fullTop + 19, 377, cardHeight - 38};

    c.editFade = building ? 0.0f : smoothstep((l - 0.85f) / 0.15f);
    c.editRequestButton = {430, 609, 140, 24};
    return c;
}

Content layoutContent(const ContentInputs& in)
{
    Content c;
    const int b = in.base;
    const int n = in.visibleCards;

    // Three cards take 312 + 20 = 332. The max keeps an empty row at 0 instead of -10.
    const int rowWidth = 104 * n + 10 * std::max(n - 1, 0);
    for (int i = 0, x = (windowWidth - rowWidth) / 2; i < n; ++i, x += 114)
        c.cards.add({x, b - 150, 104, 150});

    const int w = in.resetControlsWidth;
    c.resetControls = {(rowWidth + windowWidth) / 2 - w, b - 180, w, 24};
    c.resetControlsVisible = n > 0 && in.knobsMoved;

    int labelsWidth = 0;
    for (const int labelWidth : in.exampleLabelWidths)
        labelsWidth += labelWidth + 44;
    const int panelWidth = std::min(labelsWidth + 38, 960);
    c.examplesPanel = {(windowWidth - panelWidth) / 2, b - 104, panelWidth, 104};
    // labelsWidth counts a 10 px gap after the last button too, and the + 10 takes it out again.
    // Labels of 100 and 60 give 248, a panel of 286 and a first x of 24, which leaves 24 on the
    // right as well.
    int x = (panelWidth - labelsWidth + 10) / 2;
    for (const int labelWidth : in.exampleLabelWidths)
    {
        c.exampleButtons.add({x, 52, labelWidth + 34, 32});
        x += labelWidth + 44;
    }

    c.detailsPanel = {190, b - 136, 620, 136};
    c.detailsBox = {56, 52, c.detailsPanel.getWidth() - 76, c.detailsPanel.getHeight() - 62};

    // y becomes the top of whatever stands on the base line. The later tests override the earlier
    // ones, so details win over examples, and examples over cards.
    int y = b;
    if (n > 0)
        y = (in.hasNotes || in.knobsMoved) ? b - 150 - 38 : b - 150;
    if (in.examplesVisible)
        y = c.examplesPanel.getY();
    if (in.detailsVisible)
        y = c.detailsPanel.getY();

    const int cap = in.statusButtonHasText ? 178 : 132;
    // With y at 312 and button text, 220 is free, so h is 178 and top is 78 + 21 = 99. Below 156
    // the button is hidden.
    const int h = y - 92 < 72 ? 72 : std::min(cap, y - 92);
    const int top = 78 + std::max(0, (y - 92 - h) / 2);
    c.statusPanel = {240, top, 520, h};
    c.statusButton = {(520 - 150) / 2, h - 48, 150, 32};
    c.statusButtonVisible = in.statusButtonHasText && h >= 156;
    return c;
}

Header layoutHeader(const HeaderInputs& in)
{
    Header h;
    const int n = juce::roundToInt(in.wordmarkTextWidth);
    h.wordmark = {16, 16, n + 42, 34};
    h.themeChip = {n + 60, 20, 40, 26};
    h.titleX = h.themeChip.getRight() + 18;

    // The 60 covers the gaps and buttons between name and pill: 4 + 24 + 24 + 8. Changing those
    // positions below means changing this sum.
    const int free = in.hearOriginalX - 12 - (in.showRename ? 28 : 0) - h.titleX - 60;
    const int want = juce::roundToInt(in.nameTextWidth) + 32;
    int room = free - juce::roundToInt(in.stateWordWidth + 32.0f);
    // A long state word ("Didn't build") would leave the name a few letters:
    // the name comes first, and the pill keeps its coloured dot.
    if (room < std::min(want, nameButtonFloor))
    {
        h.stateWordShown = false;
        room = free - dotPillWidth;
    }
    h.nameButton = {h.titleX, 19, std::max(60, std::min(room, want)), 28};

    h.previousButton = {h.nameButton.getRight() + 4, 21, 24, 24};
    h.nextButton = {h.previousButton.getRight(), 21, 24, 24};
    h.renameButton = {h.nextButton.getRight() + 4, 21, 24, 24};
    h.statePillX = (in.showRename ? h.renameButton.getRight() : h.nextButton.getRight()) + 8;
    return h;
}

CalloutPlace placeCallout(float textHeight, bool compact, int composerTop)
{
    // The second value returned is the anchor's offset inside the callout: 500 - 364 = 136 when
    // compact, 725 - 564 = 161 otherwise.
    const float anchor = compact ? 500.0f : 725.0f;
    const int x = (int)std::min(564.0f, anchor - 136.0f);
    const int bottom = (compact ? 542 : composerTop) - 10;
    const int h = juce::roundToInt(textHeight) + 36;
    return {{x, bottom - h, 272, h}, anchor - (float)x};
}

int noticeWidth(float textWidth, bool overExplorer)
{
    return std::min(overExplorer ? 304 : 360, juce::roundToInt(textWidth) + 30);
}

juce::Rectangle<int> placeNotice(float textWidth, float wrappedHeight, bool overExplorer)
{
    const int w = noticeWidth(textWidth, overExplorer);
    const int h = std::max(38, (int)std::ceil(wrappedHeight) + 12);

    if (!overExplorer)
        return {978 - w, 58, w, h};

    // Beside the search field, and taller only into the 4 px above it and the
    // 6 px above the details panel (at y 62).
    const int top = std::max(4, 52 - h);
    return {934 - w, top, w, std::min(58, top + h) - top};
}
} // namespace EditorGeometry
