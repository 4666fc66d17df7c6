/*
 * Checks the text that tells a model about the user's project, from its smallest parts up to the
 * finished prompt. Parameterised tables cover the tempo text and the host lines, with facts()
 * building the host data they feed in. The later tests prepare an AudioAnalyzer, in some cases
 * push a generated sine through it, and compare what describeProject or describeAudio returns. The
 * last test passes such a description to buildPrompt and looks for it in the result. An analyzer
 * is always prepared before audio is pushed or a description is asked for.
 */
#include "core/AudioAnalyzer.h"
#include "core/ProjectDescription.h"
#include "pipeline/PromptTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// Has no line break at its end, because the time signature and "playing" may follow on the same
// line; each expected text adds the rest itself.
const std::string notReported =
    "- Tempo: not reported yet (press play once); tempo functions use 120 BPM until then";
const std::string noAudioLine =
    "- No audio has played through the plugin yet, so there are no measurements.\n";

// The wrapper name is fixed at VST3, so every expected DAW line contains "(VST3)". A tempo of 0,
// or a 0 in the time signature, stands for a value the host did not report.
HostFacts facts(double sampleRate, double bpm, int numerator, int denominator, bool playing,
                const std::string& host = "Unknown")
{
    HostFacts f;
    f.hostDescription = host;
    f.wrapperName = "VST3";
    f.sampleRate = sampleRate;
    f.bpm = bpm;
    f.numerator = numerator;
    f.denominator = denominator;
    f.playing = playing;
    return f;
}

struct TempoCase
{
    double bpm;
    const char* text;
};

// GoogleTest finds this overload by argument lookup and uses it to print the parameter, which
// would otherwise show up as raw bytes in a failure.
void PrintTo(const TempoCase& c, std::ostream* out)
{
    *out << c.bpm << " BPM";
}

class TempoText : public ::testing::TestWithParam<TempoCase>
{
};

// The cases pin rounding to two decimals before the zeros go: 99.999 becomes 100.00 and then
// "100", and 140.004 becomes "140". Zeros before the point stay, so 100.0 does not shrink to "1".
TEST_P(TempoText, DropsTrailingZerosAndPoint)
{
    EXPECT_EQ(tempoText(GetParam().bpm), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Tempos, TempoText,
                         ::testing::Values(TempoCase{120.0, "120"}, TempoCase{98.5, "98.5"},
                                           TempoCase{127.25, "127.25"}, TempoCase{100.0, "100"},
                                           TempoCase{60.1, "60.1"}, TempoCase{99.999, "100"},
                                           TempoCase{140.004, "140"}, TempoCase{0.5, "0.5"}));

struct HostCase
{
    // Also becomes the last part of the test's name through the generator lambda below, so it must
    // be unique and hold only letters and digits.
    const char* name;
    HostFacts host;
    std::string description;
    std::string summary;
};

void PrintTo(const HostCase& c, std::ostream* out)
{
    *out << c.name;
}

class HostLines : public ::testing::TestWithParam<HostCase>
{
};

// Both texts come from the same facts, so a value left out of one can be checked against the
// other. Sample rate and playing state appear in the description but not in the summary.
TEST_P(HostLines, DescribeAndSummariseTheHost)
{
    EXPECT_EQ(describeHost(GetParam().host), GetParam().description);
    EXPECT_EQ(summariseHost(GetParam().host), GetParam().summary);
}

// The bytes c2 b7 are the UTF-8 middle dot that joins the summary's parts. A missing part takes
// its separator with it: no tempo with 3/4 gives "Unknown", one dot and "3/4". A signature needs
// both numbers, so 7 over 0 is dropped from both texts, and 88200.7 Hz is cut to 88200, not
// rounded to 88201.
INSTANTIATE_TEST_SUITE_P(
    Hosts, HostLines,
    ::testing::Values(
        HostCase{
            "PlayingInFourFour", facts(48000.0, 120.0, 4, 4, true),
            "- DAW: Unknown (VST3), sample rate 48000 Hz\n- Tempo 120 BPM, time signature 4/4, playing\n",
            "Unknown \xc2\xb7 120 BPM \xc2\xb7 4/4"},
        HostCase{"FractionalTempoStopped", facts(44100.0, 98.5, 6, 8, false, "REAPER"),
                 "- DAW: REAPER (VST3), sample rate 44100 Hz\n- Tempo 98.5 BPM, time signature 6/8\n",
                 "REAPER \xc2\xb7 98.5 BPM \xc2\xb7 6/8"},
        HostCase{"NothingReported", facts(48000.0, 0.0, 0, 0, false),
                 "- DAW: Unknown (VST3), sample rate 48000 Hz\n" + notReported + "\n", "Unknown"},
        HostCase{"TimeSignatureWithoutTempo", facts(48000.0, 0.0, 3, 4, true),
                 "- DAW: Unknown (VST3), sample rate 48000 Hz\n" + notReported +
                     ", time signature 3/4, playing\n",
                 "Unknown \xc2\xb7 3/4"},
        HostCase{"HalfATimeSignature", facts(48000.0, 90.0, 7, 0, false),
                 "- DAW: Unknown (VST3), sample rate 48000 Hz\n- Tempo 90 BPM\n", "Unknown \xc2\xb7 90 BPM"},
        HostCase{"SampleRateIsTruncated", facts(88200.7, 0.0, 0, 0, false),
                 "- DAW: Unknown (VST3), sample rate 88200 Hz\n" + notReported + "\n", "Unknown"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// An empty name yields no line at all rather than a pair of empty quotes. The UTF-8 dash in the
// last name has to come through byte for byte.
TEST(TrackLine, QuotesTheNameOrIsAbsent)
{
    EXPECT_EQ(describeTrack(""), "");
    EXPECT_EQ(describeTrack("Drums"), "- Track name: \"Drums\"\n");
    EXPECT_EQ(describeTrack("Bass \xe2\x80\x93 DI"), "- Track name: \"Bass \xe2\x80\x93 DI\"\n");
}

TEST(ProjectDescription, BeforeAnyAudioEndsWithTheNoAudioLine)
{
    AudioAnalyzer analyzer;
    prepareAnalyzer(analyzer, 48000.0, 6.0);
    EXPECT_EQ(describeProject(facts(48000.0, 120.0, 4, 4, true), "Drums", analyzer),
              "- DAW: Unknown (VST3), sample rate 48000 Hz\n"
              "- Tempo 120 BPM, time signature 4/4, playing\n"
              "- Track name: \"Drums\"\n" +
                  noAudioLine);
}

TEST(ProjectDescription, CarriesTheMeasurementsOfThePlayedAudio)
{
    AudioAnalyzer analyzer;
    prepareAnalyzer(analyzer, 96000.0, 6.0);
    // Three seconds at 96 kHz, half of the 6 s history, so the text must give the heard time (3.0
    // s) and the window (6 s) as different numbers.
    std::vector<float> tone(96000 * 3);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (float)(0.5 * std::sin(2.0 * 3.14159265358979323846 * 440.0 * (double)i / 96000.0));
    // The null second channel makes this mono input, which is why the stereo line further down
    // expects correlation 1.00 and width 0%.
    pushAnalyzer(analyzer, tone.data(), nullptr, (int)tone.size());

    const auto description = describeProject(facts(96000.0, 0.0, 0, 0, false), "", analyzer);
    EXPECT_EQ(description.find("- Track name"), std::string::npos);
    // The search text starts with a line break and runs on into "- Loudness ", so it also pins
    // where the line begins and what comes next.
    EXPECT_NE(
        description.find("\n- Measured from 3.0 s of audio heard in the last 6 s (only these numbers are "
                         "shared, never the audio)\n- Loudness "),
        std::string::npos)
        << description;
    EXPECT_NE(description.find("- Stereo: correlation 1.00, width 0% (essentially mono)\n"),
              std::string::npos);
}

TEST(ProjectDescription, WindowGrowsWithALongerHistory)
{
    AudioAnalyzer analyzer;
    prepareAnalyzer(analyzer, 48000.0, 10.0);
    // Twelve seconds go into a 10 s history, so the heard time must stop at 10.0 s.
    std::vector<float> tone(48000 * 12);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (float)(0.25 * std::sin(2.0 * 3.14159265358979323846 * 220.0 * (double)i / 48000.0));
    pushAnalyzer(analyzer, tone.data(), tone.data(), (int)tone.size());

    // 56 is the exact length of the expected text; change both together.
    EXPECT_EQ(describeAudio(analyzer).substr(0, 56),
              "- Measured from 10.0 s of audio heard in the last 10 s (");
}

TEST(ProjectDescription, BecomesThePromptsProjectBlock)
{
    AudioAnalyzer analyzer;
    prepareAnalyzer(analyzer, 48000.0, 6.0);
    const auto description = describeProject(facts(48000.0, 98.5, 0, 0, false), "Keys", analyzer);
    const auto prompt = zelvorin::buildPrompt("a soft chorus", description);
    EXPECT_NE(
        prompt.find("\nAbout my project, so the effect suits it:\n- DAW: Unknown (VST3), sample rate 48000 "
                    "Hz\n- Tempo 98.5 BPM\n- Track name: \"Keys\"\n" +
                    noAudioLine + "\nThe effect I want:\na soft chorus\n"),
        std::string::npos);
}
} // namespace
