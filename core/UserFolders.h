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

// Renames or moves a file to a path where nothing exists yet; never replaces
// an existing file, even one that appears between a check and the move.
bool moveFileWithoutReplacing(const juce::File& from, const juce::File& to);

// Moves a file into the desktop's Trash so it can be restored from there. On
// Linux this is the freedesktop.org home Trash ($XDG_DATA_HOME/Trash or
// ~/.local/share/Trash, with files/ and info/ and a .trashinfo record),
// created when missing. True when the file is in the Trash (or did not exist);
// false when it could not be moved, in which case it is left where it was.
bool moveFileToTrash(const juce::File& file);
