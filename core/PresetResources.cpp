#include "core/PresetResources.h"

#include <PresetData.h>

#include <cstring>

const int presetResourceCount = ZelvorinPresetData::namedResourceListSize;
const char* const* const presetResourceNames = ZelvorinPresetData::namedResourceList;
const char* const* const presetResourceFileNames = ZelvorinPresetData::originalFilenames;

namespace
{
// The index of the first entry whose name in the table equals name, or -1.
int indexIn(const char* const* table, const char* name)
{
    if (name == nullptr)
        return -1;

    for (int i = 0; i < presetResourceCount; ++i)
        if (std::strcmp(table[i], name) == 0)
            return i;

    return -1;
}

// The generated lookup selects by a hash of the name alone, so it is asked only
// for names confirmed in the table: an unknown name whose hash happens to match
// a resource gets nothing rather than the wrong file.
const char* resourceAt(int index, int& size)
{
    size = 0;

    if (index < 0)
        return nullptr;

    auto* data = ZelvorinPresetData::getNamedResource(presetResourceNames[index], size);

    if (data == nullptr)
        size = 0;

    return data;
}
} // namespace

const char* findPresetResource(const char* resourceName, int& size)
{
    return resourceAt(indexIn(presetResourceNames, resourceName), size);
}

const char* presetResourceFileName(const char* resourceName)
{
    const auto index = indexIn(presetResourceNames, resourceName);
    return index >= 0 ? presetResourceFileNames[index] : nullptr;
}

juce::String readEmbeddedText(const juce::String& fileName)
{
    int size = 0;
    auto* data = resourceAt(indexIn(presetResourceFileNames, fileName.toRawUTF8()), size);

    if (data == nullptr || size <= 0)
        return {};

    return juce::String::fromUTF8(data, size);
}
