/*
 * Checks how Faust source becomes a compiled effect, and at which stage a bad one is refused.
 * compileEffect first looks for missing libraries and estimates memory, then runs the timed
 * compile, and finally rejects an effect that read a library from outside its folder. Its result
 * holds either an effect or an error, along with the compile time. Further tests cover the array
 * count behind the estimate, the compiler arguments, the process-wide compile lock and the
 * conversion of factories to bytes and back.
 */
#include "EngineTestSupport.h"
#include "pipeline/FaustCompiler.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

namespace zelvorin
{
namespace
{
namespace fs = std::filesystem;

const std::string notBundled = " is not one of the libraries bundled with Zelvorin.";

void writeFile(const fs::path& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text is written out before a
    // compile reads the file.
    std::ofstream(path, std::ios::binary) << text;
}

// A library folder of our own: a tiny library, a folder named like a library, and
// two libraries that lead outside the folder.
class FaustCompilerTest : public ::testing::Test
{
protected:
    // Runs once, before the first test of the fixture, so its tests share one folder and must not
    // change it.
    static void SetUpTestSuite()
    {
        folder = test::makeTempFolder("compiler-libraries");
        const auto outside = test::makeTempFolder("outside-libraries");
        writeFile(fs::path(folder) / "tiny.lib", "half = *(0.5);\n");
        // A directory with a library's name shows that existing is not enough: the name must
        // belong to a file.
        fs::create_directories(fs::path(folder) / "folder.lib");
        writeFile(fs::path(outside) / "far.lib", "half = *(0.5);\n");
        // The effect names only bridge.lib, which is present, so the check of the source text
        // passes. The outside path comes to light only once libfaust has followed it.
        writeFile(fs::path(folder) / "bridge.lib", "far = library(\"" + outside + "/far.lib\");\n");
        // libfaust finds a relative reference in its own folders when this one lacks it.
        writeFile(fs::path(folder) / "relay.lib", "os = library(\"oscillators.lib\");\n");
    }

    static std::string folder;
};

std::string FaustCompilerTest::folder;

struct RefusalCase
{
    const char* name;
    const char* source;
    std::string error; // exact, or a part of libfaust's own text when partOnly
    bool partOnly;
    // True when the timed compile was reached, which shows as a compile time above 0. It is false
    // for the syntax error and the undefined name although libfaust words those messages, because
    // they are refused before that stage.
    bool compilerRan;
};

TEST_F(FaustCompilerTest, RefusesWithTheStageMessage)
{
    // Library names are found in the plain text, so one inside a comment counts, a directory part
    // is dropped, and the first missing name is reported. For the memory row, a delay of 67108864
    // samples needs one slot more than 2^26, so the buffer grows to 2^27 floats of 4 bytes, which
    // is 512 MB.
    const RefusalCase cases[] = {
        {"a missing library inside a comment", "// import(\"absent.lib\")\nprocess = _, _;",
         "absent.lib" + notBundled, false, false},
        {"a folder named like a library", "import(\"folder.lib\");\nprocess = _, _;",
         "folder.lib" + notBundled, false, false},
        {"the first missing library", "import(\"one.lib\"); import(\"two.lib\"); process = _, _;",
         "one.lib" + notBundled, false, false},
        {"a directory part is ignored", "import(\"libs/absent.lib\"); process = _, _;",
         "absent.lib" + notBundled, false, false},
        {"a syntax error", "process = +(;", "syntax error", true, false},
        {"an undefined name", "process = nothing;", "undefined symbol", true, false},
        {"over the memory limit", "process = _@(67108864), _;",
         "The effect needs 512 MB of memory, over the 256 MB limit. Use shorter delays or smaller tables.",
         false, false},
        {"a library read from outside the folder", "b = library(\"bridge.lib\"); process = b.far.half, _;",
         "far.lib" + notBundled, false, true},
        {"a library found in libfaust's own folders",
         "r = library(\"relay.lib\"); process = r.os.osc(440), _;", "oscillators.lib" + notBundled, false,
         true},
    };
    for (const auto& c : cases)
    {
        const auto result = compileEffect(c.source, engineAuto, folder);
        EXPECT_EQ(result.effect, nullptr) << c.name;
        if (c.partOnly)
            EXPECT_NE(result.error.find(c.error), std::string::npos) << c.name << ": " << result.error;
        else
            EXPECT_EQ(result.error, c.error) << c.name;
        if (c.compilerRan)
            EXPECT_GT(result.compileMs, 0.0) << c.name;
        else
            EXPECT_EQ(result.compileMs, 0.0) << c.name;
    }
}

struct EngineCase
{
    const char* name;
    const char* source;
    std::int32_t requested;
    std::int32_t expected;
};

TEST_F(FaustCompilerTest, CompilesWithTheRequestedEngine)
{
    // A delay of 67108863 needs exactly 2^26 slots of 4 bytes, or 256 MB, and the limit itself is
    // still allowed. One more sample of delay doubles the buffer and is refused.
    const EngineCase cases[] = {
        {"automatic becomes compiled", "process = *(0.5), *(0.5);", engineAuto, engineCompiled},
        {"compiled", "process = *(0.5), *(0.5);", engineCompiled, engineCompiled},
        {"interpreter", "process = *(0.5), *(0.5);", engineInterpreter, engineInterpreter},
        {"any other number is the interpreter", "process = *(0.5), *(0.5);", 7, engineInterpreter},
        {"a bundled library", "t = library(\"tiny.lib\"); process = t.half, t.half;", engineAuto,
         engineCompiled},
        {"exactly at the memory limit", "process = _@(67108863), _;", engineAuto, engineCompiled},
    };
    for (const auto& c : cases)
    {
        const auto result = compileEffect(c.source, c.requested, folder);
        ASSERT_NE(result.effect, nullptr) << c.name << ": " << result.error;
        // The effect records the engine that was really used, so a request for engineAuto reads
        // back as engineCompiled.
        EXPECT_EQ(result.effect->engine, c.expected) << c.name;
        EXPECT_TRUE(result.error.empty()) << c.name;
        EXPECT_GT(result.compileMs, 0.0) << c.name;
    }
}

TEST(FaustCompilerStandardLibraryTest, BothEnginesRunTheStandardLibraries)
{
    const std::string source =
        "import(\"stdfaust.lib\");\nprocess = par(i, 2, fi.lowpass(2, 1000) : *(0.5));\n";
    for (const auto engine : {engineCompiled, engineInterpreter})
    {
        auto instance = test::instanceOrFail(source, engine, test::bundledLibraryFolder());
        ASSERT_NE(instance, nullptr) << engineName(engine);
        EXPECT_EQ(instance->effect->engine, engine);
        std::vector<float> left, right;
        // Eight blocks of 256 samples at 48 kHz last about 43 ms, long enough for a 1 kHz lowpass
        // to settle on a constant input. It passes a constant unchanged, so halving 1 leaves 0.5.
        for (int block = 0; block < 8; ++block)
        {
            // Refilled for each block, because processing in place has overwritten the input with
            // the output.
            left.assign(256, 1.0f);
            right.assign(256, 1.0f);
            float* channels[] = {left.data(), right.data()};
            instance->computeInstance(channels, channels, 256);
        }
        EXPECT_NEAR(left.back(), 0.5f, 0.01f) << engineName(engine);
        EXPECT_NEAR(right.back(), 0.5f, 0.01f) << engineName(engine);
    }
}

struct ArrayCase
{
    const char* name;
    const char* cpp;
    std::uint64_t bytes;
};

TEST(FaustCompilerEstimateTest, CountsFixedArrays)
{
    // The count works on the text of the generated C++: a double takes 8 bytes, the other types 4,
    // so int[2] and FAUSTFLOAT[3] give 8 + 12 = 20. Only plain declarations at the start of a line
    // count; constants, initialised arrays and reads add nothing. A count too large for 64 bits
    // becomes the maximum, because wrapping round could turn it into a small number that passes
    // the limit.
    const ArrayCase cases[] = {
        {"a double array at the limit", "\tdouble fVec0[33554432];\n", 268435456},
        {"static float", "static float ftbl0mydspSIG0[10];", 40},
        {"int and FAUSTFLOAT", "  int iVec0[2];\n\tFAUSTFLOAT fx[3];\n", 20},
        {"carriage returns after the semicolon", "float fVec0[2];\r\nfloat fVec1[2];\r\n", 16},
        {"an initialised array", "float fVec0[4] = {1, 2, 3, 4};", 0},
        {"a constant table", "const static float fWave0[4];", 0},
        {"an array read", "\tfloat fTemp0 = fVec0[3];", 0},
        {"something else on the line first", "x; float fVec0[4];", 0},
        {"a count beyond 64 bits saturates", "double fVec0[99999999999999999999999];",
         std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(countArrayBytes(c.cpp), c.bytes) << c.name;
}

TEST(FaustCompilerEstimateTest, ReportsLibfaustErrors)
{
    std::uint64_t bytes = 7;
    std::string error;
    // Invalid source is reported through the return value and the error text; the byte count is
    // checked only after a success.
    EXPECT_FALSE(estimateMemory("process = ;", compilerArguments(test::emptyLibraryFolder()), bytes, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(
        estimateMemory("process = @(_, 1000);", compilerArguments(test::emptyLibraryFolder()), bytes, error));
    // A lower bound only, since a delay line of 1000 samples may be rounded up to a larger buffer.
    EXPECT_GE(bytes, 1000u * 4u);
}

TEST(FaustCompilerLockTest, ArgumentsAreTheFixedEight)
{
    // The order matters: each option is directly followed by its value.
    EXPECT_EQ(compilerArguments("/x/y"),
              (std::vector<std::string>{"-I", "/x/y", "-ct", "1", "-ftz", "2", "-t", "30"}));
}

// Whether the thread sits in futex() on the lock's word (glibc keeps it first in
// a mutex), waiting for it.
bool waitsOn(pid_t thread, const void* lock)
{
    // For a blocked thread this file starts with the system call number and its first argument,
    // which for futex is the address waited on. For a running thread it holds a word instead, so
    // reading the number fails and the address stays empty.
    std::ifstream call("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    std::string address;
    call >> number >> address;
    // The prefix test comes before stoull, which would throw on an empty address.
    return number == SYS_futex && address.rfind("0x", 0) == 0 &&
           std::stoull(address.substr(2), nullptr, 16) == reinterpret_cast<std::uintptr_t>(lock);
}

TEST(FaustCompilerLockTest, WaitingForTheLockCountsInTheCompileTime)
{
    constexpr int heldMs = 150;
    CompileResult result;
    std::unique_lock<std::recursive_mutex> lock(compileMutex());
    // 0 means the thread has not published its id yet, so there is no task entry to look at.
    std::atomic<pid_t> compilerThread{0};
    std::atomic<bool> finished{false};
    std::thread compiler(
        [&]
        {
            compilerThread = ::gettid();
            // The result is a plain object written by this thread, so the test reads it only after
            // join.
            result = compileEffect("process = _, _;", engineAuto, test::emptyLibraryFolder());
            finished = true;
        });
    // The hold is counted from when the compile is seen waiting for the lock, so a
    // thread that starts late on a busy machine cannot shorten it.
    while (!finished && (compilerThread == 0 || !waitsOn(compilerThread, &compileMutex())))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // EXPECT and not ASSERT: returning here would destroy a thread that is still joinable, which
    // ends the process.
    EXPECT_FALSE(finished) << "the compile ended without waiting for the lock";
    std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
    // Must come before join, or both threads would wait for each other for good.
    lock.unlock();
    compiler.join();
    ASSERT_NE(result.effect, nullptr) << result.error;
    // Holds only if the clock starts before the lock is taken; timing the compile alone could give
    // far less than 150 ms.
    EXPECT_GE(result.compileMs, heldMs);
}

// Each thread uses a different engine and writes its own result, and both are joined before the
// results are read.
TEST(FaustCompilerLockTest, TwoThreadsCompileSafely)
{
    CompileResult first, second;
    std::thread a(
        [&]
        { first = compileEffect("process = *(0.1), *(0.2);", engineCompiled, test::emptyLibraryFolder()); });
    std::thread b(
        [&] {
            second =
                compileEffect("process = *(0.3), *(0.4);", engineInterpreter, test::emptyLibraryFolder());
        });
    a.join();
    b.join();
    EXPECT_NE(first.effect, nullptr) << first.error;
    EXPECT_NE(second.effect, nullptr) << second.error;
}

TEST(FaustCompilerLockTest, LastReferenceMayGoWhileTheLockIsHeld)
{
    auto effect = test::compileOrFail("process = _, _;");
    std::lock_guard<std::recursive_mutex> lock(compileMutex());
    // Drops the last reference while this thread holds the lock. With a lock that is not
    // recursive, cleanup that takes it again would hang the test, so reaching the end is the whole
    // check.
    effect.reset();
    SUCCEED();
}

TEST(FaustCompilerMachineCodeTest, FactoriesSurviveARoundTripThroughBytes)
{
    const std::string source = "process = *(hslider(\"Gain\", 0.5, 0, 1, 0.01)), *(checkbox(\"Mute\"));";
    for (const auto engine : {engineCompiled, engineInterpreter})
    {
        auto original = test::compileOrFail(source, engine);
        ASSERT_NE(original, nullptr);
        const auto code = original->writeFactoryCode();
        ASSERT_FALSE(code.empty()) << engineName(engine);
        // The original goes before the bytes are read back, so the restored effect cannot lean on
        // a factory that is still alive.
        original.reset();

        std::string error;
        // The engine is passed in next to the bytes, so whoever stores the code has to remember
        // which engine wrote it.
        auto restored = CompiledEffect::readFactoryCode(code, engine, error);
        ASSERT_NE(restored, nullptr) << error;
        EXPECT_EQ(restored->engine, engine);
        auto instance = restored->createInstance(44100.0, error);
        ASSERT_NE(instance, nullptr) << error;
        // The controls come back with the factory, without the source being compiled again.
        ASSERT_EQ(instance->params.size(), 2u);
        EXPECT_EQ(instance->params[0].label, "Gain");
    }
    std::string error;
    // Bytes that are no factory give null and an error text, the same way createInstance refuses
    // an effect.
    EXPECT_EQ(CompiledEffect::readFactoryCode("not a factory", engineInterpreter, error), nullptr);
    EXPECT_FALSE(error.empty());
}
} // namespace
} // namespace zelvorin
