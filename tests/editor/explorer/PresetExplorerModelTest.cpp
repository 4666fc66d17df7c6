/*
 * Checks the pure functions behind the preset explorer: filtering, counting, list rows, keyboard
 * moves, scrolling and the texts shown to the musician. Most tests run over the small library that
 * samplePresets() builds, or over a local table of cases whose name or input is printed when a
 * case fails. Results flow as in the explorer itself: filterPresets() picks the visible presets,
 * buildRows() lays them out with headers, and the lookup functions search those rows. Several
 * expectations are counts or indexes, so they depend on the order of groupKeys() and of the sample
 * presets.
 */
#include "editor/explorer/PresetExplorerModel.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ExplorerModel;

namespace juce
{
// GoogleTest finds a printer by argument-dependent lookup, so this has to live in the namespace of
// StringArray. A failed comparison then reads like {Night Bus|Slapback}.
inline void PrintTo(const StringArray& texts, std::ostream* out)
{
    *out << "{" << texts.joinIntoString("|") << "}";
}
} // namespace juce

namespace
{
// The opening and closing quotation marks that the messages put round names, written as UTF-8
// bytes so the expected texts don't depend on how the compiler reads the source file.
const auto q1 = juce::String::fromUTF8("\xe2\x80\x9c"), q2 = juce::String::fromUTF8("\xe2\x80\x9d");

// The caller gives the bare id and the "factory:" prefix is added here, so "slapback" has to be
// looked up as "factory:slapback" in favourites and rows. The modified time keeps its default,
// because the texts expected for factory presets show no date.
PresetInfo factoryPreset(const juce::String& id, const juce::String& name, const juce::String& category,
                         const juce::StringArray& uses, const juce::String& description = {},
                         const juce::String& request = {})
{
    PresetInfo preset;
    preset.id = "factory:" + id;
    preset.name = name;
    preset.category = category;
    preset.uses = uses;
    preset.description = description;
    preset.request = request;
    preset.isFactory = true;
    return preset;
}

// Builds the id from the name: "Night Bus" becomes "user:Night Bus.zelvorin". isFactory keeps its
// default, and the "mine" cases rely on that default being false.
PresetInfo userPreset(const juce::String& name, const juce::String& category = {},
                      const juce::StringArray& uses = {}, const juce::String& description = {})
{
    PresetInfo preset;
    preset.id = "user:" + name + ".zelvorin";
    preset.name = name;
    preset.category = category;
    preset.uses = uses;
    preset.description = description;
    // juce::Time counts months from 0, so 2 is March. The row subtitles are expected to say "Saved
    // 3 Mar 14:05" for both user presets, which share this time.
    preset.modified = juce::Time(2024, 2, 3, 14, 5); // 3 March, local time
    return preset;
}

// Two user presets (newest first), then factory presets by category, as the library lists them.
std::vector<PresetInfo> samplePresets()
{
    // Tests pick presets by position: 0 and 1 are the user presets, 2 is Small Room and 3 is Tape
    // Echo. Night Bus has no category on purpose, to cover texts and counts for that case. Adding
    // or moving an entry changes the expected counts, row indexes and list heights further down.
    return {userPreset(juce::String::fromUTF8("Caf\xc3\xa9 Wobble"), "Movement", {"Synths"}, "A tape wobble"),
            userPreset("Night Bus", "", {}, "Soft glue"),
            factoryPreset("small_room", "Small Room", "Space", {"Drums", "Vocals"}, "A tight room."),
            factoryPreset("tape_echo", "Tape Echo", "Echo", {"Vocals", "Guitar"}, "Warm repeats.",
                          "echo like an old tape machine"),
            factoryPreset("slapback", "Slapback", "Echo", {"Vocals"}, "One short repeat."),
            factoryPreset("warm_tape", "Warm Tape", "Drive", {"Mix bus", "Drums"}, "Gentle saturation."),
            factoryPreset("robot", juce::String::fromUTF8("\xc3\x89LAN Robot"), "Weird", {"Vocals"},
                          "Metallic voice.")};
}

// Reduces a filter result to names so that order and content are compared in one go. The pointers
// are followed here, so the presets they point to must still be alive.
juce::StringArray namesOf(const std::vector<const PresetInfo*>& presets)
{
    juce::StringArray names;

    for (const auto* preset : presets)
        names.add(preset->name);

    return names;
}
} // namespace

// Three special groups come first, then the categories. The order matters beyond this test, since
// the counts from filterPresets() are compared position by position in the same order. A
// category's title is its key, while the special keys have titles of their own.
TEST(PresetExplorerModel, GroupKeysAndTitles)
{
    const auto keys = groupKeys();
    ASSERT_EQ(keys.size(), 11);
    EXPECT_EQ(keys.joinIntoString(","), "all,fav,mine,Space,Echo,Movement,Drive,Lo-fi,Rhythm,Dynamics,Weird");
    EXPECT_EQ(groupTitle("all"), "All presets");
    EXPECT_EQ(groupTitle("fav"), "Favourites");
    EXPECT_EQ(groupTitle("mine"), "My presets");
    EXPECT_EQ(groupTitle("Lo-fi"), "Lo-fi");
}

TEST(PresetExplorerModel, FoldCaseLowersAccentedLettersWhateverTheLocale)
{
    struct Case
    {
        const char* text;
        const char* folded;
    };

    // Some literals are split in two because a hex escape takes in as many hex digits as follow
    // it: in "\x89" followed by "CHO", the C would otherwise become part of the escape. Keep the
    // split when editing these rows.
    const Case cases[] = {
        {"TAPE Wobble", "tape wobble"},
        {"\xc3\x89"
         "CHO \xc3\x80 \xc3\x96 \xc3\x98 \xc3\x9e",
         "\xc3\xa9"
         "cho \xc3\xa0 \xc3\xb6 \xc3\xb8 \xc3\xbe"},
        {"\xc3\x97", "\xc3\x97"}, // the multiplication sign stays
        {"\xc5\x81\xc3\x93"
         "D\xc5\xb9",
         "\xc5\x82\xc3\xb3"
         "d\xc5\xba"},                                            // Polish
        {"\xc5\xa0\xc4\x8c\xc5\xbd", "\xc5\xa1\xc4\x8d\xc5\xbe"}, // Czech
        {"\xc5\xb8", "\xc3\xbf"},
        {"\xce\x94\xce\x95\xce\x9b\xce\xa4\xce\x91", "\xce\xb4\xce\xb5\xce\xbb\xcf\x84\xce\xb1"}, // Greek
        {"\xd0\x97\xd0\x92\xd0\xa3\xd0\x9a \xd0\x81",
         "\xd0\xb7\xd0\xb2\xd1\x83\xd0\xba \xd1\x91"}, // Cyrillic
        {"", ""},
    };

    for (const auto& c : cases)
        EXPECT_EQ(foldCase(juce::String::fromUTF8(c.text)), juce::String::fromUTF8(c.folded)) << c.text;
}

// Words are folded to lower case and runs of spaces give no empty words. Commas and hyphens stay
// inside a word, so "lo-fi,drums" is one word and matches only where that exact text occurs. Blank
// input gives no words, which the filter treats as no search.
TEST(PresetExplorerModel, SearchWordsSplitAtSpacesOnly)
{
    EXPECT_EQ(searchWords("  TAPE   wobble ").joinIntoString("|"), "tape|wobble");
    EXPECT_EQ(searchWords("lo-fi,drums").joinIntoString("|"), "lo-fi,drums");
    EXPECT_TRUE(searchWords("   ").isEmpty());
}

TEST(PresetExplorerModel, FilterTable)
{
    const auto presets = samplePresets();
    // The id "factory:gone" belongs to no preset. A favourite without its preset must simply not
    // show up, rather than add a row or break the filter.
    const juce::StringArray favourites{"factory:slapback", "user:Night Bus.zelvorin", "factory:gone"};

    struct Case
    {
        const char* name;
        juce::String group;
        juce::String chip;
        juce::String search;
        juce::StringArray expected;
    };

    const auto cafe = juce::String::fromUTF8("Caf\xc3\xa9 Wobble");
    const auto robot = juce::String::fromUTF8("\xc3\x89LAN Robot");

    // A chip has to equal one of the preset's uses exactly, while a search word may sit anywhere
    // in the name, category, uses, description or request. The words may come from different
    // fields: "TAPE wobble" finds Café Wobble through "tape" in its description and "Wobble" in
    // its name. Tape Echo and Warm Tape contain only the first word, so they are left out.
    const Case cases[] = {
        {"everything",
         "all",
         "",
         "",
         {cafe, "Night Bus", "Small Room", "Tape Echo", "Slapback", "Warm Tape", robot}},
        {"favourites compare ids exactly", "fav", "", "", {"Night Bus", "Slapback"}},
        {"mine is the user presets", "mine", "", "", {cafe, "Night Bus"}},
        {"a category", "Echo", "", "", {"Tape Echo", "Slapback"}},
        {"a user preset in a category", "Movement", "", "", {cafe}},
        {"an empty category", "Lo-fi", "", "", {}},
        {"chip", "all", "Vocals", "", {"Small Room", "Tape Echo", "Slapback", robot}},
        {"chip compares exactly", "all", "vocals", "", {}},
        {"chip with two words", "all", "Mix bus", "", {"Warm Tape"}},
        {"chip in a category", "Echo", "Guitar", "", {"Tape Echo"}},
        {"words in any field and case", "all", "", "TAPE wobble", {cafe}},
        {"word inside a longer word", "all", "", "ech", {"Tape Echo", "Slapback"}},
        {"the request counts", "all", "", "machine", {"Tape Echo"}},
        {"the category counts", "all", "", "drive", {"Warm Tape"}},
        {"the uses count", "all", "", "mix bus", {"Warm Tape"}},
        {"accented name in other case", "all", "", juce::String::fromUTF8("CAF\xc3\x89"), {cafe}},
        {"accented capital found by lower case", "all", "", juce::String::fromUTF8("\xc3\xa9lan"), {robot}},
        {"accents are not dropped", "all", "", "cafe", {}},
        {"only spaces filter nothing", "mine", "", "   ", {cafe, "Night Bus"}},
        {"every word must match", "all", "", "tape zither", {}},
        {"all three filters", "Echo", "Vocals", "repeat", {"Tape Echo", "Slapback"}},
        {"favourites with a chip", "fav", "Guitar", "", {}},
    };

    // One cache serves the whole table, so later cases run on entries stored by earlier ones. An
    // entry that depended on the group, chip or search it was made for would give a wrong list in
    // a later case.
    HaystackCache cache;

    for (const auto& c : cases)
    {
        const Filter filter{c.chip, c.search};
        const auto result = filterPresets(presets, c.group, filter, favourites);
        EXPECT_EQ(namesOf(result.visible), c.expected) << c.name;
        EXPECT_EQ(namesOf(filterPresets(presets, c.group, filter, favourites, &cache).visible), c.expected)
            << c.name << " (cached)";

        // The one-pass filter and the single-preset filter agree.
        juce::StringArray matched;

        // The final true makes presetMatches() apply the chip and the search as well as the group.
        // Walking the presets in library order also checks that filterPresets() keeps that order.
        for (const auto& preset : presets)
            if (presetMatches(preset, c.group, filter, favourites, true))
                matched.add(preset.name);

        EXPECT_EQ(matched, c.expected) << c.name;
    }
}

TEST(PresetExplorerModel, CachedHaystacksFollowARenamedOrRewrittenPreset)
{
    auto presets = samplePresets();
    HaystackCache cache;
    // This first search fills the cache with Night Bus as it was, found through "glue" in its
    // description. The next steps change the preset while the same cache stays in use.
    EXPECT_EQ(filterPresets(presets, "mine", {"", "glue"}, {}, &cache).visible.size(), 1u);

    // The name and the description change but the id and the modified time don't, so a cache that
    // looked at those two alone would still search the old text and miss "haze".
    presets[1].name = "Night Glue";
    presets[1].description = "Soft haze";
    EXPECT_EQ(namesOf(filterPresets(presets, "mine", {"", "haze"}, {}, &cache).visible),
              juce::StringArray("Night Glue"));

    // This time the name stays the same and the description changes together with the modified
    // time, by one second. "haze" was in the cached text and must no longer match.
    presets[1].description = "Bright shimmer";
    presets[1].modified = presets[1].modified + juce::RelativeTime::seconds(1);
    EXPECT_TRUE(filterPresets(presets, "mine", {"", "haze"}, {}, &cache).visible.empty());
}

// With the last argument false, the chip and the search are ignored. Tape Echo is not marked for
// Drums and doesn't contain "zither", so it passes for its own group only in that mode. The group
// still counts: a factory preset is never in "mine".
TEST(PresetExplorerModel, WithoutSearchOnlyTheGroupCounts)
{
    const auto presets = samplePresets();
    const Filter filter{"Drums", "zither"};
    EXPECT_TRUE(presetMatches(presets[3], "Echo", filter, {}, false));
    EXPECT_FALSE(presetMatches(presets[3], "Echo", filter, {}, true));
    EXPECT_FALSE(presetMatches(presets[3], "mine", filter, {}, false));
}

TEST(PresetExplorerModel, GroupCountsFollowChipAndSearch)
{
    const auto presets = samplePresets();
    const juce::StringArray favourites{"factory:slapback", "user:Night Bus.zelvorin"};
    const auto keys = groupKeys();

    const auto plain = filterPresets(presets, "all", {}, favourites).counts;
    // The counts follow groupKeys(): 7 in all, 2 favourites, 2 of the musician's own, then Space
    // 1, Echo 2, Movement 1, Drive 1, three empty categories and Weird 1. The categories add up to
    // 6, not 7, because Night Bus has none.
    const std::vector<int> expectedPlain{7, 2, 2, 1, 2, 1, 1, 0, 0, 0, 1};
    EXPECT_EQ(plain, expectedPlain);

    // Typing shrinks every count, the selected group's included.
    const auto typed = filterPresets(presets, "Echo", {"", "tape"}, favourites);
    // "tape" leaves Café Wobble, Tape Echo and Warm Tape, which makes 3 in all, 1 in mine and 1
    // each in Echo, Movement and Drive. Neither favourite contains it. The counts cover the whole
    // library although the visible list is limited to Echo.
    const std::vector<int> expectedTyped{3, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(typed.counts, expectedTyped);
    EXPECT_EQ(namesOf(typed.visible), juce::StringArray("Tape Echo"));
}

// Runs 11 groups, 2 chips, 3 searches and both favourite states, 132 messages in all, and checks
// rules that hold for any wording. The exact sentences are in the next test.
TEST(PresetExplorerModel, EmptyMessageForEveryGroupChipAndSearch)
{
    for (const auto& group : groupKeys())
        for (const juce::String chip : {"", "Bass"})
            for (const juce::String search : {"", "   ", " zither  "})
                for (const bool hasFavourites : {false, true})
                {
                    const auto text = emptyMessage(group, {chip, search}, hasFavourites);
                    const auto where = group + "/" + chip + "/" + search;

                    // These checks catch sentences put together from missing parts: " for ." is a
                    // chip left empty, a double space is a dropped or untrimmed piece, and two
                    // quotation marks side by side are a blank search that was quoted. A quotation
                    // mark must appear exactly when the trimmed search has text.
                    EXPECT_TRUE(text.endsWithChar('.')) << where << ": " << text;
                    EXPECT_FALSE(text.contains("All presets")) << where << ": " << text;
                    EXPECT_FALSE(text.contains(" for .")) << where << ": " << text;
                    EXPECT_FALSE(text.contains("  ")) << where << ": " << text;
                    EXPECT_FALSE(text.contains(q1 + q2)) << where << ": " << text;
                    EXPECT_EQ(text.contains(q1), search.trim().isNotEmpty()) << where << ": " << text;
                    // Without any favourite the star hint is what helps, chip or not.
                    if (group != "fav" || hasFavourites || search.trim().isNotEmpty())
                    {
                        EXPECT_EQ(text.contains("Bass"), chip.isNotEmpty()) << where << ": " << text;
                    }
                }
}

TEST(PresetExplorerModel, EmptyMessageTexts)
{
    struct Case
    {
        juce::String group, chip, search;
        bool hasFavourites;
        juce::String expected;
    };

    // The search decides the sentence first, then the chip, then the group. Blank searches count
    // as none, so "fav" with Bass and two spaces still gives the star hint when there are no
    // favourites. With favourites present, the same chip gives the sentence about Bass instead.
    const Case cases[] = {
        {"all", "", " tape ", false, "No presets match " + q1 + "tape" + q2 + "."},
        {"all", "Bass", "tape", false, "No presets match " + q1 + "tape" + q2 + " for Bass."},
        {"fav", "Bass", "tape", true, "No presets match " + q1 + "tape" + q2 + " in Favourites for Bass."},
        {"Drive", "", "tape", false, "No presets match " + q1 + "tape" + q2 + " in Drive."},
        {"fav", "", "", false, "Press the star beside any preset to keep it here."},
        {"fav", "Bass", "  ", false, "Press the star beside any preset to keep it here."},
        {"fav", "Bass", "", true, "None of your favourites are marked for Bass."},
        {"mine", "Bass", "", false, "None of your presets are marked for Bass."},
        {"mine", "", "", false, "Presets you save appear here."},
        {"Drive", "Bass", "", false, "No Drive presets for Bass."},
        {"Drive", "", "", false, "No Drive presets yet."},
        {"all", "Bass", "", false, "No presets for Bass."},
        {"all", "", "", false, "No presets yet."},
    };

    for (const auto& c : cases)
        EXPECT_EQ(emptyMessage(c.group, {c.chip, c.search}, c.hasFavourites), c.expected);
}

TEST(PresetExplorerModel, FilterSummary)
{
    // A summary that is not empty begins with a space, so it can be put straight after other
    // words. No filters, or a search of spaces alone, must give an empty text without that space.
    EXPECT_EQ(filterSummary("all", {}), "");
    EXPECT_EQ(filterSummary("all", {"", "   "}), "");
    EXPECT_EQ(filterSummary("Drive", {"Bass", ""}), " in Drive for Bass");
    EXPECT_EQ(filterSummary("fav", {}), " in Favourites");
    // The search is trimmed at its ends but the two spaces inside are kept, because the summary
    // quotes what was typed and not the split words.
    EXPECT_EQ(filterSummary("mine", {"Drums", "  tape  wobble "}),
              " in My presets for Drums matching " + q1 + "tape  wobble" + q2);
}

TEST(PresetExplorerModel, SavedDateHasNoLeadingZeroOnTheDayAndTwoDigitTimes)
{
    struct Case
    {
        int year, month, day, hours, minutes;
        const char* expected;
    };

    // Months count from 0 here, so 11 is December. Days are not padded ("9 Dec") while hours and
    // minutes are ("09:59"). The Time constructor reads these fields as local time, so the
    // expected texts hold as long as savedDateText() formats in local time too.
    const Case cases[] = {
        {2024, 2, 3, 14, 5, "3 Mar 14:05"},    {2023, 0, 31, 0, 0, "31 Jan 00:00"},
        {2025, 11, 9, 9, 59, "9 Dec 09:59"},   {2024, 4, 1, 23, 7, "1 May 23:07"},
        {2024, 8, 15, 12, 30, "15 Sep 12:30"},
    };

    for (const auto& c : cases)
        EXPECT_EQ(savedDateText(juce::Time(c.year, c.month, c.day, c.hours, c.minutes)), c.expected);
}

TEST(PresetExplorerModel, RowSubtitlesAndKickers)
{
    const auto presets = samplePresets();
    const auto dot = juce::String::fromUTF8(" \xc2\xb7 ");

    // A user preset shows its category and saved time, and its uses are left out: Café Wobble is
    // marked for Synths. Without a category the dot goes as well. A factory preset shows its uses
    // instead of a date.
    EXPECT_EQ(rowSubtitle(presets[0]), "Movement" + dot + "Saved 3 Mar 14:05");
    EXPECT_EQ(rowSubtitle(presets[1]), "Saved 3 Mar 14:05");
    EXPECT_EQ(rowSubtitle(presets[2]), "Drums, Vocals");

    EXPECT_EQ(kickerText(presets[0]), "My preset" + dot + "Movement");
    EXPECT_EQ(kickerText(presets[1]), "My preset");
    EXPECT_EQ(kickerText(presets[2]), "Space");
}

TEST(PresetExplorerModel, RowsHaveHeadersOnlyInAllAndFavourites)
{
    const auto presets = samplePresets();
    const auto visible = filterPresets(presets, "all", {}, {}).visible;

    const auto rows = buildRows(visible, "all");
    juce::StringArray shape;

    // Writes headers in square brackets and presets by name, so the whole layout can be compared
    // as one text. The preset pointer is read only for rows that are not headers.
    for (const auto& row : rows)
        shape.add(row.isHeader() ? "[" + row.title + "]" : row.preset->name);

    EXPECT_EQ(
        shape.joinIntoString("|"),
        juce::String::fromUTF8("[My presets]|Caf\xc3\xa9 Wobble|Night Bus|[Space]|Small Room|[Echo]|Tape "
                               "Echo|Slapback|[Drive]|Warm Tape|[Weird]|\xc3\x89LAN Robot"));
    EXPECT_EQ(rows.front().y, 0);
    EXPECT_EQ(rows.front().height, headerRowHeight);
    EXPECT_EQ(rows[1].y, 30);
    EXPECT_EQ(rows[1].height, presetRowHeight);
    // Five headers of 30 and seven presets of 50 give 500, with no gaps between rows and nothing
    // after the last. Café Wobble stands under My presets and not under its category, which is why
    // there is no Movement header.
    EXPECT_EQ(rows.back().y + rows.back().height, 5 * 30 + 7 * 50);

    for (const auto& group : {"mine", "Echo"})
        for (const auto& row : buildRows(filterPresets(presets, group, {}, {}).visible, group))
            EXPECT_FALSE(row.isHeader()) << group;

    // An empty list gives no rows, not even a header.
    EXPECT_TRUE(buildRows({}, "all").empty());
}

TEST(PresetExplorerModel, RowLookup)
{
    const auto presets = samplePresets();
    const auto rows = buildRows(filterPresets(presets, "all", {}, {}).visible, "all");

    // A row covers its top edge up to, but not including, the top of the next: 29 still belongs to
    // the first header and 30 to the first preset. Points above the list, or at its total height
    // of 500, give -1.
    EXPECT_EQ(rowIndexAt(rows, 0), 0);
    EXPECT_EQ(rowIndexAt(rows, 29), 0);
    EXPECT_EQ(rowIndexAt(rows, 30), 1);
    EXPECT_EQ(rowIndexAt(rows, -1), -1);
    EXPECT_EQ(rowIndexAt(rows, 500), -1);
    // The index counts headers too: Slapback is the fifth preset, but three headers stand before
    // it, so it is row 7.
    EXPECT_EQ(rowIndexOf(rows, "factory:slapback"), 7);
    EXPECT_EQ(rowIndexOf(rows, "factory:nothing"), -1);
}

TEST(PresetExplorerModel, MoveTargets)
{
    const juce::StringArray ids{"a", "b", "c"};

    struct Case
    {
        juce::String selected;
        int delta;
        int expected;
    };

    // With no selection, or one that isn't in the list, a step down starts at the first entry and
    // a step up at the last. Otherwise the result is held within the list: "b" is at 1, and 1 + 5
    // becomes 2.
    const Case cases[] = {
        {"", 1, 0},  {"", -1, 2},  {"gone", 1, 0}, {"gone", -1, 2}, {"a", 1, 1},
        {"c", 1, 2}, {"a", -1, 0}, {"b", -1, 0},   {"b", 5, 2},
    };

    for (const auto& c : cases)
        EXPECT_EQ(moveTarget(ids, c.selected, c.delta), c.expected) << c.selected << " " << c.delta;

    // With nothing to move to, the answer is -1, which a caller must check before using it as an
    // index.
    EXPECT_EQ(moveTarget({}, "", 1), -1);
}

TEST(PresetExplorerModel, ScrollingShowsTheRowMovingAsLittleAsPossible)
{
    // The arguments are the row's top and height, then the view's top and height. A row below the
    // view is brought just to its bottom edge: 500 + 50 - 400 = 150.
    EXPECT_EQ(scrollToShow(100, 50, 0, 400), 0);     // in view
    EXPECT_EQ(scrollToShow(100, 50, 120, 400), 100); // above
    EXPECT_EQ(scrollToShow(500, 50, 0, 400), 150);   // below
    EXPECT_EQ(scrollToShow(0, 0, 80, 400), 0);       // no row: to the top
}

TEST(PresetExplorerModel, BottomBarForEachState)
{
    // Copies the preset out of the temporary vector, so the pointers to it in the table stay valid
    // for the whole test.
    const auto echo = samplePresets()[3];
    BarContext context{"factory:small_room", "Small Room*", true, true, "Small Room 2"};

    struct Case
    {
        const char* name;
        bool changesToSavedPreset;
        bool hasEffect;
        juce::String currentPresetId;
        const PresetInfo* selected;
        bool asking;
        bool playing;
        juce::String message, load, cancel;
        bool loadWithoutSaving, loadEnabled;
    };

    // The version question names "Small Room" without its star, while the other messages keep
    // "Small Room*" as given. A question with nothing selected falls back to the browsing text,
    // with Load disabled. A preset counts as already loaded when its id equals currentPresetId,
    // and Load stays enabled then.
    const Case cases[] = {
        {"asking with changes to a saved preset", true, true, "factory:small_room", &echo, true, true,
         "Your changes to " + q1 + "Small Room" + q2 + " aren't saved. Save them as " + q1 + "Small Room 2" +
             q2 + " first?",
         "Save version, then load", "Keep browsing", true, true},
        {"asking about an unsaved effect", false, true, "", &echo, true, true,
         q1 + "Small Room*" + q2 + " isn't saved yet. Loading " + q1 + "Tape Echo" + q2 + " replaces it.",
         "Save it, then load", "Keep browsing", true, true},
        {"asking with nothing selected is browsing", true, true, "", nullptr, true, true,
         "Presets play on your track as soon as you click them.", "Load", "Cancel", false, false},
        {"hearing while playing", false, true, "", &echo, false, true,
         "Hearing " + q1 + "Tape Echo" + q2 + ". Cancel goes back to " + q1 + "Small Room*" + q2 + ".",
         "Load", "Cancel", false, true},
        {"hearing while stopped without effect", false, false, "", &echo, false, false,
         "Hearing " + q1 + "Tape Echo" + q2 + " (play your track to hear it). Cancel goes back to no effect.",
         "Load", "Cancel", false, true},
        {"the preset already had", false, true, "factory:tape_echo", &echo, false, true,
         q1 + "Small Room*" + q2 + " is the preset you already have.", "Load", "Cancel", false, true},
        {"the preset already had, changed", true, true, "factory:tape_echo", &echo, false, true,
         q1 + "Small Room*" + q2 + " is the preset you already have, with your changes.", "Load", "Cancel",
         false, true},
    };

    for (const auto& c : cases)
    {
        // The context is shared by the cases, and these three fields are written for each one. The
        // name and the suggested next name stay as set above.
        context.changesToSavedPreset = c.changesToSavedPreset;
        context.hasEffect = c.hasEffect;
        context.currentPresetId = c.currentPresetId;
        const auto bar = bottomBar(context, c.selected, c.asking, c.playing);
        EXPECT_EQ(bar.message, c.message) << c.name;
        EXPECT_EQ(bar.loadText, c.load) << c.name;
        EXPECT_EQ(bar.cancelText, c.cancel) << c.name;
        EXPECT_EQ(bar.showLoadWithoutSaving, c.loadWithoutSaving) << c.name;
        EXPECT_EQ(bar.loadEnabled, c.loadEnabled) << c.name;
    }
}

TEST(PresetExplorerModel, RenameHints)
{
    // The first text is what was typed and the second the name the preset would really get. A
    // blank entry asks for a name, a match after trimming needs no hint, and a difference is
    // announced before it happens.
    EXPECT_EQ(renameHint("   ", "Untitled"), "Type a name.");
    EXPECT_EQ(renameHint(" Dub ", "Dub"), "");
    EXPECT_EQ(renameHint("Tape Echo", "Tape Echo 2"),
              q1 + "Tape Echo" + q2 + " is already taken, so it becomes " + q1 + "Tape Echo 2" + q2 + ".");
}

TEST(PresetExplorerModel, DeleteNoteSaysTrashOnlyWhenTheTrashTakesIt)
{
    EXPECT_EQ(deleteNote(true),
              "It moves to the Trash on your computer, so you can still get it back from there.");
    // Only the parts that matter are checked here: no promise of the Trash, and a clear word that
    // the file is gone for good.
    EXPECT_FALSE(deleteNote(false).contains("Trash on your computer"));
    EXPECT_TRUE(deleteNote(false).contains("for good"));
}
