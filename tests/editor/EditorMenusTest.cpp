/*
 * Checks the entries, ids and ticks of the editor's name, theme and settings menus without opening
 * a window. The builders return a juce::PopupMenu, which linesOf flattens into text; headers and
 * ticked items are then filtered from those lines, so a test can compare a whole menu as a list of
 * strings. The name menu also comes with a list of preset ids that its item numbers point into.
 * Tests that need user presets write the files before they create the library.
 */
#include "core/LibraryTestSupport.h"
#include "editor/EditorMenus.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <vector>

using zelvorin::test::LibraryFolders;

namespace
{
// One line per menu entry: "# title" for a section header, "---" for a
// separator, and "id text" for an item, with " [x]" when ticked and " (off)"
// when disabled.
std::vector<juce::String> linesOf(const juce::PopupMenu& menu)
{
    std::vector<juce::String> lines;

    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSectionHeader)
            lines.push_back("# " + item.text);
        else if (item.isSeparator)
            lines.push_back("---");
        else
            lines.push_back(juce::String(item.itemID) + " " + item.text + (item.isTicked ? " [x]" : "") +
                            (item.isEnabled ? "" : " (off)"));
    }

    return lines;
}

std::vector<juce::String> headersOf(const juce::PopupMenu& menu)
{
    std::vector<juce::String> headers;

    for (const auto& line : linesOf(menu))
        if (line.startsWith("# "))
            headers.push_back(line.substring(2));

    return headers;
}

std::vector<juce::String> tickedOf(const juce::PopupMenu& menu)
{
    std::vector<juce::String> ticked;

    // The tick mark with its space is four characters: "3 Disc [x]" becomes "3 Disc".
    for (const auto& line : linesOf(menu))
        if (line.endsWith(" [x]"))
            ticked.push_back(line.dropLastCharacters(4));

    return ticked;
}

// The explorer's id is -1, outside the preset ids, which count from 1. The ellipsis is three UTF-8
// bytes, and juce::String takes a plain char pointer as ASCII, hence the CharPointer_UTF8.
const juce::String explorerLine = juce::CharPointer_UTF8("-1 Open the preset explorer\xe2\x80\xa6");
const juce::String howItWorksLine = juce::CharPointer_UTF8("401 How it works\xe2\x80\xa6");

class EditorMenusTest : public LibraryFolders
{
protected:
    void SetUp() override
    {
        LibraryFolders::SetUp();
        zelvorin::test::ensureJuceInitialised();
    }

    // The file name becomes part of the preset's id, as in user:Newest.zelvorin. The modification
    // time is set by hand, because the menu lists the newest first and files written moments apart
    // may share a time stamp. Name and category go into the JSON unescaped, so they may not
    // contain quotes or backslashes.
    juce::File writeUserPreset(const juce::String& name, const juce::String& category, juce::Time modified)
    {
        auto file = writePresetFile(name + ".zelvorin", "{\"schemaVersion\": 2, \"name\": \"" + name +
                                                            "\", \"category\": \"" + category +
                                                            "\", \"source\": \"process = _, _;\"}");
        EXPECT_TRUE(file.setLastModificationTime(modified));
        return file;
    }
};
} // namespace

TEST_F(EditorMenusTest, WithoutUserPresetsTheNameMenuStartsWithTheFirstCategory)
{
    PresetLibrary library;
    const auto nameMenu = buildNameMenu(library, {});
    const auto lines = linesOf(nameMenu.menu);

    ASSERT_EQ(nameMenu.presetIds.size(), (int)library.allPresets.size());
    EXPECT_EQ(lines.front(), "# Space");
    EXPECT_EQ(lines[1], "1 Small Room");
    EXPECT_EQ(nameMenu.presetIds[0], "factory:small_room");
    // The headers are the category names in order and nothing else: "My presets" does not appear
    // when there are none.
    EXPECT_EQ(headersOf(nameMenu.menu),
              std::vector<juce::String>(getCategoryNames().begin(), getCategoryNames().end()));
    EXPECT_TRUE(tickedOf(nameMenu.menu).empty()) << "an effect that is no saved preset ticks nothing";

    // The explorer item is always last, after a separator.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "---");
    EXPECT_EQ(lines.back(), explorerLine);
}

TEST_F(EditorMenusTest, NameMenuListsUserPresetsFirstAndNumbersItemsInOrder)
{
    const auto now = juce::Time::getCurrentTime();
    writeUserPreset("Older Space", "Space", now - juce::RelativeTime::hours(2));
    writeUserPreset("Newest", "Drive", now - juce::RelativeTime::hours(1));
    PresetLibrary library;
    const auto nameMenu = buildNameMenu(library, "user:Newest.zelvorin");
    const auto lines = linesOf(nameMenu.menu);

    // The user presets take ids 1 and 2, so Small Room, which is 1 without them, moves to 3.
    const std::vector<juce::String> start{"# My presets", "1 Newest [x]", "2 Older Space", "# Space",
                                          "3 Small Room"};
    ASSERT_GE(lines.size(), start.size());
    EXPECT_EQ(std::vector<juce::String>(lines.begin(), lines.begin() + (long)start.size()), start);
    EXPECT_EQ(tickedOf(nameMenu.menu), std::vector<juce::String>{"1 Newest"});

    // Every item's id is its place in the id list, counting from 1, in library order.
    int expectedId = 1;
    for (juce::PopupMenu::MenuItemIterator it(nameMenu.menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSectionHeader || item.isSeparator || item.itemID == -1)
            continue;

        // An item's id minus 1 is its index in presetIds: id 1 belongs to entry 0. The test stops
        // at the first mismatch, as the ids after it would mostly be off too.
        ASSERT_EQ(item.itemID, expectedId);
        EXPECT_EQ(item.text, library.findPreset(nameMenu.presetIds[expectedId - 1])->name);
        ++expectedId;
    }
    // expectedId has moved one past the last item, so one less is the number of items seen: no
    // entry of the list is without an item.
    EXPECT_EQ(expectedId - 1, nameMenu.presetIds.size());

    // A user preset of category Space is listed under "My presets" only.
    EXPECT_EQ(nameMenu.presetIds.indexOf("user:Older Space.zelvorin"), 1);
    EXPECT_EQ(nameMenu.presetIds.size(), (int)library.allPresets.size());
    EXPECT_EQ(lines.back(), explorerLine);
}

TEST_F(EditorMenusTest, NameMenuTicksExactlyTheFactoryPresetThatPlays)
{
    PresetLibrary library;
    const auto nameMenu = buildNameMenu(library, "factory:robot_voice");
    // A preset missing from the list would give -1 + 1 = 0, which is no preset's number.
    const auto robot = nameMenu.presetIds.indexOf("factory:robot_voice") + 1;

    EXPECT_EQ(tickedOf(nameMenu.menu), std::vector<juce::String>{juce::String(robot) + " Robot Voice"});
}

TEST_F(EditorMenusTest, ThemeMenuListsTheFourThemesWithSwatches)
{
    // Theme ids count from 0 and menu ids from 1, so theme 2 is expected as the ticked item 3,
    // Disc.
    const auto menu = buildThemeMenu(2);

    EXPECT_EQ(linesOf(menu),
              (std::vector<juce::String>{"# Theme", "1 Glow", "2 Droplet", "3 Disc [x]", "4 Halo"}));

    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSectionHeader)
            continue;

        ASSERT_NE(item.image, nullptr) << item.text;
        EXPECT_EQ(item.image->getWidth(), 32);
        EXPECT_EQ(item.image->getHeight(), 32);
    }
}

TEST_F(EditorMenusTest, SettingsMenuTicksTheDrawingSettings)
{
    struct Case
    {
        const char* what;
        int themeId;
        DrawingSettings drawing;
        std::vector<juce::String> ticked;
    };

    // Each group has its own range of ids: themes from 1, movement from 101, sharpness from 201
    // and frame rate from 301. The row {0.25f, 15, true} ticks 203, 303 and 102. In the last row
    // 0.4f and 24 match no choice, so those groups get no tick rather than the nearest one.
    const std::vector<Case> cases{
        {"the defaults", 2, {0.5f, 30, false}, {"3 Disc", "101 Moving", "202 Half (lighter)", "302 30 fps"}},
        {"the lightest",
         0,
         {0.25f, 15, true},
         {"1 Glow", "102 Still (lightest)", "203 Quarter (lightest)", "303 15 fps (lightest)"}},
        {"the sharpest", 3, {1.0f, 60, false}, {"4 Halo", "101 Moving", "201 Full", "301 60 fps"}},
        {"values between the choices tick nothing", 1, {0.4f, 24, false}, {"2 Droplet", "101 Moving"}},
    };

    for (const auto& c : cases)
        EXPECT_EQ(tickedOf(buildSettingsMenu(c.themeId, c.drawing)), c.ticked) << c.what;

    const std::vector<juce::String> expected{"# Theme",
                                             "1 Glow",
                                             "2 Droplet",
                                             "3 Disc [x]",
                                             "4 Halo",
                                             "# Background",
                                             "101 Moving [x]",
                                             "102 Still (lightest)",
                                             "# Background sharpness",
                                             "201 Full",
                                             "202 Half (lighter) [x]",
                                             "203 Quarter (lightest)",
                                             "# Frame rate",
                                             "301 60 fps",
                                             "302 30 fps [x]",
                                             "303 15 fps (lightest)",
                                             "---",
                                             howItWorksLine};
    // Default drawing settings give the same ticks as the first row of the table above: Moving,
    // Half and 30 fps.
    EXPECT_EQ(linesOf(buildSettingsMenu(2, {})), expected);
}
