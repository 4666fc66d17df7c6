#pragma once

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace zelvorin::bench
{
// The processor writes its library folder and reads its settings and presets
// under HOME: a temporary one keeps the benchmarks away from the user's own files.
inline std::filesystem::path isolateHome()
{
    const auto home =
        std::filesystem::temp_directory_path() / ("zelvorin-bench-home-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home / ".config");
    std::filesystem::create_directories(home / "Documents");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (home / "Documents").c_str(), 1);
    ::unsetenv("ZELVORIN_PRESET_DIR");
    ::unsetenv("ZELVORIN_SETTINGS_DIR");
    return home;
}

// Runs a benchmark, given the temporary HOME, with JUCE initialised for it;
// the folder goes afterwards.
template <typename Benchmark>
int runInIsolatedHome(Benchmark&& benchmark)
{
    const auto home = isolateHome();
    int exitCode = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        exitCode = benchmark(home);
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return exitCode;
}
} // namespace zelvorin::bench
