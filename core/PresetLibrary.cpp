#include "core/PresetLibrary.h"

#include "core/JsonReader.h"
#include "core/JsonWriter.h"
#include "core/PresetResources.h"
#include "core/SharedFiles.h"
#include "core/UserFolders.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_set>

namespace
{
constexpr const char* factoryPrefix = "factory:";
constexpr const char* userPrefix = "user:";
constexpr const char* presetExtension = ".zelvorin";
constexpr const char* settingsFileName = "settings.json";
constexpr const char* untitledName = "Untitled";
constexpr const char* fallbackEffectName = "New effect";

// Said once in the host's log; the settings then live in memory only.
juce::String settingsNotWritten(const juce::File& file)
{
    return "Zelvorin couldn't write its settings file " + juce::String::fromUTF8("\xe2\x80\x9c") +
           file.getFullPathName() + juce::String::fromUTF8("\xe2\x80\x9d") +
           ". Changes to the settings last until the host closes.";
}

// Said when an instance closes with changes that another program kept from
// the file until the end.
juce::String settingsNotKept(const juce::File& file)
{
    return "Zelvorin couldn't write its settings file " + juce::String::fromUTF8("\xe2\x80\x9c") +
           file.getFullPathName() + juce::String::fromUTF8("\xe2\x80\x9d") +
           " while another program held it. The last changes to the settings were not kept.";
}

constexpr int maxFileNameLength = 120;
// A file name and its temporary file's name both fit the usual 255 bytes.
constexpr size_t maxFileNameBytes = 255 - temporaryNameExtraBytes;

// Numbered copies of one name are tried up to this count.
constexpr int maxCopyNumber = 10000;

// A file read this long after its last change has a stamp that tells any later
// change: longer than the coarsest timestamps of the usual file systems (FAT's
// two seconds).
constexpr juce::int64 settledAfterMs = 3000;

// Another instance holds the presets folder's lock for one save or rename:
// milliseconds. A holder that takes longer is stuck, and a save goes on
// without it.
constexpr auto presetsLockWait = std::chrono::seconds(3);

// Another instance holds the settings folder's lock for one read or write of
// settings.json: milliseconds. Waiting for it stays well within the 100 ms a
// musician notices; a change that cannot wait that long is written later.
constexpr auto settingsLockWait = std::chrono::milliseconds(50);

// A reader waits for the writers that hold the lock: on a FUSE file system
// one write takes tens of milliseconds, and several instances writing in turn
// can keep a reader waiting for a few of them. A holder that keeps the lock
// longer than this is stuck.
constexpr auto settingsReadLockWait = std::chrono::seconds(1);

// How often a change left for later tries the lock again, without waiting.
constexpr int settingsRetryMs = 100;

juce::File settingsFile()
{
    return getSettingsFolder().getChildFile(settingsFileName);
}

// The look and the drawing the musician chose in this process, in any of its
// instances, that no write has put into a settings file yet. Only these are
// written over what the file holds: a choice made in another host since stays.
struct UnwrittenChoices
{
    std::optional<juce::String> look;
    std::optional<DrawingSettings> drawing;
    int number = 0; // of the latest choice, so a write forgets only what it wrote
};

std::mutex choicesMutex;
std::map<juce::String, UnwrittenChoices> choicesByFile; // by the settings file's path

UnwrittenChoices getUnwrittenChoices()
{
    const std::lock_guard<std::mutex> lock(choicesMutex);
    const auto found = choicesByFile.find(settingsFile().getFullPathName());
    return found != choicesByFile.end() ? found->second : UnwrittenChoices();
}

template <typename Choose> void addChoice(Choose&& choose)
{
    const std::lock_guard<std::mutex> lock(choicesMutex);
    auto& choices = choicesByFile[settingsFile().getFullPathName()];
    choose(choices);
    ++choices.number;
}

// After a write that held the choices: unless a choice came since, none is left.
void forgetWrittenChoices(const UnwrittenChoices& written)
{
    const std::lock_guard<std::mutex> lock(choicesMutex);
    const auto found = choicesByFile.find(settingsFile().getFullPathName());

    if (found != choicesByFile.end() && found->second.number == written.number)
        choicesByFile.erase(found);
}

juce::StringArray textsOf(const juce::var& value)
{
    juce::StringArray texts;

    if (auto* array = value.getArray())
        for (const auto& item : *array)
            texts.add(item.toString());

    return texts;
}

bool isTextValue(const juce::var& value)
{
    return value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool();
}

// Newest first; the file name (in the id, which is made of it) only breaks
// ties, so the order is stable.
bool listsBefore(const PresetInfo& a, const PresetInfo& b)
{
    if (a.modified != b.modified)
        return a.modified > b.modified;

    return a.id < b.id;
}

// Two entries of one file that the lists show alike.
bool listsAlike(const PresetInfo& a, const PresetInfo& b)
{
    return a.id == b.id && a.modified == b.modified && a.name == b.name && a.category == b.category &&
           a.request == b.request && a.uses == b.uses;
}

// Each key missing from the object keeps its default.
DrawingSettings drawingFromJson(const juce::var& drawing)
{
    DrawingSettings loaded;
    loaded.resolution = (float)(double)drawing.getProperty("resolution", loaded.resolution);
    loaded.fps = (int)drawing.getProperty("fps", loaded.fps);
    loaded.still = (bool)drawing.getProperty("still", loaded.still);
    return loaded;
}

// The longest start of the text, in whole characters, whose UTF-8 fits.
juce::String limitBytes(const juce::String& text, size_t maxBytes)
{
    size_t bytes = 0;
    int characters = 0;

    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p, ++characters)
    {
        bytes += juce::CharPointer_UTF8::getBytesRequiredFor(*p);

        if (bytes > maxBytes)
            return text.substring(0, characters);
    }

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

PresetLibrary::~PresetLibrary()
{
    stopTimer();

    // A change still waiting gets a last chance; one lost is said so.
    if (settingsWaiting && !writeSettings(settingsLockWait))
        juce::Logger::writeToLog(settingsNotKept(settingsFile()));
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
    const auto folder = getPresetsFolder();
    const auto now = juce::Time::currentTimeMillis();
    bool changed = ++scanNumber == 1;

    // Thousands of presets are read once; later scans read only the files
    // whose stamps changed, and those that had changed just before they were
    // read.
    for (const auto& [file, stamp] : listStampedFiles(folder, presetExtension))
    {
        auto& entry = scannedFiles[file.getFullPathName()];

        if (!entry.settled || entry.stamp != stamp)
        {
            entry.stamp = stamp;
            entry.settled = now - stamp.modifiedNs / 1000000 > settledAfterMs;
            const auto content = readJsonFile(file, presetFileLimits);
            const bool listed = content.getDynamicObject() != nullptr;
            auto preset = listed ? describeUserPreset(file, content) : PresetInfo();
            changed = changed || listed != entry.listed || !listsAlike(preset, entry.preset);
            entry.listed = listed;
            entry.preset = std::move(preset);
        }

        entry.lastSeen = scanNumber;
    }

    for (auto entry = scannedFiles.begin(); entry != scannedFiles.end();)
    {
        if (entry->second.lastSeen == scanNumber)
        {
            ++entry;
            continue;
        }

        changed = changed || entry->second.listed;
        entry = scannedFiles.erase(entry);
    }

    // The same files as last time list as they did.
    if (!changed)
        return;

    std::vector<PresetInfo> userPresets;
    userPresets.reserve(scannedFiles.size() + factoryPresets.size());

    for (const auto& [path, entry] : scannedFiles)
        if (entry.listed)
            userPresets.push_back(entry.preset);

    std::sort(userPresets.begin(), userPresets.end(), listsBefore);

    userPresets.insert(userPresets.end(), factoryPresets.begin(), factoryPresets.end());
    allPresets = std::move(userPresets);
}

PresetInfo PresetLibrary::describeUserPreset(const juce::File& file, const juce::var& json)
{
    PresetInfo preset;
    preset.id = userPrefix + file.getFileName();
    preset.file = file;
    preset.modified = file.getLastModificationTime();
    preset.name = presetName(json, file.getFileNameWithoutExtension());
    preset.category = presetText(json.getProperty("category", {}), maxLabelLength);
    preset.request = presetText(json.getProperty("request", {}), maxRequestLength);
    preset.description = preset.category.isNotEmpty()
                             ? "Your preset, made from a " + preset.category + " preset."
                             : juce::String("Your preset.");
    preset.uses = presetUses(json.getProperty("uses", {}));
    preset.isFactory = false;
    return preset;
}

juce::String PresetLibrary::presetText(const juce::var& value, int maxLength)
{
    if (!isTextValue(value))
        return {};

    // Cut before anything else looks at a long text.
    const auto text = value.toString();
    return text.length() > maxLength ? text.substring(0, maxLength) : text;
}

juce::String PresetLibrary::presetName(const juce::var& json, const juce::String& fallback)
{
    const auto name = json.getProperty("name", {});
    return presetText(name.isString() ? name : juce::var(fallback), maxNameLength);
}

juce::StringArray PresetLibrary::presetUses(const juce::var& value)
{
    juce::StringArray uses;

    if (const auto* array = value.getArray())
        for (const auto& item : *array)
            if (uses.size() < maxUses && isTextValue(item))
                uses.add(presetText(item, maxLabelLength));

    return uses;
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
        return readJsonFile(preset.file, presetFileLimits);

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

    // One pass over the library, then one look-up per candidate: the names
    // compare ignoring case as equalsIgnoreCase does, through their upper case.
    std::unordered_set<juce::String> taken;
    taken.reserve(allPresets.size());

    for (const auto& preset : allPresets)
        if (preset.id != ignoreId)
            taken.insert(preset.name.toUpperCase());

    const auto collides = [&taken](const juce::String& candidate)
    { return taken.count(candidate.toUpperCase()) > 0; };

    if (!collides(tidy))
        return tidy;

    // "Warm Glue 2" numbers on from "Warm Glue"; "Take 5x" is a name of its own.
    auto stem = tidy;
    const auto lastSpace = tidy.lastIndexOfChar(' ');

    if (lastSpace >= 0 && tidy.substring(lastSpace + 1).containsOnly("0123456789"))
        stem = tidy.substring(0, lastSpace);

    for (int n = 2;; ++n)
    {
        // The number stays whole within the longest name a preset keeps; the
        // stem gives way, without a space left dangling before the number.
        const auto number = " " + juce::String(n);
        const auto candidate = stem.substring(0, maxNameLength - number.length()).trimEnd() + number;

        if (!collides(candidate))
            return candidate;
    }
}

PresetLibrary::Placement PresetLibrary::placePresetFile(juce::var& preset, const juce::String& name,
                                                        const juce::String& ignoreId,
                                                        const juce::File& folder, const juce::File& ownFile)
{
    Placement placement;
    juce::File temporary;
    int copyNumber = 1;

    for (int attempt = 0; attempt < maxCopyNumber; ++attempt)
    {
        if (const auto uniqueName = makeUniqueName(name, ignoreId); uniqueName != placement.name)
        {
            placement.name = uniqueName;
            copyNumber = 1;

            if (auto* object = preset.getDynamicObject())
                object->setProperty("name", placement.name);

            // Written again, a file read within the reader's limits can grow
            // past them (text made whole, deeper indentation): the library
            // would no longer list it, so it is not written.
            if (!isJsonTextWithinLimits(toJsonText(preset), presetFileLimits))
            {
                temporary.deleteFile();
                return placement;
            }

            temporary.deleteFile();
            temporary = writeJsonTemporary(folder.getChildFile(makeSafeFileName(placement.name)), preset);

            if (temporary == juce::File())
                return placement;
        }

        placement.file = folder.getChildFile(makeSafeFileName(placement.name, copyNumber));

        // A file name that differs from the preset's own only in letter case
        // keeps the file (and so the id and the favourite).
        if (ownFile != juce::File() && placement.file.getFileName().equalsIgnoreCase(ownFile.getFileName()))
        {
            placement.file = ownFile;
            placement.outcome = replaceExistingFile(temporary, ownFile);
        }
        else
        {
            placement.outcome = moveFileWithoutReplacing(temporary, placement.file);
        }

        if (placement.outcome != FileChange::nameTaken)
            break;

        // Someone else took the file name since the last scan: a preset of this
        // name numbers the name on, a file without one (say, a damaged file)
        // only the file name.
        scanUserPresets();

        if (makeUniqueName(name, ignoreId) == placement.name)
            ++copyNumber;
    }

    if (placement.outcome != FileChange::done)
        temporary.deleteFile();

    return placement;
}

juce::String PresetLibrary::saveUserPreset(juce::var preset, const juce::String& name, juce::String& error)
{
    const auto folder = getPresetsFolder();

    if (!makeFolder(folder))
    {
        error = isPresetsFolderOverridden() ? PresetErrors::cannotMakeFolderAt(folder)
                                            : PresetErrors::cannotMakeFolder;
        return {};
    }

    // One instance at a time checks and takes a name: names that differ only
    // in letter case are different file names, which no exclusive move keeps
    // apart.
    const FolderLock lock(folder, FolderLock::Access::exclusive, presetsLockWait);
    scanUserPresets();

    // The caller's object stays as it was.
    preset = preset.clone();
    const auto placement = placePresetFile(preset, name, {}, folder, {});

    if (placement.outcome != FileChange::done)
    {
        error = PresetErrors::cannotWrite;
        return {};
    }

    // The folder as the scan above found it, with the new preset where a scan
    // would list it: a second scan of thousands of files would hold the
    // message thread twice as long.
    const auto saved = describeUserPreset(placement.file, preset);
    auto& entry = scannedFiles[placement.file.getFullPathName()];
    entry = {}; // read again by the next scan, as any file that has just changed
    getFileStamp(placement.file, entry.stamp);
    entry.listed = true;
    entry.preset = saved;
    entry.lastSeen = scanNumber;
    allPresets.erase(std::remove_if(allPresets.begin(), allPresets.end(),
                                    [&saved](const PresetInfo& listed) { return listed.id == saved.id; }),
                     allPresets.end());
    const auto userEnd = std::find_if(allPresets.begin(), allPresets.end(),
                                      [](const PresetInfo& listed) { return listed.isFactory; });
    allPresets.insert(std::upper_bound(allPresets.begin(), userEnd, saved, listsBefore), saved);
    return saved.id;
}

bool PresetLibrary::renameUserPreset(const juce::String& id, const juce::String& newName,
                                     juce::String& finalName, juce::String& error)
{
    // A preset this list shows but the folder no longer holds was moved or
    // deleted by someone else since. The lock goes before the settings are
    // written: the settings folder may be this very folder, and its lock
    // would wait for this one.
    std::optional<FolderLock> lock;
    lock.emplace(getPresetsFolder(), FolderLock::Access::exclusive, presetsLockWait);
    const auto* listed = findPreset(id);
    const auto listedFile = listed != nullptr && !listed->isFactory ? listed->file : juce::File();
    scanUserPresets();
    const auto* preset = findPreset(id);

    if (preset == nullptr && listedFile != juce::File())
    {
        // A file that is still there but no longer lists is damaged.
        error = listedFile.existsAsFile() ? PresetErrors::damagedFile : PresetErrors::noLongerInFolder;
        return false;
    }

    if (preset == nullptr || preset->isFactory)
    {
        error = PresetErrors::onlyOwnRenamed;
        return false;
    }

    // One read: the content placed under the new name and the bytes compared
    // below must be the same version of the file.
    const auto current = preset->file;
    juce::MemoryBlock bytesRead;
    auto content = loadJsonFileBytes(current, bytesRead, presetFileLimits)
                       ? parseJsonBytes(bytesRead, presetFileLimits)
                       : juce::var();

    if (content.getDynamicObject() == nullptr)
    {
        error = current.existsAsFile() ? PresetErrors::damagedFile : PresetErrors::noLongerInFolder;
        return false;
    }

    auto placement = placePresetFile(content, newName, id, current.getParentDirectory(), current);
    finalName = placement.name;

    // The old file goes only once the new one is there, so the preset always
    // has a file. When someone else moved or deleted the old one meanwhile (or
    // saved another preset under its name), theirs stands and this rename is
    // undone.
    if (placement.outcome == FileChange::done && placement.file != current)
    {
        reachStep(Step::renameNewFilePlaced);
        const auto oldFile = removeIfUnchanged(current, bytesRead);

        // An old file left nowhere listed leaves the new one the only listed copy.
        if (oldFile != OldFile::removed && oldFile != OldFile::notListed)
            placement.file.deleteFile();

        if (oldFile != OldFile::removed)
            placement.outcome = oldFile == OldFile::theirsKept ? FileChange::fileMissing : FileChange::failed;
    }

    if (placement.outcome != FileChange::done)
    {
        error = placement.outcome == FileChange::fileMissing ? PresetErrors::noLongerInFolder
                                                             : PresetErrors::cannotRename;
        scanUserPresets();
        return false;
    }

    const auto newId = userPrefix + placement.file.getFileName();
    const bool wasFavourite = favourites.contains(id);
    scanUserPresets();
    lock.reset();

    if (wasFavourite && newId != id)
    {
        favourites.removeString(id);
        favourites.add(newId);
        saveSettings();
    }

    return true;
}

PresetLibrary::OldFile PresetLibrary::removeIfUnchanged(const juce::File& file,
                                                        const juce::MemoryBlock& bytes)
{
    // Compared where no one else writes: under a private name beside it. A
    // preset saved under the old name after this move is someone else's and
    // is never touched.
    juce::Random random;
    juce::File aside;
    auto outcome = FileChange::nameTaken;

    for (int attempt = 0; attempt < 8 && outcome == FileChange::nameTaken; ++attempt)
    {
        aside = file.getSiblingFile("." + file.getFileName() + "-" +
                                    juce::String::toHexString(random.nextInt()).paddedLeft('0', 8) + ".tmp");
        outcome = moveFileWithoutReplacing(file, aside);
    }

    if (outcome == FileChange::fileMissing)
        return OldFile::theirsKept;

    if (outcome != FileChange::done)
        return OldFile::putBack;

    reachStep(Step::renameOldFileSetAside);
    juce::MemoryBlock bytesNow;
    const bool readWhole = readSetAsideFile(aside, bytesNow);
    const bool unchanged = readWhole && bytesNow == bytes;

    if (unchanged && removeExistingFile(aside) == FileChange::done)
        return OldFile::removed;

    // Theirs (or one that cannot be removed) goes back; when its name has been
    // taken meanwhile, beside it under a numbered file name.
    const auto listedName = [&file](int copyNumber)
    {
        return copyNumber == 1
                   ? file
                   : file.getSiblingFile(makeSafeFileName(file.getFileNameWithoutExtension(), copyNumber));
    };

    auto movedBack = FileChange::nameTaken;

    for (int copyNumber = 1; copyNumber < maxCopyNumber && movedBack == FileChange::nameTaken; ++copyNumber)
        movedBack = moveFileWithoutReplacing(aside, listedName(copyNumber));

    if (movedBack == FileChange::done)
        return unchanged ? OldFile::putBack : OldFile::theirsKept;

    // Mine that cannot be moved back is the new file's preset: that one is listed.
    if (unchanged)
        return OldFile::removed;

    // Theirs that cannot be moved is written anew under a listed name, so that
    // nothing anyone made stays hidden. Theirs goes only once the copy holds
    // all of it: one that cannot be read whole, or that changed after it was
    // read (their writer still at it), stays where it is, and the rename
    // cannot finish.
    if (!readWhole)
        return OldFile::notListed;

    auto copied = FileChange::nameTaken;
    juce::File copy;

    for (int copyNumber = 1; copyNumber < maxCopyNumber && copied == FileChange::nameTaken; ++copyNumber)
    {
        copy = listedName(copyNumber);
        copied = writeNewFile(copy, bytesNow.getData(), bytesNow.getSize());
    }

    if (copied != FileChange::done)
        return OldFile::notListed;

    juce::MemoryBlock bytesAtCopy;

    if (!readSetAsideFile(aside, bytesAtCopy) || bytesAtCopy != bytesNow)
    {
        removeExistingFile(copy);
        return OldFile::notListed;
    }

    removeExistingFile(aside);
    return OldFile::theirsKept;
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
    // preset that the musician expects to find in the Trash. The outcome is
    // the removal's own: a preset that another instance saves under the same
    // file name right afterwards is theirs.
    const bool removed =
        deleteOutright ? removeExistingFile(file) != FileChange::failed : moveFileToTrash(file);
    reachStep(Step::deleteFileRemoved);

    if (!removed)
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

juce::var PresetLibrary::readSettingsFile() const
{
    // A writer replaces the file while it holds the lock alone, and where a
    // replace by rename is not atomic for readers (FUSE file systems) the file
    // is missing for that moment: a reader holds the lock shared.
    const auto folder = getSettingsFolder();
    std::optional<FolderLock> lock;
    lock.emplace(folder, FolderLock::Access::shared, std::chrono::milliseconds(0));

    if (lock->isBusy())
    {
        reachStep(Step::settingsLockBusy);
        lock.emplace(folder, FolderLock::Access::shared, settingsReadLockWait);
    }

    // A writer that holds the lock longer is stuck: the file is read without it.
    return readJsonFile(settingsFile());
}

void PresetLibrary::loadSettings()
{
    const auto settings = readSettingsFile();

    favourites.addArray(textsOf(settings.getProperty("favourites", {})));
    howItWorksShown = (int)settings.getProperty("howItWorksShown", 0);

    // A choice made in this process that the file does not hold yet stands.
    const auto choices = getUnwrittenChoices();
    look = choices.look.value_or(settings.getProperty("look", "disc").toString());
    const auto drawing = settings.getProperty("drawing", {});

    if (!choices.drawing && drawing.getDynamicObject() != nullptr)
        publishDrawingSettings(drawingFromJson(drawing));

    savedFavourites = favourites;
}

void PresetLibrary::saveSettings()
{
    if (writeSettings(settingsLockWait))
        return;

    // Tried again as soon as the lock is free. Without a message loop (a
    // command-line tool) the next change writes it.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr && !isTimerRunning())
        startTimer(settingsRetryMs);
}

void PresetLibrary::timerCallback()
{
    if (writeSettings(std::chrono::milliseconds(0)))
        stopTimer();
}

bool PresetLibrary::writeSettings(std::chrono::milliseconds lockWait)
{
    const auto folder = getSettingsFolder();
    makeFolder(folder);

    // Instances in other hosts write the file too: each change is made to
    // what the file holds now, while they wait. A change that would wait
    // longer stays a change, merged when the lock is had.
    const FolderLock lock(folder, FolderLock::Access::exclusive, lockWait);
    settingsWaiting = lock.isBusy();

    if (settingsWaiting)
        return false;

    const auto inFile = readJsonFile(settingsFile());
    const bool fileRead = inFile.getDynamicObject() != nullptr;
    const auto choices = getUnwrittenChoices();

    // This instance's own changes since it last read or wrote the file: the
    // favourites it added and removed, one by one; and the look or drawing
    // chosen in this process that no write has taken yet. Everything else
    // stays as the file has it.
    auto mergedFavourites = fileRead ? textsOf(inFile.getProperty("favourites", {})) : favourites;

    if (fileRead)
    {
        for (const auto& id : savedFavourites)
            if (!favourites.contains(id))
                mergedFavourites.removeString(id);

        for (const auto& id : favourites)
            if (!savedFavourites.contains(id))
                mergedFavourites.addIfNotAlreadyThere(id);
    }

    const auto mergedLook =
        choices.look.value_or(fileRead ? inFile.getProperty("look", "disc").toString() : look);
    const auto drawingInFile = inFile.getProperty("drawing", {});
    const auto mergedDrawing = choices.drawing.value_or(
        drawingInFile.getDynamicObject() != nullptr ? quantiseDrawingSettings(drawingFromJson(drawingInFile))
                                                    : getDrawingSettings());

    // The tour count never goes down, and no showing is lost.
    const auto tourCount =
        std::max(howItWorksShown, (int)inFile.getProperty("howItWorksShown", 0)) + tourShowingsNotWritten;

    juce::Array<juce::var> favouriteList;

    for (const auto& id : mergedFavourites)
        favouriteList.add(id);

    auto* drawing = new juce::DynamicObject();
    drawing->setProperty("resolution", (double)mergedDrawing.resolution);
    drawing->setProperty("fps", mergedDrawing.fps);
    drawing->setProperty("still", mergedDrawing.still);

    auto* settings = new juce::DynamicObject();
    settings->setProperty("favourites", favouriteList);
    settings->setProperty("look", mergedLook);
    settings->setProperty("howItWorksShown", tourCount);
    settings->setProperty("drawing", juce::var(drawing));

    if (writeJsonFile(settingsFile(), juce::var(settings)))
    {
        favourites = mergedFavourites;
        look = mergedLook;
        savedFavourites = favourites;
        howItWorksShown = tourCount;
        tourShowingsNotWritten = 0;
        forgetWrittenChoices(choices);
        return true;
    }

    // Unwritten changes stay changes, to be merged at the next write.
    if (settingsFailureSaid)
        return true;

    // Nothing in the window is about settings; the host's log is where
    // someone looking for the reason will look.
    settingsFailureSaid = true;
    juce::Logger::writeToLog(settingsNotWritten(settingsFile()));
    return true;
}

void PresetLibrary::setLook(const juce::String& key)
{
    look = key;
    addChoice([&key](UnwrittenChoices& choices) { choices.look = key; });
    saveSettings();
}

void PresetLibrary::setDrawing(DrawingSettings settings)
{
    publishDrawingSettings(settings);
    addChoice([&settings](UnwrittenChoices& choices)
              { choices.drawing = quantiseDrawingSettings(settings); });
    saveSettings();
}

int PresetLibrary::getHowItWorksShown() const
{
    return std::max(howItWorksShown, (int)readSettingsFile().getProperty("howItWorksShown", 0)) +
           tourShowingsNotWritten;
}

void PresetLibrary::markHowItWorksShown()
{
    ++tourShowingsNotWritten;
    saveSettings();
}

juce::String PresetLibrary::pickEffectName() const
{
    const auto name = effectNames.isEmpty()
                          ? juce::String(fallbackEffectName)
                          : effectNames[juce::Random::getSystemRandom().nextInt(effectNames.size())];
    return makeUniqueName(name, {});
}
