/*
 * Checks that published drawing settings are rounded to fixed steps and that the version counter
 * moves only when the rounded values differ from those stored.
 */
#include "core/DrawingSettings.h"

#include <gtest/gtest.h>

#include <limits>

TEST(DrawingSettings, PublishingQuantisesResolutionAndFrameRate)
{
    struct Case
    {
        float resolution;
        int fps;
        float storedResolution;
        int storedFps;
    };

    // Resolution midpoints round up: 0.375 gives 0.5 and 0.75 gives 1. Values out of range go to
    // the nearest end, and NaN to the lowest step.
    const Case cases[] = {
        {0.75f, 45, 1.0f, 60},  {0.7499f, 44, 0.5f, 30},
        {0.375f, 22, 0.5f, 30}, {0.1f, 0, 0.25f, 15},
        {2.0f, 240, 1.0f, 60},  {0.3749f, 21, 0.25f, 15},
        {-1.0f, -5, 0.25f, 15}, {std::numeric_limits<float>::quiet_NaN(), 30, 0.25f, 30},
    };

    for (const auto& c : cases)
    {
        publishDrawingSettings({c.resolution, c.fps, true});
        const auto stored = getDrawingSettings();
        EXPECT_EQ(stored.resolution, c.storedResolution) << c.resolution;
        EXPECT_EQ(stored.fps, c.storedFps) << c.fps;
        EXPECT_TRUE(stored.still);
    }

    // The settings outlive the test, so the defaults are restored.
    publishDrawingSettings({});
}

TEST(DrawingSettings, CounterMovesOnlyWhenTheStoredValuesChange)
{
    publishDrawingSettings({0.5f, 30, false});
    // Counted from here, since earlier tests may have moved the counter.
    const auto start = getDrawingSettingsVersion();

    publishDrawingSettings({0.5f, 30, false});
    EXPECT_EQ(getDrawingSettingsVersion(), start);

    publishDrawingSettings({0.6f, 30, false}); // quantises to what is stored
    EXPECT_EQ(getDrawingSettingsVersion(), start);

    publishDrawingSettings({0.5f, 30, true});
    EXPECT_EQ(getDrawingSettingsVersion(), start + 1);

    // Two changed fields in one call count as one step.
    publishDrawingSettings({1.0f, 60, true});
    EXPECT_EQ(getDrawingSettingsVersion(), start + 2);

    publishDrawingSettings({});
    EXPECT_EQ(getDrawingSettingsVersion(), start + 3);
}
