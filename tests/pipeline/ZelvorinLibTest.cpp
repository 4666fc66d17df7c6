// zelvorin.lib as effects see it: every public entry point compiles on both back
// ends and passes the safety tests, its texts document each one, and its helpers
// compute what they promise.

#include "pipeline/SafetyTests.h"
#include "ZelvorinLibSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace zelvorin::test
{
namespace
{
struct EntryPoint
{
    // Serves both as the test name and as the name looked up in the library's documentation, so it
    // must be spelled exactly as in zelvorin.lib.
    const char* name;
    const char* process; // a stereo effect that uses it with typical arguments
};

// One row drives the safety test on both back ends, the comparison between them and the
// documentation check, so a new public function needs a row here. Helpers that yield a control
// value or work on one channel are wrapped, often in par(i, 2, ...), to make a full stereo effect.
const EntryPoint entryPoints[] = {
    {"compressor", "zvn.compressor(4, -20, 0.01, 0.1, 6, 0, 1)"},
    {"bus_compressor", "zvn.bus_compressor(4, -20, 0.01, 0.2, 2, 1)"},
    {"vintage_compressor", "zvn.vintage_compressor(4, -20, 0.01, 0.2, 2, 1)"},
    {"compressor_ext", "zvn.compressor_ext(2, zvn.ratio_to_strength(4), -20, 0.005, 0.1, 6, 1, 0.5, 0, 0.3, "
                       "0.5, 80, 0.002, 0, 0.8)"},
    {"comp_reduction", "par(i, 2, (_ <: _, (zvn.comp_reduction(0.75, -20, 0.01, 0.1, 6, 0, 0.02, 0, 0) : "
                       "*(-1) : ba.db2linear) : *))"},
    {"level_db", "par(i, 2, (_ <: _, (zvn.level_db(0.5, 0.02) > -30) : *))"},
    {"limiter", "zvn.limiter(-1, 0.1)"},
    {"maximizer", "zvn.maximizer(6, -1, 0.1)"},
    {"limiter_ext", "zvn.limiter_ext(2, 0.005, -1, 0.002, 0.1, 1)"},
    {"gate", "zvn.gate(-40, 80, 0.001, 0.05, 0.1)"},
    {"expander", "zvn.expander(2, -40, 40, 0.005, 0.1)"},
    {"upward_compressor", "zvn.upward_compressor(2, -30, 12, 0.01, 0.1)"},
    {"expander_ext", "zvn.expander_ext(2, 1, -40, 40, 0.005, 0.05, 0.1, 6, 2, 1, 80, 8000, 0.001)"},
    {"expander_sc",
     "_, _ <: _, _, _, _ : zvn.expander_sc(2, 20, -40, 80, 0.001, 0.05, 0.1, 1, 4, 1, 100, 0, 0)"},
    {"loop_reverb", "zvn.loop_reverb(2, 0.5, 1, 0.5, 0.02, 0.3)"},
    {"ratio_to_strength", "par(i, 2, *(zvn.ratio_to_strength(4)))"},
    {"strength_to_ratio", "par(i, 2, *(1 / zvn.strength_to_ratio(0.75)))"},
    {"note_seconds",
     "par(i, 2, (_ <: _, de.delay(288000, int(zvn.note_seconds(0.75) * ma.SR)) : + : *(0.5)))"},
    {"beat_phase", "par(i, 2, *(0.5 + 0.5 * zvn.beat_phase(1)))"},
    {"note_trigger", "par(i, 2, *(zvn.note_trigger(0.25) : en.ar(0.001, 0.1)))"},
    {"note_hz", "par(i, 2, *(0.75 + 0.25 * os.osc(zvn.note_hz(1))))"},
    {"bar_phase", "par(i, 2, *(1 - 0.5 * zvn.bar_phase))"},
    {"bar_beats", "par(i, 2, *(zvn.bar_beats / 4))"},
    {"bpm", "par(i, 2, *(min(1, zvn.bpm / 120)))"},
    {"beats", "par(i, 2, *(ma.frac(zvn.beats)))"},
    {"playing", "par(i, 2, *(zvn.playing))"},
    {"max_n", "_, _ <: zvn.max_n(2), zvn.min_n(2)"},
    {"min_n", "_, _ <: zvn.min_n(2), zvn.max_n(2) : *(0.5), *(0.5)"},
    {"sum_n", "_, _ <: zvn.sum_n(2) * 0.5, zvn.mean_n(2)"},
    {"mean_n", "_, _ <: zvn.mean_n(2), zvn.sum_n(2) * 0.25"},
    {"rms_n", "_, _ <: (zvn.rms_n(2) : fi.dcblocker), zvn.min_n(2)"},
};

// Used as a suffix in test names, so it may hold only letters, digits and underscores. Any value
// other than engineCompiled is labelled as the interpreter.
std::string engineLabel(std::int32_t engine)
{
    return engine == engineCompiled ? "Compiled" : "Interpreter";
}

class EntryPointOnBackEnd : public testing::TestWithParam<std::tuple<EntryPoint, std::int32_t>>
{
};

TEST_P(EntryPointOnBackEnd, CompilesAndPassesTheSafetyTests)
{
    const auto& [entry, engine] = GetParam();
    const std::string process = entry.process;
    // Calls compileEffect() itself because the safety tests take the compiled effect, and hands it
    // the installed folder, the same one whose zelvorin.lib the text tests read.
    const auto result = compileEffect("import(\"stdfaust.lib\");\nprocess = " + process + ";\n", engine,
                                      installedLibraryFolder());
    // Must stop the test here: the effect is dereferenced below, and the compiler's message is the
    // useful output.
    ASSERT_NE(result.effect, nullptr) << result.error;

    TestReport report;
    runSafetyTests(report, *result.effect, libSampleRate, false);

    EXPECT_TRUE(report.passed) << testing::PrintToString(report.failures);
    // A limit on top of the report's own verdict: the tail must have fallen to -40 dB or lower.
    EXPECT_LE(report.tailDb, -40.0f);
}

// Combine pairs each row with each back end, giving names such as gate_Compiled and
// gate_Interpreter.
INSTANTIATE_TEST_SUITE_P(
    ZelvorinLib, EntryPointOnBackEnd,
    testing::Combine(testing::ValuesIn(entryPoints), testing::Values(engineCompiled, engineInterpreter)),
    [](const auto& info)
    { return std::string(std::get<0>(info.param).name) + "_" + engineLabel(std::get<1>(info.param)); });

// Both back ends play the same sound. The compiled code may fuse multiplies and
// adds where the processor has instructions for it, and a reverb's feedback
// carries those rounding differences on, so "the same" means within -66 dBFS.
class EntryPointSound : public testing::TestWithParam<EntryPoint>
{
};

TEST_P(EntryPointSound, InterpreterSoundsLikeTheCompiledEffect)
{
    const auto& entry = GetParam();
    LibEffect compiled(entry.process, engineCompiled);
    LibEffect interpreted(entry.process, engineInterpreter);
    ASSERT_TRUE(compiled) << compiled.error;
    ASSERT_TRUE(interpreted) << interpreted.error;

    // One noise buffer feeds both effects, so any difference in the output comes from the back
    // ends.
    const auto input = noise(4800, 0.5f);
    const auto expected = compiled.render(input);
    const auto actual = interpreted.render(input);

    for (int i = 0; i < input.frames(); ++i)
    {
        // 5e-4 of full scale is 20 * log10(0.0005), about -66 dB. Samples are compared index by
        // index, so a delay of a single sample between the back ends also fails. The ASSERT ends
        // the loop at the first mismatch instead of reporting thousands.
        ASSERT_NEAR(actual.left[i], expected.left[i], 5e-4) << "at sample " << i;
        ASSERT_NEAR(actual.right[i], expected.right[i], 5e-4) << "at sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(ZelvorinLib, EntryPointSound, testing::ValuesIn(entryPoints),
                         [](const auto& info) { return std::string(info.param.name); });

std::string installedLibraryText()
{
    // Binary mode keeps the line ends as they are on disk, which the search for "\r\n" depends on.
    // A file that cannot be opened yields an empty string.
    std::ifstream file(installedLibraryFolder() + "/zelvorin.lib", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ZelvorinLibText, DocumentsEveryPublicEntryPointAndNothingElse)
{
    const auto text = installedLibraryText();
    // Without this, a missing file would pass the checks for absent names further down.
    ASSERT_FALSE(text.empty());
    // The closing backtick is part of the search, so the entry for limiter_ext cannot stand in for
    // a missing one for limiter.
    for (const auto& entry : entryPoints)
        EXPECT_NE(text.find(std::string("`(zvn.)") + entry.name + "`"), std::string::npos) << entry.name;
    // Internal names that must not be documented as public. Only the names listed here are
    // checked, so a new internal helper has to be added to be covered.
    for (const char* name : {"clip01", "coef", "smooth_branch", "key_highpass", "key_lowpass", "overshoot",
                             "reduce_n", "host_bpm", "host_beat", "follow", "phase", "expander_gains"})
        EXPECT_EQ(text.find(std::string("`(zvn.)") + name + "`"), std::string::npos) << name;
}

TEST(ZelvorinLibText, IsAsciiWithItsNameAndVersion)
{
    const auto text = installedLibraryText();
    EXPECT_NE(text.find("declare name \"Zelvorin building blocks\";\r\n"), std::string::npos);
    EXPECT_NE(text.find("declare version \"1.0.0\";\r\n"), std::string::npos);
    // The cast matters where char is signed: byte 0xC3 would read as -61 and slip under the limit.
    for (std::size_t i = 0; i < text.size(); ++i)
        ASSERT_LT(static_cast<unsigned char>(text[i]), 0x80u) << "at byte " << i;
}

// Constants the helpers compute, read from the two outputs.
struct HelperCase
{
    const char* name;
    const char* outputs;
    float left;
    float right;
};

class Helper : public testing::TestWithParam<HelperCase>
{
};

TEST_P(Helper, ComputesItsValue)
{
    const auto& c = GetParam();
    LibEffect effect(std::string("!, !, (") + c.outputs + ")");
    ASSERT_TRUE(effect) << effect.error;

    const auto output = effect.render(silence(64));

    // The tolerance is absolute up to magnitude 1 and relative above it: 1e-5 for 0.75, but 10 for
    // the expected 1e6, where a float cannot hold 1e-5. The last of the 64 samples is read, which
    // gives a level measurement time to settle.
    EXPECT_NEAR(output.left[63], c.left, 1e-5 * std::max(1.0f, std::fabs(c.left)));
    EXPECT_NEAR(output.right[63], c.right, 1e-5 * std::max(1.0f, std::fabs(c.right)));
}

// Strength is 1 - 1 / ratio, so 4 gives 0.75, and ratios below 1 are held at strength 0. The way
// back is 1 / (1 - strength), capped at 1e6 because strength 1 would divide by zero. The RMS of 3
// and 4 is the root of 25 / 2, about 3.5355, and a constant 0.5 measures 20 * log10(0.5), about
// -6.02 dB.
INSTANTIATE_TEST_SUITE_P(
    ZelvorinLib, Helper,
    testing::Values(
        HelperCase{"RatioFourIsStrengthThreeQuarters", "zvn.ratio_to_strength(4), zvn.ratio_to_strength(2)",
                   0.75f, 0.5f},
        HelperCase{"RatioBelowOneIsStrengthZero", "zvn.ratio_to_strength(0.5), zvn.ratio_to_strength(1)",
                   0.0f, 0.0f},
        HelperCase{"StrengthOneIsAMillionToOne", "zvn.strength_to_ratio(1), zvn.strength_to_ratio(0.75)",
                   1e6f, 4.0f},
        HelperCase{"StrengthZeroIsRatioOne", "zvn.strength_to_ratio(0), zvn.strength_to_ratio(0.5)", 1.0f,
                   2.0f},
        HelperCase{"LargestAndSmallestOfThree",
                   "(0.2, -0.5, 0.9 : zvn.max_n(3)), (0.2, -0.5, 0.9 : zvn.min_n(3))", 0.9f, -0.5f},
        HelperCase{"SumOfFiveAndMeanOfFour", "(1, 2, 3, 4, 5 : zvn.sum_n(5)), (1, 2, 3, 4 : zvn.mean_n(4))",
                   15.0f, 2.5f},
        HelperCase{"RmsOfTwoAndOneInput", "(3, 4 : zvn.rms_n(2)), (0.7 : zvn.max_n(1))", 3.5355339f, 0.7f},
        HelperCase{"LevelOfAConstant", "(0.5 : zvn.level_db(0, 0.02)), (0.1 : zvn.level_db(1, 0.0001))",
                   -6.0205999f, -20.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// An effect may label its own control like a transport entry: the entries sit in a
// group of their own, and still bind by their key.
class TransportLabel : public testing::TestWithParam<const char*>
{
};

TEST_P(TransportLabel, OwnControlWithATransportLabelCompilesBesideTheHelpers)
{
    const std::string label = GetParam();
    // The slider's label equals that of a transport entry, while the three helpers bring in the
    // entries themselves, so both exist in one effect.
    LibEffect effect("par(i, 2, *(hslider(\"" + label +
                     "\", 0.5, 0, 1, 0.01) * (zvn.beat_phase(1) + zvn.bar_phase + zvn.playing)))");
    ASSERT_TRUE(effect) << effect.error;

    // Exactly one parameter: the transport entries must not show up among the effect's own
    // controls. The ASSERT also protects the access to params[0] below.
    ASSERT_EQ(effect.instance->params.size(), 1u);
    EXPECT_EQ(effect.instance->params[0].label, label);
    for (auto key : {TransportKey::bpm, TransportKey::beat, TransportKey::barbeat, TransportKey::barlength,
                     TransportKey::playing})
        EXPECT_NE(effect.transportZone(key), nullptr) << static_cast<int>(key);
}

INSTANTIATE_TEST_SUITE_P(ZelvorinLib, TransportLabel,
                         testing::Values("Tempo", "Beat", "Bar beat", "Bar length", "Playing"),
                         [](const auto& info)
                         {
                             std::string name = info.param;
                             // GoogleTest names cannot contain spaces, so "Bar beat" becomes
                             // "Barbeat".
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });
} // namespace
} // namespace zelvorin::test
