/*
 * Pins the four built-in themes to a table of expected values and checks how they are looked up.
 * getTheme takes an id and getThemeByKey a key, and both fall back to the disc theme for anything
 * unknown. The current theme is one setting for the whole process, so the test that changes it
 * puts it back at the end. The last test compares addresses across threads to show that they share
 * one set of theme objects.
 */
#include "core/Theme.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
struct ThemeCase
{
    int id;
    const char* key;
    const char* name;
    // Colours are written as 0xAARRGGBB and compared through getARGB, so the alpha byte counts
    // too; some outlines are partly transparent.
    juce::uint32 background, text, mutedText, outline, accent, onAccent, highlight, panel;
    float panelAlpha;
    juce::uint32 danger, success, successFill, onSuccess;
    const char* bodyFont;
    const char* titleFont;
    const char* titleStyle;
    bool archCards, dark;
};

// The rows fill ThemeCase by position, so a new or moved field there needs the same change in
// every row, or values of the same type silently shift.
const ThemeCase themeCases[] = {
    {0,          "glow",     "Glow",        0xfffdfdff, 0xff2b2a36, 0xff66657a, 0x3d2b2a36,
     0xff2b2a36, 0xffffffff, 0xffff541b,    0xffffffff, 0.8f,       0xffd93b40, 0xff2dbe6c,
     0xff127c41, 0xffffffff, "Avenir Next", "Georgia",  "Bold",     false,      false},
    {1,          "droplet",  "Droplet",        0xff07070b,       0xffeeeaf6, 0xffa29db6, 0x42eeeaf6,
     0xffeeeaf6, 0xff0b0a12, 0xffff8a5b,       0xff15131f,       0.74f,      0xffff6b6b, 0xff3ddc84,
     0xff3ddc84, 0xff07070b, "Helvetica Neue", "Helvetica Neue", "Medium",   false,      true},
    {2,          "disc",     "Disc",           0xfffbfbfe,       0xff1450f0, 0xff5d7ee0, 0xff1450f0,
     0xff1450f0, 0xffffffff, 0xff1450f0,       0xffffffff,       0.86f,      0xffe5484d, 0xff2dbe6c,
     0xff127c41, 0xffffffff, "Helvetica Neue", "Helvetica Neue", "Medium",   true,       false},
    {3,          "halo",     "Halo",        0xfffefeff,    0xff2b2a36, 0xff66657a, 0x382b2a36,
     0xff3e5bdb, 0xffffffff, 0xff5b79ff,    0xffffffff,    0.82f,      0xffd93b40, 0xff2dbe6c,
     0xff127c41, 0xffffffff, "Avenir Next", "Baskerville", "Italic",   false,      false},
};
} // namespace

TEST(Theme, EachThemeHasItsValues)
{
    for (const auto& c : themeCases)
    {
        // Adds the theme's key to any failure in this pass, as the comparisons below do not name
        // the theme.
        SCOPED_TRACE(c.key);
        const auto& t = getTheme(c.id);
        EXPECT_EQ(t.id, c.id);
        EXPECT_EQ(t.key, c.key);
        EXPECT_EQ(t.name, c.name);
        EXPECT_EQ(t.background.getARGB(), c.background);
        EXPECT_EQ(t.text.getARGB(), c.text);
        EXPECT_EQ(t.mutedText.getARGB(), c.mutedText);
        EXPECT_EQ(t.outline.getARGB(), c.outline);
        EXPECT_EQ(t.accent.getARGB(), c.accent);
        EXPECT_EQ(t.onAccent.getARGB(), c.onAccent);
        EXPECT_EQ(t.highlight.getARGB(), c.highlight);
        EXPECT_EQ(t.panel.getARGB(), c.panel);
        EXPECT_FLOAT_EQ(t.panelAlpha, c.panelAlpha);
        EXPECT_EQ(t.danger.getARGB(), c.danger);
        EXPECT_EQ(t.success.getARGB(), c.success);
        EXPECT_EQ(t.successFill.getARGB(), c.successFill);
        EXPECT_EQ(t.onSuccess.getARGB(), c.onSuccess);
        EXPECT_EQ(t.bodyFont, c.bodyFont);
        EXPECT_EQ(t.titleFont, c.titleFont);
        EXPECT_EQ(t.titleStyle, c.titleStyle);
        EXPECT_EQ(t.archCards, c.archCards);
        EXPECT_EQ(t.dark, c.dark);
        // These two styles are the same for all four themes, so they are not in the table.
        EXPECT_EQ(t.regularStyle, "Regular");
        EXPECT_EQ(t.mediumStyle, "Medium");
    }
}

TEST(Theme, DefaultThemeStartsFromDiscDefaults)
{
    // A bare Theme is not the disc theme: it has disc's id, panel alpha, title style and flags,
    // but no key and a background of 0.
    const Theme t;
    EXPECT_EQ(t.id, 2);
    EXPECT_TRUE(t.key.isEmpty());
    EXPECT_EQ(t.background.getARGB(), 0u);
    EXPECT_FLOAT_EQ(t.panelAlpha, 0.86f);
    EXPECT_EQ(t.titleStyle, "Medium");
    EXPECT_TRUE(t.archCards);
    EXPECT_FALSE(t.dark);
}

TEST(Theme, UnknownIdsAndKeysFallBackToDisc)
{
    EXPECT_EQ(getTheme(-1).key, "disc");
    EXPECT_EQ(getTheme(4).key, "disc");
    // Compares addresses, so the fallback has to return the very same object and not an equal
    // copy.
    EXPECT_EQ(&getTheme(2), &getTheme(99));
    EXPECT_EQ(getThemeByKey("Disc").key, "disc");
    // Keys are case-sensitive: "HALO" gives disc, while "halo" gives theme 3.
    EXPECT_EQ(getThemeByKey("HALO").key, "disc");
    EXPECT_EQ(getThemeByKey("").key, "disc");
    EXPECT_EQ(getThemeByKey("halo").id, 3);
    EXPECT_EQ(getThemeByKey("glow").id, 0);
    EXPECT_EQ(getThemeByKey("droplet").id, 1);
    EXPECT_EQ(getThemeIds(), juce::Array<int>({0, 1, 2, 3}));
}

TEST(Theme, CurrentThemeIsProcessWideAndAcceptsAnyId)
{
    setCurrentTheme(1);
    EXPECT_EQ(getCurrentTheme().key, "droplet");
    // 7 is not a known id; setting it is accepted, and reading the current theme then gives disc
    // rather than keeping droplet.
    setCurrentTheme(7);
    EXPECT_EQ(getCurrentTheme().key, "disc");
    setCurrentTheme(0);
    EXPECT_EQ(getCurrentTheme().key, "glow");
    // Leaves disc as the current theme, since the setting outlives this test and others may run in
    // the same process.
    setCurrentTheme(2);
}

TEST(Theme, OnlyDropletIsDarkAndOnlyDiscHasArchedCards)
{
    for (auto id : getThemeIds())
    {
        EXPECT_EQ(getTheme(id).dark, id == 1);
        EXPECT_EQ(getTheme(id).archCards, id == 2);
    }
}

TEST(Theme, ConcurrentFirstUseSeesOneSetOfThemes)
{
    // Sized in advance, so each thread writes its own slot without a lock and the storage never
    // moves.
    std::vector<const Theme*> seen(8);
    std::vector<std::thread> threads;

    // The index is captured by value because the loop changes it while threads may still be
    // starting.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &getTheme(3); });

    // Joining comes before the slots are read; reading earlier would race with the writes.
    for (auto& thread : threads)
        thread.join();

    for (auto* theme : seen)
        EXPECT_EQ(theme, &getTheme(3));
}
