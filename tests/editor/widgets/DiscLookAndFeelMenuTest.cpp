// Menu items with an image (the theme menu's swatches) still show their tick;
// items without one are painted exactly as JUCE paints them.
#include "editor/widgets/DiscLookAndFeel.h"
#include "editor/EditorMenus.h"
#include "editor/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace zelvorin::test;

namespace
{
// JUCE makes a popup row 1.3 times as high as its font when no standard height is set: 14 × 1.3 =
// 18.2, rounded to 18.
constexpr int rowHeight = 18; // a 14-point menu font's standard row

// The menu colours the window gives its look-and-feel for a theme.
void useMenuColours(DiscLookAndFeel& lookAndFeel, const Theme& theme)
{
    // The rows are filled with this colour before an item is drawn, so it has to be set before
    // painting. The other three are looked up while the item is drawn; a missing one would leave
    // JUCE's default in the picture, and the comparison with the theme's colours would fail.
    lookAndFeel.setColour(juce::PopupMenu::backgroundColourId,
                          theme.dark ? juce::Colour(0xFF17151F) : juce::Colours::white);
    lookAndFeel.setColour(juce::PopupMenu::textColourId, theme.text);
    lookAndFeel.setColour(juce::PopupMenu::highlightedBackgroundColourId, theme.accent);
    lookAndFeel.setColour(juce::PopupMenu::highlightedTextColourId, theme.onAccent);
}

using ItemPainter = std::function<void(juce::Graphics&, const juce::Rectangle<int>&)>;

// Gives each row the same start, a cleared image filled with the menu background, so that two rows
// can differ only through what their painters draw. The painter gets the whole row, from (0, 0) to
// width by 18.
juce::Image paintRow(DiscLookAndFeel& lookAndFeel, int width, const ItemPainter& paint)
{
    juce::Image image(juce::Image::ARGB, width, rowHeight, true);
    juce::Graphics g(image);
    g.fillAll(lookAndFeel.findColour(juce::PopupMenu::backgroundColourId));
    paint(g, {width, rowHeight});
    return image;
}

// Goes through the options overload because it takes the whole item, image included. The default
// options are enough for a single row outside a real menu.
juce::Image paintItem(DiscLookAndFeel& lookAndFeel, const juce::PopupMenu::Item& item, bool highlighted,
                      int width = 120)
{
    return paintRow(lookAndFeel, width,
                    [&](juce::Graphics& g, const juce::Rectangle<int>& area)
                    { lookAndFeel.drawPopupMenuItemWithOptions(g, area, highlighted, item, {}); });
}

// The pixels where two rows of the same size differ, inside columns [fromX, toX).
juce::Array<juce::Point<int>> differences(const juce::Image& a, const juce::Image& b, int fromX, int toX)
{
    // The points are kept instead of a count, so that a caller can look up the colours at exactly
    // those places. Both images must have the same size, as the loop takes its height from the
    // first one; toX itself is left out, so 0 to 90 covers columns 0 to 89.
    juce::Array<juce::Point<int>> found;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = fromX; x < toX; ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                found.add({x, y});
    return found;
}

// Whether some pixel of the row, among the given ones, shows colour.
bool showsColour(const juce::Image& row, const juce::Array<juce::Point<int>>& where, juce::Colour colour)
{
    // One match is enough, since pixels on the edge of a shape are blended with the background and
    // need not come near the full colour. An empty list gives false.
    for (auto p : where)
        if (sameColour(row.getPixelAt(p.x, p.y), colour, 12))
            return true;
    return false;
}

// As wide as the real theme menu's rows: the widest of its items and its header, plus the border.
int themeMenuWidth(DiscLookAndFeel& lookAndFeel)
{
    // Both are out-parameters that each call below overwrites, so a width must be used before the
    // next call. The height is not needed here.
    int width = 0, height = 0;
    lookAndFeel.getIdealPopupMenuItemSizeWithOptions("Theme", false, -1, width, height, {});
    // JUCE widens a section header by a quarter of its ideal item width, so a header measured at
    // 80 pixels takes 100. Without this a long header could end up wider than the sheet.
    int widest = width + width / 4;

    for (int id : getThemeIds())
    {
        lookAndFeel.getIdealPopupMenuItemSizeWithOptions(getTheme(id).name, false, 0, width, height, {});
        widest = juce::jmax(widest, width);
    }
    // The border is added once for the left side and once for the right, after the widest entry is
    // known.
    return widest + 2 * lookAndFeel.getPopupMenuBorderSizeWithOptions({});
}
} // namespace

// Paints each theme's item with and without its tick and compares the two rows, so that whatever
// differs must come from the tick. This finds the tick without knowing its shape.
TEST(DiscLookAndFeelMenu, ImageItemsShowTheirTickInTheThemesColours)
{
    ensureJuceInitialised();

    for (int id : getThemeIds())
    {
        // Declared before the look-and-feel and therefore destroyed after it, at the end of each
        // turn of the loop.
        ScopedTheme scoped(id);
        const auto& theme = getTheme(id);
        DiscLookAndFeel lookAndFeel;
        useMenuColours(lookAndFeel, theme);
        const int width = 120;

        for (bool highlighted : {false, true})
        {
            const auto ticked = paintItem(lookAndFeel, makeThemeMenuItem(id, true), highlighted, width);
            const auto plain = paintItem(lookAndFeel, makeThemeMenuItem(id, false), highlighted, width);

            // The swatch and the name are untouched; the tick sits in the right-hand quarter.
            EXPECT_TRUE(differences(ticked, plain, 0, width - 30).isEmpty()) << themeKey(id);
            // In a row 120 pixels wide these are columns 90 to 119; the check above covers columns
            // 0 to 89, so together they look at the whole row.
            const auto tick = differences(ticked, plain, width - 30, width);
            // Stops the test here, because the colour check below would also fail on an empty list
            // and hide the real reason.
            ASSERT_FALSE(tick.isEmpty()) << "no tick in " << themeKey(id);
            EXPECT_TRUE(showsColour(ticked, tick, highlighted ? theme.onAccent : theme.text))
                << (highlighted ? "highlighted in " : "resting in ") << themeKey(id);
        }

        // The swatch is still drawn at the left, as before.
        const auto noImage = paintItem(lookAndFeel, juce::PopupMenu::Item(theme.name).setTicked(true), false);
        const auto withImage = paintItem(lookAndFeel, makeThemeMenuItem(id, true), false);
        EXPECT_FALSE(differences(withImage, noImage, 0, 20).isEmpty()) << themeKey(id);
    }
}

// Paints each row twice with the same object, once through the override and once through JUCE's
// own method, and expects no differing pixel. Setting the theme's colours first makes both sides
// draw with the same palette.
TEST(DiscLookAndFeelMenu, ItemsWithoutImagesArePaintedAsJuceDoes)
{
    ensureJuceInitialised();
    ScopedTheme scoped(1);
    DiscLookAndFeel lookAndFeel;
    useMenuColours(lookAndFeel, getTheme(1));

    struct Case
    {
        const char* name;
        bool separator, active, highlighted, ticked, subMenu;
        const char* shortcut;
    };
    // The flags follow the order of the fields above: separator, active, highlighted, ticked,
    // sub-menu. The disabled row is ticked as well, so it also covers a dimmed tick.
    const Case cases[] = {
        {"plain", false, true, false, false, false, ""},
        {"ticked", false, true, false, true, false, ""},
        {"ticked and highlighted", false, true, true, true, false, ""},
        {"disabled", false, false, false, true, false, ""},
        {"sub-menu with shortcut", false, true, true, false, true, "Ctrl+S"},
        {"separator", true, true, false, false, false, ""},
    };

    for (const auto& c : cases)
    {
        auto paintWith = [&](bool base)
        {
            return paintRow(lookAndFeel, 160,
                            [&](juce::Graphics& g, const juce::Rectangle<int>& area)
                            {
                                // The qualified name switches off virtual dispatch for this one
                                // call. Virtual calls made inside it, such as the one for the menu
                                // font, still reach DiscLookAndFeel, so both pictures use the same
                                // font and a difference can only come from the item drawing
                                // itself.
                                if (base)
                                    lookAndFeel.LookAndFeel_V4::drawPopupMenuItem(
                                        g, area, c.separator, c.active, c.highlighted, c.ticked, c.subMenu,
                                        "Half (lighter)", c.shortcut, nullptr, nullptr);
                                else
                                    lookAndFeel.drawPopupMenuItem(
                                        g, area, c.separator, c.active, c.highlighted, c.ticked, c.subMenu,
                                        "Half (lighter)", c.shortcut, nullptr, nullptr);
                            });
        };
        EXPECT_TRUE(differences(paintWith(false), paintWith(true), 0, 160).isEmpty()) << c.name;
    }
}

// Writes one picture per theme for looking at; the test checks that the PNG could be written, not
// what it shows.
TEST(DiscLookAndFeelMenu, ThemeMenuRowsSnapshot)
{
    ensureJuceInitialised();
    const auto folder = juce::File(ZELVORIN_BINARY_DIR).getChildFile("snapshots");
    folder.createDirectory();

    for (int current : getThemeIds())
    {
        ScopedTheme scoped(current);
        DiscLookAndFeel lookAndFeel;
        useMenuColours(lookAndFeel, getTheme(current));
        const int width = themeMenuWidth(lookAndFeel);

        // The four rows as the theme menu shows them, then the current one under the mouse.
        juce::Image sheet(juce::Image::ARGB, width, rowHeight * 5, true);
        {
            // The inner block ends the Graphics object's life before the sheet is encoded. With
            // four themes y runs 0, 18, 36, 54 and stands at 72 after the loop, which leaves the
            // fifth row for the highlighted item.
            juce::Graphics g(sheet);
            g.fillAll(lookAndFeel.findColour(juce::PopupMenu::backgroundColourId));
            int y = 0;
            for (int id : getThemeIds())
            {
                lookAndFeel.drawPopupMenuItemWithOptions(g, {0, y, width, rowHeight}, false,
                                                         makeThemeMenuItem(id, id == current), {});
                y += rowHeight;
            }
            lookAndFeel.drawPopupMenuItemWithOptions(g, {0, y, width, rowHeight}, true,
                                                     makeThemeMenuItem(current, true), {});
        }

        auto file = folder.getChildFile("menu-tick-" + getTheme(current).key + ".png");
        // A JUCE file stream opens an existing file at its end, so without this the new picture
        // would be appended to the one from an earlier run.
        file.deleteFile();
        juce::FileOutputStream stream(file);
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(sheet, stream)) << themeKey(current);
    }
}
