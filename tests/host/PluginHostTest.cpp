// Loads the built bundle in the project's headless host, as a host would.
#include "support/HostRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
using zelvorin::test::HostRun;
using zelvorin::test::runHost;

// Plain, case-sensitive search, so the expected text may stand anywhere in the output; a trailing
// line feed in the part also pins the end of the line.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(PluginHost, ReportsIdentityBusesAndParameters)
{
    // A host that failed makes the line checks meaningless, so its exit code is asserted first and
    // its output printed.
    const auto run = runHost({"--info"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Bus and tail entries carry no line feed and so match as the start of a longer line. EXPECT
    // keeps the loop going, so one run reports each line that is missing.
    for (const char* line : {"name: Zelvorin\n", "vendor: Zelvorin\n", "version: 0.1.0\n", "category: Fx\n",
                             "input bus: Input (Stereo, 2 ch)", "output bus: Output (Stereo, 2 ch)",
                             "tail: 10 s", "parameters: 9\n"})
        EXPECT_TRUE(contains(run.output, line)) << line << "\n" << run.output;

    // Eight macros and Bypass make up the nine parameters counted above. The loop starts at 1
    // because the number is part of the printed name.
    for (int i = 1; i <= 8; ++i)
        EXPECT_TRUE(contains(run.output, "  Macro " + std::to_string(i) + " | default 0.500 | value 0.500 | text 0.50\n"))
            << i << "\n"
            << run.output;
    EXPECT_TRUE(contains(run.output, "  Bypass | default 0.000 | value 0.000 | text Off | bypass\n")) << run.output;
}

TEST(PluginHost, PassesAudioThroughUnchangedWithoutAnEffect)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
    };
    // No case hands over a source, so each one expects the dry signal back. The 37-sample block
    // covers a length that is no power of two.
    const Case cases[] = {
        {"stereo sine", {"--input", "sine", "--rate", "48000", "--block", "512"}},
        {"stereo noise at 44.1 kHz, odd blocks", {"--input", "noise", "--rate", "44100", "--block", "37"}},
        {"mono", {"--input", "noise", "--channels", "1", "--block", "256"}},
        {"bypassed", {"--input", "noise", "--set", "Bypass=1"}},
    };
    for (const auto& c : cases)
    {
        // The case is const, so its arguments are copied before the render target is added.
        auto args = c.args;
        args.push_back("--render");
        args.push_back(zelvorin::test::hostScratchFile("pass.wav"));
        const auto run = runHost(args);
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        EXPECT_TRUE(contains(run.output, "max difference from input: 0 (bit-exact)")) << c.name << "\n"
                                                                                       << run.output;
    }
}

TEST(PluginHost, SavedStateRestoresParametersAndOwnAttributes)
{
    const auto state = zelvorin::test::hostScratchFile("state.bin");
    // The second run reads the file written here, so a failed save ends the test at once.
    const auto save = runHost({"--set", "Macro 3=0.25", "--save", state});
    ASSERT_EQ(save.exitCode, 0) << save.output;

    const auto restore = runHost({"--restore", state, "--info"});
    ASSERT_EQ(restore.exitCode, 0) << restore.output;
    // 0.250 differs from the default of 0.500, so a restore that changed nothing would fail here.
    EXPECT_TRUE(contains(restore.output, "  Macro 3 | default 0.500 | value 0.250 | text 0.25\n")) << restore.output;
    EXPECT_TRUE(contains(restore.output, "state root: ZelvorinState\n")) << restore.output;
    EXPECT_TRUE(contains(restore.output, "  source = \n")) << restore.output;
    EXPECT_TRUE(contains(restore.output, "max difference from input: 0 (bit-exact)")) << restore.output;
}

TEST(PluginHost, RefusesWhatItCannotLoad)
{
    const auto run = runHost({"--info"}, "/nonexistent/Nothing.vst3");
    // The exact code is left open; the message below is what ties the failure to the bundle path.
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(contains(run.output, "no VST3 plug-in found")) << run.output;
}

TEST(PluginHost, OpensTheEditorWhenADisplayIsThere)
{
    // A machine without a display reports a skip instead of a failure.
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";
    const auto run = runHost({"--editor", "300"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "editor: ")) << run.output;
}
} // namespace

namespace
{
// Host scans and render farms load plug-ins with no X display at all.
TEST(PluginHost, LoadsAndPlaysWithoutAnyDisplay)
{
    const char* display = std::getenv("DISPLAY");
    // Copied before the variable is removed, because the pointer from getenv need not stay valid
    // after unsetenv.
    const std::string saved = display != nullptr ? display : "";
    ::unsetenv("DISPLAY");
    // DISPLAY is put back before the first ASSERT below: a failing ASSERT leaves the test at once,
    // and later tests in this process would then run without it.
    const auto run = zelvorin::test::runHost({"--info", "--editor", "100"});
    if (!saved.empty())
        ::setenv("DISPLAY", saved.c_str(), 1);

    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("max difference from input: 0 (bit-exact)"), std::string::npos) << run.output;
    // Asking for an editor without a display must be reported as a skip, with exit code 0 and the
    // audio still rendered.
    EXPECT_NE(run.output.find("editor: skipped, no X display"), std::string::npos) << run.output;
}
} // namespace
