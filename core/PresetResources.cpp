#include "core/PresetResources.h"

#include <PresetData.h>

#include <cstring>

const int presetResourceCount = ZelvorinPresetData::namedResourceListSize;
const char* const* const presetResourceNames = ZelvorinPresetData::namedResourceList;
const char* const* const presetResourceFileNames = ZelvorinPresetData::originalFilenames;

const char* findPresetResource(const char* resourceName, int& size)
{
    size = 0;

    if (resourceName == nullptr || *resourceName == 0)
        return nullptr;

    // The generated lookup selects by a hash of the name alone; confirm the
    // name itself, so an unknown name whose hash happens to match a resource
    // gets nothing rather than the wrong file.
    for (int i = 0; i < presetResourceCount; ++i)
    {
        if (std::strcmp(presetResourceNames[i], resourceName) == 0)
        {
            auto* data = ZelvorinPresetData::getNamedResource(resourceName, size);

            if (data == nullptr)
                size = 0;

            return data;
        }
    }

    return nullptr;
}

const char* presetResourceFileName(const char* resourceName)
{
    if (resourceName == nullptr)
        return nullptr;

    for (int i = 0; i < presetResourceCount; ++i)
        if (std::strcmp(presetResourceNames[i], resourceName) == 0)
            return presetResourceFileNames[i];

    return nullptr;
}

juce::String readEmbeddedText(const juce::String& fileName)
{
    auto* wanted = fileName.toRawUTF8();

    for (int i = 0; i < presetResourceCount; ++i)
    {
        if (std::strcmp(presetResourceFileNames[i], wanted) != 0)
            continue;

        int size = 0;
        auto* data = findPresetResource(presetResourceNames[i], size);

        if (data == nullptr || size <= 0)
            return {};

        return juce::String::fromUTF8(data, size);
    }

    return {};
}
