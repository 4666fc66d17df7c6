#include "EngineTestSupport.h"
#include "pipeline/CompiledEffect.h"
#include "pipeline/JitEngineRelease.h"

#include <faust/dsp/llvm-dsp.h>
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace zelvorin
{
namespace
{
// Bytes handed out by the allocator and not yet given back.
std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// Reads the machine code into a factory, runs one block of an instance of it and
// lets both go, as each build of the plug-in does in the host.
void readRunAndRelease(const std::string& machineCode)
{
    std::string error;
    auto effect = CompiledEffect::readFactoryCode(machineCode, engineCompiled, error);
    ASSERT_NE(effect, nullptr) << error;
    auto instance = effect->createInstance(48000.0, error);
    ASSERT_NE(instance, nullptr) << error;
    std::array<float, 64> left{1.0f}, right{1.0f}, outLeft{}, outRight{};
    float* inputs[] = {left.data(), right.data()};
    float* outputs[] = {outLeft.data(), outRight.data()};
    instance->computeInstance(inputs, outputs, 64);
}

// One block of ones through the instance: what comes out of the left and right.
std::pair<float, float> runOnes(EffectInstance& instance)
{
    std::array<float, 16> left, right, outLeft{}, outRight{};
    left.fill(1.0f);
    right.fill(1.0f);
    float* inputs[] = {left.data(), right.data()};
    float* outputs[] = {outLeft.data(), outRight.data()};
    instance.computeInstance(inputs, outputs, 16);
    return {outLeft.back(), outRight.back()};
}

bool releaseUnderLock(void* factory, int liveInstances)
{
    std::lock_guard<std::recursive_mutex> lock(compileMutex());
    return releaseJitEngine(static_cast<llvm_dsp_factory*>(factory), liveInstances);
}

TEST(JitEngineReleaseTest, ReadingTheSameEffectOverAndOverKeepsNoMemory)
{
    auto compiled = test::compileOrFail("import(\"stdfaust.lib\");\n"
                                        "process = par(i, 2, fi.lowpass(4, 2000) : fi.highpass(2, 80));",
                                        engineCompiled, test::bundledLibraryFolder());
    ASSERT_NE(compiled, nullptr);
    const auto machineCode = compiled->writeFactoryCode();
    ASSERT_FALSE(machineCode.empty());
    // While a factory lives, libfaust hands it out again for the same code.
    compiled.reset();

    // The first reads fill LLVM's and libfaust's caches for good.
    for (int read = 0; read < 3; ++read)
        readRunAndRelease(machineCode);
    const auto before = heapInUse();
    constexpr int reads = 20;
    for (int read = 0; read < reads; ++read)
        readRunAndRelease(machineCode);
    const auto after = heapInUse();
    const auto grown = after > before ? after - before : 0;

    // A JIT engine left behind holds tens of KB of the heap, so twenty of them
    // would be far past this.
    EXPECT_LT(grown, 64u * 1024u) << "the heap grew by " << grown / reads << " bytes per read";
}

TEST(JitEngineReleaseTest, AFactoryReadTwiceRunsOnAfterOneHolderLetsGo)
{
    const auto compiled = test::compileOrFail("process = *(0.5), *(0.25);", engineCompiled);
    ASSERT_NE(compiled, nullptr);
    const auto machineCode = compiled->writeFactoryCode();
    ASSERT_FALSE(machineCode.empty());

    // libfaust hands the same cached factory to both reads.
    std::string error;
    auto first = CompiledEffect::readFactoryCode(machineCode, engineCompiled, error);
    auto second = CompiledEffect::readFactoryCode(machineCode, engineCompiled, error);
    ASSERT_NE(first, nullptr) << error;
    ASSERT_NE(second, nullptr) << error;
    first.reset();

    auto instance = second->createInstance(48000.0, error);
    ASSERT_NE(instance, nullptr) << error;
    std::array<float, 16> left, right, outLeft{}, outRight{};
    left.fill(1.0f);
    right.fill(1.0f);
    float* inputs[] = {left.data(), right.data()};
    float* outputs[] = {outLeft.data(), outRight.data()};
    instance->computeInstance(inputs, outputs, 16);
    EXPECT_FLOAT_EQ(outLeft[15], 0.5f);
    EXPECT_FLOAT_EQ(outRight[15], 0.25f);
}

// An instance adds no reference to libfaust's factory, yet its code is the engine's.
TEST(JitEngineReleaseTest, AnEngineStaysWhileAnInstanceOfItsEffectLives)
{
    const auto effect = test::compileOrFail("process = *(0.5), *(0.125);", engineCompiled);
    ASSERT_NE(effect, nullptr);
    std::string error;
    auto instance = effect->createInstance(48000.0, error);
    ASSERT_NE(instance, nullptr) << error;
    EXPECT_EQ(effect->liveInstances(), 1);

    ASSERT_FALSE(releaseUnderLock(effect->factory, effect->liveInstances()));
    EXPECT_EQ(runOnes(*instance), std::make_pair(0.5f, 0.125f));

    // With the instance gone, the same engine goes.
    instance.reset();
    EXPECT_EQ(effect->liveInstances(), 0);
    EXPECT_TRUE(releaseUnderLock(effect->factory, effect->liveInstances()));
}

// Handed an object that is not an LLVM factory, the release reads its vtable
// pointer, and nothing after it, and leaves it alone.
TEST(JitEngineReleaseTest, AnObjectWithAnotherVtableIsLeftAlone)
{
    const auto interpreted = test::compileOrFail("process = *(0.5), *(0.125);", engineInterpreter);
    ASSERT_NE(interpreted, nullptr);
    EXPECT_FALSE(releaseUnderLock(interpreted->factory, 0));
    std::string error;
    auto instance = interpreted->createInstance(48000.0, error);
    ASSERT_NE(instance, nullptr) << error;
    EXPECT_EQ(runOnes(*instance), std::make_pair(0.5f, 0.125f));

    // The same vtable pointer as the last readable word before a page that
    // cannot be read: a read past it would end the test.
    const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* pages = ::mmap(nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    auto* unreadable = static_cast<char*>(pages) + pageSize;
    ASSERT_EQ(::mprotect(unreadable, pageSize, PROT_NONE), 0);
    auto* object = unreadable - sizeof(void*);
    std::memcpy(object, interpreted->factory, sizeof(void*));
    EXPECT_FALSE(releaseUnderLock(object, 0));
    ::munmap(pages, 2 * pageSize);
}
} // namespace
} // namespace zelvorin
