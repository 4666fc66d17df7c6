// How long reading a JSON text takes, for the texts the plug-in reads and for
// preset files crafted to be slow: very many keys, or nesting deep enough to
// overflow JUCE's recursive parser. Texts past the reader's limits are refused
// after one linear pass; the figures are the fastest of a few reads, in ms.

#include "core/JsonReader.h"
#include "core/PresetResources.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace
{
constexpr int runs = 3;

// One object with the given number of keys, in falling order as the slowest case
// for JUCE's sorted key pool.
juce::String objectWithMembers(int members)
{
    juce::MemoryOutputStream out;
    out << "{";
    for (int i = members; i > 0; --i)
        out << (i == members ? "" : ",") << "\"key" << juce::String(i).paddedLeft('0', 7) << "\":0";
    out << "}";
    return out.toString();
}

void report(const char* name, const juce::String& text)
{
    double best = 1e300;
    bool read = false;
    for (int run = 0; run < runs; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        read = !parseJsonText(text).isVoid();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    std::printf("%-40s %8d %9s %9.2f\n", name, (int)(text.getNumBytesAsUTF8() / 1024),
                read ? "read" : "refused", best);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::printf("Reading JSON texts, fastest of %d runs, in ms\n", runs);
    std::printf("%-40s %8s %9s %9s\n", "text", "KB", "outcome", "time");
    report("the factory catalogue", readEmbeddedText("presets.json"));
    report("an object at the member limit", objectWithMembers(maxJsonMembers));
    report("an object of 250,000 keys", objectWithMembers(250000));
    report("nested 1,000,000 deep", juce::String::repeatedString("[", 1000000));
    return 0;
}
