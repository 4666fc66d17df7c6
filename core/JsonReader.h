#pragma once

#include <juce_core/juce_core.h>

#include <limits>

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

// A reader that knows what its files hold can bound them further: JUCE's
// parser takes about a quarter of a microsecond for each value and tens of
// milliseconds for each few megabytes of text, so a file of millions of small
// numbers, or of a few long texts, would hold a scan of many files up. Values
// are counted as the commas outside strings, plus one.
struct JsonLimits
{
    juce::int64 maxBytes = maxJsonFileBytes;
    int maxValues = std::numeric_limits<int>::max();
};

// juce::JSON::parse of the text, or a void var when the text is not JSON,
// nests too deeply or holds too many members or values.
juce::var parseJsonText(const juce::String& text, const JsonLimits& limits = {});

// True when a file of the text would be read: its UTF-8 fits in the limit's
// bytes and the text is within the limits above. Writers check what they write
// against it, so that they never write a file their reader refuses.
bool isJsonTextWithinLimits(const juce::String& text, const JsonLimits& limits = {});

// parseJsonText of the bytes read as UTF-8, after a byte-order mark if there is
// one, with ill-formed parts read as U+FFFD.
juce::var parseJsonBytes(const juce::MemoryBlock& bytes, const JsonLimits& limits = {});

// The file's bytes, or false when the file is missing, unreadable, not a
// regular file or larger than the limit's bytes.
bool loadJsonFileBytes(const juce::File& file, juce::MemoryBlock& bytes, const JsonLimits& limits = {});

// parseJsonBytes of the file's bytes, or a void var when loadJsonFileBytes
// refuses the file.
juce::var readJsonFile(const juce::File& file, const JsonLimits& limits = {});
