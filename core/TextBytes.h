#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

// Bytes from outside as a String, with every ill-formed UTF-8 part and zero byte
// replaced by U+FFFD (see pipeline/Utf8Text.h). JUCE's String::fromUTF8 keeps
// such bytes, and the String then misreads itself.
juce::String textFromUtf8(std::string_view bytes);

// A String that may have been made from raw bytes elsewhere (JUCE's own
// clipboard, its JSON parser's "\uD800" escapes), made well-formed the same way.
// A well-formed String comes back as it is.
juce::String wellFormed(const juce::String& text);
