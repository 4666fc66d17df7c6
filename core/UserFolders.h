#pragma once

#include <juce_core/juce_core.h>

// The folders the plug-in writes to, and the Trash. Everything that differs
// between desktop systems lives behind these functions.
//
// Both folder variables are read on every call. A relative value is taken
// relative to the working directory. Neither function creates its folder.

// ZELVORIN_SETTINGS_DIR when set and not empty, otherwise "Zelvorin" inside
// the per-user application-data folder.
juce::File getSettingsFolder();

// ZELVORIN_PRESET_DIR when set and not empty, otherwise "Zelvorin/Presets"
// inside the user's Documents folder.
juce::File getPresetsFolder();

// True when ZELVORIN_PRESET_DIR is set and not empty: such a folder (a test's
// or a studio's own) gets no Trash, deleted presets are removed outright.
bool isPresetsFolderOverridden();

// The per-user application-data folder: on Linux $XDG_CONFIG_HOME or
// ~/.config, on Windows the roaming AppData folder.
juce::File getApplicationDataFolder();

// The user's Documents folder: on Linux $XDG_DOCUMENTS_DIR, the documents
// entry of user-dirs.dirs, or ~/Documents.
juce::File getDocumentsFolder();

// Makes a folder and the folders above it. True when it is there afterwards,
// also when another instance made it at the same moment.
bool makeFolder(const juce::File& folder);

// How a change of a file in a folder that others write to as well ended.
enum class FileChange
{
    done,
    nameTaken,   // something already had the name asked for; nothing changed
    fileMissing, // a file the change needed had gone, moved or deleted by someone else
    failed       // any other failure; nothing changed
};

// Renames or moves a file to a path where nothing exists yet; never replaces
// an existing file, even one that appears between a check and the move.
FileChange moveFileWithoutReplacing(const juce::File& from, const juce::File& to);

// Puts `from` in the place of `to` in one step, but only while `to` exists:
// a file that someone else moved away or deleted meanwhile is not brought
// back (fileMissing, and `from` stays).
FileChange replaceExistingFile(const juce::File& from, const juce::File& to);

// Deletes a file; fileMissing when it had already gone.
FileChange removeExistingFile(const juce::File& file);

// Writes the bytes into a file of that name that does not exist yet, and
// flushes them to the disk before it returns, so that a file moved into place
// afterwards is never found empty after a crash. Never opens an existing
// file: nameTaken when the name is taken, fileMissing when the folder is
// missing, failed (and no file is left) when the file cannot be written.
FileChange writeNewFile(const juce::File& file, const void* data, size_t size);

// For tests: true makes moveFileWithoutReplacing take the way it takes on
// file systems that have neither an exclusive rename nor hard links (exFAT
// through FUSE, some network shares), which a test machine cannot mount.
void simulateFileSystemWithoutExclusiveMove(bool simulate);

// Moves a file into the desktop's Trash so it can be restored from there. On
// Linux this is the freedesktop.org home Trash ($XDG_DATA_HOME/Trash or
// ~/.local/share/Trash, with files/ and info/ and a .trashinfo record),
// created when missing. True when the file is in the Trash (or did not exist);
// false when it could not be moved, in which case it is left where it was.
bool moveFileToTrash(const juce::File& file);
