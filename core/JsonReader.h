#pragma once

#include <juce_core/juce_core.h>

// Reading JSON from files that anyone could have put into the plug-in's
// folders. JUCE's parser recurses once per nesting level without a limit, so
// a file of a few hundred thousand "[" would overflow the stack and take the
// host down at every start. It also looks each new member up in its object and
// adds each new key to a process-wide sorted pool, both in time that grows with
// what is already there, so a file of a few hundred thousand keys would hold
// the host for minutes. Texts nested deeper than maxJsonNesting or holding more
// than maxJsonMembers members, and files larger than maxJsonFileBytes, are
// refused before JUCE sees them.

// Far deeper than any preset or settings file.
constexpr int maxJsonNesting = 64;

// Far more than the factory catalogue, the largest JSON text the plug-in reads,
// holds (a few hundred); a preset or settings file holds about ten.
constexpr int maxJsonMembers = 4096;

// Far larger than any preset (its source alone is limited to 64 KB).
constexpr juce::int64 maxJsonFileBytes = 4 * 1024 * 1024;

// True when the text's arrays and objects nest at most maxJsonNesting deep.
// Brackets inside strings do not count.
bool isJsonNestingWithinLimit(const juce::String& text);

// True when the text's objects hold at most maxJsonMembers members in all,
// counted as the colons outside strings.
bool isJsonMemberCountWithinLimit(const juce::String& text);

// juce::JSON::parse of the text, or a void var when the text is not JSON,
// nests too deeply or holds too many members.
juce::var parseJsonText(const juce::String& text);

// parseJsonText of the bytes read as UTF-8, after a byte-order mark if there is
// one, with ill-formed parts read as U+FFFD.
juce::var parseJsonBytes(const juce::MemoryBlock& bytes);

// The file's bytes, or false when the file is missing, unreadable, not a
// regular file or larger than maxJsonFileBytes.
bool loadJsonFileBytes(const juce::File& file, juce::MemoryBlock& bytes);

// parseJsonBytes of the file's bytes, or a void var when loadJsonFileBytes
// refuses the file.
juce::var readJsonFile(const juce::File& file);
