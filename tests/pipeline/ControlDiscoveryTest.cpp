/*
 * Checks how the widgets of a Faust effect become the controls a host shows. cleanLabel and
 * parseMenuItems are tested on plain texts first, the latter also against a std::regex version of
 * its pattern. Then a ParamCollector is fed by hand in Faust's order: the declares for a zone,
 * followed by the widget call for the same zone, which turns them into a parameter or a transport
 * binding. The last tests compile real sources and read the result from the instance.
 */
#include "EngineTestSupport.h"
#include "pipeline/ControlDiscovery.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <random>
#include <regex>

namespace zelvorin
{
namespace
{
struct LabelCase
{
    const char* name;
    const char* label;
    const char* expected;
};

TEST(ControlDiscoveryTest, CleanLabel)
{
    // A group runs from an opening bracket to the first closing one, so x[a[b]c]y loses [a[b] and
    // keeps xc]y. Blanks are cut at the end only, and tabs not at all. Whatever ends up empty
    // becomes Knob.
    const LabelCase cases[] = {
        {"metadata and a trailing blank go", "Gain [unit:dB] [style:knob] ", "Gain"},
        {"only metadata gives Knob", "[hidden:1]", "Knob"},
        {"an unclosed bracket stays", "Mix [oops", "Mix [oops"},
        {"leading blanks stay", "  Drive", "  Drive"},
        {"trailing tabs stay", "Drive\t", "Drive\t"},
        {"a group in the middle", "Low[a:b]Cut", "LowCut"},
        {"a closing bracket before the opening one stays", "a]b[c]d", "a]bd"},
        {"nested brackets leave the tail", "x[a[b]c]y", "xc]y"},
        {"empty gives Knob", "", "Knob"},
        {"blanks only give Knob", "   ", "Knob"},
        {"absent gives Knob", nullptr, "Knob"},
        {"Faust's empty label gives Knob", "0x00", "Knob"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleanLabel(c.label), c.expected) << c.name;
}

struct MenuCase
{
    const char* name;
    const char* style;
    // Label and value of the items in the order they stand in the text. Skipped items are left
    // out.
    std::vector<std::pair<std::string, float>> expected;
};

TEST(ControlDiscoveryTest, ParseMenuItems)
{
    // A number counts as far as it can be read: 1e gives 1, 2.5.5 gives 2.5 and -3- gives -3. In
    // 'a''b':1 the first two quotes open no item, since no colon follows their closing quote; the
    // third one gives b.
    const MenuCase cases[] = {
        {"three items", "menu{'Low':0;'Mid':0.5;'High':1}", {{"Low", 0.0f}, {"Mid", 0.5f}, {"High", 1.0f}}},
        {"blanks around the colon", "radio{'A' :\t-1.5e1 ; 'B':  +2}", {{"A", -15.0f}, {"B", 2.0f}}},
        {"empty label", "menu{'':3;'x':4}", {{"", 3.0f}, {"x", 4.0f}}},
        {"longest number prefix", "menu{'a':1e;'b':2.5.5;'c':-3-}", {{"a", 1.0f}, {"b", 2.5f}, {"c", -3.0f}}},
        {"numbers that do not read are skipped", "menu{'a':-;'b':.;'c':e5;'d':+-1;'e':7}", {{"e", 7.0f}}},
        {"beyond the float range is skipped", "menu{'big':1e39;'ok':1}", {{"ok", 1.0f}}},
        {"a closing quote can open the next match", "'a''b':1", {{"b", 1.0f}}},
        {"no number after the colon", "menu{'a':x;'b':2}", {{"b", 2.0f}}},
        {"no items", "menu", {}},
    };
    for (const auto& c : cases)
    {
        const auto items = parseMenuItems(c.style);
        // Stops the test on a different size, as the loop below indexes both lists.
        ASSERT_EQ(items.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ(items[i].label, c.expected[i].first) << c.name;
            EXPECT_FLOAT_EQ(items[i].value, c.expected[i].second) << c.name;
        }
    }
}

// The menu pattern applied with std::regex, the way it is written, on texts short
// enough for std::regex's recursion.
std::vector<MenuItem> parseWithRegex(const std::string& style)
{
    // The second group takes any run of characters that can occur in a number, and strtod then
    // decides how much of it is one.
    static const std::regex pattern("'([^']*)'\\s*:\\s*([-+0-9.eE]+)");
    std::vector<MenuItem> items;
    for (std::sregex_iterator it(style.begin(), style.end(), pattern), end; it != end; ++it)
    {
        const auto number = (*it)[2].str();
        char* stop = nullptr;
        // strtod sets errno on a range error but does not clear it on success, so an old value
        // would reject a good number.
        errno = 0;
        const double value = std::strtod(number.c_str(), &stop);
        // Drops three kinds: nothing readable, as in +-1, a value outside the range of double, and
        // one that fits a double but not a float, such as 1e39.
        if (stop == number.c_str() || errno == ERANGE || !(std::fabs(value) <= FLT_MAX))
            continue;
        items.push_back({(*it)[1].str(), static_cast<float>(value)});
    }
    return items;
}

TEST(ControlDiscoveryTest, MenuScannerAgreesWithThePattern)
{
    // Quotes and colons appear more than once so that they are drawn more often; otherwise few of
    // the random texts would hold an item.
    const std::string alphabet = "''':: \t;{}ab1-+.eE9";
    // The seed is fixed, and taking the remainder instead of using a distribution gives the same
    // texts with every standard library, so a failure can be repeated.
    std::mt19937 random(20240601);
    for (int round = 0; round < 20000; ++round)
    {
        // 0 to 23 characters, so the empty text is covered too.
        std::string style(random() % 24, ' ');
        for (auto& c : style)
            c = alphabet[random() % alphabet.size()];
        const auto expected = parseWithRegex(style);
        const auto items = parseMenuItems(style);
        ASSERT_EQ(items.size(), expected.size()) << style;
        for (std::size_t i = 0; i < items.size(); ++i)
        {
            ASSERT_EQ(items[i].label, expected[i].label) << style;
            // Compared exactly: both sides must round the same digits to the same float.
            ASSERT_EQ(items[i].value, expected[i].value) << style;
        }
    }
}

TEST(ControlDiscoveryTest, LongLabelsAreScannedWithoutRecursion)
{
    const std::string longLabel(2000000, 'x');
    // The second item's number has 100000 digits and is skipped as out of range, which leaves the
    // long label as the one item.
    const auto items = parseMenuItems("menu{'" + longLabel + "':1;'b':" + std::string(100000, '1') + "}");
    ASSERT_EQ(items.size(), 1u) << "the long number is beyond the float range";
    EXPECT_EQ(items[0].label.size(), longLabel.size());
    // The quote is never closed, so there is no item even after the scan of the whole text. The
    // unclosed bracket below likewise stays as it is.
    EXPECT_EQ(parseMenuItems("menu{'" + longLabel).size(), 0u);
    EXPECT_EQ(cleanLabel(("[" + longLabel).c_str()), "[" + longLabel);
}

// Feeds a collector the calls Faust makes: the declares of a zone, then the control.
struct CollectorCase
{
    const char* name;
    // Chooses addButton, which takes no range, so min and max are not used then.
    bool isButton;
    float min;
    float max;
    // Declared in this order, which matters where a key comes twice or where style and control
    // compete.
    std::vector<std::pair<const char*, const char*>> metadata;
    ParamKind kind;
    // The values after clamping, which can differ from those in the metadata.
    std::vector<float> itemValues;
    const char* unit;
    bool isLog;
};

TEST(ControlDiscoveryTest, MetadataShapesTheControl)
{
    // A logarithmic scale needs a minimum above zero. With the range 0..1, the items -5 and 9
    // become 0 and 1, and the reversed range 1..0 gives the same. Notes on 0..5 keep twelve items,
    // of which the last seven share the value 5. A choice with a single item is no choice and
    // stays a knob.
    const CollectorCase cases[] = {
        {"plain knob", false, 0, 1, {}, ParamKind::knob, {}, "", false},
        {"second unit wins", false, 0, 1, {{"unit", "dB"}, {"unit", "Hz"}}, ParamKind::knob, {}, "Hz", false},
        {"log with a positive minimum", false, 20, 20000, {{"scale", "log"}}, ParamKind::knob, {}, "", true},
        {"log with a zero minimum is ignored",
         false,
         0,
         1,
         {{"scale", "log"}},
         ParamKind::knob,
         {},
         "",
         false},
        {"radio of three",
         false,
         0,
         2,
         {{"style", "radio{'A':0;'B':1;'C':2}"}},
         ParamKind::radio,
         {0, 1, 2},
         "",
         false},
        {"radio of six becomes a menu",
         false,
         0,
         5,
         {{"style", "radio{'A':0;'B':1;'C':2;'D':3;'E':4;'F':5}"}},
         ParamKind::menu,
         {0, 1, 2, 3, 4, 5},
         "",
         false},
        {"menu of one stays a knob",
         false,
         0,
         1,
         {{"style", "menu{'Only':1}"}},
         ParamKind::knob,
         {},
         "",
         false},
        {"other styles are ignored", false, 0, 1, {{"style", "knob"}}, ParamKind::knob, {}, "", false},
        {"items are clamped into the range",
         false,
         0,
         1,
         {{"style", "menu{'a':-5;'b':0.5;'c':9}"}},
         ParamKind::menu,
         {0, 0.5f, 1},
         "",
         false},
        {"items are clamped into a reversed range",
         false,
         1,
         0,
         {{"style", "menu{'a':-5;'b':9}"}},
         ParamKind::menu,
         {0, 1},
         "",
         false},
        {"note on 0..11",
         false,
         0,
         11,
         {{"control", "note"}},
         ParamKind::note,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         "",
         false},
        {"note on 0..5 clamps the top notes",
         false,
         0,
         5,
         {{"control", "note"}},
         ParamKind::note,
         {0, 1, 2, 3, 4, 5, 5, 5, 5, 5, 5, 5},
         "",
         false},
        {"the last style or control decides",
         false,
         0,
         11,
         {{"control", "note"}, {"style", "menu{'a':0;'b':1}"}},
         ParamKind::menu,
         {0, 1},
         "",
         false},
        {"a button ignores a menu",
         true,
         0,
         1,
         {{"style", "menu{'a':0;'b':1}"}},
         ParamKind::toggle,
         {},
         "",
         false},
        {"a button ignores note", true, 0, 1, {{"control", "note"}}, ParamKind::toggle, {}, "", false},
        {"a button keeps a unit", true, 0, 1, {{"unit", "x"}}, ParamKind::toggle, {}, "x", false},
    };
    for (const auto& c : cases)
    {
        ParamCollector collector;
        float zone = 0.0f;
        float otherZone = 0.0f;
        // Metadata for another zone and for the effect as a whole, which comes with a null zone.
        // If either leaked into the control, its text would show up as the unit.
        collector.declare(&otherZone, "unit", "elsewhere");
        collector.declare(nullptr, "unit", "whole effect");
        // The declares have to come before the widget call, which picks up what was collected for
        // its zone.
        for (const auto& [key, value] : c.metadata)
            collector.declare(&zone, key, value);
        if (c.isButton)
            collector.addButton("Control", &zone);
        else
            collector.addHorizontalSlider("Control", &zone, c.min, c.min, c.max, 0.0f);

        ASSERT_EQ(collector.params.size(), 1u) << c.name;
        const auto& param = collector.params[0];
        // zones runs parallel to params: the same index leads to the memory that the control
        // writes.
        EXPECT_EQ(collector.zones[0], &zone) << c.name;
        EXPECT_EQ(param.kind, c.kind) << c.name;
        EXPECT_EQ(param.isButton, c.isButton) << c.name;
        EXPECT_EQ(param.unit, c.unit) << c.name;
        EXPECT_EQ(param.isLog, c.isLog) << c.name;
        ASSERT_EQ(param.items.size(), c.itemValues.size()) << c.name;
        for (std::size_t i = 0; i < param.items.size(); ++i)
            EXPECT_FLOAT_EQ(param.items[i].value, c.itemValues[i]) << c.name << " item " << i;
        EXPECT_TRUE(collector.bindings.empty()) << c.name;
    }
}

TEST(ControlDiscoveryTest, NoteItemsAreTheTwelveNoteNames)
{
    ParamCollector collector;
    float zone = 0.0f;
    collector.declare(&zone, "control", "note");
    collector.addNumEntry("Key", &zone, 0, 0, 11, 1);
    // Sharps and flats are mixed on purpose, C# and F# beside Eb, Ab and Bb. The index is the
    // note's value, from 0 to 11.
    const char* names[] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    ASSERT_EQ(collector.params[0].items.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(collector.params[0].items[i].label, names[i]);
}

TEST(ControlDiscoveryTest, SwitchesHaveFixedRanges)
{
    ParamCollector collector;
    float zone = 0.0f;
    collector.addCheckButton("", &zone);
    // at() throws if the collector is empty, where [] would be undefined. The check button call
    // passes no range, so the limits, start value and step below come from the collector.
    const auto& param = collector.params.at(0);
    EXPECT_EQ(param.label, "Knob");
    EXPECT_EQ(param.kind, ParamKind::toggle);
    EXPECT_TRUE(param.isButton);
    EXPECT_EQ(param.min, 0.0f);
    EXPECT_EQ(param.max, 1.0f);
    EXPECT_EQ(param.init, 0.0f);
    EXPECT_EQ(param.step, 1.0f);
}

struct BindingCase
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> metadata;
    bool bound;
    // Not looked at when bound is false.
    TransportKey key;
};

TEST(ControlDiscoveryTest, TransportZonesAreBindingsNotControls)
{
    // For zvn the first key wins, while for unit the last one does. An unknown or differently
    // cased value still takes the zone out of the controls, so it yields neither a parameter nor a
    // binding.
    const BindingCase cases[] = {
        {"bpm", {{"zvn", "bpm"}}, true, TransportKey::bpm},
        {"beat", {{"zvn", "beat"}}, true, TransportKey::beat},
        {"barbeat", {{"zvn", "barbeat"}}, true, TransportKey::barbeat},
        {"barlength", {{"zvn", "barlength"}}, true, TransportKey::barlength},
        {"playing", {{"zvn", "playing"}}, true, TransportKey::playing},
        {"the first zvn key decides",
         {{"unit", "x"}, {"zvn", "beat"}, {"zvn", "bpm"}},
         true,
         TransportKey::beat},
        {"an unknown value gives nothing", {{"zvn", "tempo"}}, false, TransportKey::bpm},
        {"values compare case-sensitively", {{"zvn", "BPM"}}, false, TransportKey::bpm},
    };
    for (const auto& c : cases)
    {
        ParamCollector collector;
        float zone = 0.0f;
        for (const auto& [key, value] : c.metadata)
            collector.declare(&zone, key, value);
        collector.addHorizontalSlider("Tempo", &zone, 120, 20, 300, 0.01f);
        EXPECT_TRUE(collector.params.empty()) << c.name;
        EXPECT_TRUE(collector.zones.empty()) << c.name;
        ASSERT_EQ(collector.bindings.size(), c.bound ? 1u : 0u) << c.name;
        if (c.bound)
        {
            EXPECT_EQ(collector.bindings[0].kind, c.key) << c.name;
            EXPECT_EQ(collector.bindings[0].zone, &zone) << c.name;
            // The binding keeps the slider's own range.
            EXPECT_EQ(collector.bindings[0].min, 20.0f) << c.name;
            EXPECT_EQ(collector.bindings[0].max, 300.0f) << c.name;
        }
    }
}

// The same discovery through a real compiled effect.
TEST(ControlDiscoveryTest, CompiledEffectDescribesItsControls)
{
    // Every widget goes into total, because libfaust leaves out those that do not affect the
    // output. It passes bracketed metadata in a label on as declares. Of the 13 input widgets,
    // tempo and beat become bindings and odd disappears, which leaves the 10 controls expected
    // below; the bargraph is an output and not among them.
    const std::string source = R"(
gain = hslider("Gain [unit:dB]", 0, -60, 12, 0.1);
trim = vslider("Trim", 0, -1, 1, 0.01);
count = nentry("Count", 1, 1, 8, 1);
kick = button("Kick");
hold = checkbox("Hold");
mode = hslider("Mode [style:radio{'A':0;'B':1;'C':2}]", 0, 0, 2, 1);
shape = nentry("Shape [style:menu{'Low':0;'Mid':0.5;'High':1}]", 0, 0, 1, 0.5);
key = hslider("Key [control:note]", 0, 0, 11, 1);
freq = hslider("Freq [scale:log]", 1000, 20, 20000, 1);
tempo = hslider("Tempo [zvn:bpm]", 120, 20, 300, 0.01);
beat = hslider("Beat [zvn:beat]", 0, 0, 48, 0.001);
odd = hslider("Odd [zvn:tempo]", 0, 0, 1, 0.01);
blank = hslider("", 0.5, 0, 1, 0.01);
total = gain + trim + count + kick + hold + mode + shape + key + freq + tempo + beat + odd + blank;
process = hgroup("Panel", *(total) : hbargraph("Meter", -1, 1)), _;
)";
    auto instance = test::instanceOrFail(source);
    ASSERT_NE(instance, nullptr);

    struct Expected
    {
        const char* label;
        ParamKind kind;
        std::size_t items;
        const char* unit;
        bool isLog;
    };
    const Expected expected[] = {
        {"Gain", ParamKind::knob, 0, "dB", false}, {"Trim", ParamKind::knob, 0, "", false},
        {"Count", ParamKind::knob, 0, "", false},  {"Kick", ParamKind::toggle, 0, "", false},
        {"Hold", ParamKind::toggle, 0, "", false}, {"Mode", ParamKind::radio, 3, "", false},
        {"Shape", ParamKind::menu, 3, "", false},  {"Key", ParamKind::note, 12, "", false},
        {"Freq", ParamKind::knob, 0, "", true},    {"Knob", ParamKind::knob, 0, "", false},
    };
    // Comparing the sizes also catches surplus controls, which the search by label would miss.
    ASSERT_EQ(instance->params.size(), std::size(expected));
    ASSERT_EQ(instance->zones.size(), std::size(expected));
    // Looked up by label, so this test does not depend on the order, which the next one checks.
    for (const auto& want : expected)
    {
        const auto found = std::find_if(instance->params.begin(), instance->params.end(),
                                        [&](const ParamInfo& p) { return p.label == want.label; });
        ASSERT_NE(found, instance->params.end()) << want.label;
        EXPECT_EQ(found->kind, want.kind) << want.label;
        EXPECT_EQ(found->items.size(), want.items) << want.label;
        EXPECT_EQ(found->unit, want.unit) << want.label;
        EXPECT_EQ(found->isLog, want.isLog) << want.label;
    }
    // The loop above has already made sure that Gain exists, so the result can be used without
    // another check.
    const auto gain = std::find_if(instance->params.begin(), instance->params.end(),
                                   [](const ParamInfo& p) { return p.label == "Gain"; });
    EXPECT_FLOAT_EQ(gain->min, -60.0f);
    EXPECT_FLOAT_EQ(gain->max, 12.0f);
    EXPECT_FLOAT_EQ(gain->step, 0.1f);

    ASSERT_EQ(instance->bindings.size(), 2u);
    std::vector<TransportKey> keys = {instance->bindings[0].kind, instance->bindings[1].kind};
    // Sorted by enum value to be independent of the order in which the widgets are described. The
    // expected list relies on bpm coming before beat in TransportKey.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<TransportKey>{TransportKey::bpm, TransportKey::beat}));
}

TEST(ControlDiscoveryTest, ControlsKeepTheOrderTheEffectDescribesThem)
{
    // libfaust describes the items of a group sorted by label; a subgroup ("Later")
    // takes its place by its own label and is flattened here.
    auto instance = test::instanceOrFail(R"(
process = *(hslider("Zeta", 0, 0, 1, 0.1) + hslider("Alpha", 0, 0, 1, 0.1)),
          *(vgroup("Later", checkbox("Beta")) + hslider("Mid", 0, 0, 1, 0.1));
)");
    ASSERT_NE(instance, nullptr);
    // The group Later sorts between Alpha and Mid and brings its Beta there, while Zeta comes last
    // although the source names it first.
    std::vector<std::string> labels;
    for (const auto& param : instance->params)
        labels.push_back(param.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Alpha", "Beta", "Mid", "Zeta"}));
}
} // namespace
} // namespace zelvorin
