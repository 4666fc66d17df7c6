// Plug-in instances in several hosts share one presets folder and one
// settings file: here each instance is a process of its own
// (zelvorin-preset-driver), all working at once.
#include "core/JsonReader.h"
#include "LibraryTestSupport.h"
#include "PresetDriverSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using zelvorin::test::LibraryFolders;
using zelvorin::test::runPresetDrivers;

namespace
{
using PresetLibraryProcessesTest = LibraryFolders;
} // namespace

TEST_F(PresetLibraryProcessesTest, EverySaveReportedByAnyProcessIsAFileOfItsOwn)
{
    struct Case
    {
        const char* what;
        juce::StringArray options;
    };

    const Case cases[] = {
        {"exclusive rename", {}},
        {"a file system without exclusive rename or links", {"--without-exclusive-move"}},
    };

    // All 160 saves use the same preset name, so the processes compete for the same file names
    // throughout.
    constexpr int processes = 4, savesEach = 40;

    for (const auto& c : cases)
    {
        // Files of the case before would spoil the count at the end.
        presets.deleteRecursively();
        std::vector<juce::StringArray> scripts(processes);

        for (int p = 0; p < processes; ++p)
            for (int save = 0; save < savesEach; ++save)
                scripts[(size_t)p].add("save\tWarm Glue\t" + juce::String(p) + "-" + juce::String(save));

        // The scripts and the gate file go into a folder beside the presets, so they are not
        // counted as presets.
        const auto outputs = runPresetDrivers(scripts, root.getChildFile("drivers"), c.options);
        std::set<juce::String> ids, reportedMarkers;

        for (int p = 0; p < processes; ++p)
        {
            // Must stop the test here: the loop below reads one line per save.
            ASSERT_EQ(outputs[(size_t)p].size(), savesEach) << c.what;

            for (int save = 0; save < savesEach; ++save)
            {
                const auto fields = juce::StringArray::fromTokens(outputs[(size_t)p][save], "\t", "");
                EXPECT_EQ(fields[0], "ok") << c.what << ": " << fields.joinIntoString(" ");
                // JUCE gives an empty string for a missing field, so saves that report no id fall
                // together into one entry and the count stays below 160.
                ids.insert(fields[1]);
                reportedMarkers.insert(juce::String(p) + "-" + juce::String(save));
            }
        }

        EXPECT_EQ(ids.size(), (size_t)(processes * savesEach)) << c.what << ": every save has its own id";

        // Each reported id is a readable file holding the one save that made it.
        std::set<juce::String> markersFound;

        for (const auto& id : ids)
        {
            // The id without its "user:" prefix is the file's name in the presets folder.
            const auto json =
                readJsonFile(presets.getChildFile(id.fromFirstOccurrenceOf("user:", false, false)));
            ASSERT_NE(json.getDynamicObject(), nullptr) << c.what << ": " << id;
            // The source ends in a comment with the save's marker, such as 2-17 for save 17 of
            // process 2.
            markersFound.insert(json["source"].toString().fromLastOccurrenceOf("// ", false, false));
        }

        // 160 different ids could still hold the wrong content; equal marker sets show that no
        // save was overwritten by another.
        EXPECT_EQ(markersFound, reportedMarkers) << c.what;
        EXPECT_EQ(presets.getNumberOfChildFiles(juce::File::findFiles), processes * savesEach)
            << c.what << ": nothing else is left behind";
    }
}

// Each process adds favourites of its own and takes some away again, marks the
// tour and picks looks, all at once: every change is in the file at the end,
// and the tour count each process reads back never goes down.
TEST_F(PresetLibraryProcessesTest, SettingsChangedByManyProcessesAtOnceLoseNoChange)
{
    struct Case
    {
        const char* what;
        int processes;
        int changesEach;
    };

    // Both cases make 600 favourite changes in all, split among more or fewer writers.
    const Case cases[] = {
        {"two processes", 2, 300},
        {"four processes", 4, 150},
    };

    const juce::StringArray looks("glow", "droplet", "disc", "halo");

    for (const auto& c : cases)
    {
        settings.deleteRecursively();
        std::vector<juce::StringArray> scripts((size_t)c.processes);
        std::set<juce::String> expectedFavourites;
        int tourMarks = 0;

        for (int p = 0; p < c.processes; ++p)
        {
            auto& script = scripts[(size_t)p];

            // Of each four ids the third is taken away again by the fourth change.
            for (int change = 0; change < c.changesEach; ++change)
            {
                const auto id = [&](int n)
                { return "user:" + juce::String(p) + "-" + juce::String(n) + ".zelvorin"; };

                if (change % 4 == 3)
                {
                    // Change 3 takes away id 2, change 7 takes away id 6, and so on.
                    script.add("favourite\t" + id(change - 1) + "\toff");
                }
                else
                {
                    script.add("favourite\t" + id(change) + "\ton");

                    // Leaves out the ids that the next change removes. With 300 changes, 150 ids
                    // per process remain; with 150 changes, 76. A changesEach that leaves a
                    // remainder of 3 when divided by 4 would end on an id that is never removed
                    // but is missing here.
                    if (change % 4 != 2)
                        expectedFavourites.insert(id(change));
                }

                if (change % 10 == 0)
                {
                    script.add("tour");
                    ++tourMarks;
                }

                // Each process starts one place further along the list, so different looks are
                // written at about the same time.
                if (change % 25 == 0)
                    script.add("look\t" + looks[(p + change / 25) % looks.size()]);
            }
        }

        const auto outputs = runPresetDrivers(scripts, root.getChildFile("drivers"));

        for (int p = 0; p < c.processes; ++p)
        {
            ASSERT_EQ(outputs[(size_t)p].size(), scripts[(size_t)p].size()) << c.what;
            int lastCount = 0;

            for (const auto& line : outputs[(size_t)p])
            {
                const auto fields = juce::StringArray::fromTokens(line, "\t", "");
                EXPECT_EQ(fields[0], "ok") << c.what << ": " << line;

                if (fields.size() > 1)
                {
                    // Marks by other processes may make the count jump, but a smaller value would
                    // mean that an older state of the file had replaced a newer one.
                    EXPECT_GE(fields[1].getIntValue(), lastCount) << c.what << ": the tour count went down";
                    lastCount = fields[1].getIntValue();
                }
            }
        }

        const auto written = readJsonFile(settingsFile());
        std::set<juce::String> favouritesFound;

        for (const auto& id : *written["favourites"].getArray())
            favouritesFound.insert(id.toString());

        EXPECT_EQ(favouritesFound, expectedFavourites) << c.what;
        // The set above hides duplicates, so the length of the array is compared as well.
        EXPECT_EQ(written["favourites"].getArray()->size(), (int)expectedFavourites.size())
            << c.what << ": no favourite twice";
        // 60 in both cases: 2 processes with 30 marks each, or 4 with 15.
        EXPECT_EQ((int)written["howItWorksShown"], tourMarks) << c.what << ": no showing lost";
        // Which process writes last is a matter of timing, so any of the four looks is right.
        EXPECT_TRUE(looks.contains(written["look"].toString())) << c.what;
        EXPECT_EQ(settings.getNumberOfChildFiles(juce::File::findFiles), 1)
            << c.what << ": no temporary file is left behind";
    }
}
