#pragma once

#include "pipeline/CompiledEffect.h"

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zelvorin
{
class EffectInstance;

// What the offline play-through of a compiled effect found.
struct TestReport
{
    bool passed = true;
    std::vector<std::string> failures; // in the order found
    std::vector<std::string> notes;    // in the order found
    float gain = 0.0f;                 // largest output peak at the default settings, linear
    float maxGain = 0.0f;              // largest of gain and the sweep's peaks
    float tailDb = -200.0f;            // output level after the input stopped
    double cpuPercent = 0.0;           // the timed noise run, in percent of one core
    double testMs = 0.0;               // the whole test, instance creation included

    void addFailure(std::string text);
};

enum class TestSignal : std::int32_t
{
    silence = 0,
    noise = 1,
    sine = 2,
    impulse = 3
};

// The figures of one run of a test signal.
struct RunResult
{
    bool finite = true;
    float peak = 0.0f;
    double sumLeft = 0.0;
    double sumRight = 0.0;
    double sumSquares = 0.0;
    std::int32_t frames = 0;
};

// Plays test signals through one instance (not owned) in blocks of 256 frames.
// The noise sequence, the sine phase and the one impulse carry over from run to
// run, so a fresh runner always starts the same way.
class SignalRunner
{
public:
    SignalRunner(EffectInstance& instance, double sampleRate);

    RunResult run(TestSignal signal, double seconds);

    static constexpr int blockSize = 256;

private:
    void fillInputs(TestSignal signal, int frames);
    float nextNoise();

    EffectInstance& instance;
    const double sampleRate;
    std::array<float, blockSize> inputLeft{};
    std::array<float, blockSize> inputRight{};
    std::array<float, blockSize> outputLeft{};
    std::array<float, blockSize> outputRight{};
    std::mt19937 noise{12345};
    double sineCounter = 0.0;
    bool impulsePlayed = false;
};

// Plays a private instance of the effect at its defaults and, when it passes and
// has controls or transport bindings, across six further settings, and fills the
// report. With strictCpu false a high CPU load is only a note. Runs on the build
// thread; the compile lock is held only while the instance is made and destroyed.
void runSafetyTests(TestReport& report, CompiledEffect& effect, double sampleRate, bool strictCpu);
} // namespace zelvorin
