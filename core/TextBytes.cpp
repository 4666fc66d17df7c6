#include "core/TextBytes.h"

#include "pipeline/Utf8Text.h"

#include <cstring>

juce::String textFromUtf8(std::string_view bytes)
{
    const auto text = zelvorin::wellFormedText(bytes);
    return juce::String::fromUTF8(text.data(), (int)text.size());
}

juce::String wellFormed(const juce::String& text)
{
    // The raw bytes up to the terminating zero. String's own length functions
    // step by lead bytes, and so can step past the end of an ill-formed text.
    const char* raw = text.toRawUTF8();
    const std::string_view bytes(raw, std::strlen(raw));
    return zelvorin::isWellFormedText(bytes) ? text : textFromUtf8(bytes);
}
