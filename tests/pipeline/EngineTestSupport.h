#pragma once

#include "pipeline/EffectInstance.h"
#include "pipeline/FaustCompiler.h"
#include "pipeline/LibraryFolder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zelvorin::test
{
// A library folder with no libraries: enough for effects that import nothing.
inline const std::string& emptyLibraryFolder()
{
    static const std::string folder = makeTempFolder("no-libraries");
    return folder;
}

// The plug-in's own library folder, installed under the test's isolated home.
inline const std::string& bundledLibraryFolder()
{
    static const std::string folder = installFaustLibraries();
    return folder;
}

// Compiles an effect that must compile; fails the calling test otherwise.
inline std::shared_ptr<CompiledEffect> compileOrFail(const std::string& source,
                                                     std::int32_t engine = engineAuto,
                                                     const std::string& folder = emptyLibraryFolder())
{
    auto result = compileEffect(source, engine, folder);
    EXPECT_NE(result.effect, nullptr) << result.error << "\nin: " << source;
    return result.effect;
}

// A started stereo instance of an effect that must compile and start.
inline std::unique_ptr<EffectInstance> instanceOrFail(const std::string& source,
                                                      std::int32_t engine = engineAuto,
                                                      const std::string& folder = emptyLibraryFolder())
{
    auto effect = compileOrFail(source, engine, folder);
    if (effect == nullptr)
        return nullptr;
    std::string error;
    auto instance = effect->createInstance(48000.0, error);
    EXPECT_NE(instance, nullptr) << error;
    return instance;
}
} // namespace zelvorin::test
