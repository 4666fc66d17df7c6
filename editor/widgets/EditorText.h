#pragma once

#include "core/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Fonts and shared texts of the plug-in window. The themes name macOS faces;
// the window draws with free stand-ins compiled into the module, so text has
// the same metrics and weights on every machine (see EditorText.cpp).

// The theme's body face at a height, in its regular or medium style.
juce::Font themeFont(const Theme& theme, float height, bool medium = false);

// The same for the current theme.
juce::Font themeFont(float height, bool medium = false);

// The theme's title face at a height, in its title style.
juce::Font titleFontAt(const Theme& theme, float height);

// Width of the text set as one line in the font, trailing blanks included.
float textWidth(const juce::Font& font, const juce::String& text);

// Restyles a text editor's existing and future text; selection and caret
// colours come from the current theme.
void applyThemeFont(juce::TextEditor& editor, const juce::Font& font, juce::Colour colour);

// A short heading in capitals spaced by 0.09 em, the baseline starting at (x, baselineY).
void drawCaps(juce::Graphics& g, const juce::String& text, float x, float baselineY, float size,
              juce::Colour colour);

// A check mark stroked in the current colour, fitting a square of side half
// the size with its top-left corner at (left, top). The window's faces have no
// check mark glyph (U+2713): drawn as text it would be a missing-glyph box.
void drawCheckMark(juce::Graphics& g, float left, float top, float size);

// The text in one font and colour, left-justified and wrapped by word at width;
// its height is what callers stack blocks of text by.
juce::TextLayout makeTextLayout(const juce::String& text, const juce::Font& font, juce::Colour colour,
                                float width);

// Text is never squeezed to fit: what does not fit is shortened with an ellipsis.
constexpr float noSqueeze = 1.0f;

// The name shortened in its middle with an ellipsis to fit the width in the
// font, so that both its start and its end (a version's number, the star of a
// changed effect) stay readable; the name itself when it fits.
juce::String shortenName(const juce::String& name, const juce::Font& font, float width);

// The text with the names quoted in it (between “ and ”) shortened, each to
// one common width, as much as it takes and no more, so that it wraps by word
// into at most maxLines lines of the width. The rest of the text is never cut:
// a sentence that explains something is read whole.
juce::String fitQuotedNames(const juce::String& text, const juce::Font& font, float width, int maxLines);

// The text wrapped by word at the width, with the justification of its lines.
juce::TextLayout makeWrappedLayout(const juce::String& text, const juce::Font& font, juce::Colour colour,
                                   float width, juce::Justification justification);

// " · " between parts of one line.
extern const juce::String dotSeparator;

// "…" after a word that is still going on ("Building…").
extern const juce::String ellipsis;

// The text between typographic double quotes.
juce::String quoted(const juce::String& text);

// The example requests offered under an empty request box, in order.
extern const juce::StringArray exampleRequests;
