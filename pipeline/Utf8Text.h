#pragma once

#include <string>
#include <string_view>

namespace zelvorin
{
// Where bytes from outside become text (the clipboard, a preset file, a saved
// state, a paste into a text box), they pass through here first, so that every
// later step reads, shows, builds and saves the same characters. JUCE's strings
// keep ill-formed bytes as they are and then step over them by their lead byte,
// which cuts texts short and reads past their end.

// True when the bytes are well-formed UTF-8 and hold no zero byte: no stray
// continuation byte, no sequence cut short, no overlong form, no surrogate and
// nothing beyond U+10FFFF.
bool isWellFormedText(std::string_view bytes);

// The bytes with each ill-formed part replaced by U+FFFD, one per longest part
// that could have begun a character (as Unicode recommends), and each zero byte
// too. Well-formed bytes come back unchanged.
std::string wellFormedText(std::string_view bytes);

// The number of bytes at the start of a well-formed text that hold at most
// maxBytes bytes and end on a whole character.
size_t wholeCharactersWithin(std::string_view text, size_t maxBytes);
} // namespace zelvorin
