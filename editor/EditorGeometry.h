#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the window's children go. The window is a fixed 1000 x 640, so every
// position is an absolute pixel; these functions take the few measured values
// (text widths and heights) as numbers and compute the rest, so the layout is
// testable without fonts or a window.
namespace EditorGeometry
{
constexpr int windowWidth = 1000;
constexpr int windowHeight = 640;

// s(t) = (3 - 2t) t² and the cubic ease-in-out, both of t clamped to [0, 1].
float smoothstep(float t);
float easeInOut(float t);

// The request box's text height: ten lines when expanded, else the laid-out
// height (one more line when the text holds a line break) kept within one to
// four lines.
int requestTextHeight(int laidOutHeight, int lineHeight, bool hasLineBreak, bool expanded);

// The composer card at the bottom and what sits on it, for the composer's
// layout value (0 full card, 1 compact pill).
struct Composer
{
    juce::Rectangle<int> bounds;
    juce::Rectangle<int> actionButton;
    juce::Rectangle<int> requestBox;
    juce::Rectangle<int> expandButton;
    juce::Rectangle<int> editRequestButton;
    float innerFade = 1.0f; // request box and expand button
    float editFade = 0.0f;  // "Edit request"
};

Composer layoutComposer(float layoutValue, int textHeight, bool building);

// The middle of the window, hanging from the content base (composer top - 42).
struct ContentInputs
{
    int base = 510;
    int visibleCards = 0;
    bool knobsMoved = false;
    int resetControlsWidth = 0; // the link's preferred width + 8
    bool hasNotes = false;
    juce::Array<int> exampleLabelWidths;
    bool examplesVisible = false;
    bool detailsVisible = false;
    bool statusButtonHasText = false;
};

struct Content
{
    juce::Array<juce::Rectangle<int>> cards;
    juce::Rectangle<int> resetControls;
    bool resetControlsVisible = false;
    juce::Rectangle<int> examplesPanel;
    juce::Array<juce::Rectangle<int>> exampleButtons; // inside the panel
    juce::Rectangle<int> detailsPanel;
    juce::Rectangle<int> detailsBox; // inside the panel
    juce::Rectangle<int> statusPanel;
    juce::Rectangle<int> statusButton; // inside the panel
    bool statusButtonVisible = false;
};

Content layoutContent(const ContentInputs& inputs);

// The header's left half.
struct HeaderInputs
{
    float wordmarkTextWidth = 0.0f; // "Zelvorin" in the 15 px medium body font
    float stateWordWidth = 0.0f;    // the state word in the 12 px body font
    float nameTextWidth = 0.0f;     // the effect title in the 16 px title font
    bool showRename = false;
    int hearOriginalX = 480;
};

struct Header
{
    juce::Rectangle<int> wordmark, themeChip, nameButton, previousButton, nextButton, renameButton;
    int titleX = 156;
    int statePillX = 0;
    bool stateWordShown = true; // false: the pill is a circle around its dot
};

// The effect's name keeps at least this much of the header (about fourteen
// letters of the title face) before the state pill gives up its word.
constexpr int nameButtonFloor = 150;

// The state pill without its word.
constexpr int dotPillWidth = 24;

Header layoutHeader(const HeaderInputs& inputs);

// The callout above the step button: its bounds and its arrow's x inside it.
struct CalloutPlace
{
    juce::Rectangle<int> bounds;
    float arrowX = 0.0f;
};

CalloutPlace placeCallout(float textHeight, bool compact, int composerTop);

// The notice at the top right, for its text's width (set as one line) and its
// height when wrapped at the notice's width less 28 px. It sits under the
// header; over the explorer it sits in the free strip between the search field
// and the close button, clear of the details panel that a notice about a
// rename or a delete talks about.
juce::Rectangle<int> placeNotice(float textWidth, float wrappedHeight = 0.0f, bool overExplorer = false);

// The width placeNotice gives a notice, which its text is wrapped at.
int noticeWidth(float textWidth, bool overExplorer);
} // namespace EditorGeometry
