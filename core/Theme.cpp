/*
 * Builds four constant colour themes and keeps one process-wide number that says which is current.
 * The maker functions fill one Theme each, an array holds them in id order, and lookups by id or
 * key return references into that array. After the first use only the number changes, so switching
 * themes is a single atomic store. A reference fetched before the switch still shows the old
 * theme, so callers ask getCurrentTheme again.
 */
#include "core/Theme.h"

#include <array>
#include <atomic>

namespace
{
// Holds the id just as it was set, even an unknown one, and starts at disc. Atomic, so threads can
// set and read it without a lock.
std::atomic<int> currentThemeId{2};

juce::Colour opaque(juce::uint32 rgb)
{
    // Adds full alpha to a 0xRRGGBB value: 0x1450f0 becomes 0xff1450f0.
    return juce::Colour(0xff000000u | rgb);
}

Theme makeGlow()
{
    Theme t;
    t.id = 0;
    t.key = "glow";
    t.name = "Glow";
    t.background = opaque(0xfdfdff);
    t.text = opaque(0x2b2a36);
    t.mutedText = opaque(0x66657a);
    t.outline = opaque(0x2b2a36).withAlpha(0.24f);
    t.accent = opaque(0x2b2a36);
    t.onAccent = opaque(0xffffff);
    t.highlight = opaque(0xff541b);
    t.panel = opaque(0xffffff);
    t.panelAlpha = 0.8f;
    t.danger = opaque(0xd93b40);
    t.success = opaque(0x2dbe6c);
    // Darker than success, which gives the white onSuccess more contrast.
    t.successFill = opaque(0x127c41);
    t.onSuccess = opaque(0xffffff);
    t.bodyFont = "Avenir Next";
    t.titleFont = "Georgia";
    t.titleStyle = "Bold";
    t.archCards = false;
    t.dark = false;
    return t;
}

Theme makeDroplet()
{
    Theme t;
    t.id = 1;
    t.key = "droplet";
    t.name = "Droplet";
    t.background = opaque(0x07070b);
    t.text = opaque(0xeeeaf6);
    t.mutedText = opaque(0xa29db6);
    t.outline = opaque(0xeeeaf6).withAlpha(0.26f);
    t.accent = opaque(0xeeeaf6);
    t.onAccent = opaque(0x0b0a12);
    t.highlight = opaque(0xff8a5b);
    t.panel = opaque(0x15131f);
    t.panelAlpha = 0.74f;
    t.danger = opaque(0xff6b6b);
    t.success = opaque(0x3ddc84);
    t.successFill = opaque(0x3ddc84);
    t.onSuccess = opaque(0x07070b);
    t.bodyFont = "Helvetica Neue";
    t.titleFont = "Helvetica Neue";
    t.titleStyle = "Medium";
    t.archCards = false;
    t.dark = true;
    return t;
}

Theme makeDisc()
{
    Theme t;
    t.id = 2;
    t.key = "disc";
    t.name = "Disc";
    t.background = opaque(0xfbfbfe);
    t.text = opaque(0x1450f0);
    t.mutedText = opaque(0x5d7ee0);
    // Fully opaque, while the other three themes use an alpha between 0.22 and 0.26.
    t.outline = opaque(0x1450f0);
    t.accent = opaque(0x1450f0);
    t.onAccent = opaque(0xffffff);
    t.highlight = opaque(0x1450f0);
    t.panel = opaque(0xffffff);
    t.panelAlpha = 0.86f;
    t.danger = opaque(0xe5484d);
    t.success = opaque(0x2dbe6c);
    t.successFill = opaque(0x127c41);
    t.onSuccess = opaque(0xffffff);
    t.bodyFont = "Helvetica Neue";
    t.titleFont = "Helvetica Neue";
    t.titleStyle = "Medium";
    t.archCards = true;
    t.dark = false;
    return t;
}

Theme makeHalo()
{
    Theme t;
    t.id = 3;
    t.key = "halo";
    t.name = "Halo";
    t.background = opaque(0xfefeff);
    t.text = opaque(0x2b2a36);
    t.mutedText = opaque(0x66657a);
    t.outline = opaque(0x2b2a36).withAlpha(0.22f);
    t.accent = opaque(0x3e5bdb);
    t.onAccent = opaque(0xffffff);
    t.highlight = opaque(0x5b79ff);
    t.panel = opaque(0xffffff);
    t.panelAlpha = 0.82f;
    t.danger = opaque(0xd93b40);
    t.success = opaque(0x2dbe6c);
    t.successFill = opaque(0x127c41);
    t.onSuccess = opaque(0xffffff);
    t.bodyFont = "Avenir Next";
    t.titleFont = "Baskerville";
    t.titleStyle = "Italic";
    t.archCards = false;
    t.dark = false;
    return t;
}

// Indexed by id; a function-local static, so the first caller builds all
// four exactly once even when several threads arrive together.
const std::array<Theme, 4>& allThemes()
{
    // The order must match the ids set in the makers, because getTheme uses the id as the index.
    static const std::array<Theme, 4> themes{makeGlow(), makeDroplet(), makeDisc(), makeHalo()};
    return themes;
}
} // namespace

const Theme& getTheme(int id)
{
    const auto& themes = allThemes();

    // Compared with the known ids before indexing, so -1 or 4 never reaches the array.
    if (id == 0 || id == 1 || id == 3)
        return themes[(size_t)id];

    return themes[2];
}

const juce::Array<int>& getThemeIds()
{
    static const juce::Array<int> ids{0, 1, 2, 3};
    return ids;
}

const Theme& getThemeByKey(const juce::String& key)
{
    for (const auto& theme : allThemes())
        if (theme.key == key)
            return theme;

    // Reached when no key matches, for example for an empty key or "Disc" with a capital D.
    return getTheme(2);
}

const Theme& getCurrentTheme()
{
    return getTheme(currentThemeId.load());
}

void setCurrentTheme(int id)
{
    // Stored unchecked: 7 stays 7 here, and getTheme turns it into disc on reading.
    currentThemeId.store(id);
}
