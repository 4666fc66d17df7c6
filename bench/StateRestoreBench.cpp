// How long the host's thread is held by restoring saved states, from ordinary
// ones to states crafted to be deep, huge or inconsistent. For each state it
// prints whether it was restored or ignored and the fastest of a few restores,
// once around no source, where nothing is built, and once around an effect,
// whose own build is timed on its own first.

#include "bench/BenchHome.h"
#include "core/ZelvorinProcessor.h"
#include "tests/support/CraftedStates.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace
{
constexpr int runs = 7;

const char* const gainSource = "import(\"stdfaust.lib\");\n"
                               "gain = hslider(\"gain\", 0.5, 0, 1, 0.01) : si.smoo;\n"
                               "process = *(gain), *(gain);\n";

// The fastest of a few runs of `work`, each after an untimed `prepare`.
double fastestMilliseconds(const std::function<void()>& prepare, const std::function<void()>& work)
{
    double best = 1e300;
    for (int run = 0; run < runs; ++run)
    {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

int measure()
{
    ZelvorinProcessor processor;
    processor.prepareToPlay(48000.0, 512);

    const double buildMs =
        fastestMilliseconds([] {}, [&] { processor.runBuild(gainSource, 48000.0, false); });
    std::printf("Restoring saved states on the host's thread, fastest of %d runs, in ms\n", runs);
    std::printf("The effect's own build (a smoothed gain): %.1f ms\n", buildMs);
    std::printf("Each state is restored around no source (nothing to build) and around the gain effect\n\n");
    std::printf("%-42s %8s %9s %10s %12s\n", "state", "KB", "outcome", "no source", "with effect");

    // Each crafted state is restored over an ordinary one with knob 1 at 0.2; a
    // state that is ignored leaves it there.
    const auto* knob1 = processor.parameters.getParameter("knob1");
    const auto restore = [&](const juce::MemoryBlock& crafted, const juce::String& source, bool& restored)
    {
        const auto ordinary = zelvorin::test::binaryState(*zelvorin::test::writtenState(source, 0.2f));
        const double milliseconds = fastestMilliseconds(
            [&] { processor.setStateInformation(ordinary.getData(), (int)ordinary.getSize()); },
            [&] { processor.setStateInformation(crafted.getData(), (int)crafted.getSize()); });
        restored = std::abs(knob1->getValue() - 0.2f) > 1e-6f;
        return milliseconds;
    };

    const auto withoutSource = zelvorin::test::craftedStates("");
    const auto withEffect = zelvorin::test::craftedStates(gainSource);
    for (size_t i = 0; i < withEffect.size(); ++i)
    {
        const auto& crafted = withEffect[i];
        bool restored = false, restoredWithoutSource = false;
        const double withoutSourceMs = restore(withoutSource[i].blob, "", restoredWithoutSource);
        const double withEffectMs = restore(crafted.blob, gainSource, restored);
        std::printf("%-42s %8.0f %9s %10.1f %12.1f\n", crafted.name.c_str(),
                    (double)crafted.blob.getSize() / 1024.0, restored ? "restored" : "ignored",
                    withoutSourceMs, withEffectMs);
        if (restored != crafted.readable || restoredWithoutSource != crafted.readable)
        {
            std::fprintf(stderr, "%s: expected to be %s\n", crafted.name.c_str(),
                         crafted.readable ? "restored" : "ignored");
            return 1;
        }
    }
    return 0;
}
} // namespace

int main()
{
    return zelvorin::bench::runInIsolatedHome([](const std::filesystem::path&) { return measure(); });
}
