#include "core/JsonReader.h"

#include <filesystem>

bool isJsonNestingWithinLimit(const juce::String& text)
{
    int depth = 0;
    bool inString = false;

    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const char c = *p;

        if (inString)
        {
            if (c == '\\')
            {
                if (p[1] == 0)
                    break;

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
            if (++depth > maxJsonNesting)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            --depth;
        }
    }

    return true;
}

juce::var parseJsonText(const juce::String& text)
{
    if (!isJsonNestingWithinLimit(text))
        return {};

    juce::var result;

    if (juce::JSON::parse(text, result).failed())
        return {};

    return result;
}

juce::var readJsonFile(const juce::File& file)
{
    // Only regular files: reading a pipe or a device could block forever.
    std::error_code error;

    if (!std::filesystem::is_regular_file(std::filesystem::u8path(file.getFullPathName().toRawUTF8()), error))
        return {};

    if (file.getSize() > maxJsonFileBytes)
        return {};

    return parseJsonText(file.loadFileAsString());
}
