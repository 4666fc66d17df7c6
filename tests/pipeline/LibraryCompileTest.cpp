// The bundled library texts compiled by the linked libfaust (2.54.9), straight
// through its API with the installed folder as the only library path.
#include "pipeline/CompiledEffect.h"
#include "pipeline/LibraryFolder.h"
#include "pipeline/LibraryReferences.h"

#include <faust/dsp/llvm-dsp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zelvorin
{
namespace
{
// Gives a factory back with deleteDSPFactory instead of a plain delete, because libfaust keeps its
// own record of the factories it has handed out. A unique_ptr calls its deleter only for a pointer
// that is not null, so a failed compile never gets here.
struct FactoryDeleter
{
    void operator()(llvm_dsp_factory* factory) const
    {
        // The same mutex guards compile() and the making of instances. It is recursive, so a
        // thread that already holds it can drop a Factory without locking itself out.
        std::lock_guard<std::recursive_mutex> lock(compileMutex());
        deleteDSPFactory(factory);
    }
};
using Factory = std::unique_ptr<llvm_dsp_factory, FactoryDeleter>;

// The first call installs the libraries and later calls return the same string. It lives as long
// as the process, so the c_str() that compile() hands to libfaust stays valid during the call.
const std::string& libraryFolder()
{
    static const std::string folder = installFaustLibraries();
    return folder;
}

// Compiles the source as the pipeline does: references pointed into the folder,
// the folder as the import path.
Factory compile(const std::string& source, std::string& error)
{
    // After this step a reference such as any/where/stdfaust.lib names the file directly in the
    // folder, whatever directory the source gave.
    const auto code = rewriteLibraryPaths(source, libraryFolder());
    // Three options, each followed by its value. The 6 passed to libfaust below is the length of
    // this array, so adding or removing an option means changing that number too.
    const char* arguments[] = {"-I", libraryFolder().c_str(), "-ct", "1", "-ftz", "2"};
    std::lock_guard<std::recursive_mutex> lock(compileMutex());
    // On failure libfaust returns null and puts its message in error. The Factory is then empty,
    // and the tests look at both.
    return Factory(createDSPFactoryFromString("zelvorin", code, 6, arguments, "", error, -1));
}

// The first output sample of each channel after the given number of frames of
// silence (constant sources settle at once).
std::vector<float> render(llvm_dsp_factory& factory, int frames = 16)
{
    // Declared outside the locked block so that the instance outlives it: the lock covers making
    // and destroying the instance, while init and compute run without it.
    std::unique_ptr<dsp> instance;
    {
        std::lock_guard<std::recursive_mutex> lock(compileMutex());
        instance.reset(factory.createDSPInstance());
    }
    // An empty result has no channels, so the caller's comparison of sizes fails with a message
    // instead of a null pointer being used here.
    if (instance == nullptr)
        return {};
    instance->init(48000);
    // The buffers follow the channel counts the instance reports. A program made of constants has
    // no inputs, which leaves this list empty.
    std::vector<std::vector<float>> inputs(instance->getNumInputs(), std::vector<float>(frames, 0.0f));
    std::vector<std::vector<float>> outputs(instance->getNumOutputs(), std::vector<float>(frames, 0.0f));
    // These point into the channel buffers above, so those vectors must not be resized or moved
    // from before compute has returned.
    std::vector<float*> in, out;
    for (auto& channel : inputs)
        in.push_back(channel.data());
    for (auto& channel : outputs)
        out.push_back(channel.data());
    instance->compute(frames, in.data(), out.data());
    // Takes the last sample of each block, which is index 15 for the default of 16 frames. A frame
    // count of zero would leave back() with nothing to read.
    std::vector<float> last;
    for (const auto& channel : outputs)
        last.push_back(channel.back());
    {
        // The instance has to go while the caller still holds the factory, since the code it runs
        // belongs to the factory.
        std::lock_guard<std::recursive_mutex> lock(compileMutex());
        instance.reset();
    }
    return last;
}

// A Faust program without inputs and the constant expected on each of its outputs, in channel
// order.
struct ValueCase
{
    const char* what;
    std::string source;
    std::vector<float> expected;
};

// Compiles each source, runs one short block and compares the value on every output. A failed
// ASSERT leaves the whole test, so the cases after the first one that does not compile are not
// run.
TEST(LibraryCompile, ComputesWithTheBundledTexts)
{
    // The expected values can be worked out by hand. Two bits give 2^2 - 1 = 3 steps, so 0.3
    // becomes 0.9, rounds to 1 and comes back as 1/3. The mean of 1, 2, 3 and 6 is 12 / 4 = 3, and
    // the RMS of 3 and 4 is the root of (9 + 16) / 2 = 12.5.
    const std::vector<ValueCase> cases = {
        // round half away from zero, as the newer primitive does.
        {"round shim",
         "import(\"stdfaust.lib\"); process = ba.round(2.5), ba.round(-2.5), ba.round(0.4), "
         "ba.round(-0.6), ba.round(1.5), ba.round(-0.4);",
         {3.0f, -3.0f, 0.0f, -1.0f, 2.0f, 0.0f}},
        {"bit crusher uses round",
         "import(\"stdfaust.lib\"); process = 0.3 : ba.bitcrusher(2);",
         {1.0f / 3.0f}},
        {"parallelMax of five",
         "import(\"stdfaust.lib\"); process = (0.2, 0.5, 0.1, 0.9, 0.3) : ba.parallelMax(5);",
         {0.9f}},
        {"parallelMin of five",
         "import(\"stdfaust.lib\"); process = (0.2, 0.5, 0.1, 0.9, 0.3) : ba.parallelMin(5);",
         {0.1f}},
        {"parallelMax of one", "import(\"stdfaust.lib\"); process = 0.7 : ba.parallelMax(1);", {0.7f}},
        {"parallelOp sums seven",
         "import(\"stdfaust.lib\"); process = (1,2,3,4,5,6,7) : ba.parallelOp(+, 7);",
         {28.0f}},
        {"parallelMean of four",
         "import(\"stdfaust.lib\"); process = (1,2,3,6) : ba.parallelMean(4);",
         {3.0f}},
        {"parallelRMS of two",
         "import(\"stdfaust.lib\"); process = (3,4) : ba.parallelRMS(2);",
         {std::sqrt(12.5f)}},
        {"all.lib in one environment", "import(\"all.lib\"); process = 0.3 : bitcrusher(2);", {1.0f / 3.0f}},
        {"version of the texts", "import(\"stdfaust.lib\"); process = vl.version;", {2.0f, 74.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string error;
        auto factory = compile(c.source, error);
        ASSERT_NE(factory, nullptr) << error;
        const auto values = render(*factory);
        // Must stop the test on a mismatch, because the loop below indexes the expected values
        // with the output's own count.
        ASSERT_EQ(values.size(), c.expected.size());
        // Neighbouring floats near 28 are about 1.9e-6 apart, so at this tolerance 28 and 74 have
        // to match exactly, while values such as 1/3 may be off by a few rounding steps.
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], c.expected[i], 1e-6) << "output " << i;
    }
}

// A program and the number of channels it must have. No expected samples, as these effects are
// compiled but not run.
struct CompileCase
{
    const char* what;
    std::string source;
    int inputs;
    int outputs;
};

// Besides the channel counts, this checks where each library came from. The parent path must equal
// the folder itself, so a copy found in a subfolder or in a system-wide Faust installation would
// fail.
TEST(LibraryCompile, EffectsAcrossTheLibrariesCompile)
{
    const std::vector<CompileCase> cases = {
        {"two low-pass filters",
         "import(\"stdfaust.lib\"); process = fi.lowpass(2, 1000), fi.lowpass(2,1000);", 2, 2},
        {"a chain through five libraries",
         "import(\"stdfaust.lib\");\n"
         "process = co.compressor_stereo(4, -20, 0.01, 0.1)\n"
         "    : ef.cubicnl(0.2, 0), ef.cubicnl(0.2, 0)\n"
         "    : ve.moog_vcf(0.5, 2000), ve.moog_vcf(0.5, 2000)\n"
         "    : re.zita_rev1_stereo(0, 200, 6000, 3, 2, 48000)\n"
         "    : par(i, 2, de.delay(4800, 100));",
         2, 2},
        {"spring reverb uses round",
         "import(\"stdfaust.lib\"); process = re.springreverb(0.5,0.5,0.5,0.5,1);", 1, 1},
        {"dither uses round", "import(\"stdfaust.lib\"); process = ef.dither(16);", 1, 1},
        {"a reference with a directory part", "import(\"any/where/stdfaust.lib\"); process = os.osc(440);", 0,
         1},
        {"libraries bound by name",
         "f = library(\"filters.lib\"); o = library(\"oscillators.lib\");\n"
         "process = o.sawtooth(110) : f.resonlp(1000, 2, 0.5);",
         0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string error;
        auto factory = compile(c.source, error);
        ASSERT_NE(factory, nullptr) << error;
        // The channel counts can be read without init, so no sample rate is set and no audio is
        // computed.
        std::unique_ptr<dsp> instance;
        std::lock_guard<std::recursive_mutex> lock(compileMutex());
        instance.reset(factory->createDSPInstance());
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->getNumInputs(), c.inputs);
        EXPECT_EQ(instance->getNumOutputs(), c.outputs);
        // The compiler read nothing outside the folder.
        for (const auto& library : factory->getLibraryList())
            EXPECT_EQ(std::filesystem::path(library).parent_path().string(), libraryFolder()) << library;
    }
}

// Library files that are not bundled fail to compile; the folder never has them.
TEST(LibraryCompile, MissingLibrariesDoNotCompile)
{
    // The rest of the program, process = _, is valid by itself, so the import is the only reason
    // to fail. Looking for the file name in the message confirms that it was the missing library
    // that stopped the compiler.
    for (const char* fileName : {"tubes.lib", "mi.lib", "motion.lib", "doc.lib", "nosuch.lib"})
    {
        SCOPED_TRACE(fileName);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(libraryFolder()) / fileName));
        std::string error;
        auto factory = compile(std::string("import(\"") + fileName + "\"); process = _;", error);
        EXPECT_EQ(factory, nullptr);
        EXPECT_NE(error.find(fileName), std::string::npos) << error;
    }
}

// Functions of the 2.74.0 texts that build their route list by computation,
// which libfaust 2.54.9 cannot evaluate. A newer compiler would pass these;
// the test then says the list is out of date.
TEST(LibraryCompile, ComputedRoutesFailOnTheLinkedCompiler)
{
    // Each body is compiled with the import of stdfaust.lib in front. The check on the message
    // matters as much as the null factory: a misspelt function would fail too, but with another
    // error.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"ba.pickN", "process = (1, 2, 3, 4) : ba.pickN(4, (0, 2));"},
        {"ba.ifNcNo", "process = (1, 10, 0, 20, 30) : ba.ifNcNo(2, 1);"},
        {"ro.bitonicSort", "process = ro.bitonicSort(4);"},
        {"ro.bitonicSortIdx", "process = ro.bitonicSortIdx(4);"},
        {"aa.softclipQuadratic1", "process = aa.softclipQuadratic1;"},
        {"aa.softclipQuadratic2", "process = aa.softclipQuadratic2;"},
        {"ef.softclipQuadratic", "process = ef.softclipQuadratic;"},
    };
    for (const auto& [what, body] : cases)
    {
        SCOPED_TRACE(what);
        std::string error;
        auto factory = compile("import(\"stdfaust.lib\");\n" + body, error);
        EXPECT_EQ(factory, nullptr);
        EXPECT_NE(error.find("not a valid route expression"), std::string::npos) << error;
    }
}

// Every demo of demos.lib compiles on the linked compiler except one kept out
// of this run: dm.fft_spectral_level_demo, like an.true_peak and ve.klonCentaur,
// takes libfaust 2.54.9 over two minutes and more than half a gigabyte. The
// dx7.lib algorithms compile, but take about a minute each.
TEST(LibraryCompile, DemosCompile)
{
    // Demos that take parameters are given them here, because process has to be a complete
    // expression. The tester's argument is Faust's cut primitive, which discards its input.
    const std::vector<std::string> demos = {
        "dm.mth_octave_spectral_level_demo(1.5)",
        "dm.spectral_level_demo",
        "dm.parametric_eq_demo",
        "dm.spectral_tilt_demo(4)",
        "dm.mth_octave_filterbank_demo(1)",
        "dm.filterbank_demo(1)",
        "dm.cubicnl_demo",
        "dm.gate_demo",
        "dm.compressor_demo",
        "dm.moog_vcf_demo",
        "dm.wah4_demo",
        "dm.crybaby_demo",
        "dm.flanger_demo",
        "dm.phaser2_demo",
        "dm.tapeStop_demo",
        "dm.freeverb_demo",
        "dm.springreverb_demo",
        "dm.stereo_reverb_tester(!)",
        "dm.fdnrev0_demo(16, 5, 3)",
        "dm.zita_rev_fdn_demo",
        "dm.zita_light",
        "dm.zita_rev1",
        "dm.reverbTank_demo",
        "dm.dattorro_rev_demo",
        "dm.sawtooth_demo",
        "dm.virtual_analog_oscillator_demo",
        "dm.twin_osc_demo",
        "dm.oscrs_demo",
        "dm.oscr_demo",
        "dm.velvet_noise_demo",
        "dm.latch_demo",
        "dm.envelopes_demo",
        "dm.reverse_echo_demo(3)",
        "dm.pospass_demo",
        "dm.exciter",
        "dm.vocoder_demo",
        "dm.colored_noise_demo",
        "dm.ja_transformer_demo",
    };
    for (const auto& demo : demos)
    {
        SCOPED_TRACE(demo);
        std::string error;
        auto factory = compile("import(\"stdfaust.lib\");\nprocess = " + demo + ";", error);
        // An EXPECT lets the loop go on, so one run names every demo that fails. Each factory is
        // released at the end of its pass, before the next demo is compiled.
        EXPECT_NE(factory, nullptr) << error;
    }
}
} // namespace
} // namespace zelvorin
