// The wait after pressing build: the whole buildEffect time per reference effect,
// split into its stages (check, compile, tests, start), with the safety tests' CPU
// figure. Reference effects: a few of growing weight and every factory preset.

#include "pipeline/BuildSequence.h"
#include "pipeline/CodeChecks.h"
#include "pipeline/LibraryFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using namespace zelvorin;

// An odd count gives the median a true middle value: with 3 builds it is the second smallest, so
// one slow round does not shift the figure.
constexpr int repetitions = 3;
// The check is timed as a batch of this many calls and divided, because one call may be too short
// to time well alone.
constexpr int checkRepetitions = 200;

struct Effect
{
    std::string name;
    std::string source;
};

// The fixed effects come first, then the presets. The preset folder is found through a path set at
// compile time, and the iterator throws if that folder is absent when the bench runs.
std::vector<Effect> referenceSet()
{
    std::vector<Effect> effects = {
        {"tiny gain", "process = par(i, 2, *(hslider(\"Gain\", 0.5, 0, 1, 0.01)));"},
        {"filter chain",
         "import(\"stdfaust.lib\");\n"
         "process = par(i, 2, fi.highpass(2, 80) : fi.peak_eq(3, 1000, 200) : fi.lowpass(4, 8000));"},
        {"compressor + zita_rev1", "import(\"stdfaust.lib\");\n"
                                   "process = co.compressor_stereo(4, -18, 0.01, 0.1) : "
                                   "re.zita_rev1_stereo(0, 200, 6000, 3, 2, 48000);"},
        {"jpverb", "import(\"stdfaust.lib\");\n"
                   "process = re.jpverb(2, 0.3, 1, 0.7, 0.1, 2, 1, 1, 1, 500, 2000);"},
    };
    std::vector<fs::path> presets;
    for (const auto& entry : fs::directory_iterator(fs::path(ZELVORIN_SOURCE_DIR) / "resources" / "presets"))
        if (entry.path().extension() == ".dsp")
            presets.push_back(entry.path());
    // Directory iteration has no defined order; sorting keeps the rows in the same order from run
    // to run.
    std::sort(presets.begin(), presets.end());
    for (const auto& path : presets)
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        effects.push_back({"preset " + path.stem().string(), text.str()});
    }
    return effects;
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's rounds in order. An even count yields the upper of
// the two middle values, and an empty list yields 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// One effect's samples, one entry per round in each list. The check is in microseconds, cpu in
// percent and the rest in milliseconds.
struct Figures
{
    std::vector<double> check, compile, tests, start, total, cpu;
};
} // namespace

int main()
{
    // The process id keeps the folders of benches running at the same time apart.
    const auto scratch = fs::temp_directory_path() / ("zelvorin-build-bench-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    // A private library folder, so the bench never touches the user's own.
    const auto folder = installFaustLibrariesIn(scratch.string());

    std::printf("buildEffect at 48000 Hz, median of %d builds; times in ms, the check in microseconds.\n",
                repetitions);
    std::printf("compile and tests are the figures measured inside those stages; start is the rest of\n"
                "the call after the check (instance creation and hand-over).\n\n");
    std::printf("%-28s %8s %9s %9s %8s %9s %7s  %s\n", "effect", "check us", "compile", "tests", "start",
                "total", "CPU %", "outcome");

    for (const auto& effect : referenceSet())
    {
        Figures figures;
        std::string outcome;
        for (int round = 0; round < repetitions; ++round)
        {
            const auto checkStart = std::chrono::steady_clock::now();
            for (int i = 0; i < checkRepetitions; ++i)
                checkCode(effect.source);
            // Mean of one check in ms: a batch of 10 ms gives 0.05, stored below as 50
            // microseconds.
            const double checkMs = millisecondsSince(checkStart) / checkRepetitions;

            BuildRequest request;
            request.source = effect.source;
            request.libraryFolder = folder;
            const auto buildStart = std::chrono::steady_clock::now();
            auto result = buildEffect(request);
            const double totalMs = millisecondsSince(buildStart);

            figures.check.push_back(checkMs * 1000.0);
            figures.compile.push_back(result.compileMs);
            figures.tests.push_back(result.testMs);
            // With a total of 900 ms, a check of 0.05, compile 600 and tests 250, start is 49.95.
            // The check was timed outside this call, so the difference could dip just below zero;
            // the clamp stops that.
            figures.start.push_back(std::max(0.0, totalMs - checkMs - result.compileMs - result.testMs));
            figures.total.push_back(totalMs);
            figures.cpu.push_back(result.cpuPercent);
            // Each round overwrites the outcome, so the row shows the last round's text beside
            // medians of all rounds.
            outcome = result.ok ? "ok" : "stage " + std::to_string(result.stage) + ": " + result.message;
            for (const auto& note : result.notes)
                outcome += " [" + note + "]";
        }
        // Each column takes its own median, possibly from different rounds, so the stages need not
        // add up to the total.
        std::printf("%-28s %8.1f %9.1f %9.1f %8.2f %9.1f %7.2f  %s\n", effect.name.c_str(),
                    median(figures.check), median(figures.compile), median(figures.tests),
                    median(figures.start), median(figures.total), median(figures.cpu),
                    outcome.substr(0, 120).c_str());
    }
    // With an error code, a failed removal does not throw. The exit code is 0 even when an effect
    // fails to build; the outcome column reports that.
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return 0;
}
