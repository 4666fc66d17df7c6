#pragma once

#include <juce_core/juce_core.h>

// Reading JSON from files that anyone could have put into the plug-in's
// folders. JUCE's parser recurses once per nesting level without a limit, so
// a file of a few hundred thousand "[" would overflow the stack and take the
// host down at every start; texts nested deeper than maxJsonNesting, or files
// larger than maxJsonFileBytes, are refused before JUCE sees them.

// Far deeper than any preset or settings file.
constexpr int maxJsonNesting = 64;

// Far larger than any preset (its source alone is limited to 64 KB).
constexpr juce::int64 maxJsonFileBytes = 4 * 1024 * 1024;

// True when the text's arrays and objects nest at most maxJsonNesting deep.
// Brackets inside strings do not count.
bool isJsonNestingWithinLimit(const juce::String& text);

// juce::JSON::parse of the text, or a void var when the text is not JSON or
// nests too deeply.
juce::var parseJsonText(const juce::String& text);

// parseJsonText of the file's text, or a void var when the file is missing,
// unreadable, not a regular file or larger than maxJsonFileBytes.
juce::var readJsonFile(const juce::File& file);
