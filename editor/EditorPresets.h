#pragma once

#include "core/Identity.h"
#include "core/PresetLibrary.h"

#include <juce_core/juce_core.h>

#include <optional>

// The decisions behind the window's preset flows (saving, the load question,
// previous and next, loading and deleting), kept apart from the window so
// tests can call them with a real library and no window.

// The hint under the save popover's name box.
juce::String checkPresetName(const juce::String& text, const PresetLibrary& library, bool modified,
                             const juce::String& effectName);

// The save popover's title: a new version of a changed preset, a copy of an
// unchanged one, or a first save.
juce::String savePopoverTitle(bool modified, const juce::String& presetId);

// The question asked before unsaved work is replaced by a preset.
struct LoadQuestion
{
    juce::String title;
    juce::String message;
};

// versionName is the name a save would get (the library's makeUniqueName of
// the effect's name).
LoadQuestion makeLoadQuestion(bool modified, const juce::String& effectName, const juce::String& presetName,
                              const juce::String& versionName);

// "Saved “name” to My presets."
juce::String savedNotice(const juce::String& savedName);

// The ids that previous and next step through: the explorer's order of the
// last load from it while the current preset is in it and at least two of its
// presets are still in the library; otherwise the whole library.
juce::StringArray stepOrder(const PresetLibrary& library, const juce::StringArray& browseOrder,
                            const juce::String& presetId);

// The id delta steps away from presetId in order, wrapping at both ends; from
// an id that is not in order, next is the first entry and previous the last.
// Empty when order is empty.
juce::String stepTarget(const juce::StringArray& order, const juce::String& presetId, int delta);

// A preset as read for loading: the entry as it stands on disk now and its
// preset JSON.
struct PresetToLoad
{
    PresetInfo info;
    juce::var json;
};

// Reads a preset for loading. A user preset is read from its file at this
// moment: a file that has gone since the library listed it, or that cannot be
// read, gives a message instead of a load, and a file changed meanwhile gives
// the entry of what it holds now, so the effect and its name always match. The
// library is rescanned when its list turned out to be stale. Without a result,
// error holds the message; it stays empty only when there is nothing to say.
std::optional<PresetToLoad> readPresetForLoading(PresetLibrary& library, const juce::String& id,
                                                 juce::String& error);

// The identity a loaded preset starts with: its name, id, category, uses and
// request; no base, no home positions, not unsaved.
Identity identityForPreset(const PresetInfo& preset);

// How a deletion of a user preset ended.
enum class DeleteOutcome
{
    trashed,     // the file is in the Trash and can be restored from there
    deleted,     // the file was removed outright (a presets folder of one's own)
    alreadyGone, // the file had gone before the deletion
    failed       // the preset is where it was
};

// Deletes a user preset and says how it went; error holds the library's
// reason when it failed.
DeleteOutcome deleteUserPresetReporting(PresetLibrary& library, const juce::String& id, juce::String& error);

// The notice after a deletion: only a preset that went to the Trash is said
// to be there. stillListed tells whether a failed preset is still among the
// musician's presets.
juce::String deleteNotice(DeleteOutcome outcome, const juce::String& name, const juce::String& error,
                          bool stillListed);
