#pragma once

#include "core/Fft.h"

#include <array>
#include <atomic>
#include <complex>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// A short history of the audio entering the plug-in, averaged down to at most
// 48 kHz, so that a prompt can describe the musician's material. The audio thread
// appends to it; the message thread copies it out and measures the copy.
struct AudioAnalyzer
{
    // Guards preparation and snapshots; the audio thread never takes it.
    std::mutex mutex;
    std::vector<std::atomic<float>> historyLeft;
    std::vector<std::atomic<float>> historyRight;
    // Entries written since preparation; entry c lives at index c modulo the ring length.
    std::atomic<uint64_t> writeCount{0};
    // Entries the audio thread has begun to write: one ahead of writeCount while it
    // stores an entry, which tells a snapshot that the oldest entry may be torn.
    std::atomic<uint64_t> writesStarted{0};
    int factor = 1;
    int groupCount = 0;
    float groupSumLeft = 0.0f;
    float groupSumRight = 0.0f;
    double analysisRate = 48000.0;
};

// What one analysis measured; the defaults stand for "nothing measured".
struct AnalysisResult
{
    bool hasAudio = false;
    double seconds = 0.0;
    double peakDb = -200.0;
    double loudness = -200.0;
    double crestDb = 0.0;
    double correlation = 1.0;
    double widthPercent = 0.0;
    // Percent of the spectral energy under 150 Hz, 150-500 Hz, 500-2000 Hz, 2000-6000 Hz, 6000 Hz and up.
    std::array<double, 5> bands{};
    double centroidHz = 0.0;
    std::string key;
    double keyMatch = 0.0;
};

struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// Message thread, while the host is not processing: empties the history and sizes it
// for the given number of seconds.
// How much of the recent input the analyser keeps and a prompt describes at least.
inline constexpr double analysisHistorySeconds = 6.0;

void prepareAnalyzer(AudioAnalyzer& analyzer, double sampleRate, double historySeconds);

// Audio thread: no lock, no allocation. With no right channel the left one is used twice.
void pushAnalyzer(AudioAnalyzer& analyzer, const float* left, const float* right, int numSamples) noexcept;

// Message thread: copies the history, oldest entry first, and returns its sample rate.
double snapshotAnalyzer(AudioAnalyzer& analyzer, std::vector<float>& left, std::vector<float>& right);

// Loudness, levels, stereo image, spectrum and key of the audio above a -60 dB gate.
AnalysisResult analyseAudio(const std::vector<float>& left, const std::vector<float>& right, double rate);

// The lines the project description carries; windowSeconds is the span the history covers.
std::string formatAnalysis(const AnalysisResult& result, double windowSeconds);

// Integrated loudness in LUFS after ITU-R BS.1770-4, or -200 when every block is gated out.
double integratedLoudness(const std::vector<float>& left, const std::vector<float>& right, double rate);

// The two K-weighting stages (high shelf, then high pass) for a sample rate.
std::array<BiquadCoefficients, 2> designKWeighting(double rate);

struct GatedMean
{
    int count = 0;
    double mean = 0.0;
};

// The blocks whose loudness lies strictly above the gate (in LUFS), and their mean power.
GatedMean gatedMean(const std::vector<double>& blockPowers, double gate);

// Pearson correlation of a key profile, starting at its tonic, with a chroma vector.
double keyCorrelation(const std::array<double, 12>& chroma, const std::array<double, 12>& profile, int tonic);
