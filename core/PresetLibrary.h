#pragma once

#include "core/DrawingSettings.h"
#include "core/JsonReader.h"
#include "core/SharedFiles.h"
#include "core/UserFolders.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <unordered_map>
#include <vector>

// One preset of the library, factory or user.
struct PresetInfo
{
    juce::String id; // "factory:" + catalogue id, or "user:" + file name with extension
    juce::String name;
    juce::String category;
    juce::String description;
    juce::String request;
    juce::StringArray uses;
    bool isFactory = false;
    juce::File file;     // user presets only
    juce::Time modified; // user presets only
};

// The failures the library reports; the editor shows them.
namespace PresetErrors
{
inline const juce::String cannotMakeFolder = "Zelvorin couldn't make its presets folder in Documents.";
// With ZELVORIN_PRESET_DIR set, the folder it names is the one that could not be made.
inline juce::String cannotMakeFolderAt(const juce::File& folder)
{
    return "Zelvorin couldn't make its presets folder " + juce::String::fromUTF8("\xe2\x80\x9c") +
           folder.getFullPathName() + juce::String::fromUTF8("\xe2\x80\x9d") + ".";
}
inline const juce::String cannotWrite = "The preset couldn't be written to the presets folder.";
inline const juce::String onlyOwnRenamed = "Only your own presets can be renamed.";
inline const juce::String damagedFile = "That preset file is damaged.";
// The preset was listed, but someone else has moved or deleted its file since.
inline const juce::String noLongerInFolder = "That preset is no longer in the presets folder.";
inline const juce::String cannotRename = "The preset couldn't be renamed.";
inline const juce::String onlyOwnDeleted = "Only your own presets can be deleted.";
inline const juce::String cannotTrash = "The preset couldn't be moved to the Trash.";
// With ZELVORIN_PRESET_DIR set, presets are deleted outright, never trashed.
inline const juce::String cannotDelete = "The preset couldn't be deleted.";
} // namespace PresetErrors

// Turns a preset name into a file name ending in ".zelvorin": the characters
// / \ : * ? " < > | and control characters become spaces, the ends are
// trimmed, leading full stops go, an empty name becomes "Untitled", and the
// name keeps at most 120 characters. A copyNumber above 1 appends " (n)".
// The whole name stays within 241 bytes of UTF-8, so that it and its
// temporary file's name fit the usual file-system limit of 255 bytes; whole
// characters are cut, the number is never cut off.
juce::String makeSafeFileName(const juce::String& name, int copyNumber = 1);

// Space, Echo, Movement, Drive, Lo-fi, Rhythm, Dynamics, Weird.
const juce::StringArray& getCategoryNames();

// Drums, Vocals, Bass, Synths, Guitar, Mix bus.
const juce::StringArray& getUseOnNames();

// The factory presets compiled into the module, the musician's presets in
// the presets folder, the favourites and settings kept in settings.json, and
// the names for new effects. Built with the processor and then used on the
// message thread only. Takes no lock of its own but a FolderLock on a folder
// it shares with instances in other hosts while it reads or changes a file
// there, and runs a timer only while settings changes wait for that lock.
class PresetLibrary : private juce::Timer
{
public:
    // Reads the effect names, the factory catalogue, settings.json and the
    // presets folder. Missing or damaged files leave their part empty or at
    // its defaults; nothing is reported.
    PresetLibrary();
    ~PresetLibrary() override;

    // Re-reads the presets folder and rebuilds allPresets. Invalidates
    // pointers into allPresets. Files unchanged since the last scan are not
    // read again.
    void scanUserPresets();

    // The preset in allPresets with exactly this id (case-sensitive), or null.
    const PresetInfo* findPreset(const juce::String& id) const;

    // The preset JSON object to load, or a void var when it cannot be read.
    juce::var getPresetJson(const PresetInfo& preset) const;

    // Saves a new user preset under a unique name. Returns its id, or an empty
    // String with the reason in error. The file is only ever created where no
    // file exists: when another instance takes the name or the file name
    // meanwhile, the next number is taken.
    juce::String saveUserPreset(juce::var preset, const juce::String& name, juce::String& error);

    // Renames a user preset; finalName receives the name actually given (set
    // as soon as the file has been read). Favourites follow the preset. The
    // new file is created where no file exists, and the old one goes only
    // after it; a preset that someone else moved, deleted or rewrote meanwhile
    // gives PresetErrors::noLongerInFolder and stays as they left it. A preset
    // whose rewritten file the library could no longer read (past the reader's
    // limits) is not renamed.
    bool renameUserPreset(const juce::String& id, const juce::String& newName, juce::String& finalName,
                          juce::String& error);

    // Moves a user preset to the Trash, or deletes it outright when
    // ZELVORIN_PRESET_DIR is set. A preset that cannot go stays where it is.
    bool deleteUserPreset(const juce::String& id, juce::String& error);

    // The moments within a rename and a delete at which another instance may
    // change the same files, and the moment a read of settings.json finds
    // another instance writing it. Tests act there through onStep.
    enum class Step
    {
        renameNewFilePlaced,   // the new file is in place, the old one not yet touched
        renameOldFileSetAside, // the old file is under a private name, not yet removed
        deleteFileRemoved,     // the file has gone, the outcome not yet reported
        settingsLockBusy       // another instance holds the settings folder's lock; the read waits for it
    };

    std::function<void(Step)> onStep;

    // Reads a renamed preset's old file that someone else changed while the
    // rename had it set aside: false when the file could not be read whole,
    // as when their writer is still at it. Tests cut a read short here.
    std::function<bool(const juce::File&, juce::MemoryBlock&)> readSetAsideFile =
        [](const juce::File& file, juce::MemoryBlock& bytes) { return file.loadFileAsData(bytes); };

    // The longest name a preset keeps, typed or read from a file.
    static constexpr int maxNameLength = 80;

    // Other texts read from preset files are cut to these lengths, so a
    // damaged file cannot stall the lists or the window: a category or a
    // "use on" tag, the number of tags, and the request.
    static constexpr int maxLabelLength = 80;
    static constexpr int maxUses = 16;
    static constexpr int maxRequestLength = 65536;

    // What a preset file may hold: more than a preset that Zelvorin writes
    // ever holds (a dozen members, eight knobs, sixteen tags, a source of at
    // most 64 KB and a request of at most 65536 characters, even with every
    // character escaped), and little enough that no file holds a scan up.
    // Files beyond these are not listed, and no preset is written beyond them.
    static constexpr int maxPresetValues = 4096;
    static constexpr juce::int64 maxPresetFileBytes = 1024 * 1024;

    // A user preset's entry as the library lists it, from its file and the
    // JSON object the file holds: the name when it is a string (else the file
    // name), and every text within the limits above.
    static PresetInfo describeUserPreset(const juce::File& file, const juce::var& json);

    // A text read from a preset file: strings, numbers and booleans as text,
    // cut to maxLength characters; objects, arrays and missing values empty.
    static juce::String presetText(const juce::var& value, int maxLength);

    // The reader's limits for preset files.
    static constexpr JsonLimits presetFileLimits{maxPresetFileBytes, maxPresetValues};

    // The name in a preset's JSON object, cut to maxNameLength characters. A
    // name that is no string (a number, an object, none) is no name: the
    // fallback, cut the same way, stands in.
    static juce::String presetName(const juce::var& json, const juce::String& fallback);

    // The "use on" tags of a preset file's value: at most maxUses texts.
    static juce::StringArray presetUses(const juce::var& value);

    // The name tidied (white space collapsed, at most 80 characters,
    // "Untitled" when empty) and numbered (" 2", " 3", ...) until no preset
    // other than ignoreId has it, ignoring letter case. A numbered name stays
    // within 80 characters: the number is kept whole and the name before it
    // shortened.
    juce::String makeUniqueName(const juce::String& name, const juce::String& ignoreId) const;

    // Adds the id to favourites or removes every occurrence, then saves.
    void setFavourite(const juce::String& id, bool favourite);

    // Writes settings.json whole, under the settings folder's lock: this
    // instance's favourites added or removed one by one since it last read or
    // wrote the file, and the look and drawing chosen in this process (by any
    // of its instances) that no write has taken yet, are made to what the
    // file holds at that moment, which other instances may have changed;
    // everything else stays as the file has it, and the favourites and look
    // written are then this instance's too. Another instance holding the lock
    // costs at most a short wait: then the changes wait to be written
    // (hasUnwrittenSettings). A file that cannot be written costs no wait:
    // the settings stay in memory, to be merged at the next write, and the
    // host's log says so once.
    void saveSettings();

    // True while settings changes wait to be written because another
    // instance held the settings folder's lock for longer than a change waits
    // (saveSettings). They stay changes: the next change writes them, and so
    // does a timer as soon as the lock is free; an instance that closes with
    // changes still waiting tries once more, and says in the host's log when
    // they are lost.
    bool hasUnwrittenSettings() const { return settingsWaiting; }

    // The chosen theme's key, saved at once; a choice even when it is the
    // key this instance already had.
    void setLook(const juce::String& key);

    // Publishes the drawing settings process-wide (quantised), then saves
    // them as a choice, as setLook does.
    void setDrawing(DrawingSettings settings);

    // How often the guided tour was shown: the larger of this instance's count
    // and the one in settings.json, which other instances may have raised.
    int getHowItWorksShown() const;

    // Counts one more showing of the guided tour and saves: one more than
    // getHowItWorksShown at the moment of writing, so no other instance's
    // showing is lost.
    void markHowItWorksShown();

    // A random name from effectNames ("New effect" when there are none), made
    // unique against the presets.
    juce::String pickEffectName() const;

    // The factory catalogue's presets, ordered by category (in the order of
    // getCategoryNames, unknown categories first) and then by their order in
    // the text. Empty when the text is not a catalogue.
    static std::vector<PresetInfo> parseFactoryCatalogue(const juce::String& catalogueText);

    std::vector<PresetInfo> factoryPresets; // display order, filled once
    std::vector<PresetInfo> allPresets;     // user presets newest first, then factoryPresets
    int howItWorksShown = 0;
    juce::StringArray effectNames;
    juce::StringArray favourites; // ids, in the order they were added
    juce::String look = "disc";   // key of the chosen theme

private:
    void loadFactoryPresets();
    void loadSettings();

    // settings.json's object, read under the settings folder's lock held
    // shared, or a void var.
    juce::var readSettingsFile() const;

    // saveSettings, waiting at most lockWait for the lock; false when
    // another instance held it all that time and nothing was written.
    bool writeSettings(std::chrono::milliseconds lockWait);

    void timerCallback() override;

    // Where a preset's JSON went and under which name.
    struct Placement
    {
        FileChange outcome = FileChange::failed;
        juce::File file;
        juce::String name;
    };

    // Writes the preset, named the unique form of name (ignoring the preset
    // ignoreId), into a file of the folder that is created only where no
    // file exists; ownFile, for a rename, is replaced in place when the new
    // file name differs from it only in letter case. A name that another
    // instance takes meanwhile is numbered on.
    Placement placePresetFile(juce::var& preset, const juce::String& name, const juce::String& ignoreId,
                              const juce::File& folder, const juce::File& ownFile);

    // How taking a renamed preset's old file away ended.
    enum class OldFile
    {
        removed,    // gone: the rename is complete
        putBack,    // it could not go and is back under a listed name: the rename is undone
        theirsKept, // someone else changed or removed it, and theirs stays listed: the rename is undone
        notListed   // theirs could not be left under a listed name: the new file stays, the rename failed
    };

    // Removes a renamed preset's old file, but only while it holds the bytes
    // the rename read; what someone else changed or put there stays theirs,
    // under the old name or a numbered copy of it.
    OldFile removeIfUnchanged(const juce::File& file, const juce::MemoryBlock& bytes);

    void reachStep(Step step) const
    {
        if (onStep)
            onStep(step);
    }

    // What the last scan found in each file, by path: the file's stamp then,
    // and its entry when it is listed.
    struct ScannedFile
    {
        FileStamp stamp;
        bool settled = false; // read long enough after its last change for the stamp to tell the next
        bool listed = false;
        PresetInfo preset;
        int lastSeen = 0; // the number of the last scan that found the file
    };

    std::unordered_map<juce::String, ScannedFile> scannedFiles;
    int scanNumber = 0;

    bool settingsFailureSaid = false;
    bool settingsWaiting = false;
    int tourShowingsNotWritten = 0;

    // The favourites as this instance last read or wrote them; its own
    // changes are the differences from these.
    juce::StringArray savedFavourites;

    JUCE_DECLARE_NON_COPYABLE(PresetLibrary)
};
