/*
 * Draws a floating card with a title, up to three buttons and either a message or a name field
 * with a live hint. The card's shadow is a separate component that the popover owns but places in
 * its own parent. The callbacks for moving, resizing, showing, reparenting and raising therefore
 * all end in updateShadow, which brings the shadow back in step. resized places the children,
 * while paint draws the texts around them at matching fixed offsets.
 */
#include "editor/widgets/Popover.h"

#include "core/Theme.h"
#include "editor/widgets/EditorText.h"

namespace
{
constexpr float cornerRadius = 14.0f;
constexpr int shadowRadius = 24;
const juce::Point<int> shadowOffset{0, 10};

// The half-pixel inset keeps the 1 px outline inside the bounds. Card and shadow share this shape,
// so their corners match.
juce::Path cardShape(juce::Rectangle<float> bounds)
{
    juce::Path path;
    path.addRoundedRectangle(bounds.reduced(0.5f), cornerRadius);
    return path;
}
} // namespace

// The popover's shadow falls outside its bounds, where the popover itself
// cannot paint, and inside them its opaque fill would cover it. A sibling just
// behind it in the parent, grown by the shadow's reach, paints it instead.
class Popover::Shadow : public juce::Component
{
public:
    explicit Shadow(Popover& popoverToFollow) : owner(popoverToFollow)
    {
        // Clicks on the shadow's margin go through to whatever lies beneath it.
        setInterceptsMouseClicks(false, false);
        setAccessible(false);
    }

    void paint(juce::Graphics& g) override
    {
        const auto& theme = getCurrentTheme();
        // The card's rectangle in the shadow's own coordinates, which start further up and to the
        // left.
        const auto area = getLocalArea(&owner, owner.getLocalBounds()).toFloat();
        juce::DropShadow(juce::Colours::black.withAlpha(theme.dark ? 0.5f : 0.14f), shadowRadius,
                         shadowOffset)
            .drawForPath(g, cardShape(area));
    }

private:
    Popover& owner;
};

Popover::Popover() : shadow(std::make_unique<Shadow>(*this))
{
    nameBox.setTitle("Name");
    nameBox.setIndents(12, 9);
    nameBox.setBorder({});
    // The hint is computed from the typed name during paint, so each edit needs a repaint.
    nameBox.onTextChange = [this] { repaint(); };

    lastButton.getProperties().set("primary", true);

    // Children are added hidden; each appears only once it is made visible.
    addChildComponent(nameBox);
    addChildComponent(firstButton);
    addChildComponent(middleButton);
    addChildComponent(lastButton);
}

Popover::~Popover()
{
    // The parent holds the shadow as a child without owning it, so it is taken out before the
    // popover's members go.
    if (auto* parent = shadow->getParentComponent())
        parent->removeChildComponent(shadow.get());
}

juce::BorderSize<int> Popover::shadowMargin()
{
    // In the order top, left, bottom, right this is 14, 24, 34, 24: the downward offset moves 10
    // px of reach from the top to the bottom.
    return {shadowRadius - shadowOffset.y, shadowRadius - shadowOffset.x, shadowRadius + shadowOffset.y,
            shadowRadius + shadowOffset.x};
}

void Popover::paint(juce::Graphics& g)
{
    const auto& theme = getCurrentTheme();
    const int w = getWidth();
    const auto shape = cardShape(getLocalBounds().toFloat());

    g.setColour(theme.panel.withAlpha(1.0f));
    g.fillPath(shape);
    g.setColour(theme.outline);
    g.strokePath(shape, juce::PathStrokeType(1.0f));

    g.setColour(theme.text);
    g.setFont(themeFont(theme, 14.0f, true));
    g.drawText(title, juce::Rectangle<int>(16, 14, w - 32, 20), juce::Justification::centredLeft, true);

    if (saveForm)
    {
        g.setColour(theme.mutedText);
        g.setFont(themeFont(theme, 12.0f));
        g.drawText("Name", juce::Rectangle<int>(16, 38, 100, 16), juce::Justification::centredLeft, false);

        const bool focused = nameBox.hasKeyboardFocus(true);
        g.setColour(focused ? theme.accent : theme.outline);
        g.drawRoundedRectangle(nameBox.getBounds().toFloat(), 10.0f, focused ? 1.5f : 1.0f);

        // The hint wraps onto a second line above the buttons; names in it are shortened to fit.
        const auto hintWidth = (float)(w - 32);
        const auto hint = fitQuotedNames(hintFor ? hintFor(nameBox.getText()) : juce::String(),
                                         g.getCurrentFont(), hintWidth, hintLines);
        const auto layout = makeWrappedLayout(hint, g.getCurrentFont(), theme.mutedText, hintWidth,
                                              juce::Justification::topLeft);
        // A hint lower than 20 px is centred in that height: one of 15 px starts at 98.5. A taller
        // one starts at 96 and grows downwards.
        layout.draw(g, {16.0f, 96.0f + std::max(0.0f, (20.0f - layout.getHeight()) * 0.5f), hintWidth,
                        layout.getHeight()});
    }
    else
    {
        const auto layout = makeWrappedLayout(message, themeFont(theme, messageSize), theme.mutedText,
                                              (float)(w - 32), juce::Justification::topLeft);
        layout.draw(g, {16.0f, 38.0f, (float)(w - 32), layout.getHeight()});
    }
}

float Popover::messageHeight(const juce::String& message, int width)
{
    // Uses the same font size and side margins as paint, so the result is the height the message
    // will take there. The colour has no effect on it.
    return makeWrappedLayout(message, themeFont(messageSize), {}, (float)(width - 32),
                             juce::Justification::topLeft)
        .getHeight();
}

void Popover::resized()
{
    // Right-aligned 16 px from the right edge with 8 px gaps; a hidden button takes no room.
    int x = getWidth() - 16;
    for (auto* button : {&lastButton, &middleButton, &firstButton})
    {
        if (!button->isVisible())
            continue;

        // Visibility, text and font decide the layout here, so a later change to a button needs
        // another call to resized. The last button is measured in the medium style.
        const int tw =
            juce::roundToInt(textWidth(themeFont(13.0f, button == &lastButton), button->getButtonText()));
        // At width 300 with a 40 px text, the last button spans 216 to 284 and the next one ends
        // at 208.
        button->setBounds(x - tw - 28, getHeight() - 48, tw + 28, 32);
        x -= tw + 36;
    }

    nameBox.setBounds(16, 58, getWidth() - 32, 36);
    updateShadow();
}

void Popover::updateShadow()
{
    auto* parent = getParentComponent();
    auto* shadowParent = shadow->getParentComponent();

    // A shadow left in a former parent has to go first, even when there is no new parent to move
    // it to.
    if (shadowParent != nullptr && shadowParent != parent)
        shadowParent->removeChildComponent(shadow.get());

    if (parent == nullptr)
        return;

    if (shadowParent != parent)
        parent->addChildComponent(*shadow);

    // A 300 by 200 popover at (100, 100) gets a shadow of 348 by 248 at (76, 86).
    shadow->setBounds(shadowMargin().addedTo(getBounds()));
    shadow->setVisible(isVisible());
    // Restacks only when the shadow is not directly beneath the popover; any sibling between them
    // would be painted over the shadow.
    if (parent->getIndexOfChildComponent(shadow.get()) != parent->getIndexOfChildComponent(this) - 1)
        shadow->toBehind(this);
}

void Popover::parentHierarchyChanged()
{
    updateShadow();
}

void Popover::visibilityChanged()
{
    updateShadow();
}

void Popover::moved()
{
    updateShadow();
}

void Popover::broughtToFront()
{
    // Raising the popover moves it alone, so the shadow has to follow.
    updateShadow();
}

void Popover::focusOfChildComponentChanged(FocusChangeType)
{
    // The name field's outline is painted by the popover and changes with the focus.
    repaint();
}

void Popover::lookAndFeelChanged()
{
    // The shadow's strength depends on the theme, and repainting the popover does not reach the
    // area outside its bounds.
    shadow->repaint();
}
