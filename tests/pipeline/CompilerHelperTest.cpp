/*
 * Runs compileEffect against scripted and real compiler helpers and checks that whatever the
 * helper process does ends as an effect or as an error text. fakeHelper writes small shell scripts
 * that take the helper's place through CompileLimits::helperPath, and the tests then look at
 * result.error, result.compileMs and the child processes listed in /proc. Tests with the real
 * helper share one that is kept between compiles, so they note its pid before and after.
 * compileEffectInProcess serves as the reference for outcomes and for the samples an effect plays.
 */
#include "EngineTestSupport.h"
#include "pipeline/CompilerHelper.h"
#include "pipeline/FaustCompiler.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <thread>

namespace zelvorin
{
namespace
{
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The tests compare these texts with result.error character by character, so a change of wording
// in the pipeline has to be repeated here.
const std::string crashedText = "The compiler crashed on this code. Simplify the effect and try again.";
const std::string outOfMemoryText =
    "The compiler ran out of memory on this code. Simplify the effect and try again.";
const std::string unreadableText =
    "The compiler's result could not be read. Reinstall Zelvorin if this happens again.";
const std::string helperMissingText = "The compiler helper could not be started. Reinstall Zelvorin.";

// libfaust's front end needs minutes for this short sum; the estimate never ends in time.
const char* const slowSource = "process = par(i, 2, sum(i, 1000, _ * i));";
// A sum this long overflows the compiler's stack.
const char* const stackCrashSource = "process = par(i, 2, sum(i, 10000, _ * i));";

// A stand-in helper: a shell script that misbehaves in one particular way.
std::string fakeHelper(const std::string& name, const std::string& body)
{
    // Made by the first call and shared by the later ones, so a name used twice overwrites the
    // earlier script.
    static const std::string folder = test::makeTempFolder("fake-helpers");
    const auto path = (fs::path(folder) / name).string();
    // The temporary stream is closed at the end of this statement. The script is then complete on
    // disk, and Linux would refuse to execute a file that is still open for writing.
    std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

// One line of /proc/<pid>/stat, cut down to what the tests ask for. State 'Z' marks a child that
// has ended and still waits to be reaped.
struct ChildInfo
{
    int pid;
    char state;
    // The kernel keeps at most 15 characters of a process name, so a script or helper that is
    // looked up by name must not have a longer one.
    std::string name;
};

// The processes this one started.
std::vector<ChildInfo> children()
{
    std::vector<ChildInfo> found;
    for (const auto& entry : fs::directory_iterator("/proc"))
    {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Skips entries of /proc that are no process, and processes that end during the walk. The
        // links to this process itself do read, but their parent is another pid, so the check
        // below drops them.
        if (!std::getline(stat, line))
            continue;
        // The name stands in parentheses and may itself hold blanks or parentheses, so the last
        // ')' is the one that ends it. The state and the parent's pid follow two characters later.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(line.substr(close + 2));
        char state = 0;
        int parent = 0;
        fields >> state >> parent;
        // In "4242 (ended-1) Z 100" the parentheses are at 5 and 13: the pid is read from "4242 ",
        // the name is the 7 characters from 6 on, and 100 has to be this process.
        const auto open = line.find('(');
        if (parent == ::getpid() && open != std::string::npos)
            found.push_back(
                {std::stoi(line.substr(0, open)), state, line.substr(open + 1, close - open - 1)});
    }
    return found;
}

// Children of this process that ended but were never waited for.
int zombieChildren()
{
    // Takes one look without waiting. Children that still run are not counted, so 0 means that
    // those which ended were reaped, not that there are none.
    int zombies = 0;
    for (const auto& child : children())
        zombies += child.state == 'Z' ? 1 : 0;
    return zombies;
}

// The running compiler helpers this process started.
std::vector<int> helperProcesses()
{
    // A zombie keeps its name in /proc, so the state has to be checked as well. Otherwise a helper
    // that was killed but not yet reaped would pass for a running one.
    std::vector<int> helpers;
    for (const auto& child : children())
        if (child.state != 'Z' && child.name == compilerHelperName)
            helpers.push_back(child.pid);
    return helpers;
}

// A script, and what compileEffect must make of it.
struct MisbehaviourCase
{
    const char* name;
    const char* script;
    std::string error;
    // True where the script gets a valid estimate across before it goes wrong. That moves the
    // compile on to the factory call, and compileMs must then be above zero.
    bool factoryCallRan;
};

TEST(CompilerHelperTest, AHelperThatMisbehavesGivesACompileFailure)
{
    // The shell's printf turns \n into a line break, and M1:0 is an estimate of 0 bytes. C9:abc
    // promises 9 bytes and brings 3. 999999999 bytes divided by 1048576 is 953.67, shown as 953
    // MB, so the figure is cut, not rounded. The endless answer must fail as unreadable, so it is
    // stopped by its size before the time runs out. exec puts cat and sleep in the shell's own
    // process, so stopping that pid leaves no grandchild behind.
    const MisbehaviourCase cases[] = {
        {"a crash", "kill -SEGV $$", crashedText, false},
        {"an abort after the estimate", "printf 'zelvorin-faustc reply 1\\nM1:0'; kill -ABRT $$", crashedText,
         true},
        {"a failing exit after the estimate", "printf 'zelvorin-faustc reply 1\\nM1:0'; exit 1", crashedText,
         true},
        {"an answer cut short with a clean exit", "printf 'zelvorin-faustc reply 1\\nM1:0C9:abc'",
         unreadableText, true},
        {"no answer at all", "exit 0", unreadableText, false},
        {"garbage", "echo 'Segmentation fault'", unreadableText, false},
        {"a misplaced record", "printf 'zelvorin-faustc reply 1\\nC3:abcZ0:'", unreadableText, false},
        {"an endless answer", "exec cat /dev/zero", unreadableText, false},
        {"no answer in time", "exec sleep 60",
         "The compiler took longer than 2 seconds. Simplify the effect and try again.", false},
        {"its own out-of-memory report", "printf 'zelvorin-faustc reply 1\\nO0:Z0:'", outOfMemoryText, false},
        {"an estimate over the limit", "printf 'zelvorin-faustc reply 1\\nM9:999999999Z0:'",
         "The effect needs 953 MB of memory, over the 256 MB limit. Use shorter delays or smaller tables.",
         false},
        {"a library from outside the folder",
         "printf 'zelvorin-faustc reply 1\\nM1:0C4:codeL22:/elsewhere/outside.libZ0:'",
         "outside.lib is not one of the libraries bundled with Zelvorin.", true},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        CompileLimits limits;
        limits.helperPath = fakeHelper("helper-" + std::to_string(++index), c.script);
        // The expected text for "no answer in time" names these 2 seconds, so the two change
        // together.
        limits.timeLimit = 2s;
        // Turns off the reuse that AHelperIsKeptForTheNextCompilation relies on, since a script
        // here serves a single case.
        limits.reuseHelper = false;
        // The source has no influence on the outcome, because none of the scripts reads its
        // request.
        const auto result = compileEffect("process = _, _;", engineAuto, test::emptyLibraryFolder(), limits);
        EXPECT_EQ(result.effect, nullptr) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
        if (c.factoryCallRan)
            EXPECT_GT(result.compileMs, 0.0) << c.name;
        else
            EXPECT_EQ(result.compileMs, 0.0) << c.name;
    }
    // Checked after the loop, so it covers the helpers that crashed, those that exited and those
    // that had to be stopped.
    EXPECT_EQ(zombieChildren(), 0);
}

// A reply that is well formed as a message but carries the wrong factory for the engine asked for.
struct FactoryReplyCase
{
    const char* name;
    std::int32_t engine;
    // What follows the estimate M1:0, which the test puts in front of it.
    const char* records;
    bool libfaustError; // libfaust's own text, else the unreadable-result text
};

TEST(CompilerHelperTest, FactoriesThatDoNotFitTheEngineOrDoNotLoadAreRefused)
{
    // These replies end with Z0:, so they are not refused for being cut short. The four bytes
    // "code" are no machine code, V0: brings none, and the interpreter has no use for a C record.
    const FactoryReplyCase cases[] = {
        {"machine code that does not load", engineCompiled, "C4:codeZ0:", true},
        {"no machine code for the compiled engine", engineCompiled, "V0:Z0:", false},
        {"code for the interpreter", engineInterpreter, "C4:codeZ0:", false},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        CompileLimits limits;
        limits.helperPath =
            fakeHelper("factory-" + std::to_string(++index),
                       std::string("printf 'zelvorin-faustc reply 1\\nM1:0") + c.records + "'");
        limits.reuseHelper = false;
        const auto result = compileEffect("process = _, _;", c.engine, test::emptyLibraryFolder(), limits);
        EXPECT_EQ(result.effect, nullptr) << c.name;
        if (c.libfaustError)
        {
            // libfaust's wording is its own and may change with the library, so the test asks for
            // some text that is none of the pipeline's.
            EXPECT_FALSE(result.error.empty()) << c.name;
            for (const auto& ours : {unreadableText, helperMissingText, crashedText, outOfMemoryText})
                EXPECT_NE(result.error, ours) << c.name;
        }
        else
            EXPECT_EQ(result.error, unreadableText) << c.name;
        // The estimate was accepted, so the time of the factory step counts even though its result
        // is refused.
        EXPECT_GT(result.compileMs, 0.0) << c.name;
    }
}

// Whether a helper that answers at once has ended before its request is written
// is up to the scheduler; this makes sure it has.
TEST(CompilerHelperTest, AHelperThatEndedBeforeItsRequestStillGivesWhatItWrote)
{
    // Comes out as the header and M1:0C4:codeZ0:. The end record Z is what separates it from
    // cutShort.
    const auto reply =
        replyHeader() + replyRecord('M', "0") + replyRecord('C', "code") + replyRecord('Z', {});
    const auto cutShort = replyHeader() + replyRecord('M', "0");
    struct Case
    {
        const char* name;
        std::string written;
        // Shell command that ends the script once its text is written.
        const char* ending;
        ChildEnd end;
        // The exit status for exited and the signal's number for signalled. It is 0 for answered,
        // even when the script leaves with status 3 after a whole reply.
        int code;
    };
    const Case cases[] = {
        {"a whole reply", reply, "exit 0", ChildEnd::answered, 0},
        {"a whole reply, then a failing exit", reply, "exit 3", ChildEnd::answered, 0},
        {"a reply cut short by a failing exit", cutShort, "exit 3", ChildEnd::exited, 3},
        {"a reply cut short by a crash", cutShort, "kill -SEGV $$", ChildEnd::signalled, SIGSEGV},
        {"nothing", "", "exit 0", ChildEnd::exited, 0},
    };
    CompileRequest request;
    request.engine = engineCompiled;
    request.libraryFolder = test::emptyLibraryFolder();
    // Small enough for one write, and past what the socket holds.
    for (const std::size_t codeBytes : {std::size_t(16), std::size_t(8) << 20})
    {
        // The leading blanks only make the request longer. In the second round they are 8 << 20 =
        // 8388608 bytes.
        request.code = std::string(codeBytes, ' ') + "process = _, _;";
        int index = 0;
        for (const auto& c : cases)
        {
            // The second round uses the same names and rewrites the same scripts. The name is also
            // what the search in children() goes by, so it has to stay within 15 characters.
            const auto name = "ended-" + std::to_string(++index);
            // Starts the script without compileEffect, so that the test decides how much time
            // passes before the exchange. The text is printf's format in single quotes, so it must
            // not hold a quote, a percent sign or a backslash.
            ChildProcess helper(fakeHelper(name, "printf '" + c.written + "'; " + c.ending), {});
            ASSERT_TRUE(helper.isStarted()) << c.name;
            // Ended but left unreaped, as when the exchange comes too late to find it running.
            for (;;)
            {
                const auto all = children();
                const auto found = std::find_if(all.begin(), all.end(),
                                                [&](const ChildInfo& child) { return child.name == name; });
                // A child that is gone from the list was reaped too early, and the case would no
                // longer test what it is for. Stopping here also keeps the loop from running
                // forever.
                ASSERT_NE(found, all.end()) << c.name;
                if (found->state == 'Z')
                    break;
                std::this_thread::sleep_for(1ms);
            }
            // Nobody is left to read the request, so writing it can fail while the script's text
            // still waits to be read. That text must come back in full, and isWholeReply, not the
            // exit status, decides whether it counts as an answer. The 30 seconds are only a guard
            // against hanging.
            const auto run = helper.exchange(encodeRequest(request), 30s, maxReplyBytes, isWholeReply);
            EXPECT_EQ(run.end, c.end) << c.name << ", " << codeBytes;
            EXPECT_EQ(run.code, c.code) << c.name << ", " << codeBytes;
            EXPECT_EQ(run.output, c.written) << c.name << ", " << codeBytes;
        }
    }
    // The loop left these children as zombies on purpose, so the exchange or the end of the
    // ChildProcess has to have reaped them.
    EXPECT_EQ(zombieChildren(), 0);
}

TEST(CompilerHelperTest, AMissingHelperIsReportedNotBypassed)
{
    CompileLimits limits;
    // A path in a folder that does not exist. Compiling inside this process instead would yield an
    // effect, which the checks below rule out.
    limits.helperPath = (fs::path(test::testRootFolder()) / "nowhere" / compilerHelperName).string();
    const auto result = compileEffect("process = _, _;", engineAuto, test::emptyLibraryFolder(), limits);
    EXPECT_EQ(result.effect, nullptr);
    EXPECT_EQ(result.error, helperMissingText);
    EXPECT_EQ(result.compileMs, 0.0);

    ::setenv("ZELVORIN_FAUSTC", limits.helperPath.c_str(), 1);
    // Called without limits, so the path comes from the environment variable set above. It is
    // unset right afterwards, or the later tests would not find the real helper.
    const auto overridden = compileEffect("process = _, _;", engineAuto, test::emptyLibraryFolder());
    ::unsetenv("ZELVORIN_FAUSTC");
    EXPECT_EQ(overridden.error, helperMissingText);
}

TEST(CompilerHelperTest, AHelperIsKeptForTheNextCompilation)
{
    const auto first = compileEffect("process = *(0.1), *(0.2);", engineAuto, test::emptyLibraryFolder());
    ASSERT_NE(first.effect, nullptr) << first.error;
    const auto kept = helperProcesses();
    // Exactly one, so helpers from earlier tests must not linger beside the kept one.
    ASSERT_EQ(kept.size(), 1u);

    // Asks for another engine than the first compile, so one kept process has to serve both kinds
    // of request.
    const auto second =
        compileEffect("process = *(0.3), *(0.4);", engineInterpreter, test::emptyLibraryFolder());
    ASSERT_NE(second.effect, nullptr) << second.error;
    // The same pid means that the same process did the work.
    EXPECT_EQ(helperProcesses(), kept);

    // A kept helper that goes away while it waits is replaced without a failure.
    ::kill(kept.front(), SIGKILL);
    // Goes through the kept helper's death: the caller must see an effect and no error.
    const auto third = compileEffect("process = *(0.5), *(0.6);", engineAuto, test::emptyLibraryFolder());
    EXPECT_NE(third.effect, nullptr) << third.error;
    const auto replaced = helperProcesses();
    ASSERT_EQ(replaced.size(), 1u);
    // A new pid shows that a fresh helper took over. The zombie check below makes sure that the
    // killed one was reaped as well.
    EXPECT_NE(replaced, kept);
    EXPECT_EQ(zombieChildren(), 0);
}

TEST(CompilerHelperTest, TheHelperIsFoundBesideTheModule)
{
    // The test program itself, with links resolved. The build therefore has to put the helper into
    // the same folder as the tests.
    const auto self = fs::canonical("/proc/self/exe");
    EXPECT_EQ(compilerHelperPath(), (self.parent_path() / compilerHelperName).string());
    EXPECT_TRUE(fs::is_regular_file(compilerHelperPath()));
}

TEST(CompilerHelperTest, ACompilePastTheTimeLimitIsStoppedWhileOthersGoOn)
{
    // The other compile below finds a helper kept from this one, so it needs a small
    // fraction of the slow one's time limit however busy the machine is.
    ASSERT_NE(compileEffect("process = *(0.5), *(0.5);", engineAuto, test::emptyLibraryFolder()).effect,
              nullptr);
    CompileLimits limits;
    // Named again in the expected error text below, so both have to change together.
    limits.timeLimit = 4s;
    const auto started = std::chrono::steady_clock::now();
    // launch::async is needed: a deferred call would not start before get(), and nothing would run
    // side by side. The lambda refers to limits, which stays valid on an early return too, since
    // the future is destroyed first and its destructor waits for the call.
    auto slow =
        std::async(std::launch::async,
                   [&] { return compileEffect(slowSource, engineAuto, test::emptyLibraryFolder(), limits); });

    // Meanwhile another compile runs, starts an instance and frees everything: the
    // slow compile holds no lock while its helper works.
    auto other = compileEffect("process = *(0.5), *(0.5);", engineAuto, test::emptyLibraryFolder());
    ASSERT_NE(other.effect, nullptr) << other.error;
    std::string error;
    auto instance = other.effect->createInstance(48000.0, error);
    ASSERT_NE(instance, nullptr) << error;
    // Freed while the slow compile still runs, the instance before the effect that made it, so a
    // lock taken for releasing would show up here too.
    instance.reset();
    other.effect.reset();
    // A wait of 0 seconds only polls. If a step above had been held up until the slow compile was
    // done, the future would be ready by now.
    EXPECT_EQ(slow.wait_for(0s), std::future_status::timeout) << "the other compile waited for the slow one";

    const auto result = slow.get();
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result.effect, nullptr);
    EXPECT_EQ(result.error, "The compiler took longer than 4 seconds. Simplify the effect and try again.");
    EXPECT_EQ(result.compileMs, 0.0) << "stopped in the memory estimate, before the factory call";
    // Together with the next check this allows 4 to 9 seconds. An earlier end would mean the limit
    // was not what stopped the compile, a later one that the helper was not stopped in time.
    EXPECT_GE(elapsed, limits.timeLimit);
    EXPECT_LT(elapsed, limits.timeLimit + 5s);
    EXPECT_EQ(zombieChildren(), 0);
}

TEST(CompilerHelperTest, ACompilerCrashIsACompileFailure)
{
    // Uses the real helper with default limits. The crash takes down the helper's process and not
    // this one, and the zero time below places it before the factory call.
    const auto result = compileEffect(stackCrashSource, engineAuto, test::emptyLibraryFolder());
    EXPECT_EQ(result.effect, nullptr);
    EXPECT_EQ(result.error, crashedText);
    EXPECT_EQ(result.compileMs, 0.0);
}

TEST(CompilerHelperTest, AHelperPastItsMemoryLimitGivesACompileFailure)
{
    // jpverb's compile needs well over 256 MiB of address space; the helper alone, about 190.
    const std::string source = "import(\"stdfaust.lib\");\n"
                               "process = re.jpverb(2, 0.3, 1, 0.7, 0.1, 2, 1, 1, 1, 500, 2000);";
    CompileLimits limits;
    // 256u << 20 is 268435456 bytes.
    limits.helperMemory = 256u << 20;
    const auto result = compileEffect(source, engineAuto, test::bundledLibraryFolder(), limits);
    EXPECT_EQ(result.effect, nullptr);
    // A refused allocation may be reported by the helper or may bring it down, depending on where
    // in the compiler it happens, so both texts are right.
    EXPECT_TRUE(result.error == outOfMemoryText || result.error == crashedText) << result.error;

    // The same helper limits are fine for a small effect.
    const auto small =
        compileEffect("process = *(0.5), *(0.5);", engineAuto, test::emptyLibraryFolder(), limits);
    // Shows that the limit leaves the helper room to start and work, so the failure above comes
    // from the effect's size.
    EXPECT_NE(small.effect, nullptr) << small.error;
}

// Stereo noise through an instance, block by block; all output samples in order.
std::vector<float> play(CompiledEffect& effect)
{
    std::string error;
    auto instance = effect.createInstance(48000.0, error);
    // An ASSERT cannot be used in a function that returns a value, so a missing instance is
    // reported here and answered with an empty vector.
    EXPECT_NE(instance, nullptr) << error;
    if (instance == nullptr)
        return {};
    for (std::size_t i = 0; i < instance->params.size(); ++i)
        instance->setControl(i, 0.3f);
    // The fixed seed gives every call the same noise, so two recordings can differ only through
    // the effects.
    std::minstd_rand random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    constexpr int blockSize = 256;
    std::vector<float> left(blockSize), right(blockSize), played;
    // 64 blocks of 256 samples are 16384 per channel, about a third of a second at 48000 Hz.
    for (int block = 0; block < 64; ++block)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            left[i] = noise(random);
            right[i] = noise(random);
        }
        // Input and output are the same buffers, so the effect works in place. The noise is drawn
        // anew for the next block.
        float* channels[] = {left.data(), right.data()};
        instance->computeInstance(channels, channels, blockSize);
        // The result holds 256 left samples, then 256 right ones, block after block. It suits
        // comparing two recordings, not playing them.
        played.insert(played.end(), left.begin(), left.end());
        played.insert(played.end(), right.begin(), right.end());
    }
    return played;
}

TEST(CompilerHelperTest, HelperFactoriesPlayBitIdenticallyToInProcessOnes)
{
    const char* const sources[] = {
        "process = *(hslider(\"Gain\", 0.5, 0, 1, 0.01)), *(checkbox(\"Flip\") * 2 - 1);",
        "import(\"stdfaust.lib\");\n"
        "process = par(i, 2, fi.highpass(2, 80) : fi.peak_eq(3, hslider(\"Freq\", 1000, 100, 8000, 1), 200) "
        ": fi.lowpass(4, 8000));",
        "import(\"stdfaust.lib\");\n"
        "process = par(i, 2, + ~ (de.delay(4800, hslider(\"Time\", 2400, 1, 4800, 1)) : *(0.6)) : ma.tanh);",
        "import(\"stdfaust.lib\");\n"
        "process = co.compressor_stereo(4, -18, 0.01, 0.1) : re.zita_rev1_stereo(0, 200, 6000, 3, 2, 48000);",
    };
    for (const auto* source : sources)
        for (const auto engine : {engineCompiled, engineInterpreter})
        {
            const auto inProcess = compileEffectInProcess(source, engine, test::bundledLibraryFolder());
            const auto helped = compileEffect(source, engine, test::bundledLibraryFolder());
            ASSERT_NE(inProcess.effect, nullptr) << inProcess.error;
            ASSERT_NE(helped.effect, nullptr) << helped.error;
            // The interpreter's factory is made in this process, so libfaust's
            // factory cache hands out the same one; machine code is a factory of its own.
            if (engine == engineCompiled)
                EXPECT_NE(helped.effect->factory, inProcess.effect->factory);
            EXPECT_EQ(helped.effect->engine, inProcess.effect->engine);
            const auto expected = play(*inProcess.effect);
            const auto actual = play(*helped.effect);
            // Has to hold before the memcmp, which reads this many samples from both vectors.
            // Comparing bytes is stricter than comparing floats, as it also tells 0.0 from -0.0.
            ASSERT_EQ(actual.size(), expected.size()) << source;
            EXPECT_EQ(std::memcmp(actual.data(), expected.data(), actual.size() * sizeof(float)), 0)
                << engineName(engine) << ": " << source;
        }
}

TEST(CompilerHelperTest, EveryOutcomeMatchesTheInProcessCompile)
{
    // A syntax error, an unknown name, two long delays and a library that does not exist. 67108864
    // samples of 4 bytes are 268435456 bytes, exactly 256 MiB, so the two delays probe the edge of
    // the memory limit.
    const char* const sources[] = {
        "process = +(;",
        "process = nothing;",
        "process = _@(67108864), _;",
        "import(\"absent.lib\");\nprocess = _, _;",
        "process = _@(67108863), _;",
    };
    for (const auto* source : sources)
    {
        const auto inProcess = compileEffectInProcess(source, engineAuto, test::emptyLibraryFolder());
        const auto helped = compileEffect(source, engineAuto, test::emptyLibraryFolder());
        EXPECT_EQ(helped.error, inProcess.error) << source;
        EXPECT_EQ(helped.effect == nullptr, inProcess.effect == nullptr) << source;
        // Durations differ from run to run, so only whether the factory call was reached is
        // compared.
        EXPECT_EQ(helped.compileMs == 0.0, inProcess.compileMs == 0.0) << source;
    }
}
} // namespace
// A failed compilation can leave libfaust's lexer inside a comment or in
// documentation mode; the next effect must not be read through that state.
TEST(CompilerHelperTest, AHelperIsNotKeptAfterAFailedCompilation)
{
    const char* const poisons[] = {"process = _, _; /* never closed", "process = _, _;\n</equation>\n"};
    for (const auto* poison : poisons)
    {
        // The outcome is deliberately not checked; what counts is the state this source may leave
        // behind for the compile that follows.
        const auto failed = compileEffect(poison, engineAuto, test::emptyLibraryFolder());
        const auto after =
            compileEffect("process = *(0.25), *(0.5);", engineAuto, test::emptyLibraryFolder());
        ASSERT_NE(after.effect, nullptr) << poison << ": " << after.error;
        const auto played = play(*after.effect);
        // Two empty recordings would compare equal below and hide a failure.
        ASSERT_FALSE(played.empty());
        // The reference comes from the libfaust in this process, which did not read the source
        // above.
        const auto inProcess =
            compileEffectInProcess("process = *(0.25), *(0.5);", engineAuto, test::emptyLibraryFolder());
        ASSERT_NE(inProcess.effect, nullptr) << inProcess.error;
        EXPECT_EQ(played, play(*inProcess.effect)) << poison;
        (void)failed;
    }
}

// A forked copy of the host that leaves through exit() runs the kept helper's
// destructor; the helper must go on serving the process that started it.
TEST(CompilerHelperTest, AForkedCopyLeavesTheKeptHelperAlone)
{
    const auto first = compileEffect("process = *(0.1), *(0.2);", engineAuto, test::emptyLibraryFolder());
    ASSERT_NE(first.effect, nullptr) << first.error;
    const auto kept = helperProcesses();
    ASSERT_EQ(kept.size(), 1u);

    // The copy has to leave through exit(), because _exit() would skip the static destructors this
    // test is about.
    const pid_t copy = ::fork();
    if (copy == 0)
        std::exit(0);
    ASSERT_GT(copy, 0);
    int status = 0;
    // Waits until the copy's destructors are done, so the checks below cannot run too early. It
    // also reaps the copy.
    ASSERT_EQ(::waitpid(copy, &status, 0), copy);

    EXPECT_EQ(helperProcesses(), kept);
    // A living process is not enough: both copies hold the same connection, so shutting it down in
    // one would cut it for the other.
    const auto second = compileEffect("process = *(0.3), *(0.4);", engineAuto, test::emptyLibraryFolder());
    EXPECT_NE(second.effect, nullptr) << second.error;
    EXPECT_EQ(helperProcesses(), kept);
}
} // namespace zelvorin
