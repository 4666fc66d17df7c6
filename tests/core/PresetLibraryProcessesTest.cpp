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

    constexpr int processes = 4, savesEach = 40;

    for (const auto& c : cases)
    {
        presets.deleteRecursively();
        std::vector<juce::StringArray> scripts(processes);

        for (int p = 0; p < processes; ++p)
            for (int save = 0; save < savesEach; ++save)
                scripts[(size_t)p].add("save\tWarm Glue\t" + juce::String(p) + "-" + juce::String(save));

        const auto outputs = runPresetDrivers(scripts, root.getChildFile("drivers"), c.options);
        std::set<juce::String> ids, reportedMarkers;

        for (int p = 0; p < processes; ++p)
        {
            ASSERT_EQ(outputs[(size_t)p].size(), savesEach) << c.what;

            for (int save = 0; save < savesEach; ++save)
            {
                const auto fields = juce::StringArray::fromTokens(outputs[(size_t)p][save], "\t", "");
                EXPECT_EQ(fields[0], "ok") << c.what << ": " << fields.joinIntoString(" ");
                ids.insert(fields[1]);
                reportedMarkers.insert(juce::String(p) + "-" + juce::String(save));
            }
        }

        EXPECT_EQ(ids.size(), (size_t)(processes * savesEach)) << c.what << ": every save has its own id";

        // Each reported id is a readable file holding the one save that made it.
        std::set<juce::String> markersFound;

        for (const auto& id : ids)
        {
            const auto json =
                readJsonFile(presets.getChildFile(id.fromFirstOccurrenceOf("user:", false, false)));
            ASSERT_NE(json.getDynamicObject(), nullptr) << c.what << ": " << id;
            markersFound.insert(json["source"].toString().fromLastOccurrenceOf("// ", false, false));
        }

        EXPECT_EQ(markersFound, reportedMarkers) << c.what;
        EXPECT_EQ(presets.getNumberOfChildFiles(juce::File::findFiles), processes * savesEach)
            << c.what << ": nothing else is left behind";
    }
}
