/*
 * Makes the decisions and words the messages for saving, stepping through, loading and deleting
 * presets, and leaves showing them to the caller. The text and stepping functions only compute
 * from their arguments, while loading and deleting work on the library and its files. stepOrder
 * gives the list that stepTarget walks, the resulting id can go to readPresetForLoading, and
 * identityForPreset turns the entry read there into the effect's identity. A deletion's outcome
 * likewise goes on to deleteNotice, which picks the matching sentence.
 */
#include "editor/EditorPresets.h"

#include "core/UserFolders.h"
#include "editor/widgets/EditorText.h"

namespace
{
const juce::String typeAName = "Type a name.";
const juce::String savesToMyPresets = "Saves to My presets.";
const juce::String presetCouldNotBeRead = "That preset couldn't be read.";
const juce::String userPrefix = "user:";

juce::String noLongerInFolder(const juce::String& name)
{
    return quoted(name) + " is no longer in the presets folder.";
}

// Leaves out the id and the file, because its caller compares two descriptions of the same file.
bool sameListing(const PresetInfo& a, const PresetInfo& b)
{
    return a.name == b.name && a.category == b.category && a.request == b.request && a.uses == b.uses;
}
} // namespace

juce::String checkPresetName(const juce::String& text, const PresetLibrary& library, bool modified,
                             const juce::String& effectName)
{
    // Trimmed first, so a name of spaces alone counts as empty.
    const auto name = text.trim();

    if (name.isEmpty())
        return typeAName;

    // An exact comparison: a clash in any letter case, or tidying, changes the name.
    const auto unique = library.makeUniqueName(name, {});

    if (unique != name)
        return quoted(name) + " is already taken, so this saves as " + quoted(unique) + ".";

    // Reached only with a free name: a clash is reported first, even for a modified preset.
    if (modified)
        return "A new version in My presets. " + quoted(effectName) + " stays as it was.";

    return savesToMyPresets;
}

juce::String savePopoverTitle(bool modified, const juce::String& presetId)
{
    if (modified)
        return "Save a new version";

    // An effect with a preset id already exists as a preset, so saving it unchanged makes a copy.
    return presetId.isNotEmpty() ? "Save a copy" : "Save preset";
}

LoadQuestion makeLoadQuestion(bool modified, const juce::String& effectName, const juce::String& presetName,
                              const juce::String& versionName)
{
    // Only this wording mentions versionName; for an effect that isn't modified the argument is
    // ignored.
    if (modified)
        return {"Your changes to " + quoted(effectName) + " aren't saved.",
                "Loading " + quoted(presetName) + " replaces them. Save them as a new version, " +
                    quoted(versionName) + ", first?"};

    return {quoted(effectName) + " isn't saved yet.",
            "Loading " + quoted(presetName) + " replaces it. Save it to My presets first?"};
}

juce::String savedNotice(const juce::String& savedName)
{
    return "Saved " + quoted(savedName) + " to My presets.";
}

juce::StringArray stepOrder(const PresetLibrary& library, const juce::StringArray& browseOrder,
                            const juce::String& presetId)
{
    juce::StringArray order;

    // Keeps the explorer's order but drops ids that have left the library. From A, B, C with B
    // deleted, A and C remain; with C deleted too, A alone is too short to step through and the
    // whole library takes over. If presetId is not in browseOrder, order stays empty and ends up
    // there as well.
    if (browseOrder.contains(presetId))
        for (const auto& id : browseOrder)
            if (library.findPreset(id) != nullptr)
                order.add(id);

    if (order.size() < 2)
    {
        order.clear();

        for (const auto& preset : library.allPresets)
            order.add(preset.id);
    }

    return order;
}

juce::String stepTarget(const juce::StringArray& order, const juce::String& presetId, int delta)
{
    const int count = order.size();

    if (count == 0)
        return {};

    const int index = order.indexOf(presetId);

    // A delta of 0 counts as a step back here and gives the last entry.
    if (index < 0)
        return delta <= 0 ? order[count - 1] : order[0];

    // In C++ the remainder of a negative number is negative or zero, so count is added before the
    // second %. With 5 entries, one step back from index 0 gives -1, then 4, the last entry; one
    // step on from index 4 gives 5 % 5 = 0.
    return order[((index + delta) % count + count) % count];
}

std::optional<PresetToLoad> readPresetForLoading(PresetLibrary& library, const juce::String& id,
                                                 juce::String& error)
{
    const auto* listed = library.findPreset(id);

    if (listed == nullptr)
    {
        // A user preset can vanish between a list and a click; factory ids
        // that are not in the catalogue come from nowhere the musician chose.
        if (id.startsWith(userPrefix))
            error = PresetErrors::noLongerInFolder;

        // For an id without the user prefix error is left untouched, so the caller must pass it in
        // empty to tell this case from one with a message.
        return std::nullopt;
    }

    // A copy, so that nothing below relies on the library's pointer across a rescan.
    const auto entry = *listed;

    if (entry.isFactory)
    {
        auto json = library.getPresetJson(entry);

        if (json.isVoid())
        {
            error = presetCouldNotBeRead;
            return std::nullopt;
        }

        return PresetToLoad{entry, json};
    }

    // The list may be older than the file: another instance or a file manager
    // can remove, replace or damage it at any time.
    auto json = entry.file.existsAsFile() ? library.getPresetJson(entry) : juce::var();

    // True for a missing file, for one that gave no JSON, and for JSON whose top level is not an
    // object, such as an array.
    if (json.getDynamicObject() == nullptr)
    {
        // The file is looked up again here to tell a damaged preset from one that has gone. The
        // rescan that follows brings the library's list up to date.
        error = entry.file.existsAsFile() ? PresetErrors::damagedFile : noLongerInFolder(entry.name);
        library.scanUserPresets();
        return std::nullopt;
    }

    // The entry as the file reads now, by the rule the library lists it with.
    const auto current = PresetLibrary::describeUserPreset(entry.file, json);

    // The rescan only refreshes the list; the load goes on with current, which already describes
    // the file as read.
    if (!sameListing(current, entry))
        library.scanUserPresets();

    return PresetToLoad{current, json};
}

Identity identityForPreset(const PresetInfo& preset)
{
    Identity identity;
    identity.effectName = preset.name;
    identity.presetId = preset.id;
    identity.category = preset.category;
    identity.uses = preset.uses;
    identity.history = preset.request;
    return identity;
}

DeleteOutcome deleteUserPresetReporting(PresetLibrary& library, const juce::String& id, juce::String& error)
{
    // Both facts are read before the deletion, because afterwards the file can no longer show
    // whether it had been there.
    const auto* preset = library.findPreset(id);
    const bool wasOnDisk = preset != nullptr && !preset->isFactory && preset->file.existsAsFile();

    // The library deletes outright, never to the Trash, in a presets folder
    // chosen through the environment.
    const bool outright = isPresetsFolderOverridden();

    if (!library.deleteUserPreset(id, error))
        return DeleteOutcome::failed;

    // The library reported success although there was no file to remove, so the notice must not
    // claim a move to the Trash.
    if (!wasOnDisk)
        return DeleteOutcome::alreadyGone;

    return outright ? DeleteOutcome::deleted : DeleteOutcome::trashed;
}

juce::String deleteNotice(DeleteOutcome outcome, const juce::String& name, const juce::String& error,
                          bool stillListed)
{
    switch (outcome)
    {
        case DeleteOutcome::trashed:
            return "Moved " + quoted(name) + " to the Trash.";
        case DeleteOutcome::deleted:
            return "Deleted " + quoted(name) + ".";
        case DeleteOutcome::alreadyGone:
            return noLongerInFolder(name);
        case DeleteOutcome::failed:
            // Leaves the switch, because the text for a failure also depends on stillListed.
            break;
    }

    if (stillListed && name.isNotEmpty())
        return error + " " + quoted(name) + " is still in My presets.";

    return error;
}
