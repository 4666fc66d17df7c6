/*
 * Sends small Faust programs through buildEffect and checks where each one ends: at the text
 * check, at compilation, at the audio tests or with a running instance. The stages run in that
 * order, and a build that stops early leaves the fields of later stages at their defaults, so a
 * zero compileMs or a null instance shows how far it got. Most tests go through one helper that
 * fills the request. The successful cases then look at what the result hands over: notes, the
 * engine that was used and an instance that can process audio.
 */
#include "pipeline/BuildSequence.h"
#include "pipeline/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace zelvorin
{
namespace
{
using Texts = std::vector<std::string>;

const std::string loudDefaultsNote = "The default settings are loud, so the output limiter will be working.";

// Sets the library folder, which is empty in a fresh request, and leaves the sample rate at its
// default of 48000. An engine of engineAuto lets the build choose.
BuildResult build(const std::string& source, std::int32_t engine = engineAuto, bool strictCpu = true)
{
    BuildRequest request;
    request.source = source;
    request.engine = engine;
    request.libraryFolder = test::bundledLibraryFolder();
    request.strictCpu = strictCpu;
    return buildEffect(request);
}

TEST(BuildSequence, RequestAndResultStartWithTheirDefaults)
{
    const BuildRequest request;
    EXPECT_TRUE(request.source.empty());
    EXPECT_EQ(request.engine, 0);
    EXPECT_EQ(request.sampleRate, 48000.0);
    EXPECT_TRUE(request.libraryFolder.empty());
    // Strict is the default, so a caller that wants to keep a heavy effect has to say so.
    EXPECT_TRUE(request.strictCpu);

    const BuildResult result;
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.stage, stageCheck);
    // Starts true and stays true when a build stops before its tests, as the empty and syntax
    // error cases show. Read it together with the stage; alone it does not prove that the tests
    // ran.
    EXPECT_TRUE(result.testPassed);
    EXPECT_EQ(result.tailDb, -200.0f);
    EXPECT_EQ(result.engine, 0);
    EXPECT_EQ(result.instance, nullptr);
}

TEST(BuildSequence, EmptySourceStopsAtTheCheck)
{
    // Blanks, tabs and line feeds count as no code at all.
    const auto result = build(" \n\t");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.stage, stageCheck);
    EXPECT_EQ(result.message, "The code is empty.");
    EXPECT_EQ(result.compileMs, 0.0);
    EXPECT_EQ(result.engine, 0);
    EXPECT_TRUE(result.testPassed);
    EXPECT_EQ(result.tailDb, -200.0f);
    EXPECT_EQ(result.instance, nullptr);
}

TEST(BuildSequence, ForeignFunctionBehindABackslashStopsAtTheCheck)
{
    // A harmless foreign function in the shape of the ones that end or take over the host.
    const auto result = build(
        "declare author \"x\\\";\nprocess = par(i, 2, ffunction(float fabsf(float), <math.h>, \"\"));\n");
    // The literal closes at the quotation mark after the backslash, so the ffunction on the next
    // line is code and not quoted text.
    EXPECT_EQ(result.stage, stageCheck);
    EXPECT_EQ(result.message, "'ffunction' is not allowed: generated effects can only process audio.");
    EXPECT_EQ(result.compileMs, 0.0);
}

TEST(BuildSequence, SyntaxErrorStopsAtCompilation)
{
    const auto result = build("process = _, _ +;\n");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.stage, stageCompile);
    // The wording is left open here, unlike the fixed messages checked in the other tests.
    EXPECT_FALSE(result.message.empty());
    EXPECT_EQ(result.compileMs, 0.0); // stopped before libfaust's factory call
    EXPECT_EQ(result.engine, 0);
    EXPECT_TRUE(result.testPassed);
    EXPECT_EQ(result.instance, nullptr);
}

TEST(BuildSequence, MissingLibraryStopsAtCompilation)
{
    // The name is well formed, so the text check lets it pass; that the file is absent is noticed
    // one stage later.
    const auto result = build("fx = library(\"absent_effect.lib\");\nprocess = _, _;\n");
    EXPECT_EQ(result.stage, stageCompile);
    EXPECT_EQ(result.message, "absent_effect.lib is not one of the libraries bundled with Zelvorin.");
    EXPECT_EQ(result.compileMs, 0.0);
}

TEST(BuildSequence, TwoTestFailuresAreJoinedByOneLineFeed)
{
    // Multiplying by 0 and adding 0.3 gives a constant 0.3 whatever the input is. That is an
    // offset, and it also never fades, hence two failures in this order.
    const auto result = build("process = par(i, 2, *(0) : +(0.3));\n");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.stage, stageTest);
    const Texts failures{
        "The effect adds a large constant (DC) offset, which can damage speakers. Add a DC blocker.",
        "The effect does not fade out after the input stops. Reduce its feedback below 1.0."};
    EXPECT_EQ(result.failures, failures);
    EXPECT_EQ(result.message, failures[0] + "\n" + failures[1]);
    EXPECT_FALSE(result.testPassed);
    EXPECT_EQ(result.engine, engineCompiled);
    EXPECT_GT(result.compileMs, 0.0);
    EXPECT_GT(result.testMs, 0.0);
    // A constant 0.3 has a power of 0.3 squared, 0.09, which is about -10.46 dB.
    EXPECT_NEAR(result.tailDb, 10.0 * std::log10(0.09), 0.01);
    EXPECT_FLOAT_EQ(result.gain, 0.3f);
    EXPECT_EQ(result.instance, nullptr);
}

TEST(BuildSequence, InstanceRefusalInTheTestsStopsAtTheTestStage)
{
    // One input split to two outputs is valid Faust, so it compiles and is refused only when the
    // tests need a two-in, two-out instance.
    const auto result = build("process = _ <: _, _;\n");
    EXPECT_EQ(result.stage, stageTest);
    EXPECT_EQ(result.message,
              "The effect must have exactly 2 inputs and 2 outputs, but it has 1 in and 2 out. "
              "For a mono effect, use: process = par(i, 2, fx);");
    EXPECT_FALSE(result.testPassed);
    // The refusal comes before a test is timed, so the duration keeps its zero.
    EXPECT_EQ(result.testMs, 0.0);
}

TEST(BuildSequence, NotesTravelWithASuccessfulBuild)
{
    // Five times the input earns a note but no failure: ok stays true, the message stays empty and
    // the note is found in both lists.
    const auto result = build("process = par(i, 2, *(5));\n");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.stage, stageInstance);
    EXPECT_TRUE(result.message.empty());
    EXPECT_EQ(result.testNotes, Texts{loudDefaultsNote});
    EXPECT_EQ(result.notes, result.testNotes);
    EXPECT_TRUE(result.failures.empty());
    // A factor of 5 is reported as 2.5, so this field is not the bare ratio of output to input.
    EXPECT_FLOAT_EQ(result.gain, 2.5f);
}

TEST(BuildSequence, SuccessfulBuildOwnsARunningInstance)
{
    auto result = build("import(\"stdfaust.lib\");\n"
                        "cutoff = hslider(\"Cutoff [unit:Hz] [scale:log]\", 1000, 100, 10000, 1);\n"
                        "process = par(i, 2, fi.lowpass(2, cutoff));\n");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.stage, stageInstance);
    EXPECT_TRUE(result.message.empty());
    EXPECT_EQ(result.engine, engineCompiled); // automatic resolves to compiled
    EXPECT_TRUE(result.testPassed);
    EXPECT_GT(result.compileMs, 0.0);
    EXPECT_GT(result.testMs, 0.0);
    // Asserted because the lines below dereference the instance.
    ASSERT_NE(result.instance, nullptr);

    // Every other reference to the compiled effect is gone: the instance keeps it alive.
    auto instance = std::move(result.instance);
    EXPECT_EQ(instance->effect.use_count(), 1);
    ASSERT_EQ(instance->params.size(), 1u);
    EXPECT_EQ(instance->params[0].label, "Cutoff");

    // Empty braces zero the arrays, so the input is a single impulse at sample 0.
    std::array<float, 64> left{}, right{}, outLeft{}, outRight{};
    left[0] = right[0] = 1.0f;
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    instance->computeInstance(inputs, outputs, 64);
    // Sample 1 has no input of its own, so a positive value there comes from the filter's memory.
    // Silence or a plain gain would leave it at 0.
    EXPECT_GT(outLeft[1], 0.0f);
}

TEST(BuildSequence, InterpreterEngineIsRecorded)
{
    // An engine named in the request must be kept, both in the result and in the compiled effect
    // that the instance holds.
    const auto result = build("process = par(i, 2, *(0.5));\n", engineInterpreter);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.engine, engineInterpreter);
    EXPECT_EQ(result.instance->effect->engine, engineInterpreter);
}

TEST(BuildSequence, HeavyEffectRestoredWithoutStrictCpuStarts)
{
    // Fails its CPU test in an ordinary build; a restore keeps it with a note.
    BuildRequest request;
    // Each of the 64 stages per channel scales up by 1e30 and folds back below 3.3 with fmod. Huge
    // quotients make fmod slow, while 3.3e30 still fits a float, so the load is high and the
    // values stay finite.
    request.source = "process = par(i, 2, seq(k, 64, *(1e30) : fmod(_, 3.3)) : *(0.1));\n";
    request.libraryFolder = test::bundledLibraryFolder();
    request.strictCpu = false;
    const auto result = buildEffect(request);
    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_EQ(result.notes.size(), 1u);
    // rfind with position 0 matches at the very start or not at all, so this is a prefix test; the
    // rest of the note is not compared.
    EXPECT_EQ(result.notes[0].rfind("The effect is CPU heavy (", 0), 0u);
    EXPECT_GT(result.cpuPercent, 50.0);
}
} // namespace
} // namespace zelvorin
