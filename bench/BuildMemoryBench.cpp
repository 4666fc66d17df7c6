// The host's resident memory over many builds, as a musician previewing presets
// causes them: 200 builds of one factory preset, then 200 builds cycling through
// every factory preset, each through the processor as a preview click runs it,
// and what is left once the processor is gone. Each build compiles in the helper
// process and reads the machine code back here, so the figures are this process's
// own. A first argument sets the number of builds of each run (default 200).

#include "bench/BenchHome.h"
#include "core/ZelvorinProcessor.h"
#include "tests/support/JuceTestEnvironment.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int defaultBuilds = 200;
constexpr int buildLimitMilliseconds = 120000;

// One of the kernel's figures for this process, in MB: "VmRSS" (all resident
// pages), "RssAnon" (memory the process made) or "RssFile" (pages of mapped
// files, mostly LLVM's and libfaust's own code).
double residentMegabytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return (double)std::strtol(line.c_str() + field.size() + 1, nullptr, 10) / 1024.0;
    return 0.0;
}

// Bytes the allocator has handed out and not had back: separates memory still in
// use from memory freed but kept by malloc.
double heapInUseMegabytes()
{
    return (double)mallinfo2().uordblks / 1048576.0;
}

void printLine(const char* what, int builds)
{
    std::printf(
        "  %-34s %4d builds: resident %6.1f MB (anonymous %6.1f, files %5.1f), heap in use %5.1f MB\n", what,
        builds, residentMegabytes("VmRSS"), residentMegabytes("RssAnon"), residentMegabytes("RssFile"),
        heapInUseMegabytes());
    std::fflush(stdout);
}

bool isReportedCount(int done, int total)
{
    return done == 1 || done == 50 || done == total;
}

// One preview: loads the preset and lets messages run until its build is applied.
bool build(ZelvorinProcessor& processor, const PresetInfo& preset)
{
    juce::String error;
    if (!processor.loadPresetJson(processor.presetLibrary.getPresetJson(preset), error))
    {
        std::fprintf(stderr, "%s: %s\n", preset.name.toRawUTF8(), error.toRawUTF8());
        return false;
    }
    const bool finished = zelvorin::test::runMessageLoopUntil(
        [&] { return processor.getStatus().kind != Status::building && !processor.isUpdatePending(); },
        buildLimitMilliseconds);
    if (!finished || processor.getStatus().kind != Status::ready)
    {
        std::fprintf(stderr, "%s did not build: %s\n", preset.name.toRawUTF8(),
                     processor.getStatus().message.toRawUTF8());
        return false;
    }
    return true;
}

// `builds` builds, the i-th of presets[i % size], printing after 1, 50 and the last.
bool runBuilds(ZelvorinProcessor& processor, const std::vector<PresetInfo>& presets, int builds,
               const char* what)
{
    for (int done = 1; done <= builds; ++done)
    {
        if (!build(processor, presets[(size_t)(done - 1) % presets.size()]))
            return false;
        if (isReportedCount(done, builds))
            printLine(what, done);
    }
    return true;
}

int measure(int builds)
{
    std::printf("Host process memory over repeated builds (resident set from /proc)\n");
    printLine("before the processor", 0);

    auto processor = std::make_unique<ZelvorinProcessor>();
    processor->prepareToPlay(48000.0, 512);
    const auto& factory = processor->presetLibrary.factoryPresets;
    if (factory.empty())
        return 1;
    printLine("processor made", 0);

    const std::vector<PresetInfo> onePreset{factory.front()};
    const auto label = "one preset (" + factory.front().name.toStdString() + ")";
    if (!runBuilds(*processor, onePreset, builds, label.c_str()))
        return 1;
    const auto cycle = "cycle of all " + std::to_string(factory.size()) + " factory presets";
    if (!runBuilds(*processor, factory, builds, cycle.c_str()))
        return 1;

    processor.reset();
    zelvorin::test::runMessageLoopFor(200);
    printLine("processor gone", 0);
    malloc_trim(0);
    printLine("processor gone, heap trimmed", 0);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const int builds = argc > 1 ? std::max(1, std::atoi(argv[1])) : defaultBuilds;
    return zelvorin::bench::runInIsolatedHome([builds](const std::filesystem::path&)
                                              { return measure(builds); });
}
