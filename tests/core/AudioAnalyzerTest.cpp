/*
 * Checks the audio analyser on synthetic signals whose level, spectrum, stereo image and key can
 * be worked out by hand. Small helpers build sample vectors; the history tests send them through
 * prepareAnalyzer, pushAnalyzer and snapshotAnalyzer, in that order, while other tests hand
 * vectors straight to analyseAudio or to the loudness, filter and key functions. Results often go
 * on into formatAnalysis, whose lines are compared as exact text, so a change of wording, rounding
 * or threshold breaks tests here. No analyser is shared: a test that needs one makes its own.
 */
#include "core/AudioAnalyzer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <initializer_list>
#include <random>
#include <thread>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
const std::string noAudioLine =
    "- No audio has played through the plugin yet, so there are no measurements.\n";
// Expected whenever the result's key is empty, whether no key fitted well enough or the spectrum
// was never computed.
const std::string noKeyLine = "- Key: none clear (likely drums, noise or unpitched sound)\n";

// The length is cut down to whole samples, and the phase is computed from the index rather than
// accumulated, so long signals gather no drift. The first sample is always zero.
std::vector<float> sine(double hz, double amplitude, double rate, double seconds)
{
    std::vector<float> samples((size_t)(rate * seconds));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (float)(amplitude * std::sin(2.0 * pi * hz * (double)i / rate));
    return samples;
}

std::vector<float> silence(double rate, double seconds)
{
    return std::vector<float>((size_t)(rate * seconds), 0.0f);
}

// Parts are butted together without a fade, so the level steps abruptly at a join. The gating
// tests rely on these sharp edges.
std::vector<float> joined(std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Takes its input by value, so the caller's signal stays as it was and can serve as the other
// channel.
std::vector<float> scaled(std::vector<float> samples, float gain)
{
    for (auto& sample : samples)
        sample *= gain;
    return samples;
}

// Sums of sines, each held for the whole length.
std::vector<float> chord(const std::vector<double>& frequencies, double amplitude, double rate,
                         double seconds)
{
    // Must truncate exactly as sine does, because the loop below reads one tone sample for each
    // mix sample.
    std::vector<float> mix((size_t)(rate * seconds), 0.0f);
    for (const double hz : frequencies)
    {
        const auto tone = sine(hz, amplitude, rate, seconds);
        for (size_t i = 0; i < mix.size(); ++i)
            mix[i] += tone[i];
    }
    return mix;
}

// Feeds the analyser in host-sized blocks, as the audio callback does.
void pushInBlocks(AudioAnalyzer& analyzer, const std::vector<float>& left, const std::vector<float>* right,
                  int blockSize = 512)
{
    for (size_t start = 0; start < left.size(); start += (size_t)blockSize)
    {
        // The last block is shorter when the length is no multiple of blockSize. The right channel
        // must be at least as long as the left, since only the left's length is checked.
        const int n = (int)std::min<size_t>((size_t)blockSize, left.size() - start);
        pushAnalyzer(analyzer, left.data() + start, right != nullptr ? right->data() + start : nullptr, n);
    }
}

double dB(double gain)
{
    return 20.0 * std::log10(gain);
}

// Which lines of formatAnalysis a result produced, by their opening words.
std::string lineStartingWith(const std::string& text, const std::string& opening)
{
    // The search runs over the whole text, not just line starts, so the opening includes the
    // leading dash. The returned line keeps its newline, which lets callers compare complete
    // lines; no match gives an empty string.
    const auto at = text.find(opening);
    if (at == std::string::npos)
        return {};
    return text.substr(at, text.find('\n', at) - at + 1);
}

struct NoAudioCase
{
    const char* name;
    std::vector<float> signal;
    double rate;
};

// GoogleTest finds this overload through the parameter's namespace and uses it in failure
// messages; otherwise it would print the raw bytes of the struct.
void PrintTo(const NoAudioCase& c, std::ostream* out)
{
    *out << c.name;
}

class NoAudio : public ::testing::TestWithParam<NoAudioCase>
{
};

TEST_P(NoAudio, GivesTheSingleNoAudioLine)
{
    const auto& signal = GetParam().signal;
    const auto result = analyseAudio(signal, signal, GetParam().rate);
    EXPECT_FALSE(result.hasAudio);
    // Without audio the levels hold the floor value of -200 instead of minus infinity, so they
    // remain ordinary numbers.
    EXPECT_EQ(result.loudness, -200.0);
    EXPECT_EQ(result.peakDb, -200.0);
    EXPECT_EQ(formatAnalysis(result, 6.0), noAudioLine);
}

// Each signal misses the half-second minimum in its own way. The spread case has 0.3 + 0.1 = 0.4 s
// of tone inside 3.4 s of signal, so it fails only if the silence is not counted. An amplitude of
// 0.001 peaks at -60 dB with an RMS near -63 dB, below the level gate. The last case is a good
// tone with a rate of zero, which must give the same answer.
INSTANTIATE_TEST_SUITE_P(
    Signals, NoAudio,
    ::testing::Values(NoAudioCase{"Empty", {}, 48000.0},
                      NoAudioCase{"Silence", silence(48000.0, 6.0), 48000.0},
                      NoAudioCase{"UnderHalfASecond", sine(440.0, 0.5, 48000.0, 0.45), 48000.0},
                      NoAudioCase{"HalfASecondSpreadOverSilence",
                                  joined({sine(440.0, 0.5, 48000.0, 0.3), silence(48000.0, 3.0),
                                          sine(440.0, 0.5, 48000.0, 0.1)}),
                                  48000.0},
                      NoAudioCase{"BelowTheGate", sine(440.0, 0.001, 48000.0, 6.0), 48000.0},
                      NoAudioCase{"NoRate", sine(440.0, 0.5, 48000.0, 1.0), 0.0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(AudioAnalyzer, UnpreparedOrUnfedHistoryIsEmpty)
{
    AudioAnalyzer analyzer;
    const auto tone = sine(440.0, 0.5, 48000.0, 1.0);
    pushInBlocks(analyzer, tone, nullptr);

    // Both vectors start with a stale sample to show that a snapshot clears them even when it has
    // nothing to deliver. Before any prepareAnalyzer call the reported rate is 48000.
    std::vector<float> left{1.0f}, right{1.0f};
    EXPECT_EQ(snapshotAnalyzer(analyzer, left, right), 48000.0);
    EXPECT_TRUE(left.empty());
    EXPECT_TRUE(right.empty());

    // The tone pushed before this call must not turn up afterwards: preparing starts an empty
    // history, and nothing has been pushed since.
    prepareAnalyzer(analyzer, 48000.0, 6.0);
    EXPECT_EQ(snapshotAnalyzer(analyzer, left, right), 48000.0);
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(formatAnalysis(analyseAudio(left, right, 48000.0), 6.0), noAudioLine);
}

// The factor is the number of input samples averaged into one history entry, and entries is the
// analysis rate times six seconds. For 96000 Hz that is 96000 / 2 = 48000 per second, hence 288000
// entries.
struct RateCase
{
    double sampleRate;
    int factor;
    double analysisRate;
    size_t entries;
};

void PrintTo(const RateCase& c, std::ostream* out)
{
    *out << c.sampleRate << " Hz";
}

class HistoryRates : public ::testing::TestWithParam<RateCase>
{
};

TEST_P(HistoryRates, KeepOnlyTheLastSixSeconds)
{
    const auto& param = GetParam();
    AudioAnalyzer analyzer;
    prepareAnalyzer(analyzer, param.sampleRate, 6.0);
    EXPECT_EQ(analyzer.factor, param.factor);
    EXPECT_EQ(analyzer.historyLeft.size(), param.entries);

    // Four loud seconds, then six at a quarter of full scale: only the quiet part counts.
    const auto audio =
        joined({sine(100.0, 0.9, param.sampleRate, 4.0), sine(100.0, 0.25, param.sampleRate, 6.0)});
    // Ten seconds go into a six-second history, so the loud start has to be overwritten. Had any
    // of it survived, the peak would read about -0.9 dB instead of the -12.04 dB of the quiet
    // part.
    pushInBlocks(analyzer, audio, &audio, 480);

    std::vector<float> left, right;
    EXPECT_DOUBLE_EQ(snapshotAnalyzer(analyzer, left, right), param.analysisRate);
    ASSERT_EQ(left.size(), param.entries);
    ASSERT_EQ(right.size(), param.entries);

    const auto result = analyseAudio(left, right, param.analysisRate);
    ASSERT_TRUE(result.hasAudio);
    EXPECT_NEAR(result.seconds, 6.0, 1.0e-9);
    EXPECT_NEAR(result.peakDb, dB(0.25), 0.02);
}

INSTANTIATE_TEST_SUITE_P(Rates, HistoryRates,
                         ::testing::Values(RateCase{44100.0, 1, 44100.0, 264600},
                                           RateCase{48000.0, 1, 48000.0, 288000},
                                           RateCase{96000.0, 2, 48000.0, 288000}),
                         [](const auto& testCase) { return std::to_string((int)testCase.param.sampleRate); });

TEST(AudioAnalyzer, HistoryIsTheGroupAveragedInputOldestFirst)
{
    AudioAnalyzer analyzer;
    prepareAnalyzer(analyzer, 96000.0, 0.001); // 48 entries of two samples each
    ASSERT_EQ(analyzer.historyLeft.size(), 48u);

    // An odd sample count leaves one sample without a partner, which must not appear in the
    // snapshot.
    std::vector<float> ramp(201);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float)i;
    const auto inverted = scaled(ramp, -1.0f);
    // Blocks of 7 split many pairs across two calls, so the analyser has to carry a half-filled
    // group from one push to the next. The negated right channel would reveal swapped or mixed
    // channels.
    pushInBlocks(analyzer, ramp, &inverted, 7);

    std::vector<float> left, right;
    snapshotAnalyzer(analyzer, left, right);
    ASSERT_EQ(left.size(), 48u);
    // 100 entries were written (the last sample waits for its pair); the newest 48 remain.
    for (size_t j = 0; j < left.size(); ++j)
    {
        // Entry k averages the samples 2k and 2k + 1, giving 2k + 0.5. With entries 52 to 99 left,
        // the first value is 104.5 and the last 198.5, all exact in single precision, so equality
        // is a fair test.
        const float expected = (float)(52 + j) * 2.0f + 0.5f;
        EXPECT_EQ(left[j], expected) << j;
        EXPECT_EQ(right[j], -expected) << j;
    }
}

TEST(AudioAnalyzer, SnapshotsWhileTheAudioThreadWritesAreNeverTorn)
{
    // Each entry holds its own index, so a consistent snapshot counts up by one.
    AudioAnalyzer analyzer;
    prepareAnalyzer(analyzer, 48000.0, 0.01);
    // Stays below 2^24, up to which a float holds every whole number exactly; beyond that,
    // neighbouring indices would round together and look torn. It is also a multiple of the block
    // size, so the last sample written is total - 1.
    constexpr int total = 4000000;
    std::atomic<bool> done{false};

    std::thread audio(
        [&]
        {
            std::vector<float> block(64);
            for (int start = 0; start < total; start += (int)block.size())
            {
                for (size_t i = 0; i < block.size(); ++i)
                    block[i] = (float)(start + (int)i);
                pushAnalyzer(analyzer, block.data(), block.data(), (int)block.size());
            }
            done = true;
        });

    std::vector<float> left, right;
    int snapshots = 0, torn = 0;
    // The second condition ensures at least one snapshot even if the writer finishes before this
    // loop starts.
    while (!done || snapshots == 0)
    {
        snapshotAnalyzer(analyzer, left, right);
        ++snapshots;
        // Starting at 1 makes an empty or one-entry snapshot pass without a subtraction below
        // zero. The counter adds up bad neighbours, not bad snapshots, and the channel comparison
        // catches left and right copied at different moments.
        for (size_t j = 1; j < left.size(); ++j)
            if (left[j] != left[j - 1] + 1.0f || right[j] != left[j])
                ++torn;
    }
    // Joining first means that the final snapshot below sees a finished history: 48000 * 0.01 =
    // 480 entries ending in the last sample.
    audio.join();

    EXPECT_EQ(torn, 0) << "in " << snapshots << " snapshots";
    snapshotAnalyzer(analyzer, left, right);
    ASSERT_EQ(left.size(), 480u);
    EXPECT_EQ(left.back(), (float)(total - 1));
}

TEST(AudioAnalyzer, PreparingAgainEmptiesTheHistory)
{
    AudioAnalyzer analyzer;
    prepareAnalyzer(analyzer, 48000.0, 6.0);
    const auto tone = sine(440.0, 0.5, 48000.0, 2.0);
    pushInBlocks(analyzer, tone, nullptr);
    // The new rate differs on purpose, because samples kept from the old one would be read at the
    // wrong speed.
    prepareAnalyzer(analyzer, 44100.0, 6.0);

    std::vector<float> left, right;
    EXPECT_EQ(snapshotAnalyzer(analyzer, left, right), 44100.0);
    EXPECT_TRUE(left.empty());
}

TEST(AnalyseAudio, PausesInsideTheHistoryAreLeftOut)
{
    const double rate = 48000.0;
    const auto audio = joined({sine(220.0, 0.5, rate, 2.0), silence(rate, 2.0), sine(220.0, 0.5, rate, 2.0)});
    const auto result = analyseAudio(audio, audio, rate);
    ASSERT_TRUE(result.hasAudio);
    // Two tones of 2 s around 2 s of silence count as 4 s, while the text still names the full
    // six-second window it was given.
    EXPECT_NEAR(result.seconds, 4.0, 1.0e-9);
    EXPECT_EQ(lineStartingWith(formatAnalysis(result, 6.0), "- Measured"),
              "- Measured from 4.0 s of audio heard in the last 6 s (only these numbers are shared, never "
              "the audio)\n");
}

TEST(AnalyseAudio, SineAtMinusSixHasItsPeakAndCrest)
{
    const auto tone = sine(1000.0, 0.5, 48000.0, 3.0);
    const auto result = analyseAudio(tone, tone, 48000.0);
    ASSERT_TRUE(result.hasAudio);
    // An amplitude of 0.5 is 20 * log10(0.5) = -6.0206 dB, and a sine's peak lies a factor of
    // sqrt(2), or 3.0103 dB, above its RMS. At 1 kHz and 48 kHz a period has 48 samples, so one
    // falls right on the crest.
    EXPECT_NEAR(result.peakDb, -6.0206, 0.001);
    EXPECT_NEAR(result.crestDb, 3.0103, 0.001);
    EXPECT_EQ(lineStartingWith(formatAnalysis(result, 6.0), "- Loudness"),
              "- Loudness -6.0 LUFS, peak -6.0 dBFS, crest factor 3.0 dB (dense, compressed or sustained)\n");
}

struct StereoCase
{
    const char* name;
    float rightGain;
    double correlation;
    double widthPercent;
    std::string line;
};

void PrintTo(const StereoCase& c, std::ostream* out)
{
    *out << c.name;
}

class StereoImage : public ::testing::TestWithParam<StereoCase>
{
};

TEST_P(StereoImage, GivesCorrelationWidthAndWord)
{
    const auto left = sine(330.0, 0.5, 48000.0, 2.0);
    // The right channel is the left times the gain. A gain of 1 leaves no difference between the
    // channels and so no width; -1 leaves no sum, which gives full width.
    const auto right = scaled(left, GetParam().rightGain);
    const auto result = analyseAudio(left, right, 48000.0);
    ASSERT_TRUE(result.hasAudio);
    EXPECT_NEAR(result.correlation, GetParam().correlation, 1.0e-9);
    EXPECT_NEAR(result.widthPercent, GetParam().widthPercent, 1.0e-9);
    EXPECT_EQ(lineStartingWith(formatAnalysis(result, 6.0), "- Stereo"), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, StereoImage,
    ::testing::Values(StereoCase{"Identical", 1.0f, 1.0, 0.0,
                                 "- Stereo: correlation 1.00, width 0% (essentially mono)\n"},
                      StereoCase{"Inverted", -1.0f, -1.0, 100.0,
                                 "- Stereo: correlation -1.00, width 100% (very wide or out of phase)\n"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(AnalyseAudio, MissingRightChannelMeansMono)
{
    AudioAnalyzer analyzer;
    prepareAnalyzer(analyzer, 48000.0, 6.0);
    pushInBlocks(analyzer, sine(440.0, 0.5, 48000.0, 2.0), nullptr);

    std::vector<float> left, right;
    const auto rate = snapshotAnalyzer(analyzer, left, right);
    // A null right channel is stored as a copy of the left, so later steps need no special case
    // for mono.
    EXPECT_EQ(left, right);
    EXPECT_NEAR(analyseAudio(left, right, rate).correlation, 1.0, 1.0e-9);
}

TEST(AnalyseAudio, PureTonesLandInTheirBands)
{
    struct Case
    {
        double hz;
        size_t band;
    };
    for (const auto& c : {Case{80.0, 0}, Case{300.0, 1}, Case{1000.0, 2}, Case{4000.0, 3}, Case{10000.0, 4}})
    {
        const auto tone = sine(c.hz, 0.5, 48000.0, 2.0);
        const auto result = analyseAudio(tone, tone, 48000.0);
        // Bands are percentages of the energy, with edges at 150, 500, 2000 and 6000 Hz. Each tone
        // lies well inside its band, so leakage from the analysis window stays under one percent.
        EXPECT_GT(result.bands[c.band], 99.0) << c.hz;
        EXPECT_NEAR(result.centroidHz, c.hz, c.hz * 0.02) << c.hz;
    }
}

TEST(AnalyseAudio, FewerSamplesThanOneFrameSkipTheSpectrum)
{
    // At 4 kHz, 0.75 s passes the half-second rule but holds fewer than 4096 samples.
    const auto tone = sine(440.0, 0.5, 4000.0, 0.75);
    // 4000 * 0.75 gives 3000 samples. Level and loudness can still be reported, but the spectral
    // values must stay at exact zeros and the key empty.
    const auto result = analyseAudio(tone, tone, 4000.0);
    ASSERT_TRUE(result.hasAudio);
    for (const double band : result.bands)
        EXPECT_EQ(band, 0.0);
    EXPECT_EQ(result.centroidHz, 0.0);
    EXPECT_TRUE(result.key.empty());

    const auto text = formatAnalysis(result, 6.0);
    EXPECT_EQ(lineStartingWith(text, "- Energy"),
              "- Energy by band: under 150 Hz 0%, 150-500 Hz 0%, 500 Hz-2 kHz 0%, "
              "2-6 kHz 0%, over 6 kHz 0%; spectral centre 0 Hz\n");
    EXPECT_EQ(lineStartingWith(text, "- Key"), noKeyLine);
}

// An empty key states that the analyser must decline to name one.
struct KeyCase
{
    const char* name;
    std::vector<double> frequencies;
    std::string key;
};

void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.name;
}

class KeyFinder : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(KeyFinder, NamesTheKeyOfASustainedChord)
{
    const auto mix = chord(GetParam().frequencies, 0.15, 48000.0, 6.0);
    const auto result = analyseAudio(mix, mix, 48000.0);
    EXPECT_EQ(result.key, GetParam().key);
    if (!GetParam().key.empty())
    {
        // A key is only named from a match of 0.65 upward. The expected line is built from the
        // measured match, as its exact value is not known beforehand.
        EXPECT_GE(result.keyMatch, 0.65);
        char line[100];
        std::snprintf(line, sizeof(line), "- Key: probably %s (match %.2f)\n", GetParam().key.c_str(),
                      result.keyMatch);
        EXPECT_EQ(lineStartingWith(formatAnalysis(result, 6.0), "- Key"), line);
    }
    else
    {
        EXPECT_EQ(lineStartingWith(formatAnalysis(result, 6.0), "- Key"), noKeyLine);
    }
}

// In the wide chord C sounds three times and E and G twice each, which tips the balance towards C
// major. The close triad has each note once and no such lead.
INSTANTIATE_TEST_SUITE_P(Chords, KeyFinder,
                         ::testing::Values(KeyCase{"CMajorOverThreeOctaves",
                                                   {261.63, 329.63, 392.00, 523.25, 659.26, 783.99, 1046.50},
                                                   "C major"},
                                           KeyCase{"AMinorTriad", {440.00, 523.25, 659.26}, "A minor"},
                                           // C major and E minor fit a bare triad almost equally well.
                                           KeyCase{
                                               "CloseCMajorTriadIsAmbiguous", {523.25, 659.26, 783.99}, ""},
                                           KeyCase{"SingleLowTone", {100.0}, ""}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(KeyFinder, NoiseHasNoClearKey)
{
    // The fixed seed repeats the same noise on each run, so the test cannot pass or fail by
    // chance.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-0.3f, 0.3f);
    std::vector<float> noise(48000 * 6);
    for (auto& sample : noise)
        sample = value(random);

    const auto result = analyseAudio(noise, noise, 48000.0);
    ASSERT_TRUE(result.hasAudio);
    EXPECT_EQ(result.key, "");
    EXPECT_EQ(lineStartingWith(formatAnalysis(result, 6.0), "- Key"), noKeyLine);
}

TEST(IntegratedLoudness, FullScaleSineAtOneKilohertz)
{
    const double rate = 48000.0;
    const auto tone = sine(1000.0, 1.0, rate, 5.0);
    const auto quiet = silence(rate, 5.0);
    // The calibration point: full scale in one channel reads -3.01 LUFS, in both 0 LUFS.
    EXPECT_NEAR(integratedLoudness(tone, quiet, rate), -3.01, 0.05);
    // Channel powers add: a full-scale sine has a mean square of 0.5, or -3.01 dB, and two of them
    // make 1.0, or 0 dB.
    EXPECT_NEAR(integratedLoudness(tone, tone, rate), 0.0, 0.05);

    const auto result = analyseAudio(tone, quiet, rate);
    EXPECT_NEAR(result.loudness, -3.01, 0.05);
    EXPECT_EQ(lineStartingWith(formatAnalysis(result, 6.0), "- Loudness").substr(0, 24),
              "- Loudness -3.0 LUFS, pe");
}

TEST(IntegratedLoudness, RelativeGateIgnoresQuietPassages)
{
    // Ten seconds at -20 dB and ten at -50 dB: the quiet half sits below the relative gate.
    const double rate = 48000.0;
    const auto loud = sine(1000.0, 0.1, rate, 10.0);
    // 10^-1.5 lowers the level by 30 dB. The average over both halves is about -23 LUFS, which
    // puts the relative gate near -33: the quiet half falls below it although it clears the
    // absolute gate at -70. Counting it would pull the result down by about 3 dB.
    const auto both = joined({loud, sine(1000.0, 0.1 * std::pow(10.0, -1.5), rate, 10.0)});
    // Only the few blocks that straddle the step pull the result down a little.
    EXPECT_NEAR(integratedLoudness(both, both, rate), integratedLoudness(loud, loud, rate), 0.1);
}

TEST(IntegratedLoudness, EverythingUnderMinusSeventyReadsMinusTwoHundred)
{
    const double rate = 48000.0;
    EXPECT_EQ(integratedLoudness(silence(rate, 3.0), silence(rate, 3.0), rate), -200.0);
    // Loud enough, but 0.3 s holds no complete 400 ms loudness block, so there is nothing to
    // average.
    EXPECT_EQ(integratedLoudness(sine(1000.0, 0.5, rate, 0.3), sine(1000.0, 0.5, rate, 0.3), rate), -200.0);

    // A 5 Hz rumble passes the -60 dB level gate but K-weighting leaves almost nothing of it.
    const auto rumble = sine(5.0, 0.01, rate, 4.0);
    // The level gate looks at the unweighted signal, here at about -43 dB RMS, so audio is present
    // while each weighted loudness block stays under -70. Both facts have to hold together in one
    // result.
    const auto result = analyseAudio(rumble, rumble, rate);
    ASSERT_TRUE(result.hasAudio);
    EXPECT_EQ(result.loudness, -200.0);
    EXPECT_EQ(lineStartingWith(formatAnalysis(result, 6.0), "- Loudness").substr(0, 26),
              "- Loudness -200.0 LUFS, pe");
}

TEST(KWeighting, MatchesTheTabulatedCoefficientsAt48k)
{
    // The first stage is the high shelf, the second the high-pass. The second stage's b values are
    // compared exactly because they are fixed at 1, -2, 1, which sum to zero and so block a
    // constant offset.
    const auto stages = designKWeighting(48000.0);
    EXPECT_NEAR(stages[0].b0, 1.53512485958697, 1.0e-9);
    EXPECT_NEAR(stages[0].b1, -2.69169618940638, 1.0e-9);
    EXPECT_NEAR(stages[0].b2, 1.19839281085285, 1.0e-9);
    EXPECT_NEAR(stages[0].a1, -1.69065929318241, 1.0e-9);
    EXPECT_NEAR(stages[0].a2, 0.73248077421585, 1.0e-9);
    EXPECT_EQ(stages[1].b0, 1.0);
    EXPECT_EQ(stages[1].b1, -2.0);
    EXPECT_EQ(stages[1].b2, 1.0);
    EXPECT_NEAR(stages[1].a1, -1.99004745483398, 1.0e-9);
    EXPECT_NEAR(stages[1].a2, 0.99007225036621, 1.0e-9);
}

TEST(GatedMean, CountsBlocksStrictlyAboveTheGate)
{
    // An empty list must give a mean of zero instead of dividing by a zero count.
    const auto none = gatedMean({}, -70.0);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.mean, 0.0);

    // 1e-8 reads -80.7 LUFS, 1e-7 reads -70.7 LUFS.
    const auto some = gatedMean({1.0, 1.0e-8, 0.5, 1.0e-7, 0.0}, -70.0);
    // Only 1.0 and 0.5 pass, so the mean is 1.5 / 2 = 0.75. The zero block has no finite loudness
    // and must drop out as well.
    EXPECT_EQ(some.count, 2);
    EXPECT_DOUBLE_EQ(some.mean, 0.75);
}

TEST(KeyCorrelation, IsOneForTheProfileItselfAtItsTonic)
{
    const std::array<double, 12> major = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                          2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
    std::array<double, 12> gMajorChroma{};
    // Rotates the profile so that its tonic weight 6.35 lands on index 7 (G, counting from C) and
    // major[5] wraps round to index 0.
    for (size_t k = 0; k < 12; ++k)
        gMajorChroma[(7 + k) % 12] = major[k];

    EXPECT_NEAR(keyCorrelation(gMajorChroma, major, 7), 1.0, 1.0e-12);
    EXPECT_LT(keyCorrelation(gMajorChroma, major, 0), 0.9);
    // A chroma of all zeros has no variance, so the correlation has to return 0 rather than divide
    // by zero.
    EXPECT_EQ(keyCorrelation({}, major, 0), 0.0);
}

struct WordCase
{
    double crestDb;
    const char* crestWord;
    double correlation;
    const char* stereoWord;
};

void PrintTo(const WordCase& c, std::ostream* out)
{
    *out << c.crestDb << " dB, correlation " << c.correlation;
}

class AnalysisWords : public ::testing::TestWithParam<WordCase>
{
};

TEST_P(AnalysisWords, FollowTheThresholds)
{
    AnalysisResult result;
    // Without this flag the text would be the single no-audio line and hold neither word.
    result.hasAudio = true;
    result.crestDb = GetParam().crestDb;
    result.correlation = GetParam().correlation;
    const auto text = formatAnalysis(result, 6.0);
    // Matching from the unit to the closing bracket and newline pins the whole word, so a longer
    // or shorter description fails.
    EXPECT_NE(text.find(std::string("dB (") + GetParam().crestWord + ")\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("% (") + GetParam().stereoWord + ")\n"), std::string::npos) << text;
}

// Rows sit on and just beside each threshold, and the threshold itself belongs to the lower class:
// 14.0 is still dynamic, 9.0 already dense, 0.95 no longer mono, 0.6 already wide, and 0.0 very
// wide.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, AnalysisWords,
    ::testing::Values(WordCase{14.5, "very punchy, percussive", 0.96, "essentially mono"},
                      WordCase{14.0, "dynamic", 0.95, "mostly centred"},
                      WordCase{9.5, "dynamic", 0.61, "mostly centred"},
                      WordCase{9.0, "dense, compressed or sustained", 0.6, "wide"},
                      WordCase{3.0, "dense, compressed or sustained", 0.01, "wide"},
                      WordCase{0.0, "dense, compressed or sustained", 0.0, "very wide or out of phase"}));

TEST(FormatAnalysis, WritesFiveExactLines)
{
    AnalysisResult result;
    result.hasAudio = true;
    // 5.25 and the band value 20.5 are exact ties in binary and print as 5.2 and 20, rounded to
    // the even digit. The printed bands therefore add up to 99, not 100.
    result.seconds = 5.25;
    result.peakDb = -0.96;
    result.loudness = -14.04;
    result.crestDb = 12.3;
    result.correlation = 0.874;
    result.widthPercent = 12.6;
    result.bands = {41.4, 20.5, 18.0, 12.0, 8.1};
    result.centroidHz = 1234.4;
    result.key = "F# minor";
    result.keyMatch = 0.8249;

    EXPECT_EQ(
        formatAnalysis(result, 7.6),
        "- Measured from 5.2 s of audio heard in the last 8 s (only these numbers are shared, never the "
        "audio)\n"
        "- Loudness -14.0 LUFS, peak -1.0 dBFS, crest factor 12.3 dB (dynamic)\n"
        "- Energy by band: under 150 Hz 41%, 150-500 Hz 20%, 500 Hz-2 kHz 18%, 2-6 kHz 12%, over 6 kHz 8%; "
        "spectral centre 1234 Hz\n"
        "- Stereo: correlation 0.87, width 13% (mostly centred)\n"
        "- Key: probably F# minor (match 0.82)\n");
}
} // namespace
