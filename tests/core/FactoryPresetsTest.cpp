/*
 * Checks the embedded factory presets at two levels: as texts and as effects that build. The text
 * tests read the catalogue, the sources and the name list from the resources and hold them against
 * the table from factoryPresetSpecs() and literals written out here. The parameterised suite then
 * takes each entry of that same table, compiles its source for the compiled and the interpreted
 * engine, runs the safety tests and hands the resulting instance's parameters to expectControls. A
 * preset's id ties it all together: it finds the source, matches the catalogue entry and names the
 * test.
 */
#include "FactoryPresetSpecs.h"
#include "core/PresetLibrary.h"
#include "core/PresetResources.h"
#include "pipeline/BuildSequence.h"
#include "pipeline/CodeChecks.h"
#include "pipeline/FaustCompiler.h"
#include "pipeline/LibraryFolder.h"
#include "pipeline/SafetyTests.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using zelvorin::test::ExpectedControl;
using zelvorin::test::FactoryPresetSpec;
using zelvorin::test::factoryPresetSpecs;

namespace
{
// Parses the text anew on each call. Text that is not valid JSON gives a void value instead of an
// exception, so callers assert that "presets" is an array before they dereference getArray(),
// which is null for anything else.
juce::var catalogue()
{
    return juce::JSON::parse(readEmbeddedText("presets.json"));
}

// Counts the sources from the resource table itself and not from the catalogue, so a .dsp file
// that was embedded but never listed still shows up in the total.
juce::StringArray embeddedSources()
{
    juce::StringArray names;

    for (int i = 0; i < presetResourceCount; ++i)
        if (juce::String(presetResourceFileNames[i]).endsWith(".dsp"))
            names.add(presetResourceFileNames[i]);

    return names;
}

// A missing property or one that is not an array comes back as an empty list, so the caller's
// comparison fails with a readable message where a null pointer would have crashed the run.
juce::StringArray textsOf(const juce::var& array)
{
    juce::StringArray texts;

    if (auto* items = array.getArray())
        for (const auto& item : *items)
            texts.add(item.toString());

    return texts;
}

// Relies on the naming rule id plus ".dsp", which the catalogue test also demands of each entry's
// "file" property.
std::string sourceOf(const std::string& id)
{
    return readEmbeddedText(juce::String(id) + ".dsp").toStdString();
}

// Controls in card order, each as its description lists it.
void expectControls(const std::vector<zelvorin::ParamInfo>& params,
                    const std::vector<ExpectedControl>& expected)
{
    // Guards expected[i] in the loop below. A fatal assertion leaves only this helper, not the
    // test that called it, so checks placed after a call to expectControls would still run.
    ASSERT_EQ(params.size(), expected.size());

    for (std::size_t i = 0; i < params.size(); ++i)
    {
        const auto& param = params[i];
        const auto& control = expected[i];
        SCOPED_TRACE(control.label);
        EXPECT_EQ(param.label, control.label);
        EXPECT_EQ(param.unit, control.unit);
        EXPECT_FLOAT_EQ(param.min, control.min);
        EXPECT_FLOAT_EQ(param.max, control.max);
        EXPECT_FLOAT_EQ(param.init, control.init);
        EXPECT_FLOAT_EQ(param.step, control.step);
        EXPECT_EQ(param.kind, control.kind);
        EXPECT_EQ(param.isLog, control.isLog);

        // A note control is held to 12 items whatever the table lists, so its expected items may
        // be left out; the loop below then compares just those that were given. For other kinds
        // the sizes must agree before the loop may index param.items with the expected count.
        if (control.kind == zelvorin::ParamKind::note)
            EXPECT_EQ(param.items.size(), 12u);
        else
            ASSERT_EQ(param.items.size(), control.items.size());

        for (std::size_t k = 0; k < control.items.size(); ++k)
        {
            EXPECT_EQ(param.items[k].label, control.items[k].label);
            EXPECT_FLOAT_EQ(param.items[k].value, control.items[k].value);
        }
    }
}
} // namespace

TEST(FactoryPresets, CatalogueListsEveryPresetInOrderWithItsSource)
{
    const auto json = catalogue();
    ASSERT_TRUE(json["presets"].isArray());
    EXPECT_EQ((int)json["schemaVersion"], 1);
    EXPECT_EQ(textsOf(json["categories"]), getCategoryNames());
    EXPECT_EQ(textsOf(json["uses"]), getUseOnNames());

    // A reference into the array owned by json, so json has to stay alive as long as entries is
    // used.
    const auto& entries = *json["presets"].getArray();
    const auto& specs = factoryPresetSpecs();
    // Fatal because the loop indexes specs by the catalogue's position. This pairing by index is
    // also what makes the order of the entries part of the test.
    ASSERT_EQ(entries.size(), (int)specs.size());
    // Equal counts are enough here: the loop reads the source of each spec and requires its import
    // line, so with distinct ids no embedded source is left over without an entry.
    EXPECT_EQ(embeddedSources().size(), (int)specs.size()) << "every source has its entry";

    for (int i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries.getReference(i);
        const auto& spec = specs[(std::size_t)i];
        SCOPED_TRACE(spec.id);
        EXPECT_EQ(entry["id"].toString().toStdString(), spec.id);
        EXPECT_EQ(entry["name"].toString().toStdString(), spec.name);
        EXPECT_EQ(entry["category"].toString().toStdString(), spec.category);
        EXPECT_EQ(entry["file"].toString().toStdString(), spec.id + ".dsp");
        EXPECT_LE(spec.controls.size(), 8u) << "the host has eight macros";

        const auto uses = textsOf(entry["uses"]);
        EXPECT_GE(uses.size(), 1);
        EXPECT_LE(uses.size(), 3);

        // Works on a copy, with case respected. For example, Drums, Vocals, Drums shrinks to
        // Drums, Vocals and no longer equals the original list.
        auto distinct = uses;
        distinct.removeDuplicates(false);
        EXPECT_EQ(distinct, uses) << "no tag twice";

        for (const auto& use : uses)
            EXPECT_TRUE(getUseOnNames().contains(use)) << use;

        // One sentence for the explorer; a request as a musician would type it.
        const auto description = entry["description"].toString();
        EXPECT_TRUE(description.endsWithChar('.')) << description;
        EXPECT_TRUE(juce::CharacterFunctions::isUpperCase(description[0])) << description;
        const auto request = entry["request"].toString();
        EXPECT_TRUE(request.isNotEmpty());
        EXPECT_FALSE(juce::CharacterFunctions::isUpperCase(request[0])) << request;
        EXPECT_FALSE(request.endsWithChar('.')) << request;

        // The source's first line repeats the description; distorted_drums words its own.
        const auto source = readEmbeddedText(juce::String(spec.id) + ".dsp");
        const auto firstLine = source.upToFirstOccurrenceOf("\r\n", false, false);
        // The import must be the second line exactly. In a source without any CR LF the part after
        // the first one is empty, so this fails too.
        EXPECT_TRUE(
            source.fromFirstOccurrenceOf("\r\n", false, false).startsWith("import(\"stdfaust.lib\");\r\n"));
        // Taking out the complete pairs leaves only stray characters: "a\r\nb\nc" becomes "ab\nc",
        // and the lone line feed is caught.
        EXPECT_FALSE(source.replace("\r\n", "").containsAnyOf("\r\n")) << "CR LF line ends";

        // Rewording a description in the catalogue means rewording the first line of its source as
        // well. For this one preset the two differ, so the source's wording is pinned here and the
        // catalogue's in the table of the next test.
        if (spec.id == "distorted_drums")
            EXPECT_EQ(firstLine, "// Drums pushed until they crack: heavy clipping, a little bit-crush, and "
                                 "the kick kept fat.");
        else
            EXPECT_EQ(firstLine, "// " + description);
    }
}

TEST(FactoryPresets, EntriesGivenInFullKeepTheirTexts)
{
    struct Given
    {
        const char* id;
        juce::StringArray uses;
        const char* description;
        const char* request;
    };

    const std::vector<Given> given{
        {"small_room",
         {"Drums", "Vocals"},
         "A tight, natural room that puts a dry sound in a real space.",
         "put my drums in a small wooden room, short and natural"},
        {"tape_echo",
         {"Vocals", "Guitar"},
         "Warm repeats that wobble and get darker, like an old tape machine.",
         "old tape echo, warm and wobbly, repeats get darker"},
        {"fuzz_box",
         {"Guitar", "Bass", "Synths"},
         "A thick, buzzy fuzz pedal.",
         "thick buzzy fuzz like a 60s pedal"},
        {"distorted_drums",
         {"Drums"},
         "Drums pushed until they crack and crunch, with the kick kept fat.",
         "make the drums very very distorted"},
        {"trance_gate",
         {"Synths", "Vocals"},
         "Chops the sound on and off in 1/16 notes.",
         "trance gate in 16th notes on my pad"},
        {"sidechain_pump",
         {"Synths", "Bass", "Mix bus"},
         "Dips the volume on every beat and lets it swell back up.",
         "pumping sidechain effect on every beat, without a kick input"},
        {"drum_glue",
         {"Drums", "Mix bus"},
         "A gentle bus compressor that makes a kit sound like one instrument.",
         "glue my drums together"},
        {"robot_voice",
         {"Vocals"},
         "Ring modulation that makes voices metallic and robotic.",
         "make my voice sound like a robot"},
    };

    const auto json = catalogue();
    ASSERT_TRUE(json["presets"].isArray());
    const auto& entries = *json["presets"].getArray();

    for (const auto& entry : given)
    {
        SCOPED_TRACE(entry.id);
        // Searches by id, so the order of the table above does not matter. The result is a pointer
        // into entries and equals end() when the id is absent, hence the fatal check before it is
        // dereferenced.
        const auto* found = std::find_if(entries.begin(), entries.end(),
                                         [&](const juce::var& e) { return e["id"].toString() == entry.id; });
        ASSERT_NE(found, entries.end());
        EXPECT_EQ(textsOf((*found)["uses"]), entry.uses);
        EXPECT_EQ((*found)["description"].toString(), entry.description);
        EXPECT_EQ((*found)["request"].toString(), entry.request);
    }
}

TEST(FactoryPresets, EffectNamesAreAThousandAdjectiveNounPairs)
{
    const auto text = readEmbeddedText("effect-names.txt");
    // Fatal because the split below cuts off the last two characters without looking at them.
    ASSERT_TRUE(text.endsWith("\r\n"));
    EXPECT_FALSE(text.replace("\r\n", "").containsAnyOf("\r\n")) << "every line ends in CR LF";
    // The final line end goes first, since a trailing separator would yield an empty 1001st line.
    // The pairs become single line feeds because fromTokens treats its separators as a set of
    // characters and would split twice at each CR LF.
    const auto lines =
        juce::StringArray::fromTokens(text.dropLastCharacters(2).replace("\r\n", "\n"), "\n", "");
    ASSERT_EQ(lines.size(), 1000);
    EXPECT_EQ(juce::StringArray(lines.begin(), 6),
              juce::StringArray("Liquid Boulevard", "Giant Flicker", "Ocean Radio", "Cobalt Compass",
                                "Velvet Dune", "Wobbly Fox"));

    std::set<juce::String> seen, adjectives, nouns;

    for (const auto& line : lines)
    {
        SCOPED_TRACE(line);
        EXPECT_GE(line.length(), 8);
        EXPECT_LE(line.length(), 19);
        EXPECT_TRUE(line.containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ "))
            << "ASCII words";
        // insert() reports false in second when the name is already in the set, which makes the
        // set both the record and the test.
        EXPECT_TRUE(seen.insert(line).second) << "no name repeated";

        const auto words = juce::StringArray::fromTokens(line, " ", "");
        // A doubled blank produces an empty token between the words, giving three instead of two.
        // The check is fatal since words[1] is read below.
        ASSERT_EQ(words.size(), 2);
        EXPECT_EQ(words.joinIntoString(" "), line) << "one blank between the words";

        for (const auto& word : words)
        {
            EXPECT_TRUE(juce::CharacterFunctions::isUpperCase(word[0]));
            EXPECT_EQ(word.substring(1), word.substring(1).toLowerCase()) << "title case";
        }

        adjectives.insert(words[0]);
        nouns.insert(words[1]);
    }

    // At most 100 of each word allow up to 10,000 pairs, so 1000 distinct names can only exist if
    // words recur: each adjective and each noun serves ten names on average, or more.
    EXPECT_LE(adjectives.size(), 100u);
    EXPECT_LE(nouns.size(), 100u);
}

TEST(FactoryPresets, EverySourcePassesTheCodeChecks)
{
    for (const auto& spec : factoryPresetSpecs())
    {
        const auto check = zelvorin::checkCode(sourceOf(spec.id));
        EXPECT_TRUE(check.ok) << spec.id << ": " << check.message;
    }
}

// Every factory source as a musician's build runs it, on both back ends.
class FactoryPreset : public ::testing::TestWithParam<FactoryPresetSpec>
{
protected:
    // The static local installs the libraries on first use and keeps the path, so the tests of
    // both engines in one process share a single folder.
    static const std::string& libraryFolder()
    {
        static const std::string folder = zelvorin::installFaustLibraries();
        return folder;
    }
};

TEST_P(FactoryPreset, BuildsAndPassesTheSafetyTestsCompiled)
{
    zelvorin::BuildRequest request;
    request.source = sourceOf(GetParam().id);
    request.engine = zelvorin::engineCompiled;
    request.libraryFolder = libraryFolder();
    request.strictCpu = true;

    const auto result = zelvorin::buildEffect(request);
    // Stops here on a failed build, with its message, before result.instance is dereferenced
    // below.
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.engine, zelvorin::engineCompiled);
    EXPECT_TRUE(result.failures.empty());
    // Musical defaults: no work for the output limiter, at the defaults or anywhere.
    EXPECT_LE(result.gain, 2.0f);
    EXPECT_LE(result.maxGain, 4.0f);
    expectControls(result.instance->params, GetParam().controls);
}

TEST_P(FactoryPreset, BuildsAndPassesTheSafetyTestsInterpreted)
{
    // Goes through compiling, testing and creating an instance step by step, where the compiled
    // test leaves the sequence to buildEffect. Each pointer is asserted before the next step uses
    // it.
    const auto compiled =
        zelvorin::compileEffect(sourceOf(GetParam().id), zelvorin::engineInterpreter, libraryFolder());
    ASSERT_NE(compiled.effect, nullptr) << compiled.error;
    EXPECT_EQ(compiled.effect->engine, zelvorin::engineInterpreter);

    // The interpreter runs ten to twenty times slower than compiled code, so
    // its load is only a note: how much a machine has to spare varies.
    zelvorin::TestReport report;
    zelvorin::runSafetyTests(report, *compiled.effect, 48000.0, false);
    EXPECT_TRUE(report.passed);

    // Adds each failure separately and without stopping, so one run lists them all along with the
    // gain figures.
    for (const auto& failure : report.failures)
        ADD_FAILURE() << failure;

    EXPECT_LE(report.gain, 2.0f);
    EXPECT_LE(report.maxGain, 4.0f);

    std::string error;
    const auto instance = compiled.effect->createInstance(48000.0, error);
    ASSERT_NE(instance, nullptr) << error;
    expectControls(instance->params, GetParam().controls);
}

// The id becomes the test's suffix, as in
// All/FactoryPreset.BuildsAndPassesTheSafetyTestsCompiled/small_room. GoogleTest accepts only
// unique suffixes of letters, digits and underscores, so a preset id with a hyphen or a blank
// would break the suite.
INSTANTIATE_TEST_SUITE_P(All, FactoryPreset, ::testing::ValuesIn(factoryPresetSpecs()),
                         [](const auto& preset) { return preset.param.id; });
