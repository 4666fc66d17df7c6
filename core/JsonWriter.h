#pragma once

#include <juce_core/juce_core.h>

// The one JSON layout of every file the plug-in writes (presets, settings,
// saved texts): two-space indentation, one member per line, CR LF line ends,
// UTF-8 without a byte-order mark, strings escaped only where JSON requires
// it, integers as integers and floating-point numbers with at most 15
// decimal places. JUCE's own writer escapes every non-ASCII character and
// ignores its decimal limit, so it is not used for files.
//
// Layout: "{" or "[" and a line end; each member on its own line, indented
// two spaces per level, an object member as "key": value; a "," ends every
// member but the last; the closing bracket at its parent's indentation. An
// empty array is "[]" and an empty object "{}". The text has no line end
// after its last bracket.
//
// Void and undefined values, non-finite numbers, methods, binary data and
// objects that are not DynamicObjects are written as null.
juce::String toJsonText(const juce::var& value);

// Writes toJsonText(value) into the file through a temporary file beside it,
// so a reader never sees a half-written file. The parent folder must exist.
// Returns false when the file could not be written.
bool writeJsonFile(const juce::File& file, const juce::var& value);
