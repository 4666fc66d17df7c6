/*
 * Draws a pill button whose look follows from one stored layout value. The setters store their
 * input, pass the caption in force to the base button's text and ask for a repaint; paintButton
 * then derives colours, caption opacity and caption offset from that value. The pulse fields are
 * read only while painting, so a change to them shows at the next repaint.
 */
#include "editor/widgets/ActionButton.h"

#include "core/Theme.h"
#include "editor/widgets/EditorText.h"

namespace
{
float smoothStep(float t)
{
    t = juce::jlimit(0.0f, 1.0f, t);
    return t * t * (3.0f - 2.0f * t);
}
} // namespace

ActionButton::ActionButton(const juce::String& name) : juce::Button(name) {}

void ActionButton::setCaptions(const juce::String& wide, const juce::String& compact)
{
    if (wide == wideCaption && compact == compactCaption)
        return;

    wideCaption = wide;
    compactCaption = compact;
    showCaptionInForce();
    repaint();
}

void ActionButton::setLayoutValue(float value)
{
    // Compares with the stored value, which a skipped call leaves alone, so many tiny steps still
    // add up to a change.
    if (std::abs(value - layoutValue) < 1.0e-4f)
        return;

    layoutValue = value;
    showCaptionInForce();
    repaint();
}

void ActionButton::showCaptionInForce()
{
    // paintButton draws from the two caption fields, not from this text, so the switch at 0.5
    // falls where neither caption is visible.
    setButtonText(layoutValue >= 0.5f ? compactCaption : wideCaption);
}

bool ActionButton::hitTest(int x, int y)
{
    return getLocalBounds().reduced(margin).contains(x, y);
}

void ActionButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto& theme = getCurrentTheme();
    const float v = layoutValue;
    const juce::Rectangle<float> b((float)margin, (float)margin,
                                   (float)juce::jmax(0, getWidth() - 2 * margin),
                                   (float)juce::jmax(0, getHeight() - 2 * margin));
    const float r = b.getHeight() * 0.5f;

    // The colour starts to turn at 0.4 and is done at 0.9: a layout value of 0.65 gives t = 0.5
    // and an even mix.
    const float k = smoothStep((v - 0.4f) / 0.5f);
    const auto fill = theme.accent.interpolatedWith(theme.successFill, k);
    const auto captionColour = theme.onAccent.interpolatedWith(theme.onSuccess, k);

    if (pulsing && isEnabled())
    {
        const float p = pulsePhase;
        // At phase 0.5 the ring stands 7 px out at alpha 0.16. Its largest reach, 14 px, stays
        // inside the 16 px margin, so the component's bounds don't cut it.
        const float grow = 14.0f * p;
        g.setColour(fill.withAlpha((1.0f - p) * 0.32f));
        g.fillRoundedRectangle(b.getX() - grow, b.getY() - grow, juce::jmax(0.0f, b.getWidth() + 2.0f * grow),
                               juce::jmax(0.0f, b.getHeight() + 2.0f * grow), r + grow);
    }

    juce::Path pill;
    pill.addRoundedRectangle(b, r);

    if (!isEnabled())
        g.setColour(fill.withMultipliedSaturation(0.6f).withAlpha(0.75f));
    else if (down)
        g.setColour(fill.darker(0.2f));
    else if (highlighted)
        g.setColour(fill.brighter(0.12f));
    else
        g.setColour(fill);
    g.fillPath(pill);

    // Keeps a sliding caption inside the pill; the saved state gives the clip back on return.
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(pill);
    g.setFont(themeFont(14.0f, true));

    const juce::Rectangle<int> captionArea(juce::roundToInt(b.getX()) + 12, juce::roundToInt(b.getY()),
                                           juce::jmax(0, juce::roundToInt(b.getWidth()) - 24),
                                           juce::jmax(0, juce::roundToInt(b.getHeight())));

    // The wide caption slides up as it fades, the compact one rises from
    // below; between 0.35 and 0.5 neither shows.
    const float wideOpacity = 1.0f - smoothStep(v / 0.35f);
    if (wideOpacity > 0.01f)
    {
        g.setColour(captionColour.withAlpha(wideOpacity));
        g.drawFittedText(wideCaption,
                         captionArea.translated(0, juce::roundToInt(-(1.0f - wideOpacity) * 8.0f)),
                         juce::Justification::centred, 1, noSqueeze);
    }

    // Starts at 0.5 and is full at 0.9. At 0.7 the caption has opacity 0.5 and sits 4 px below its
    // final place.
    const float compactOpacity = smoothStep((v - 0.5f) / 0.4f);
    if (compactOpacity > 0.01f)
    {
        g.setColour(captionColour.withAlpha(compactOpacity));
        g.drawFittedText(compactCaption,
                         captionArea.translated(0, juce::roundToInt((1.0f - compactOpacity) * 8.0f)),
                         juce::Justification::centred, 1, noSqueeze);
    }
}
