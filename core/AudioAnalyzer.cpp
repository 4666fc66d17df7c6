/*
 * Turns the audio passing through the plugin into a few lines of text about its loudness,
 * frequency balance, stereo image and key. The audio thread averages incoming samples into a ring
 * without locking; another thread copies that ring out, measures the copy and formats the result.
 * The ring and its counters are the only state kept between calls, and the measuring functions
 * work purely on what they are passed. The ring must be prepared before audio is pushed, and never
 * while a push is running, because the mutex only keeps preparing and copying apart.
 */
#include "core/AudioAnalyzer.h"

#include "pipeline/ControlDiscovery.h"
#include "pipeline/NumberText.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <variant>
#include <cmath>
#include <cstdio>

namespace
{
constexpr double pi = 3.14159265358979323846;
// Floor for logarithms and divisors: silence comes out as -300 dB instead of minus infinity, and 0
// / 0 cannot occur.
constexpr double tiny = 1.0e-30;
// At 48 kHz a frame lasts 85 ms and its bins lie 11.7 Hz apart.
constexpr size_t frameSize = 4096;
// Half a frame: Hann windows overlapped by half add up to 1, so samples away from the ends all
// count equally.
constexpr size_t frameHop = 2048;

// Krumhansl-Kessler key profiles, starting at the tonic.
constexpr std::array<double, 12> majorProfile = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                                 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
// Index 3, the minor third, weighs 5.38 here but only 2.33 in majorProfile, which helps tell the
// two modes of one tonic apart.
constexpr std::array<double, 12> minorProfile = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                                 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

constexpr const char* noAudioText =
    "- No audio has played through the plugin yet, so there are no measurements.\n";
// The placeholders in these texts must keep the order in which formatAnalysis passes its values,
// and use only the forms appendFormatted understands.
constexpr const char* measuredFromText = "- Measured from %.1f s of audio heard in the last %.0f s (only "
                                         "these numbers are shared, never the audio)\n";
constexpr const char* loudnessText = "- Loudness %.1f LUFS, peak %.1f dBFS, crest factor %.1f dB (%s)\n";
constexpr const char* bandsText =
    "- Energy by band: under 150 Hz %.0f%%, 150-500 Hz %.0f%%, 500 Hz-2 kHz %.0f%%, "
    "2-6 kHz %.0f%%, over 6 kHz %.0f%%; spectral centre %.0f Hz\n";
constexpr const char* stereoText = "- Stereo: correlation %.2f, width %.0f%% (%s)\n";
constexpr const char* keyText = "- Key: probably %s (match %.2f)\n";
constexpr const char* noKeyText = "- Key: none clear (likely drums, noise or unpitched sound)\n";

// Expects the K-weighted mean squares of both channels added together. A power of 0.01 gives
// -20.691; zero gives about -300.7, which lies below every gate used here.
double blockLoudness(double power)
{
    return 10.0 * std::log10(std::max(power, tiny)) - 0.691;
}

// The limits themselves fall into the lower class: exactly 14 dB is "dynamic". A steady sine has a
// crest factor of about 3 dB and lands in the last one.
const char* crestWord(double crestDb)
{
    if (crestDb > 14.0)
        return "very punchy, percussive";
    if (crestDb > 9.0)
        return "dynamic";
    return "dense, compressed or sustained";
}

// Exactly 0, as when only one channel carries sound, already falls into the last class.
const char* stereoWord(double correlation)
{
    if (correlation > 0.95)
        return "essentially mono";
    if (correlation > 0.6)
        return "mostly centred";
    if (correlation > 0.0)
        return "wide";
    return "very wide or out of phase";
}

// One biquad in direct form I, states starting at 0.
struct BiquadState
{
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    double process(const BiquadCoefficients& c, double x)
    {
        // There is no a0 term: the coefficients must already be divided by it, as designKWeighting
        // does.
        double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        // A decaying tail would otherwise sink into denormals, which are very slow.
        if (std::abs(y) < 1.0e-30)
            y = 0.0;
        // The older value has to move first, or x1 would be lost; the same goes for y2 and y1.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Per sample, the summed power of both K-weighted channels.
std::vector<double> kWeightedPower(const std::vector<float>& left, const std::vector<float>& right, size_t n,
                                   const std::array<BiquadCoefficients, 2>& stages)
{
    std::vector<double> power(n);
    // Each channel and stage has its own state, kept through the whole signal, because a filter's
    // output depends on the samples before it.
    std::array<BiquadState, 2> leftStates, rightStates;
    for (size_t i = 0; i < n; ++i)
    {
        const double l = leftStates[1].process(stages[1], leftStates[0].process(stages[0], left[i]));
        const double r = rightStates[1].process(stages[1], rightStates[0].process(stages[0], right[i]));
        power[i] = l * l + r * r;
    }
    return power;
}

// Power per FFT bin summed over Hann-windowed frames of the mid signal, and the
// amplitude per pitch class between 65 Hz and 2 kHz.
struct Spectrum
{
    // Entry k stands for k * rate / frameSize Hz. Entry 0, the constant offset, stays 0.
    std::vector<double> binPower = std::vector<double>(frameSize / 2, 0.0);
    std::array<double, 12> chroma{};
};

// Both channels must be equally long. A tail too short for a whole frame is left out: 10,000
// samples give three frames, starting at 0, 2048 and 4096.
Spectrum measureSpectrum(const std::vector<float>& left, const std::vector<float>& right, double rate)
{
    Spectrum spectrum;
    std::vector<double> window(frameSize);
    for (size_t i = 0; i < frameSize; ++i)
        window[i] = 0.5 - 0.5 * std::cos(2.0 * pi * (double)i / (double)frameSize);

    // Worked out once per bin instead of in every frame; -1 marks bins that take no part in the
    // key.
    std::vector<int> pitchClass(frameSize / 2, -1);
    for (size_t k = 1; k < frameSize / 2; ++k)
    {
        const double f = (double)k * rate / (double)frameSize;
        // These limits round to MIDI notes 36 and 95, exactly five octaves, so no pitch class is
        // favoured by the range.
        if (f >= 65.0 && f <= 2000.0)
        {
            // MIDI numbering, with A at 440 Hz as note 69. At 48 kHz bin 38 is 445.3 Hz, which
            // gives 69.2, so note 69 and pitch class 9; class 0 is C.
            const long note = std::lround(12.0 * std::log2(f / 440.0) + 69.0);
            pitchClass[k] = (int)(((note % 12) + 12) % 12);
        }
    }

    std::vector<std::complex<double>> frame(frameSize);
    for (size_t start = 0; start + frameSize <= left.size(); start += frameHop)
    {
        // The mid signal cancels whatever is in opposite phase in the two channels, so such sound
        // is missing from the bands and the key.
        for (size_t i = 0; i < frameSize; ++i)
            frame[i] = {0.5 * ((double)left[start + i] + (double)right[start + i]) * window[i], 0.0};

        fftInPlace(frame);

        for (size_t k = 1; k < frameSize / 2; ++k)
        {
            // The squared magnitude. The chroma adds its square root instead, so a single loud
            // partial dominates the key less.
            const double power = std::norm(frame[k]);
            spectrum.binPower[k] += power;
            if (pitchClass[k] >= 0)
                spectrum.chroma[(size_t)pitchClass[k]] += std::sqrt(power);
        }
    }
    return spectrum;
}

void measureBands(const Spectrum& spectrum, double rate, AnalysisResult& result)
{
    constexpr std::array<double, 4> edges = {150.0, 500.0, 2000.0, 6000.0};
    std::array<double, 5> bands{};
    double total = 0.0, weighted = 0.0;

    for (size_t k = 1; k < frameSize / 2; ++k)
    {
        const double f = (double)k * rate / (double)frameSize;
        // Rumble below 20 Hz stays out of the total too, so the five percentages still add up to
        // 100.
        if (f < 20.0)
            continue;

        // Counts the edges at or below f: 100 Hz gives band 0, 150 Hz exactly gives band 1 and 7
        // kHz gives band 4.
        const auto band = (size_t)(std::upper_bound(edges.begin(), edges.end(), f) - edges.begin());
        bands[band] += spectrum.binPower[k];
        total += spectrum.binPower[k];
        weighted += spectrum.binPower[k] * f;
    }

    // With no energy in the mid signal, the result keeps its initial bands and centre.
    if (total > 0.0)
    {
        for (size_t b = 0; b < bands.size(); ++b)
            result.bands[b] = 100.0 * bands[b] / total;
        result.centroidHz = weighted / total;
    }
}

void findKey(const std::array<double, 12>& chroma, AnalysisResult& result)
{
    // Below -1, the lowest possible correlation, so the first candidate is always taken.
    double best = -2.0, second = -2.0;
    std::string candidate;

    for (int tonic = 0; tonic < 12; ++tonic)
    {
        for (const bool major : {true, false})
        {
            const double c = keyCorrelation(chroma, major ? majorProfile : minorProfile, tonic);
            if (c > best)
            {
                // The old best becomes the runner-up before it is replaced. A tie goes to the
                // other branch and makes both equal, which the margin below then rejects.
                second = best;
                best = c;
                candidate = std::string(zelvorin::noteNames[(size_t)tonic]) + (major ? " major" : " minor");
            }
            else
            {
                second = std::max(second, c);
            }
        }
    }

    // A key needs a good match and a clear lead: 0.80 against 0.77 is refused for its lead of
    // 0.03. The key then stays empty, which formatAnalysis reports as none clear.
    if (best >= 0.65 && best - second >= 0.04)
    {
        result.key = candidate;
        result.keyMatch = best;
    }
}

using FormatArgument = std::variant<double, const char*>;

// printf's "%.Nf", "%s" and "%%", with numbers written by fixedText: printf
// itself follows the host's locale and may write decimal commas.
void appendFormatted(std::string& text, const char* format, std::initializer_list<FormatArgument> arguments)
{
    auto next = arguments.begin();
    for (const char* p = format; *p != '\0'; ++p)
    {
        if (*p != '%')
        {
            text += *p;
            continue;
        }
        // Steps past the percent sign; a second one stands for a literal percent.
        if (*++p == '%')
        {
            text += '%';
            continue;
        }
        // printf's own default when the format gives no precision.
        int decimals = 6;
        if (*p == '.')
        {
            // For "%.0f", p starts on the point, moves to the 0 and then to the f, which the outer
            // loop steps over.
            decimals = 0;
            while (std::isdigit((unsigned char)p[1]))
                decimals = decimals * 10 + (*++p - '0');
            ++p; // the conversion letter
        }
        // With too few arguments the rest of the format is dropped.
        if (next == arguments.end())
            break;
        // The argument's type decides how it is written; the conversion letter is not checked.
        if (const auto* word = std::get_if<const char*>(&*next))
            text += *word;
        else
            text += zelvorin::fixedText(std::get<double>(*next), decimals);
        ++next;
    }
}
} // namespace

// The lock keeps snapshotAnalyzer out while the ring is replaced. pushAnalyzer takes no lock, so
// the caller must make sure it is not running.
void prepareAnalyzer(AudioAnalyzer& analyzer, double sampleRate, double historySeconds)
{
    const std::lock_guard<std::mutex> lock(analyzer.mutex);

    // Brings high rates down to near 48 kHz: 96 kHz gives factor 2, 192 kHz gives 4 and 44.1 kHz
    // stays at 1. The lower limit covers rates that would round to 0.
    analyzer.factor = std::max(1, (int)std::lround(sampleRate / 48000.0));
    analyzer.analysisRate = sampleRate / analyzer.factor;
    // A history of zero or negative length leaves an empty ring, which pushAnalyzer ignores.
    const auto length = (size_t)std::max(0.0, analyzer.analysisRate * historySeconds);

    analyzer.historyLeft = std::vector<std::atomic<float>>(length);
    analyzer.historyRight = std::vector<std::atomic<float>>(length);
    for (size_t i = 0; i < length; ++i)
    {
        analyzer.historyLeft[i].store(0.0f, std::memory_order_relaxed);
        analyzer.historyRight[i].store(0.0f, std::memory_order_relaxed);
    }

    // With the counters at 0 a snapshot is empty until new audio arrives, so nothing from before
    // is mixed in.
    analyzer.writeCount.store(0, std::memory_order_release);
    analyzer.writesStarted.store(0, std::memory_order_release);
    analyzer.groupCount = 0;
    analyzer.groupSumLeft = 0.0f;
    analyzer.groupSumRight = 0.0f;
}

// For one writing thread only, since the counters are read and stored in separate steps. Groups
// carry over between calls: with factor 2, five samples write two entries and leave one sample
// waiting in the sums. A missing right channel is replaced by the left.
void pushAnalyzer(AudioAnalyzer& analyzer, const float* left, const float* right, int numSamples) noexcept
{
    // Audio thread: no lock, no allocation; one addition per sample and channel.
    const auto length = analyzer.historyLeft.size();
    if (length == 0 || left == nullptr)
        return;

    if (right == nullptr)
        right = left;

    for (int i = 0; i < numSamples; ++i)
    {
        analyzer.groupSumLeft += left[i];
        analyzer.groupSumRight += right[i];
        if (++analyzer.groupCount < analyzer.factor)
            continue;

        const auto count = analyzer.writeCount.load(std::memory_order_relaxed);
        // The count never wraps with the ring, only the index does: with 100 entries, write 250
        // goes to index 50.
        const auto index = (size_t)(count % length);
        // A snapshot that sees this entry's new value also sees writesStarted, which
        // tells it the old value at this index is gone.
        analyzer.writesStarted.store(count + 1, std::memory_order_relaxed);
        // Keeps the store above ahead of the two sample stores below; it pairs with the acquire
        // fence in snapshotAnalyzer.
        std::atomic_thread_fence(std::memory_order_release);
        analyzer.historyLeft[index].store(analyzer.groupSumLeft / (float)analyzer.factor,
                                          std::memory_order_relaxed);
        analyzer.historyRight[index].store(analyzer.groupSumRight / (float)analyzer.factor,
                                           std::memory_order_relaxed);
        // Raised only after both channels are stored, so a reader that sees the new count also
        // finds the complete entry.
        analyzer.writeCount.store(count + 1, std::memory_order_release);

        analyzer.groupSumLeft = 0.0f;
        analyzer.groupSumRight = 0.0f;
        analyzer.groupCount = 0;
    }
}

// Fills both vectors with equally many samples, oldest first, and returns the rate they must be
// analysed at, which can be lower than the host's. The audio thread never waits for this copy.
double snapshotAnalyzer(AudioAnalyzer& analyzer, std::vector<float>& left, std::vector<float>& right)
{
    const std::lock_guard<std::mutex> lock(analyzer.mutex);

    const uint64_t length = analyzer.historyLeft.size();
    const auto written = analyzer.writeCount.load(std::memory_order_acquire);
    // Until the ring has filled once, only the entries written so far are taken. With 100 entries
    // and 250 writes, oldest is 150 and the copy runs from index 50 to 99, then from 0 to 49.
    const auto n = std::min(length, written);
    const auto oldest = written - n;

    left.resize((size_t)n);
    right.resize((size_t)n);
    // Two runs: from the oldest entry to the ring's end, then from its start.
    for (uint64_t j = 0; j < n;)
    {
        const auto index = (size_t)((oldest + j) % length);
        const auto run = std::min((uint64_t)(length - index), n - j);
        for (uint64_t r = 0; r < run; ++r)
        {
            left[(size_t)(j + r)] = analyzer.historyLeft[index + (size_t)r].load(std::memory_order_relaxed);
            right[(size_t)(j + r)] = analyzer.historyRight[index + (size_t)r].load(std::memory_order_relaxed);
        }
        j += run;
    }

    // The audio thread may have kept writing while we copied: entries older than
    // (writes started - length) may already hold newer audio, so they are dropped.
    std::atomic_thread_fence(std::memory_order_acquire);
    const auto started = analyzer.writesStarted.load(std::memory_order_relaxed);
    // If 260 writes have started on a ring of 100, entries before 160 may be replaced, so a copy
    // that began at 150 loses its first ten. The comparison keeps the unsigned subtraction from
    // wrapping.
    const auto firstIntact = started > length ? started - length : 0;
    if (firstIntact > oldest)
    {
        const auto overwritten = (std::ptrdiff_t)std::min(n, firstIntact - oldest);
        left.erase(left.begin(), left.begin() + overwritten);
        right.erase(right.begin(), right.begin() + overwritten);
    }

    return analyzer.analysisRate;
}

AnalysisResult analyseAudio(const std::vector<float>& left, const std::vector<float>& right, double rate)
{
    AnalysisResult result;
    const size_t n = std::min(left.size(), right.size());
    // Written as a negation so that a NaN rate is refused as well.
    if (!(rate > 0.0) || n == 0)
        return result;

    // Keep only the 100 ms chunks above -60 dB, so pauses do not dilute the figures.
    const size_t chunk = std::max<size_t>(1, (size_t)(rate * 0.1));
    std::vector<float> gatedLeft, gatedRight;
    gatedLeft.reserve(n);
    gatedRight.reserve(n);
    for (size_t start = 0; start < n; start += chunk)
    {
        const size_t end = std::min(n, start + chunk);
        double sum = 0.0;
        for (size_t i = start; i < end; ++i)
            sum += (double)left[i] * left[i] + (double)right[i] * right[i];

        // The mean covers both channels and the chunk's real length, as the last one can be
        // shorter. Both channels are kept or dropped together, which keeps them aligned.
        if (10.0 * std::log10(sum / 2.0 / (double)(end - start) + tiny) > -60.0)
        {
            gatedLeft.insert(gatedLeft.end(), left.begin() + (std::ptrdiff_t)start,
                             left.begin() + (std::ptrdiff_t)end);
            gatedRight.insert(gatedRight.end(), right.begin() + (std::ptrdiff_t)start,
                              right.begin() + (std::ptrdiff_t)end);
        }
    }

    const size_t length = gatedLeft.size();
    // Under half a second of sound above the gate, hasAudio stays false and no figures are given.
    if (length == 0 || length < (size_t)(rate * 0.5))
        return result;

    result.hasAudio = true;
    result.seconds = (double)length / rate;

    double peak = 0.0, sumLeft = 0.0, sumRight = 0.0, sumProduct = 0.0, sumMid = 0.0, sumSide = 0.0;
    for (size_t i = 0; i < length; ++i)
    {
        const double l = gatedLeft[i], r = gatedRight[i];
        peak = std::max({peak, std::abs(l), std::abs(r)});
        sumLeft += l * l;
        sumRight += r * r;
        sumProduct += l * r;
        const double mid = 0.5 * (l + r), side = 0.5 * (l - r);
        sumMid += mid * mid;
        sumSide += side * side;
    }

    result.peakDb = 20.0 * std::log10(std::max(1.0e-12, peak));
    // Peak minus the RMS level of both channels together.
    result.crestDb = result.peakDb - 10.0 * std::log10((sumLeft + sumRight) / (2.0 * (double)length) + tiny);
    // 1 for identical channels, -1 when one is the inverse of the other.
    result.correlation = sumProduct / std::sqrt(std::max(tiny, sumLeft * sumRight));
    // The side signal's share of the energy: 0 for identical channels, 100 for inverted ones.
    result.widthPercent = 100.0 * sumSide / std::max(tiny, sumSide + sumMid);
    result.loudness = integratedLoudness(gatedLeft, gatedRight, rate);

    // Only rates under 8192 Hz can fail this, since half a second is already required; bands and
    // key then keep their initial values.
    if (length >= frameSize)
    {
        const auto spectrum = measureSpectrum(gatedLeft, gatedRight, rate);
        measureBands(spectrum, rate, result);
        findKey(spectrum.chroma, result);
    }

    return result;
}

std::string formatAnalysis(const AnalysisResult& result, double windowSeconds)
{
    if (!result.hasAudio)
        return noAudioText;

    std::string text;
    appendFormatted(text, measuredFromText, {result.seconds, windowSeconds});
    appendFormatted(text, loudnessText,
                    {result.loudness, result.peakDb, result.crestDb, crestWord(result.crestDb)});
    appendFormatted(text, bandsText,
                    {result.bands[0], result.bands[1], result.bands[2], result.bands[3], result.bands[4],
                     result.centroidHz});
    appendFormatted(text, stereoText,
                    {result.correlation, result.widthPercent, stereoWord(result.correlation)});
    if (!result.key.empty())
        appendFormatted(text, keyText, {result.key.c_str(), result.keyMatch});
    else
        text += noKeyText;
    return text;
}

// Loudness in the manner of ITU-R BS.1770: K-weighted blocks of 400 ms, one every 100 ms, averaged
// through two gates. One second at 48 kHz gives seven blocks. -200 stands for no result.
double integratedLoudness(const std::vector<float>& left, const std::vector<float>& right, double rate)
{
    const size_t n = std::min(left.size(), right.size());
    const size_t blockLength = (size_t)(rate * 0.4);
    const size_t hop = (size_t)(rate * 0.1);
    // A hop of 0 would keep the block loop from ever moving on.
    if (blockLength == 0 || hop == 0 || n < blockLength)
        return -200.0;

    const auto stages = designKWeighting(rate);
    const auto power = kWeightedPower(left, right, n, stages);

    std::vector<double> blockPowers;
    for (size_t start = 0; start + blockLength <= n; start += hop)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + blockLength; ++i)
            sum += power[i];
        blockPowers.push_back(sum / (double)blockLength);
    }

    const auto absolute = gatedMean(blockPowers, -70.0);
    if (absolute.count == 0)
        return -200.0;

    // The second gate sits 10 dB below the mean of the first pass: -23 gives -33. Taking the
    // larger value below keeps the -70 gate in force for quiet material.
    const double threshold = blockLoudness(absolute.mean) - 10.0;
    const auto relative = gatedMean(blockPowers, std::max(-70.0, threshold));
    if (relative.count == 0)
        return -200.0;

    return blockLoudness(relative.mean);
}

// Derives the filters for the given rate, since fixed coefficients would shift their corner
// frequencies at any other.
std::array<BiquadCoefficients, 2> designKWeighting(double rate)
{
    std::array<BiquadCoefficients, 2> stages;

    {
        const double f0 = 1681.974450955533, q = 0.7071752369554196, gainDb = 3.999843853973347;
        // The tangent makes up for the frequency warping of the bilinear transform; f0 has to lie
        // below half the rate.
        const double k = std::tan(pi * f0 / rate);
        const double vh = std::pow(10.0, gainDb / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        // Leaves low frequencies unchanged and raises the top by vh, about 1.585 or 4 dB.
        auto& shelf = stages[0];
        shelf.b0 = (vh + vb * k / q + k * k) / a0;
        shelf.b1 = 2.0 * (k * k - vh) / a0;
        shelf.b2 = (vh - vb * k / q + k * k) / a0;
        shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        shelf.a2 = (1.0 - k / q + k * k) / a0;
    }

    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(pi * f0 / rate);
        const double a0 = 1.0 + k / q + k * k;
        auto& highPass = stages[1];
        // These add up to 0, so a constant offset is removed completely.
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (k * k - 1.0) / a0;
        highPass.a2 = (1.0 - k / q + k * k) / a0;
    }

    return stages;
}

// Averages powers, not decibels, over the blocks strictly above the gate. Callers check the count
// before they use the mean.
GatedMean gatedMean(const std::vector<double>& blockPowers, double gate)
{
    GatedMean gated;
    double sum = 0.0;
    for (const double power : blockPowers)
    {
        if (blockLoudness(power) > gate)
        {
            ++gated.count;
            sum += power;
        }
    }

    if (gated.count > 0)
        gated.mean = sum / gated.count;
    return gated;
}

// Pearson correlation, from -1 to 1, so the overall level of the chroma does not matter.
double keyCorrelation(const std::array<double, 12>& chroma, const std::array<double, 12>& profile, int tonic)
{
    double profileMean = 0.0, chromaMean = 0.0;
    for (size_t k = 0; k < 12; ++k)
    {
        profileMean += profile[k];
        chromaMean += chroma[k];
    }
    profileMean /= 12.0;
    chromaMean /= 12.0;

    double product = 0.0, profileSquares = 0.0, chromaSquares = 0.0;
    for (size_t k = 0; k < 12; ++k)
    {
        const double p = profile[k] - profileMean;
        // Turns the chroma so that the tonic meets the profile's first entry: for tonic 9, A, k =
        // 3 reads class 0, C.
        const double c = chroma[((size_t)tonic + k) % 12] - chromaMean;
        product += p * c;
        profileSquares += p * p;
        chromaSquares += c * c;
    }

    // A completely flat chroma has no spread; the floor makes the result 0 instead of NaN.
    return product / std::sqrt(std::max(tiny, profileSquares * chromaSquares));
}
