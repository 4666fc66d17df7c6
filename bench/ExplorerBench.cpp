// Times the preset explorer with the factory presets and 5,000 user presets:
// opening it, filtering on one typed character and scrolling by a page, each
// with the paint that follows (aim: under 16 ms per keystroke and scroll
// step), in the message thread's CPU time. Then the wall-clock time from a preview to the previewed factory
// preset being built and applied, for each factory preset: what a musician waits for while browsing. Pass
// --no-previews to skip those builds.
//
// Also, with 5,000 user presets named "Preset N": one keystroke in the save
// popover that types a taken name (the hint works out the name the save would
// get) and one whole save (aim for both: no stall the musician notices).

#include "core/ZelvorinProcessor.h"
#include "editor/widgets/DiscLookAndFeel.h"
#include "editor/EditorPresets.h"
#include "editor/explorer/PresetExplorer.h"
#include "tests/support/JuceTestEnvironment.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// The message thread's own CPU time: on a busy machine wall time mostly
// measures the scheduler.
double threadMilliseconds()
{
    // Only the calling thread is charged, so time spent asleep or on other threads is left out. A
    // reading of 2 s and 500,000 ns becomes 2000.5; only the difference between two readings has a
    // meaning.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1.0e6;
}

// timeSaving types "PRESET 4999" and "Preset 5000" as taken names, which holds only while this is
// at least 5000. The label of the open timing also spells out 5,000.
constexpr int userPresetCount = 5000;

// Wall time, unlike threadMilliseconds, so a preview's figure includes the waiting done in
// waitForBuild.
double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Hands each run its index so the work can vary its input, and returns the times in rising order,
// which printTimes relies on.
template <typename Work> std::vector<double> timeRuns(int runs, Work&& work)
{
    std::vector<double> times;

    for (int run = 0; run < runs; ++run)
    {
        const auto start = threadMilliseconds();
        work(run);
        times.push_back(threadMilliseconds() - start);
    }

    std::sort(times.begin(), times.end());
    return times;
}

// Needs a sorted list with at least one entry, as it takes the first, middle and last as minimum,
// median and maximum. An even count gives the upper of the two middle values: index 20 for 40
// runs.
void printTimes(const char* what, const std::vector<double>& times)
{
    std::printf("%-44s min %7.2f ms, median %7.2f ms, max %7.2f ms (%zu runs)\n", what, times.front(),
                times[times.size() / 2], times.back(), times.size());
}

// User preset files written straight into the folder: saving them one by one
// through the library would rescan the growing folder each time.
void writeUserPresets(const juce::File& folder)
{
    const auto& categories = getCategoryNames();
    const auto& uses = getUseOnNames();
    folder.createDirectory();

    for (int i = 0; i < userPresetCount; ++i)
    {
        // The juce::var built from this pointer when the file is written takes over the
        // reference-counted object and frees it, so there is no delete here.
        auto* object = new juce::DynamicObject();
        const auto name = "Sketch " + juce::String(i + 1);
        object->setProperty("schemaVersion", 2);
        object->setProperty("name", name);
        object->setProperty("category", categories[i % categories.size()]);
        object->setProperty("description", "A saved sketch with a tape wobble and a soft, dusty top end.");
        object->setProperty("request", "make the drums ring like bells, take " + juce::String(i));
        // The two tags sit two places apart in the list, so they differ as long as it holds more
        // than two names.
        object->setProperty("uses",
                            juce::Array<juce::var>{uses[i % uses.size()], uses[(i + 2) % uses.size()]});
        object->setProperty("source", "process = _, _;");
        folder.getChildFile(name + ".zelvorin").replaceWithText(juce::JSON::toString(juce::var(object)));
    }
}

// A snapshot paints into an image before it returns, so the painting falls inside the timed work
// and needs no window or message loop.
void paintWhole(PresetExplorer& explorer)
{
    explorer.createComponentSnapshot(explorer.getLocalBounds());
}

void timeExplorer(PresetLibrary& library)
{
    // Declared before the explorer so that it is destroyed after it.
    DiscLookAndFeel lookAndFeel;
    PresetExplorer explorer(library);
    explorer.setLookAndFeel(&lookAndFeel);
    explorer.setSize(1000, 640);
    explorer.setVisible(true);

    const ExplorerContext context{"factory:tape_echo", "Tape Echo", true, false, false, "Tape Echo 2"};
    std::printf("%zu presets (%zu factory)\n", library.allPresets.size(), library.factoryPresets.size());

    // A baseline for the next figure, which includes a rescan as well.
    printTimes("library rescan alone", timeRuns(10, [&](int) { library.scanUserPresets(); }));
    printTimes("open (rescan of 5,000 files, first paint)", timeRuns(10,
                                                                     [&](int)
                                                                     {
                                                                         explorer.open(context);
                                                                         paintWhole(explorer);
                                                                     }));

    // One query growing letter by letter, then two single letters. The runs below pick an entry
    // with run % 8, so 40 runs use each one five times; a change in length must change that 8 too.
    const char* const typed[] = {"t", "ta", "tap", "tape", "tape ", "tape w", "e", "z"};
    const auto favourites = library.favourites;
    // Shared by the 40 runs, so later runs can use what earlier ones left in it.
    ExplorerModel::HaystackCache cache;
    printTimes("one typed character: model filter only",
               timeRuns(40,
                        [&](int run) {
                            ExplorerModel::filterPresets(library.allPresets, "all", {"", typed[run % 8]},
                                                         favourites, &cache);
                        }));
    // Filtered once outside the timing, so the next figure holds the row building alone.
    const auto all = ExplorerModel::filterPresets(library.allPresets, "all", {}, favourites).visible;
    printTimes("rows of all presets only", timeRuns(40, [&](int) { ExplorerModel::buildRows(all, "all"); }));

    printTimes("one typed character: filter", timeRuns(40,
                                                       [&](int run)
                                                       {
                                                           // Passing false sets the text without a change
                                                           // notification, so the refresh is the direct call
                                                           // below.
                                                           explorer.searchBox.setText(typed[run % 8], false);
                                                           explorer.refresh();
                                                       }));
    printTimes("one typed character: filter and paint",
               timeRuns(40,
                        [&](int run)
                        {
                            explorer.searchBox.setText(typed[run % 8], false);
                            explorer.refresh();
                            paintWhole(explorer);
                        }));

    // An empty query brings the full list back, so the scrolling runs over all the presets.
    explorer.searchBox.setText({}, false);
    explorer.refresh();
    auto& viewport = explorer.viewport;
    printTimes("scroll by a page and paint the list",
               timeRuns(40,
                        [&](int)
                        {
                            // One page further each run, back to the top once the list is used up:
                            // a view of 500 pixels over a list of 1200 is asked for 500, 1000 and
                            // then 0.
                            auto top = viewport.getViewPositionY() + viewport.getViewHeight();

                            if (top >= explorer.presetList->getHeight())
                                top = 0;

                            viewport.setViewPosition(0, top);
                            explorer.createComponentSnapshot(viewport.getBounds());
                        }));

    // The component must let go of its look before the look is destroyed.
    explorer.setLookAndFeel(nullptr);
}

// Presets named "Preset 1" to "Preset 5000", the names a musician who keeps
// the suggested name ends up with.
void writeNumberedPresets(const juce::File& folder)
{
    folder.createDirectory();

    for (int i = 1; i <= userPresetCount; ++i)
        folder.getChildFile("Preset " + juce::String(i) + ".zelvorin")
            .replaceWithText("{\"schemaVersion\": 2, \"name\": \"Preset " + juce::String(i) +
                             "\", \"source\": \"process = _, _;\"}");
}

// The folder is filled before the library is constructed, as nothing here asks for a first scan.
void timeSaving(const juce::File& folder)
{
    writeNumberedPresets(folder);
    PresetLibrary library;
    std::printf("\n%d user presets named \"Preset N\":\n", userPresetCount);

    // Ignoring case, each of these is the name of a file just written; the 8 runs use each one
    // twice.
    const char* const typed[] = {"Preset 1", "preset 25", "PRESET 4999", "Preset 5000"};
    printTimes("save popover: one keystroke of a taken name",
               timeRuns(8, [&](int run) { checkPresetName(typed[run % 4], library, false, "Preset"); }));

    auto* object = new juce::DynamicObject();
    object->setProperty("schemaVersion", 2);
    object->setProperty("source", "process = _, _;");
    // Owns the object for all the runs. It carries no name, since the save is given one
    // separately.
    const juce::var preset(object);

    // Each saved preset goes again, so every save sees 5,000 presets.
    printTimes("save as \"Preset 1\" (two rescans included)",
               timeRuns(5,
                        [&](int)
                        {
                            juce::String error;
                            const auto id = library.saveUserPreset(preset, "Preset 1", error);

                            // A failed save finds no preset and deletes nothing. The file is
                            // removed directly on disk, within the timed run.
                            if (const auto* saved = library.findPreset(id))
                                saved->file.deleteFile();
                        }));
}

// Pumps the message loop until the build has ended, for at most two minutes. True means only that
// it ended, not that it succeeded; timePreviews checks for Status::ready itself.
bool waitForBuild(ZelvorinProcessor& processor)
{
    const auto end = juce::Time::getMillisecondCounter() + 120000;

    while (juce::Time::getMillisecondCounter() < end)
    {
        zelvorin::test::runMessageLoopFor(1);

        // Both conditions are needed: the status can have left building while an update is still
        // queued for the message thread.
        if (processor.getStatus().kind != Status::building && !processor.isUpdatePending())
            return true;
    }

    return false;
}

void timePreviews()
{
    ZelvorinProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    auto& library = processor.presetLibrary;
    std::vector<double> times;

    std::printf("\npreview to applied effect, per factory preset:\n");

    for (const auto& preset : library.factoryPresets)
    {
        juce::String error;
        // Started before the preset's JSON is fetched, so that fetch is part of the figure.
        const auto start = Clock::now();

        // A refused preset skips the wait. Either failure leaves the preset out of the summary,
        // whereas one that finishes without being ready is counted and marked.
        if (!processor.loadPresetJson(library.getPresetJson(preset), error) || !waitForBuild(processor))
        {
            std::printf("  %-22s failed: %s\n", preset.name.toRawUTF8(), error.toRawUTF8());
            continue;
        }

        times.push_back(millisecondsSince(start));
        std::printf("  %-22s %8.1f ms%s\n", preset.name.toRawUTF8(), times.back(),
                    processor.getStatus().kind == Status::ready ? "" : "  (not ready)");
    }

    if (!times.empty())
    {
        // The times were added in preset order, but printTimes expects them sorted; it also cannot
        // take an empty list, hence the check above.
        std::sort(times.begin(), times.end());
        printTimes("preview to applied effect", times);
    }
}
} // namespace

int main(int argc, char** argv)
{
    // Only the first argument is looked at.
    const bool previews = !(argc > 1 && std::strcmp(argv[1], "--no-previews") == 0);

    // The time in the name keeps runs apart. Both variables are set before the first folder lookup
    // or library, so the bench works in this temporary folder and not in the musician's own.
    const auto root =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("zelvorin-explorer-bench-" + juce::String(juce::Time::currentTimeMillis()));
    ::setenv("ZELVORIN_PRESET_DIR", root.getChildFile("presets").getFullPathName().toRawUTF8(), 1);
    ::setenv("ZELVORIN_SETTINGS_DIR", root.getChildFile("settings").getFullPathName().toRawUTF8(), 1);

    zelvorin::test::ensureJuceInitialised();
    writeUserPresets(getPresetsFolder());

    {
        // The block ends this library's life before the preset folder is switched.
        PresetLibrary library;
        timeExplorer(library);
    }

    ::setenv("ZELVORIN_PRESET_DIR", root.getChildFile("numbered").getFullPathName().toRawUTF8(), 1);
    // The folder is looked up again here, after the switch, so the numbered presets do not mix
    // with the sketches.
    timeSaving(getPresetsFolder());
    ::setenv("ZELVORIN_PRESET_DIR", root.getChildFile("presets").getFullPathName().toRawUTF8(), 1);

    if (previews)
        timePreviews();

    // The processor and both libraries are gone by now, so nothing still uses the folder.
    root.deleteRecursively();
    return 0;
}
