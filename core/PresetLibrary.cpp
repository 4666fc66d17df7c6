#include "core/PresetLibrary.h"

#include "core/JsonReader.h"
#include "core/JsonWriter.h"
#include "core/PresetResources.h"

#include <algorithm>

namespace
{
constexpr const char* factoryPrefix = "factory:";
constexpr const char* userPrefix = "user:";
constexpr const char* presetExtension = ".zelvorin";
constexpr const char* settingsFileName = "settings.json";
constexpr const char* untitledName = "Untitled";
constexpr const char* fallbackEffectName = "New effect";

constexpr int maxFileNameLength = 120;
constexpr size_t maxFileNameBytes = 255;

// Numbered copies of one name are tried up to this count.
constexpr int maxCopyNumber = 10000;

juce::File settingsFile()
{
    return getSettingsFolder().getChildFile(settingsFileName);
}

juce::StringArray textsOf(const juce::var& value)
{
    juce::StringArray texts;

    if (auto* array = value.getArray())
        for (const auto& item : *array)
            texts.add(item.toString());

    return texts;
}

int tourCountInFile()
{
    return (int)readJsonFile(settingsFile()).getProperty("howItWorksShown", 0);
}

// Cuts whole characters off the end until the UTF-8 text fits.
juce::String limitBytes(juce::String text, size_t maxBytes)
{
    while (text.getNumBytesAsUTF8() > maxBytes)
        text = text.dropLastCharacters(1);

    return text;
}
} // namespace

juce::String makeSafeFileName(const juce::String& name, int copyNumber)
{
    juce::String tidy;

    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        const bool unsafe = juce::String("/\\:*?\"<>|").containsChar(c) || c < 0x20 || c == 0x7f;
        tidy << (unsafe ? juce::juce_wchar(' ') : c);
    }

    tidy = tidy.trim();

    while (tidy.startsWithChar('.'))
        tidy = tidy.substring(1).trim();

    if (tidy.isEmpty())
        tidy = untitledName;
    else
        tidy = tidy.substring(0, maxFileNameLength);

    const auto suffix =
        (copyNumber > 1 ? " (" + juce::String(copyNumber) + ")" : juce::String()) + presetExtension;
    return limitBytes(tidy, maxFileNameBytes - suffix.getNumBytesAsUTF8()) + suffix;
}

const juce::StringArray& getCategoryNames()
{
    static const juce::StringArray names{"Space", "Echo",   "Movement", "Drive",
                                         "Lo-fi", "Rhythm", "Dynamics", "Weird"};
    return names;
}

const juce::StringArray& getUseOnNames()
{
    static const juce::StringArray names{"Drums", "Vocals", "Bass", "Synths", "Guitar", "Mix bus"};
    return names;
}

PresetLibrary::PresetLibrary()
{
    auto lines = readEmbeddedText("effect-names.txt").replace("\r\n", "\n").replaceCharacter('\r', '\n');

    for (const auto& line : juce::StringArray::fromTokens(lines, "\n", ""))
        if (const auto name = line.trim(); name.isNotEmpty())
            effectNames.add(name);

    loadFactoryPresets();
    loadSettings();
    scanUserPresets();
}

std::vector<PresetInfo> PresetLibrary::parseFactoryCatalogue(const juce::String& catalogueText)
{
    std::vector<PresetInfo> presets;
    const auto entries = parseJsonText(catalogueText).getProperty("presets", {});

    if (!entries.isArray())
        return presets;

    for (const auto& entry : *entries.getArray())
    {
        PresetInfo preset;
        preset.id = factoryPrefix + entry.getProperty("id", {}).toString();
        preset.name = entry.getProperty("name", {}).toString();
        preset.category = entry.getProperty("category", {}).toString();
        preset.description = entry.getProperty("description", {}).toString();
        preset.request = entry.getProperty("request", {}).toString();
        preset.uses = textsOf(entry.getProperty("uses", {}));
        preset.isFactory = true;
        presets.push_back(preset);
    }

    const auto& categories = getCategoryNames();
    std::stable_sort(presets.begin(), presets.end(),
                     [&categories](const PresetInfo& a, const PresetInfo& b)
                     { return categories.indexOf(a.category) < categories.indexOf(b.category); });

    return presets;
}

void PresetLibrary::loadFactoryPresets()
{
    factoryPresets = parseFactoryCatalogue(readEmbeddedText("presets.json"));
}

void PresetLibrary::scanUserPresets()
{
    std::vector<PresetInfo> userPresets;
    const auto folder = getPresetsFolder();

    if (folder.isDirectory())
    {
        const auto files =
            folder.findChildFiles(juce::File::findFiles, false, juce::String("*") + presetExtension,
                                  juce::File::FollowSymlinks::yes);

        for (const auto& file : files)
        {
            const auto content = readJsonFile(file);

            if (content.getDynamicObject() == nullptr)
                continue;

            PresetInfo preset;
            preset.id = userPrefix + file.getFileName();
            preset.file = file;
            preset.modified = file.getLastModificationTime();
            preset.name = content.getProperty("name", file.getFileNameWithoutExtension()).toString();
            preset.category = content.getProperty("category", {}).toString();
            preset.request = content.getProperty("request", {}).toString();
            preset.description = preset.category.isNotEmpty()
                                     ? "Your preset, made from a " + preset.category + " preset."
                                     : juce::String("Your preset.");
            preset.uses = textsOf(content.getProperty("uses", {}));
            preset.isFactory = false;
            userPresets.push_back(preset);
        }
    }

    // Newest first; the file name only breaks ties, so the order is stable.
    std::sort(userPresets.begin(), userPresets.end(),
              [](const PresetInfo& a, const PresetInfo& b)
              {
                  if (a.modified != b.modified)
                      return a.modified > b.modified;

                  return a.file.getFileName() < b.file.getFileName();
              });

    userPresets.insert(userPresets.end(), factoryPresets.begin(), factoryPresets.end());
    allPresets = std::move(userPresets);
}

const PresetInfo* PresetLibrary::findPreset(const juce::String& id) const
{
    for (const auto& preset : allPresets)
        if (preset.id == id)
            return &preset;

    return nullptr;
}

juce::var PresetLibrary::getPresetJson(const PresetInfo& preset) const
{
    if (!preset.isFactory)
        return readJsonFile(preset.file);

    const auto source = readEmbeddedText(preset.id.replace(factoryPrefix, "") + ".dsp");

    if (source.isEmpty())
        return {};

    juce::Array<juce::var> uses;

    for (const auto& use : preset.uses)
        uses.add(use);

    auto* object = new juce::DynamicObject();
    object->setProperty("schemaVersion", 2);
    object->setProperty("name", preset.name);
    object->setProperty("category", preset.category);
    object->setProperty("request", preset.request);
    object->setProperty("source", source);
    object->setProperty("uses", uses);
    return juce::var(object);
}

juce::String PresetLibrary::makeUniqueName(const juce::String& name, const juce::String& ignoreId) const
{
    auto base = juce::StringArray::fromTokens(name, " \t\r\n", "");
    base.removeEmptyStrings(false);
    auto tidy = base.joinIntoString(" ").substring(0, maxNameLength);

    if (tidy.isEmpty())
        tidy = untitledName;

    const auto collides = [this, &ignoreId](const juce::String& candidate)
    {
        return std::any_of(allPresets.begin(), allPresets.end(),
                           [&](const PresetInfo& preset)
                           { return preset.id != ignoreId && preset.name.equalsIgnoreCase(candidate); });
    };

    if (!collides(tidy))
        return tidy;

    // "Warm Glue 2" numbers on from "Warm Glue"; "Take 5x" is a name of its own.
    auto stem = tidy;
    const auto lastSpace = tidy.lastIndexOfChar(' ');

    if (lastSpace >= 0 && tidy.substring(lastSpace + 1).containsOnly("0123456789"))
        stem = tidy.substring(0, lastSpace);

    for (int n = 2;; ++n)
    {
        const auto candidate = stem + " " + juce::String(n);

        if (!collides(candidate))
            return candidate;
    }
}

juce::String PresetLibrary::saveUserPreset(juce::var preset, const juce::String& name, juce::String& error)
{
    scanUserPresets();
    const auto finalName = makeUniqueName(name, {});
    const auto folder = getPresetsFolder();

    if (!folder.createDirectory())
    {
        error = PresetErrors::cannotMakeFolder;
        return {};
    }

    // The caller's object stays as it was.
    preset = preset.clone();

    if (auto* object = preset.getDynamicObject())
        object->setProperty("name", finalName);

    // A file of this name without a listed preset (say, a damaged one) is
    // kept; the new preset gets a numbered file beside it.
    auto file = folder.getChildFile(makeSafeFileName(finalName));

    for (int n = 2; file.exists() && n <= maxCopyNumber; ++n)
        file = folder.getChildFile(makeSafeFileName(finalName, n));

    if (file.exists() || !writeJsonFile(file, preset))
    {
        error = PresetErrors::cannotWrite;
        return {};
    }

    scanUserPresets();
    return userPrefix + file.getFileName();
}

bool PresetLibrary::renameUserPreset(const juce::String& id, const juce::String& newName,
                                     juce::String& finalName, juce::String& error)
{
    scanUserPresets();
    const auto* preset = findPreset(id);

    if (preset == nullptr || preset->isFactory)
    {
        error = PresetErrors::onlyOwnRenamed;
        return false;
    }

    const auto current = preset->file;
    auto content = readJsonFile(current);
    auto* object = content.getDynamicObject();

    if (object == nullptr)
    {
        error = PresetErrors::damagedFile;
        return false;
    }

    finalName = makeUniqueName(newName, id);
    object->setProperty("name", finalName);

    // A name that differs from the file's only in letter case keeps the file
    // (and so the id and the favourite); any other existing file is someone
    // else's preset and is never replaced.
    juce::File target;

    for (int n = 1; n <= maxCopyNumber; ++n)
    {
        const auto candidate = current.getSiblingFile(makeSafeFileName(finalName, n));

        if (candidate.getFileName().equalsIgnoreCase(current.getFileName()))
        {
            target = current;
            break;
        }

        if (!candidate.exists())
        {
            target = candidate;
            break;
        }
    }

    if (target == juce::File() || !writeJsonFile(current, content) ||
        (target != current && !moveFileWithoutReplacing(current, target)))
    {
        error = PresetErrors::cannotRename;
        return false;
    }

    const auto newId = userPrefix + target.getFileName();
    const bool wasFavourite = favourites.contains(id);
    scanUserPresets();

    if (wasFavourite && newId != id)
    {
        favourites.removeString(id);
        favourites.add(newId);
        saveSettings();
    }

    return true;
}

bool PresetLibrary::deleteUserPreset(const juce::String& id, juce::String& error)
{
    const auto* preset = findPreset(id);

    if (preset == nullptr || preset->isFactory)
    {
        error = PresetErrors::onlyOwnDeleted;
        return false;
    }

    const auto file = preset->file;
    const bool deleteOutright = isPresetsFolderOverridden();

    // When the Trash fails the file stays: deleting it anyway would lose a
    // preset that the musician expects to find in the Trash.
    if (deleteOutright)
        file.deleteFile();
    else
        moveFileToTrash(file);

    if (file.exists())
    {
        error = deleteOutright ? PresetErrors::cannotDelete : PresetErrors::cannotTrash;
        return false;
    }

    favourites.removeString(id);
    saveSettings();
    scanUserPresets();
    return true;
}

void PresetLibrary::setFavourite(const juce::String& id, bool favourite)
{
    if (favourite)
        favourites.addIfNotAlreadyThere(id);
    else
        favourites.removeString(id);

    saveSettings();
}

void PresetLibrary::loadSettings()
{
    const auto settings = readJsonFile(settingsFile());

    favourites.addArray(textsOf(settings.getProperty("favourites", {})));
    look = settings.getProperty("look", "disc").toString();
    howItWorksShown = (int)settings.getProperty("howItWorksShown", 0);

    const auto drawing = settings.getProperty("drawing", {});

    if (drawing.getDynamicObject() != nullptr)
    {
        // Each missing key keeps its default.
        DrawingSettings loaded;
        loaded.resolution = (float)(double)drawing.getProperty("resolution", loaded.resolution);
        loaded.fps = (int)drawing.getProperty("fps", loaded.fps);
        loaded.still = (bool)drawing.getProperty("still", loaded.still);
        publishDrawingSettings(loaded);
    }
}

void PresetLibrary::saveSettings()
{
    juce::Array<juce::var> favouriteList;

    for (const auto& id : favourites)
        favouriteList.add(id);

    const auto drawingSettings = getDrawingSettings();
    auto* drawing = new juce::DynamicObject();
    drawing->setProperty("resolution", (double)drawingSettings.resolution);
    drawing->setProperty("fps", drawingSettings.fps);
    drawing->setProperty("still", drawingSettings.still);

    // The tour count never goes down when several instances share the file.
    auto* settings = new juce::DynamicObject();
    settings->setProperty("favourites", favouriteList);
    settings->setProperty("look", look);
    settings->setProperty("howItWorksShown", std::max(howItWorksShown, tourCountInFile()));
    settings->setProperty("drawing", juce::var(drawing));

    getSettingsFolder().createDirectory();
    writeJsonFile(settingsFile(), juce::var(settings));
}

void PresetLibrary::setLook(const juce::String& key)
{
    look = key;
    saveSettings();
}

void PresetLibrary::setDrawing(DrawingSettings settings)
{
    publishDrawingSettings(settings);
    saveSettings();
}

int PresetLibrary::getHowItWorksShown() const
{
    return std::max(howItWorksShown, tourCountInFile());
}

void PresetLibrary::markHowItWorksShown()
{
    howItWorksShown = getHowItWorksShown() + 1;
    saveSettings();
}

juce::String PresetLibrary::pickEffectName() const
{
    const auto name = effectNames.isEmpty()
                          ? juce::String(fallbackEffectName)
                          : effectNames[juce::Random::getSystemRandom().nextInt(effectNames.size())];
    return makeUniqueName(name, {});
}
