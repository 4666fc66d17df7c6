// What running the compiler in its helper process costs: compileEffect through the
// helper kept from the previous build (every build but a session's first), back to
// back and with pauses between builds, and through a fresh helper each time, against the same compilation
// inside this process, for the reference effects on the LLVM back end. Times in ms, best and median of
// several runs.

#include "pipeline/ChildProcess.h"
#include "pipeline/CompilerHelper.h"
#include "pipeline/FaustCompiler.h"
#include "pipeline/LibraryFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using namespace zelvorin;

// One program to measure, with the number of rounds main spends on it.
struct Effect
{
    const char* name;
    const char* source;
    // Rounds, not compiles: each round compiles the effect five times and sleeps twice, so 7
    // rounds mean 35 compiles and 21 s of pauses. It must be at least 1, because the figures need
    // a value to work on.
    int runs;
};

const Effect referenceSet[] = {
    {"tiny gain", "process = par(i, 2, *(hslider(\"Gain\", 0.5, 0, 1, 0.01)));", 7},
    {"filter chain",
     "import(\"stdfaust.lib\");\n"
     "process = par(i, 2, fi.highpass(2, 80) : fi.peak_eq(3, 1000, 200) : fi.lowpass(4, 8000));",
     7},
    {"compressor + zita_rev1",
     "import(\"stdfaust.lib\");\n"
     "process = co.compressor_stereo(4, -18, 0.01, 0.1) : re.zita_rev1_stereo(0, 200, 6000, 3, 2, 48000);",
     5},
    {"jpverb",
     "import(\"stdfaust.lib\");\n"
     "process = re.jpverb(2, 0.3, 1, 0.7, 0.1, 2, 1, 1, 1, 500, 2000);",
     3},
};

// Longer than the kept helper waits before it gives its free memory back.
constexpr auto musicianPause = std::chrono::milliseconds(1500);

struct Figures
{
    double best = 0.0;
    double median = 0.0;
};

// Takes its own copy, so sorting leaves the caller's vector in round order, which print relies on
// to pair values. Seven values give the one at index 3; an even count gives the upper of the two
// middle ones. The vector must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Needs at least one time, since the result of min_element is dereferenced.
Figures figures(const std::vector<double>& times)
{
    return {*std::min_element(times.begin(), times.end()), median(times)};
}

// Collects whatever run returns and does no timing itself, so the callable decides what is
// measured.
Figures measure(int runs, const std::function<double()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(run());
    return figures(times);
}

// Elapsed time on a clock that never steps back. Time spent waiting for another process counts
// too, which a CPU clock of this process would miss.
double wallMs(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A failed compile prints its error but still yields its time, so every vector gets one entry per
// round and equal indices keep meaning the same round.
double checked(const CompileResult& result)
{
    if (result.effect == nullptr)
        std::printf("    compile failed: %s\n", result.error.c_str());
    return result.compileMs;
}

// Pairs times[i] with reference[i], so reference must be at least as long as times. The last
// column is the median of the paired differences, not the difference of the medians: times 10, 20,
// 30 against 9, 12, 29 differ by 1, 8, 1 and print +1.0, although the medians 20 and 12 lie 8
// apart.
void print(const char* what, const std::vector<double>& times, const std::vector<double>& reference)
{
    std::vector<double> differences;
    for (std::size_t i = 0; i < times.size(); ++i)
        differences.push_back(times[i] - reference[i]);
    const auto own = figures(times);
    std::printf("    %-30s %8.1f %8.1f   %+8.1f\n", what, own.best, own.median, median(differences));
}
} // namespace

int main()
{
    const auto scratch =
        fs::temp_directory_path() / ("zelvorin-child-compile-bench-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    // A private library folder, so the bench never touches the user's own.
    const auto folder = installFaustLibrariesIn(scratch.string());

    const auto helper = compilerHelperPath();
    std::printf("Helper: %s\n", helper.c_str());
    const CompileLimits defaults;
    const auto startUp = measure(9,
                                 [&]
                                 {
                                     // The child is local to the timed lambda, so its destructor
                                     // runs before the second clock reading and the figure
                                     // includes tearing the process down.
                                     return wallMs(
                                         [&]
                                         {
                                             // Input it cannot read ends it at once.
                                             ChildProcess child(helper, compilerHelperArguments(defaults));
                                             child.exchange("?", std::chrono::seconds(5), 1024,
                                                            [](const std::string&) { return false; });
                                         });
                                 });
    std::printf("Helper start and exit on a malformed request: best %.1f ms, median %.1f ms\n\n",
                startUp.best, startUp.median);

    // Differs from the default limits in this one field, so the last way of each round changes
    // nothing but the reuse of the helper.
    CompileLimits fresh;
    fresh.reuseHelper = false;
    std::printf("LLVM back end; compileMs, best and median over rounds that run every way in turn,\n"
                "then the median of each round's difference to the same compile in this process.\n");
    for (const auto& effect : referenceSet)
    {
        std::printf("%s\n", effect.name);
        const auto inProcess = [&]
        { return checked(compileEffectInProcess(effect.source, engineCompiled, folder)); };
        const auto helped = [&] { return checked(compileEffect(effect.source, engineCompiled, folder)); };
        std::vector<double> pausedHelper, keptHelper, pausedHere, here, freshHelper;
        for (int round = 0; round < effect.runs; ++round)
        {
            // The pause comes before the first of two calls, so that call is the paused sample and
            // the one right after it the back-to-back sample. Running all ways within a round lets
            // a slow spell of the machine fall on all of them rather than on one row.
            std::this_thread::sleep_for(musicianPause);
            pausedHelper.push_back(helped());
            keptHelper.push_back(helped());
            std::this_thread::sleep_for(musicianPause);
            pausedHere.push_back(inProcess());
            here.push_back(inProcess());
            freshHelper.push_back(checked(compileEffect(effect.source, engineCompiled, folder, fresh)));
        }
        // The baseline is compared with itself, so its difference is zero by construction.
        print("in this process", here, here);
        print("helper kept, back to back", keptHelper, here);
        print("in this process, 1.5 s apart", pausedHere, pausedHere);
        // Set against the paused compile in this process, so that what the pause itself costs is
        // not charged to the helper.
        print("helper kept, 1.5 s apart", pausedHelper, pausedHere);
        print("helper started per build", freshHelper, here);
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return 0;
}
