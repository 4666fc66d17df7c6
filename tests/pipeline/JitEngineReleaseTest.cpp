#include "EngineTestSupport.h"
#include "pipeline/CompiledEffect.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>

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
} // namespace
} // namespace zelvorin
