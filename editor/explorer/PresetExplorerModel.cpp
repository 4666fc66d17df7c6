/*
 * Works out what the explorer shows, without touching any component. filterPresets() narrows the
 * presets by chip and search words, counts the matches for every group and returns pointers to
 * those in the chosen group. buildRows() turns these into headers and rows with positions, which
 * the lookup functions then search. The remaining functions choose selection targets, scroll
 * positions and the texts for the list, the details and the bottom bar. Results and rows point
 * into the vector passed to filterPresets(), so it must stay unchanged for as long as they are
 * used.
 */
#include "editor/explorer/PresetExplorerModel.h"

#include "editor/widgets/EditorText.h"

#include <algorithm>

namespace ExplorerModel
{
namespace
{
// Keys and titles are matched by position, and filterPresets() relies on this order for its first
// three counts.
const juce::StringArray fixedKeys{"all", "fav", "mine"};
const juce::StringArray fixedTitles{"All presets", "Favourites", "My presets"};

// Maps one character to one character, so folding never changes a text's length. Characters
// outside the ranges below come back as they are.
juce::juce_wchar foldChar(juce::juce_wchar c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;

    // Latin-1: À … Þ except the multiplication sign.
    if (c >= 0xc0 && c <= 0xde && c != 0xd7)
        return c + 32;

    // Latin Extended-A: upper and lower case alternate, with the parity
    // changing at 0x139 and 0x179.
    if (c == 0x130)
        return 'i';
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14a && c <= 0x177))
        return (c % 2 == 0) ? c + 1 : c;
    // Here capitals are odd: 0x139 becomes 0x13a.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e))
        return (c % 2 == 1) ? c + 1 : c;
    // The small form of this letter lies back in Latin-1, so the step of one doesn't apply.
    if (c == 0x178)
        return 0xff;

    // Greek.
    if (c >= 0x391 && c <= 0x3a9 && c != 0x3a2)
        return c + 0x20;
    // The accented Greek capitals don't share the offset of 0x20. For example, 0x388 + 0x25 gives
    // 0x3ad, and 0x38e + 0x3f gives 0x3cd.
    if (c == 0x386)
        return 0x3ac;
    if (c >= 0x388 && c <= 0x38a)
        return c + 0x25;
    if (c == 0x38c)
        return 0x3cc;
    if (c == 0x38e || c == 0x38f)
        return c + 0x3f;

    // Cyrillic.
    if (c >= 0x400 && c <= 0x40f)
        return c + 0x50;
    if (c >= 0x410 && c <= 0x42f)
        return c + 0x20;

    return c;
}

const char* const monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
} // namespace

// The fixed groups come first and the categories after them; FilterResult::counts follows the same
// order.
juce::StringArray groupKeys()
{
    auto keys = fixedKeys;
    keys.addArray(getCategoryNames());
    return keys;
}

// A category's key is also its title, so an unknown key simply comes back.
juce::String groupTitle(const juce::String& key)
{
    const auto index = fixedKeys.indexOf(key);
    return index >= 0 ? fixedTitles[index] : key;
}

bool isCategoryKey(const juce::String& key)
{
    return getCategoryNames().contains(key);
}

juce::String foldCase(const juce::String& text)
{
    // Folded in a UTF-32 buffer: the search folds thousands of texts per keystroke.
    std::vector<juce::juce_wchar> folded;
    folded.reserve((size_t)text.length() + 1);

    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        folded.push_back(foldChar(*p));

    // CharPointer_UTF32 reads up to a zero, so the buffer has to end with one.
    folded.push_back(0);
    return juce::String(juce::CharPointer_UTF32(folded.data()));
}

// Folded just like the haystacks, so the plain contains() test ignores case. Empty tokens from
// repeated spaces are dropped: "Warm  PAD" gives "warm" and "pad".
juce::StringArray searchWords(const juce::String& search)
{
    juce::StringArray words;

    for (const auto& word : juce::StringArray::fromTokens(foldCase(search), " ", ""))
        if (word.isNotEmpty())
            words.add(word);

    return words;
}

// The spaces between the fields stop a search word from matching across the end of one field and
// the start of the next.
juce::String haystackOf(const PresetInfo& preset)
{
    return foldCase(preset.name + " " + preset.description + " " + preset.request + " " + preset.category +
                    " " + preset.uses.joinIntoString(" "));
}

// "all" has no test of its own: it falls through to true, and so does an unknown key.
bool inGroup(const PresetInfo& preset, const juce::String& groupKey, const juce::StringArray& favourites)
{
    if (groupKey == "fav")
        return favourites.contains(preset.id);

    if (groupKey == "mine")
        return !preset.isFactory;

    if (isCategoryKey(groupKey))
        return preset.category == groupKey;

    return true;
}

// Entries are kept by position and checked against the preset, so one that has moved or been
// edited is folded again. A change that leaves id, name and modified time alone isn't noticed. The
// returned reference holds until a later call enlarges the vector.
const juce::String& HaystackCache::haystackFor(size_t index, const PresetInfo& preset)
{
    if (index >= entries.size())
        entries.resize(index + 1);

    auto& entry = entries[index];

    // A real haystack always contains the separating spaces, so an empty one marks an entry that
    // hasn't been filled.
    if (entry.id != preset.id || entry.name != preset.name || entry.modified != preset.modified ||
        entry.haystack.isEmpty())
        entry = {preset.id, preset.name, preset.modified, haystackOf(preset)};

    return entry.haystack;
}

namespace
{
// Each word may appear anywhere, in any order and inside longer words. With no words the result is
// true.
bool containsAllWords(const juce::String& haystack, const juce::StringArray& words)
{
    return std::all_of(words.begin(), words.end(),
                       [&haystack](const juce::String& word) { return haystack.contains(word); });
}
} // namespace

bool passesChipAndWords(const PresetInfo& preset, const juce::String& chip, const juce::StringArray& words)
{
    if (chip.isNotEmpty() && !preset.uses.contains(chip))
        return false;

    return words.isEmpty() || containsAllWords(haystackOf(preset), words);
}

bool presetMatches(const PresetInfo& preset, const juce::String& groupKey, const Filter& filter,
                   const juce::StringArray& favourites, bool withSearch)
{
    if (!inGroup(preset, groupKey, favourites))
        return false;

    // Without withSearch the chip is ignored as well as the words.
    return !withSearch || passesChipAndWords(preset, filter.chip, searchWords(filter.search));
}

// The group is tested last, after counting, so the counts show what each group would hold under
// the current chip and search, whichever group is open.
FilterResult filterPresets(const std::vector<PresetInfo>& presets, const juce::String& groupKey,
                           const Filter& filter, const juce::StringArray& favourites, HaystackCache* cache)
{
    const auto keys = groupKeys();
    const auto words = searchWords(filter.search);
    const auto categoryIndex = [](const juce::String& category)
    { return getCategoryNames().indexOf(category); };

    FilterResult result;
    result.counts.assign((size_t)keys.size(), 0);

    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& preset = presets[i];

        if (filter.chip.isNotEmpty() && !preset.uses.contains(filter.chip))
            continue;

        // Without search words no haystack is built or looked up.
        if (!words.isEmpty() &&
            !containsAllWords(cache != nullptr ? cache->haystackFor(i, preset) : haystackOf(preset), words))
            continue;

        const bool favourite = favourites.contains(preset.id);
        ++result.counts[0];
        result.counts[1] += favourite ? 1 : 0;
        result.counts[2] += preset.isFactory ? 0 : 1;

        // A favourite factory preset in the second category raises counts 0, 1 and 3 + 1 = 4. One
        // whose category isn't in the list is counted in the fixed groups alone.
        if (const auto index = categoryIndex(preset.category); index >= 0)
            ++result.counts[(size_t)(fixedKeys.size() + index)];

        if (inGroup(preset, groupKey, favourites))
            result.visible.push_back(&preset);
    }

    return result;
}

// The search is named first as the cause, then the group and the chip. With no favourites at all
// the chip isn't to blame, so the hint about the star is shown instead.
juce::String emptyMessage(const juce::String& groupKey, const Filter& filter, const bool hasFavourites)
{
    const auto search = filter.search.trim();
    const auto forChip = filter.chip.isNotEmpty() ? " for " + filter.chip : juce::String();

    if (search.isNotEmpty())
    {
        const auto inGroupText = groupKey != "all" ? " in " + groupTitle(groupKey) : juce::String();
        return "No presets match " + quoted(search) + inGroupText + forChip + ".";
    }

    if (groupKey == "fav")
    {
        if (hasFavourites && filter.chip.isNotEmpty())
            return "None of your favourites are marked for " + filter.chip + ".";

        return "Press the star beside any preset to keep it here.";
    }

    if (groupKey == "mine")
    {
        if (filter.chip.isNotEmpty())
            return "None of your presets are marked for " + filter.chip + ".";

        return "Presets you save appear here.";
    }

    const auto kind = isCategoryKey(groupKey) ? groupKey + " presets" : juce::String("presets");

    if (filter.chip.isNotEmpty())
        return "No " + kind + forChip + ".";

    return "No " + kind + " yet.";
}

juce::String filterSummary(const juce::String& groupKey, const Filter& filter)
{
    juce::StringArray parts;

    if (groupKey != "all")
        parts.add("in " + groupTitle(groupKey));

    if (filter.chip.isNotEmpty())
        parts.add("for " + filter.chip);

    if (const auto search = filter.search.trim(); search.isNotEmpty())
        parts.add("matching " + quoted(search));

    // The leading space lets a caller append the summary directly to other text; with no filter
    // there is nothing to append.
    return parts.isEmpty() ? juce::String() : " " + parts.joinIntoString(" ");
}

juce::String savedDateText(juce::Time time)
{
    // juce::Time counts months from 0, which fits the array. The fifth of March at seven past nine
    // reads "5 Mar 09:07".
    return juce::String(time.getDayOfMonth()) + " " + monthNames[juce::jlimit(0, 11, time.getMonth())] + " " +
           juce::String(time.getHours()).paddedLeft('0', 2) + ":" +
           juce::String(time.getMinutes()).paddedLeft('0', 2);
}

juce::String rowSubtitle(const PresetInfo& preset)
{
    if (preset.isFactory)
        return preset.uses.joinIntoString(", ");

    return (preset.category.isNotEmpty() ? preset.category + dotSeparator : juce::String()) + "Saved " +
           savedDateText(preset.modified);
}

juce::String kickerText(const PresetInfo& preset)
{
    if (preset.isFactory)
        return preset.category;

    return "My preset" + (preset.category.isNotEmpty() ? dotSeparator + preset.category : juce::String());
}

// A header is added whenever the section changes, so presets of one section must come in together,
// or its header appears again. All user presets share one section, whatever their category.
std::vector<ListRow> buildRows(const std::vector<const PresetInfo*>& visible, const juce::String& groupKey)
{
    const bool withHeaders = groupKey == "all" || groupKey == "fav";
    std::vector<ListRow> rows;
    rows.reserve(visible.size() + (withHeaders ? 16 : 0));

    juce::String last;
    int y = 0;

    for (const auto* preset : visible)
    {
        const auto section = preset->isFactory ? preset->category : groupTitle("mine");

        // The test for empty rows gives the first preset its header even if its section is an
        // empty string, which would equal the initial last.
        if (withHeaders && (rows.empty() || section != last))
        {
            ListRow header;
            header.title = section;
            header.y = y;
            header.height = headerRowHeight;
            rows.push_back(std::move(header));
            last = section;
            y += headerRowHeight;
        }

        ListRow row;
        row.preset = preset;
        row.y = y;
        row.height = presetRowHeight;
        rows.push_back(std::move(row));
        y += presetRowHeight;
    }

    return rows;
}

// Order counts too: the same presets in another order are a different list.
bool sameList(const std::vector<PresetInfo>& a, const std::vector<PresetInfo>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const PresetInfo& x, const PresetInfo& y)
                      { return x.id == y.id && x.name == y.name && x.modified == y.modified; });
}

// The top edge belongs to a row and the bottom edge to the next one, so no position matches two
// rows.
int rowIndexAt(const std::vector<ListRow>& rows, int y)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].y <= y && y < rows[i].y + rows[i].height)
            return (int)i;

    return -1;
}

int rowIndexOf(const std::vector<ListRow>& rows, const juce::String& id)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].isHeader() && rows[i].preset->id == id)
            return (int)i;

    return -1;
}

// The result stays within the list and doesn't wrap round: from the last of 5 ids, a step of 1
// stays at index 4.
int moveTarget(const juce::StringArray& ids, const juce::String& selectedId, int delta)
{
    if (ids.isEmpty())
        return -1;

    const auto index = ids.indexOf(selectedId);

    // With no selection in the list, moving down starts at the first preset and moving up at the
    // last.
    if (index < 0)
        return delta <= 0 ? ids.size() - 1 : 0;

    return juce::jlimit(0, ids.size() - 1, index + delta);
}

// Moves the view no further than needed. For a view of 100 px at 50, a row from 140 to 180 gives
// 80, which puts the row at the bottom edge; a row already in full view changes nothing.
int scrollToShow(int rowTop, int rowHeight, int viewTop, int viewHeight)
{
    if (rowTop < viewTop)
        return rowTop;

    if (rowTop + rowHeight > viewTop + viewHeight)
        return rowTop + rowHeight - viewHeight;

    return viewTop;
}

// The load question needs a selected preset; without one the bar falls back to its ordinary texts,
// even while asking is set.
BottomBar bottomBar(const BarContext& context, const PresetInfo* selected, bool asking, bool isPlaying)
{
    BottomBar bar;
    bar.showLoadWithoutSaving = asking && selected != nullptr;
    bar.loadEnabled = selected != nullptr;

    if (asking && selected != nullptr)
    {
        if (context.changesToSavedPreset)
        {
            // Trailing asterisks are taken off the name here, so "Pad*" is quoted as "Pad".
            bar.message = "Your changes to " + quoted(context.currentName.trimCharactersAtEnd("*")) +
                          " aren't saved. Save them as " + quoted(context.versionName) + " first?";
            bar.loadText = "Save version, then load";
        }
        else
        {
            bar.message = quoted(context.currentName) + " isn't saved yet. Loading " +
                          quoted(selected->name) + " replaces it.";
            bar.loadText = "Save it, then load";
        }

        bar.cancelText = "Keep browsing";
        return bar;
    }

    bar.loadText = "Load";
    bar.cancelText = "Cancel";

    if (selected == nullptr)
        bar.message = "Presets play on your track as soon as you click them.";
    else if (selected->id == context.currentPresetId)
        bar.message = quoted(context.currentName) + " is the preset you already have" +
                      (context.changesToSavedPreset ? ", with your changes." : ".");
    else
        bar.message = "Hearing " + quoted(selected->name) +
                      (isPlaying ? "" : " (play your track to hear it)") + ". Cancel goes back to " +
                      (context.hasEffect ? quoted(context.currentName) : "no effect") + ".";

    return bar;
}

// Returns an empty text when the typed name can be used as it is, so the line under the box stays
// blank.
juce::String renameHint(const juce::String& typed, const juce::String& uniqueName)
{
    const auto name = typed.trim();

    if (name.isEmpty())
        return Texts::typeAName;

    if (uniqueName != name)
        return quoted(name) + " is already taken, so it becomes " + quoted(uniqueName) + ".";

    return {};
}

juce::String deleteNote(bool movesToTrash)
{
    if (movesToTrash)
        return "It moves to the Trash on your computer, so you can still get it back from there.";

    return "Its file is deleted from the presets folder for good; there is no Trash to get it back from.";
}
} // namespace ExplorerModel
