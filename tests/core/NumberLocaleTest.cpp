// Hosts may switch the process to a locale that writes decimal commas; every
// number the plug-in writes into a prompt or a value text keeps its point.
#include "core/AudioAnalyzer.h"
#include "core/ProjectDescription.h"
#include "pipeline/ControlValues.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>

namespace
{
// Builds a German locale in the test's own folder and switches numbers to it.
class CommaLocale
{
public:
    CommaLocale()
    {
        const auto folder = zelvorin::test::makeTempFolder("locales");
        const auto command = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' > /dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return;
        ::setenv("LOCPATH", folder.c_str(), 1);
        // LOCPATH must be set by now, as glibc looks there for the compiled locale. If this or
        // localedef fails, active stays false and the test skips.
        active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }

    // setlocale acts on the whole process, so later tests need the point back. This also runs when
    // the test skips or stops at an ASSERT.
    ~CommaLocale()
    {
        std::setlocale(LC_NUMERIC, "C");
        ::unsetenv("LOCPATH");
    }

    bool active = false;
};

TEST(NumberLocale, NumbersKeepTheirPointUnderACommaLocale)
{
    CommaLocale locale;
    if (!locale.active)
        GTEST_SKIP() << "localedef cannot build a de_DE locale here";
    char probe[16];
    // Proves that printf writes a comma now; otherwise the checks below would pass without testing
    // anything.
    std::snprintf(probe, sizeof(probe), "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the locale is not in effect";

    EXPECT_EQ(tempoText(98.5), "98.5");

    AnalysisResult result;
    result.hasAudio = true;
    result.seconds = 4.0;
    result.loudness = -14.25;
    result.peakDb = -1.5;
    result.crestDb = 12.5;
    result.correlation = 0.5;
    result.widthPercent = 20.0;
    result.key = "C major";
    result.keyMatch = 0.8;
    const auto text = formatAnalysis(result, 6.0);
    // Looks for a comma with a digit on both sides, as in 4,0; a comma of the prose has a space
    // after it. The bounds keep both neighbours inside the text, and i + 1 < size() also holds for
    // an empty text, where size() - 1 would wrap around.
    for (size_t i = 1; i + 1 < text.size(); ++i)
        EXPECT_FALSE(text[i] == ',' && std::isdigit((unsigned char)text[i - 1]) &&
                     std::isdigit((unsigned char)text[i + 1]))
            << "a decimal comma at " << i << ": " << text;
    EXPECT_NE(text.find("- Measured from 4.0 s of audio heard in the last 6 s"), std::string::npos) << text;
    EXPECT_NE(text.find("correlation 0.50, width 20%"), std::string::npos) << text;
    EXPECT_NE(text.find("(match 0.80)"), std::string::npos) << text;

    zelvorin::ParamInfo gain;
    gain.min = 0.0f;
    gain.max = 1.0f;
    gain.step = 0.01f;
    EXPECT_EQ(zelvorin::valueText(gain, 0.25f), "0.25");
}
} // namespace
