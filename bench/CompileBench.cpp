// Compile and run costs of a reference set of effects: the memory estimate, the
// LLVM and interpreter factories, and 10 s of audio through an LLVM instance, an
// interpreter instance and the same code compiled ahead of time (faust -lang cpp,
// then c++ -O3), which is the speed limit.

#include "pipeline/EffectInstance.h"
#include "pipeline/FaustCompiler.h"
#include "pipeline/LibraryFolder.h"
#include "pipeline/LibraryReferences.h"

#include <faust/dsp/dsp.h>
#include <faust/dsp/interpreter-dsp.h>
#include <faust/dsp/llvm-dsp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using namespace zelvorin;

// These three set the length of a run: 48000 * 10 = 480000 frames, which is exactly 1875 blocks of
// 256. Values that do not divide evenly would make runAudio render up to one block more than the
// stated time.
constexpr int sampleRate = 48000;
constexpr int blockSize = 256;
constexpr int audioSeconds = 10;

struct Effect
{
    const char* name;
    const char* source;
};

// runAudio hands over two input and two output buffers, so a program added here must not have more
// channels than that either way.
const Effect referenceSet[] = {
    {"tiny gain", "process = par(i, 2, *(hslider(\"Gain\", 0.5, 0, 1, 0.01)));"},
    {"filter chain",
     "import(\"stdfaust.lib\");\n"
     "process = par(i, 2, fi.highpass(2, 80) : fi.peak_eq(3, 1000, 200) : fi.lowpass(4, 8000));"},
    {"compressor + zita_rev1",
     "import(\"stdfaust.lib\");\n"
     "process = co.compressor_stereo(4, -18, 0.01, 0.1) : re.zita_rev1_stereo(0, 200, 6000, 3, 2, 48000);"},
    {"jpverb", "import(\"stdfaust.lib\");\n"
               "process = re.jpverb(2, 0.3, 1, 0.7, 0.1, 2, 1, 1, 1, 500, 2000);"},
};

// Elapsed time, used for the compile steps; the audio runs use threadCpuMs instead.
double wallMs(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// CPU time of the calling thread alone, so being preempted by other programs does not count, and
// neither would work done on another thread. 2 s and 500000000 ns give 2500 ms.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1.0e6;
}

// CPU milliseconds for 10 s of stereo noise through the effect, block by block.
double runAudio(::dsp& effect)
{
    std::vector<float> inLeft(blockSize), inRight(blockSize), outLeft(blockSize), outRight(blockSize);
    float* inputs[] = {inLeft.data(), inRight.data()};
    float* outputs[] = {outLeft.data(), outRight.data()};
    // The fixed seed gives each engine the same noise, so differences in the result come from the
    // code and not from the signal.
    std::minstd_rand random(1);
    std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
    double cpu = 0.0;
    // Writes to a volatile cannot be dropped, so the outputs count as used and the work that
    // produced them has to be done.
    volatile float sink = 0.0f;
    for (int done = 0; done < sampleRate * audioSeconds; done += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            inLeft[i] = noise(random);
            inRight[i] = noise(random);
        }
        // Only compute lies between the two clock readings; filling the noise buffers is left out
        // of the sum.
        const double start = threadCpuMs();
        effect.compute(blockSize, inputs, outputs);
        cpu += threadCpuMs() - start;
        sink = sink + outLeft[0] + outRight[blockSize - 1];
    }
    return cpu;
}

// Returns -1 when no instance can be made, which ratio later turns into 0. The instance lives only
// for this call, so each run starts from fresh state.
double runInstance(const std::shared_ptr<CompiledEffect>& compiled)
{
    std::string error;
    auto instance = compiled->createInstance(sampleRate, error);
    if (instance == nullptr)
    {
        std::printf("    instance failed: %s\n", error.c_str());
        return -1.0;
    }
    return runAudio(*instance->dsp);
}

// Discards the command's output and returns the raw status from system. Callers only compare it
// with 0, so a tool that is not installed and one that reports an error look the same to them.
int run(const std::string& command)
{
    return std::system((command + " > /dev/null 2>&1").c_str());
}

// The effect compiled ahead of time into a shared library; -1 when a tool is missing.
double runAheadOfTime(const std::string& code, const std::string& folder, const fs::path& scratch)
{
    // The FAUST and CXX environment variables choose other tools; without them the names are
    // looked up on the PATH.
    const char* faust = std::getenv("FAUST") != nullptr ? std::getenv("FAUST") : "faust";
    const char* compiler = std::getenv("CXX") != nullptr ? std::getenv("CXX") : "c++";
    const auto dspFile = scratch / "effect.dsp";
    const auto generated = scratch / "effect.cpp";
    const auto wrapper = scratch / "wrapper.cpp";
    const auto library = scratch / "libeffect.so";
    // Both streams are temporaries, closed at the end of their statements, so the files are
    // complete on disk before the commands below read them.
    std::ofstream(dspFile) << code;
    // The generated source is included rather than compiled by itself, after the headers that
    // declare its base classes. The extern "C" function keeps a plain name that dlsym can find,
    // and BenchEffect has to match the -cn option below.
    std::ofstream(wrapper)
        << "#include <faust/dsp/dsp.h>\n#include <faust/gui/UI.h>\n#include <faust/gui/meta.h>\n"
           "#include \"effect.cpp\"\n"
           "extern \"C\" dsp* createBenchEffect() { return new BenchEffect(); }\n";
    if (run(std::string(faust) + " -I '" + folder + "' -ct 1 -ftz 2 -lang cpp -cn BenchEffect -o '" +
            generated.string() + "' '" + dspFile.string() + "'") != 0)
        return -1.0;
    if (run(std::string(compiler) + " -std=c++17 -O3 -shared -fPIC -o '" + library.string() + "' '" +
            wrapper.string() + "'") != 0)
        return -1.0;
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of the audio run.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return -1.0;
    auto create = reinterpret_cast<::dsp* (*)()>(dlsym(handle, "createBenchEffect"));
    double cpu = -1.0;
    if (create != nullptr)
    {
        // The inner scope destroys the effect before dlclose: its destructor is code inside the
        // library, and running it after unloading would crash.
        std::unique_ptr<::dsp> effect(create());
        effect->init(sampleRate);
        cpu = runAudio(*effect);
    }
    // The next effect is built at the same path, and dlopen may hand back a library that is still
    // loaded under that path, so this one has to be closed first.
    dlclose(handle);
    return cpu;
}

double ratio(double a, double b)
{
    return a > 0.0 && b > 0.0 ? a / b : 0.0;
}
} // namespace

int main()
{
    const auto scratch = fs::temp_directory_path() / ("zelvorin-compile-bench-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    // A private library folder, so the bench never touches the user's own.
    const auto folder = installFaustLibrariesIn(scratch.string());
    const auto arguments = compilerArguments(folder);
    // Holds pointers into the strings of arguments, which must stay alive and unchanged for as
    // long as argv is used.
    std::vector<const char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());

    std::printf("Reference effects at %d Hz, %d-sample blocks, %d s of stereo noise; times in ms.\n",
                sampleRate, blockSize, audioSeconds);
    std::printf("LLVM target: %s; ahead of time: c++ -O3.\n\n", getDSPMachineTarget().c_str());

    for (const auto& effect : referenceSet)
    {
        std::printf("%s\n", effect.name);
        // The estimate, the direct factories and the ahead-of-time build take this rewritten code;
        // compileEffect below gets the original source together with the folder.
        const auto code = rewriteLibraryPaths(effect.source, folder);

        std::uint64_t bytes = 0;
        std::string error;
        bool estimated = false;
        // The result leaves through a captured variable because wallMs returns the time. A program
        // that fails here is skipped before any other measurement.
        const double estimateMs = wallMs([&] { estimated = estimateMemory(code, arguments, bytes, error); });
        if (!estimated)
        {
            std::printf("    does not compile: %s\n\n", error.c_str());
            continue;
        }

        // The factories straight from libfaust, each deleted at once so that
        // libfaust's factory cache cannot serve the next compilation.
        double llvmMs = 0.0;
        double interpreterMs = 0.0;
        {
            // The direct libfaust calls hold the pipeline's own compile lock; the enclosing block
            // releases it before compileEffect runs.
            std::lock_guard<std::recursive_mutex> lock(compileMutex());
            llvm_dsp_factory* llvm = nullptr;
            // Only the creation is timed; deleting the factory happens outside the lambda.
            llvmMs = wallMs(
                [&]
                {
                    llvm = createDSPFactoryFromString("zelvorin", code, static_cast<int>(argv.size()),
                                                      argv.data(), "", error, -1);
                });
            if (llvm != nullptr)
                deleteDSPFactory(llvm);
            interpreter_dsp_factory* interpreter = nullptr;
            interpreterMs = wallMs(
                [&]
                {
                    interpreter = createInterpreterDSPFactoryFromString(
                        "zelvorin", code, static_cast<int>(argv.size()), argv.data(), error);
                });
            if (interpreter != nullptr)
                deleteInterpreterDSPFactory(interpreter);
        }

        // Compiled anew through the pipeline, since the factories above are already gone and the
        // audio runs need effects that can create instances.
        const auto compiled = compileEffect(effect.source, engineCompiled, folder);
        const auto interpreted = compileEffect(effect.source, engineInterpreter, folder);
        // Both engines must succeed, because the lines below compare them; one failure skips the
        // whole effect.
        if (compiled.effect == nullptr || interpreted.effect == nullptr)
        {
            std::printf("    compile failed: %s%s\n\n", compiled.error.c_str(), interpreted.error.c_str());
            continue;
        }

        const double llvmCpu = runInstance(compiled.effect);
        const double interpreterCpu = runInstance(interpreted.effect);
        const double aheadCpu = runAheadOfTime(code, folder, scratch);
        // Converts CPU time to a share of real time: 10 s are 10000 ms, so 250 ms of CPU print as
        // 2.500%.
        const double realTimeMs = audioSeconds * 1000.0;

        std::printf("    fixed arrays         %10.1f KiB\n", bytes / 1024.0);
        std::printf("    memory estimate      %10.1f ms\n", estimateMs);
        std::printf("    LLVM factory         %10.1f ms  (%.1fx the estimate)\n", llvmMs,
                    ratio(llvmMs, estimateMs));
        std::printf("    interpreter factory  %10.1f ms  (%.2fx the LLVM factory)\n", interpreterMs,
                    ratio(interpreterMs, llvmMs));
        std::printf("    compileEffect, LLVM  %10.1f ms  (estimate + factory + checks)\n",
                    compiled.compileMs);
        std::printf("    audio, LLVM          %10.1f ms  %6.3f%% of real time\n", llvmCpu,
                    100.0 * llvmCpu / realTimeMs);
        std::printf("    audio, interpreter   %10.1f ms  %6.3f%% of real time\n", interpreterCpu,
                    100.0 * interpreterCpu / realTimeMs);
        // A negative value means that one of the steps of the ahead-of-time build or load did not
        // succeed.
        if (aheadCpu >= 0.0)
            std::printf("    audio, ahead of time %10.1f ms  %6.3f%% of real time\n", aheadCpu,
                        100.0 * aheadCpu / realTimeMs);
        else
            std::printf("    audio, ahead of time   (faust or c++ not available)\n");
        // With 60 ms for LLVM, 600 for the interpreter and 50 ahead of time this prints 1.20,
        // 12.00 and 10.00. Without an ahead-of-time figure the first two are 0.00 and the third
        // still holds.
        std::printf("    ratios: LLVM/ahead %.2f, interpreter/ahead %.2f, interpreter/LLVM %.2f\n\n",
                    ratio(llvmCpu, aheadCpu), ratio(interpreterCpu, aheadCpu),
                    ratio(interpreterCpu, llvmCpu));
    }
    std::error_code ignored;
    // The error_code overload reports failure without throwing, so a leftover file cannot end the
    // bench with an exception after its results are printed.
    fs::remove_all(scratch, ignored);
    return 0;
}
