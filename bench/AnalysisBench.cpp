// Times the project analysis on a full six-second history at 48 kHz: it runs on the
// message thread when the musician copies a prompt, so it must stay well under 50 ms.

#include "core/AudioAnalyzer.h"
#include "core/ProjectDescription.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <typename Work> std::vector<double> timeRuns(int runs, Work&& work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run)
    {
        const auto start = Clock::now();
        work();
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    return times;
}

void printTimes(const char* what, const std::vector<double>& times)
{
    std::printf("%s over %zu runs: min %.2f ms, median %.2f ms, max %.2f ms\n", what, times.size(),
                times.front(), times[times.size() / 2], times.back());
}

// A chord with some noise on both channels, so that every measure has work to do.
void fillHistory(AudioAnalyzer& analyzer, double rate, double seconds)
{
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    const int total = (int)(rate * seconds);
    std::vector<float> left(512), right(512);
    for (int start = 0; start < total; start += 512)
    {
        for (int i = 0; i < 512; ++i)
        {
            const double t = (double)(start + i) / rate;
            const double tone = 0.2 * std::sin(2.0 * M_PI * 261.63 * t) +
                                0.15 * std::sin(2.0 * M_PI * 329.63 * t) +
                                0.15 * std::sin(2.0 * M_PI * 392.0 * t);
            left[(size_t)i] = (float)tone + noise(random);
            right[(size_t)i] = (float)tone + noise(random);
        }
        pushAnalyzer(analyzer, left.data(), right.data(), 512);
    }
}
} // namespace

int main()
{
    constexpr double rate = 48000.0;
    constexpr int runs = 20;

    AudioAnalyzer analyzer;
    prepareAnalyzer(analyzer, rate, 6.0);
    fillHistory(analyzer, rate, 8.0);

    std::vector<float> left, right;
    double analysisRate = 0.0;
    const auto snapshotTimes =
        timeRuns(runs, [&] { analysisRate = snapshotAnalyzer(analyzer, left, right); });

    AnalysisResult result;
    const auto analysisTimes = timeRuns(runs, [&] { result = analyseAudio(left, right, analysisRate); });

    // What a prompt request costs: fresh copies, the analysis and the text.
    std::string text;
    const auto describeTimes = timeRuns(runs, [&] { text = describeAudio(analyzer); });

    std::printf("history: %zu entries at %.0f Hz (%.1f s)\n", left.size(), analysisRate,
                (double)left.size() / analysisRate);
    printTimes("snapshotAnalyzer", snapshotTimes);
    printTimes("analyseAudio", analysisTimes);
    printTimes("describeAudio (snapshot, analysis, text)", describeTimes);
    std::printf("result:\n%s", text.c_str());
    return 0;
}
