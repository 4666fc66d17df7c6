#pragma once

#include "core/PresetLibrary.h"

#include <juce_core/juce_core.h>

#include <vector>

// The preset explorer's decisions, as plain functions of the library's data
// and the musician's filters: which presets show, in which rows, and what
// the explorer's texts say. No window needed.
namespace ExplorerModel
{
// "all", "fav", "mine", then the eight category names.
juce::StringArray groupKeys();

// "All presets", "Favourites", "My presets", or the key itself (a category).
juce::String groupTitle(const juce::String& key);

bool isCategoryKey(const juce::String& key);

// Lower case for search, independent of the process's C locale (a host may
// never set one, and then the C library lowers ASCII only): covers Latin,
// Greek and Cyrillic letters.
juce::String foldCase(const juce::String& text);

// What the musician filters by, besides the group.
struct Filter
{
    juce::String chip;   // a use-on name, or empty
    juce::String search; // the search box's text as typed
};

// The search text split at spaces into lower-case words; empty words skipped.
juce::StringArray searchWords(const juce::String& search);

// Name, description, request, category and uses, lower case, space separated.
juce::String haystackOf(const PresetInfo& preset);

// The group part of the filter: favourites and categories compare exactly.
bool inGroup(const PresetInfo& preset, const juce::String& groupKey, const juce::StringArray& favourites);

// Folded haystacks kept between keystrokes, by position in the library's
// list, so typing does not fold every preset's texts again. An entry is used
// only while the preset at its position has the id, name and file time it
// was made from; the library's strings are shared, so that check is cheap.
class HaystackCache
{
public:
    const juce::String& haystackFor(size_t index, const PresetInfo& preset);

private:
    struct Entry
    {
        juce::String id;
        juce::String name;
        juce::Time modified;
        juce::String haystack;
    };

    std::vector<Entry> entries;
};

// The chip (exact, case-sensitive) and every search word somewhere in the haystack.
bool passesChipAndWords(const PresetInfo& preset, const juce::String& chip, const juce::StringArray& words);

bool presetMatches(const PresetInfo& preset, const juce::String& groupKey, const Filter& filter,
                   const juce::StringArray& favourites, bool withSearch);

// One pass over the library's list: the presets of the group in list order,
// and the count of every group key under the chip and search.
struct FilterResult
{
    std::vector<const PresetInfo*> visible;
    std::vector<int> counts; // index-aligned with groupKeys()
};

FilterResult filterPresets(const std::vector<PresetInfo>& presets, const juce::String& groupKey,
                           const Filter& filter, const juce::StringArray& favourites,
                           HaystackCache* cache = nullptr);

// The text of an empty list. hasFavourites: a favourite of the library is among its presets.
juce::String emptyMessage(const juce::String& groupKey, const Filter& filter, bool hasFavourites);

// " in Drive for Bass matching “tape”"; empty with no filter.
juce::String filterSummary(const juce::String& groupKey, const Filter& filter);

// "3 Mar 14:05" in local time: day without a leading zero, English month, 24-hour clock.
juce::String savedDateText(juce::Time time);

// The second line of a list row: a factory preset's uses, or a user preset's
// category and when it was saved ("Drive · Saved 3 Mar 14:05").
juce::String rowSubtitle(const PresetInfo& preset);

// The details panel's kicker: the category, or "My preset" and the category.
juce::String kickerText(const PresetInfo& preset);

// One entry of the list. The preset pointer points into the list the rows
// were built from, which must outlive them.
struct ListRow
{
    const PresetInfo* preset = nullptr; // null for a section header
    juce::String title;                 // header rows only
    int y = 0;
    int height = 0;

    bool isHeader() const { return preset == nullptr; }
};

constexpr int headerRowHeight = 30;
constexpr int presetRowHeight = 50;

// Headers for "all" and "fav" only: one before every change of section (a
// factory preset's category, "My presets" for the musician's own).
std::vector<ListRow> buildRows(const std::vector<const PresetInfo*>& visible, const juce::String& groupKey);

// Whether two lists hold the same presets in the same order (id, name and
// file time): the explorer keeps its copy of the library's list while they do.
bool sameList(const std::vector<PresetInfo>& a, const std::vector<PresetInfo>& b);

// Index of the row containing list y, or -1.
int rowIndexAt(const std::vector<ListRow>& rows, int y);

// Index of the preset row with this id, or -1.
int rowIndexOf(const std::vector<ListRow>& rows, const juce::String& id);

// Up and Down: the index to select in ids, or -1 for none. With no current
// selection Down starts at the first and Up at the last; the ends hold.
int moveTarget(const juce::StringArray& ids, const juce::String& selectedId, int delta);

// The view's new top so that a row is fully shown, moving as little as possible.
int scrollToShow(int rowTop, int rowHeight, int viewTop, int viewHeight);

// The editor's view of the effect from before, as the bottom bar needs it.
struct BarContext
{
    juce::String currentPresetId;
    juce::String currentName;
    bool hasEffect = false;
    bool changesToSavedPreset = false;
    juce::String versionName;
};

struct BottomBar
{
    juce::String message;
    juce::String loadText;
    juce::String cancelText;
    bool showLoadWithoutSaving = false;
    bool loadEnabled = false;
};

// The bar for the selected preset (null when none) while browsing or asking.
BottomBar bottomBar(const BarContext& context, const PresetInfo* selected, bool asking, bool isPlaying);

// The hint under the rename box: "Type a name.", the name it will get when
// the typed one is taken, or empty.
juce::String renameHint(const juce::String& typed, const juce::String& uniqueName);

// What deleting does to the file: the Trash takes it unless the presets
// folder was moved by ZELVORIN_PRESET_DIR, where it is deleted outright.
juce::String deleteNote(bool movesToTrash);

// Texts the explorer shows, defined once.
namespace Texts
{
inline const juce::String searchPlaceholder = "Search names, sounds and requests";
inline const juce::String typeAName = "Type a name.";
inline const juce::String noRequest = "No request was saved with this preset.";
inline const juce::String nothingSelected = "Click a preset to hear it on your track.\n\nUp and Down move "
                                            "through the list.\nReturn loads it. Esc goes back.";
} // namespace Texts
} // namespace ExplorerModel
