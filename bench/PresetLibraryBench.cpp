// How long the message thread is held by the preset library: a save into a
// folder of thousands of presets, a rescan of that folder, and a scan of one
// preset file of nearly the reader's 4 MB, for files it reads and files it
// refuses. Figures in ms: the median and the slowest of several saves, the
// fastest of a few scans.

#include "bench/BenchHome.h"
#include "core/JsonReader.h"
#include "core/JsonWriter.h"
#include "core/PresetLibrary.h"
#include "core/PresetResources.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

namespace
{
constexpr int saves = 21;
constexpr int scanRuns = 5;

double millisecondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

// A preset as the window saves it: a factory effect's source, its request and
// tags, and eight knob positions.
juce::var ordinaryPreset(const juce::String& name)
{
    juce::Array<juce::var> knobs, uses{"Drums", "Mix bus"};
    for (int i = 0; i < 8; ++i)
        knobs.add(0.125 * i);

    auto* object = new juce::DynamicObject();
    object->setProperty("schemaVersion", 2);
    object->setProperty("name", name);
    object->setProperty("faustVersion", "2.88.0");
    object->setProperty("request", "a big hall with a long, dark tail");
    object->setProperty("category", "Space");
    object->setProperty("uses", uses);
    object->setProperty("source", readEmbeddedText("concert_hall.dsp"));
    object->setProperty("knobs", knobs);
    return juce::var(object);
}

void fillFolder(const juce::File& folder, int count)
{
    folder.deleteRecursively();
    folder.createDirectory();
    // Written over months, not moments ago: a scan reads again the files that
    // changed just before it last read them.
    const auto written = juce::Time::getCurrentTime() - juce::RelativeTime::days(30);

    for (int i = 0; i < count; ++i)
    {
        const auto name = "Preset " + juce::String(i + 1);
        const auto file = folder.getChildFile(name + ".zelvorin");
        file.replaceWithText(toJsonText(ordinaryPreset(name)));
        file.setLastModificationTime(written);
    }
}

void measureSaves(const juce::File& folder, int presetCount)
{
    fillFolder(folder, presetCount);
    PresetLibrary library;
    std::vector<double> times;

    for (int i = 0; i < saves; ++i)
    {
        juce::String error;
        times.push_back(
            millisecondsOf([&] { library.saveUserPreset(ordinaryPreset("x"), "Warm Glue", error); }));
    }

    const double rescan = millisecondsOf([&] { library.scanUserPresets(); });
    std::sort(times.begin(), times.end());
    std::printf("%-34s %10.1f %10.1f %10.1f\n", (juce::String(presetCount) + " presets").toRawUTF8(),
                times[times.size() / 2], times.back(), rescan);
}

// The preset file's text: an ordinary preset with one field the library does
// not know, holding `extra`.
juce::String presetWithExtra(const juce::String& extra)
{
    const auto text = toJsonText(ordinaryPreset("Large"));
    return text.dropLastCharacters(3) + ",\r\n  \"extra\": " + extra + "\r\n}";
}

juce::String manyNumbers(int count)
{
    juce::MemoryOutputStream out;
    out << "[";
    for (int i = 0; i < count; ++i)
        out << (i > 0 ? "," : "") << (i % 10);
    out << "]";
    return out.toString();
}

void measureScan(const juce::File& folder, const char* what, const juce::String& text)
{
    folder.deleteRecursively();
    folder.createDirectory();
    PresetLibrary library;
    const auto file = folder.getChildFile("Large.zelvorin");
    file.replaceWithText(text);

    // Each run reads the file anew, as a scan does after the file changed.
    double best = 1e300;
    for (int run = 0; run < scanRuns; ++run)
    {
        file.setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::hours(run + 1));
        best = std::min(best, millisecondsOf([&] { library.scanUserPresets(); }));
    }

    const bool listed = library.findPreset("user:Large.zelvorin") != nullptr;
    const double rescan = millisecondsOf([&] { library.scanUserPresets(); });
    std::printf("%-34s %10d %10s %10.1f %10.2f\n", what, (int)(file.getSize() / 1024),
                listed ? "listed" : "refused", best, rescan);
}
} // namespace

int main()
{
    return zelvorin::bench::runInIsolatedHome(
        [](const std::filesystem::path&)
        {
            const auto folder = getPresetsFolder();
            std::printf("Saving a preset into a folder of presets (%d saves), in ms\n", saves);
            std::printf("%-34s %10s %10s %10s\n", "folder", "median", "slowest", "rescan");
            for (int count : {0, 1000, 5000, 20000})
                measureSaves(folder, count);

            std::printf("\nScanning a folder of one large preset file (fastest of %d), in ms\n", scanRuns);
            std::printf("%-34s %10s %10s %10s %10s\n", "file", "KB", "outcome", "scan", "rescan");
            const auto nearly = [](juce::int64 bytes) { return (int)bytes - 50 * 1024; };
            measureScan(folder, "1.95 million numbers", presetWithExtra(manyNumbers(1950000)));
            measureScan(folder, "4,000 numbers", presetWithExtra(manyNumbers(4000)));
            measureScan(
                folder, "a text of 3.9 MB",
                presetWithExtra("\"" + juce::String::repeatedString("a", nearly(maxJsonFileBytes)) + "\""));
            measureScan(folder, "a name of 3.9 MB",
                        "{\"name\": \"" + juce::String::repeatedString("n", nearly(maxJsonFileBytes)) +
                            "\", \"source\": \"s\"}");
            const auto limit = PresetLibrary::maxPresetFileBytes;
            measureScan(folder, "a text at the preset limit",
                        presetWithExtra("\"" + juce::String::repeatedString("a", nearly(limit)) + "\""));
            measureScan(
                folder, "an escaped text at the limit",
                presetWithExtra("\"" + juce::String::repeatedString("\\u00e9", nearly(limit) / 6) + "\""));
            measureScan(folder, "a name at the limit",
                        "{\"name\": \"" + juce::String::repeatedString("n", nearly(limit)) +
                            "\", \"source\": \"s\"}");
            folder.deleteRecursively();
            return 0;
        });
}
