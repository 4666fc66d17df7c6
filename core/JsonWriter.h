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

// The bytes a temporary file's name adds to the name of the file it is
// written for: "." before it, "-" and eight hex digits and ".tmp" after it.
// A file name that should be writable keeps this much room below the usual
// file-system limit of 255 bytes.
constexpr size_t temporaryNameExtraBytes = 14;

// Writes toJsonText(value) into a new hidden temporary file beside the file
// (its name, temporaryNameExtraBytes longer, never ends in the file's own
// extension) and returns it, or File() when it could not be written. The
// temporary file is created where no file exists, never appended to, and its
// bytes are flushed to the disk. The caller moves it into place or deletes it.
juce::File writeJsonTemporary(const juce::File& file, const juce::var& value);

// Writes toJsonText(value) into the file through a temporary file beside it,
// so a reader never sees a half-written file, and replaces what was there.
// The parent folder must exist. Returns false at once when the file could
// not be written (say, a folder has its name); nothing is retried.
bool writeJsonFile(const juce::File& file, const juce::var& value);
