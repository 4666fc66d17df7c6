/*
 * Bounds JSON text with a cheap scan before JUCE parses it. A file passes through
 * loadJsonFileBytes, parseJsonBytes and parseJsonText in turn: its size is checked first, then its
 * bytes become text, then the counts from measureJson are held against the limits. No state is
 * kept between calls, and isJsonTextWithinLimits applies the same bounds without parsing.
 */
#include "core/JsonReader.h"

#include "core/TextBytes.h"

#include <algorithm>
#include <filesystem>

namespace
{
struct JsonExtent
{
    int deepest = 0;
    int members = 0;
    // Starts at one because commas only separate: "[1,[2,3]]" has two commas and counts as three
    // values.
    int values = 1;
};

// One pass over the text: how deep its arrays and objects nest, how many
// object members and how many values it holds. Brackets, colons and commas
// inside strings do not count.
JsonExtent measureJson(const juce::String& text)
{
    JsonExtent extent;
    int depth = 0;
    bool inString = false;

    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const char c = *p;

        if (inString)
        {
            if (c == '\\')
            {
                // A text that ends in a backslash stops here, since the skip below would step over
                // the terminating zero.
                if (p[1] == 0)
                    break;

                // Skips the escaped character, so an escaped quote does not end the string.
                ++p;
            }
            else if (c == '"')
            {
                inString = false;
            }
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            extent.deepest = std::max(extent.deepest, ++depth);
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            // Only closers with an open bracket count: "]][[" still measures two deep, where a
            // negative depth would hide the nesting that follows.
            --depth;
        }
        else if (c == ':')
        {
            ++extent.members;
        }
        else if (c == ',')
        {
            ++extent.values;
        }
    }

    return extent;
}
} // namespace

bool isJsonNestingWithinLimit(const juce::String& text)
{
    return measureJson(text).deepest <= maxJsonNesting;
}

bool isJsonMemberCountWithinLimit(const juce::String& text)
{
    return measureJson(text).members <= maxJsonMembers;
}

juce::var parseJsonText(const juce::String& text, const JsonLimits& limits)
{
    const auto extent = measureJson(text);

    if (extent.deepest > maxJsonNesting || extent.members > maxJsonMembers ||
        extent.values > limits.maxValues)
        return {};

    juce::var result;

    // A failed parse gives a void var, whatever the parser left in result.
    if (juce::JSON::parse(text, result).failed())
        return {};

    return result;
}

bool isJsonTextWithinLimits(const juce::String& text, const JsonLimits& limits)
{
    if ((juce::int64)text.getNumBytesAsUTF8() > limits.maxBytes)
        return false;

    const auto extent = measureJson(text);
    return extent.deepest <= maxJsonNesting && extent.members <= maxJsonMembers &&
           extent.values <= limits.maxValues;
}

juce::var parseJsonBytes(const juce::MemoryBlock& bytes, const JsonLimits& limits)
{
    // The bytes, not JUCE's String of them: a file may hold ill-formed UTF-8.
    std::string_view text(static_cast<const char*>(bytes.getData()), bytes.getSize());
    if (text.substr(0, 3) == "\xef\xbb\xbf")
        text.remove_prefix(3);
    return parseJsonText(textFromUtf8(text), limits);
}

bool loadJsonFileBytes(const juce::File& file, juce::MemoryBlock& bytes, const JsonLimits& limits)
{
    // Emptied first, so a file refused below leaves none of the caller's earlier bytes behind.
    bytes.reset();

    // Only regular files: reading a pipe or a device could block forever.
    std::error_code error;

    // With the error_code overload a missing file gives false instead of an exception.
    if (!std::filesystem::is_regular_file(std::filesystem::u8path(file.getFullPathName().toRawUTF8()), error))
        return false;

    if (file.getSize() > limits.maxBytes)
        return false;

    return file.loadFileAsData(bytes);
}

juce::var readJsonFile(const juce::File& file, const JsonLimits& limits)
{
    juce::MemoryBlock bytes;
    if (!loadJsonFileBytes(file, bytes, limits))
        return {};
    return parseJsonBytes(bytes, limits);
}
