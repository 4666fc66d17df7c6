/*
 * Plays test signals through an effect and judges the output. runSafetyTests makes one instance
 * and gives it to runDefaultSettings, which runs noise, sine, impulse and silence in turn without
 * resetting the effect, so the last run measures what still rings. checkDefaultRuns turns the
 * figures into failures and notes, and only an effect that passed goes on to runSweep.
 * SignalRunner does the playing and measuring, while the report gathers results along the way and
 * its passed flag steers what runs next.
 */
#include "pipeline/SafetyTests.h"

#include "pipeline/ControlValues.h"
#include "pipeline/EffectInstance.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace zelvorin
{
namespace
{
const char* const invalidAudioText =
    "The effect produced invalid audio (NaN or infinity) at its default settings.";
const char* const farTooLoudText =
    "The effect is far too loud at its default settings (gain above +18 dB). Lower its output or feedback.";
const char* const loudDefaultsNote = "The default settings are loud, so the output limiter will be working.";
const char* const dcOffsetText =
    "The effect adds a large constant (DC) offset, which can damage speakers. Add a DC blocker.";
const char* const noFadeOutText =
    "The effect does not fade out after the input stops. Reduce its feedback below 1.0.";
const char* const tooMuchCpuStart = "The effect uses too much CPU (";
const char* const cpuHeavyStart = "The effect is CPU heavy (";
const char* const cpuEnd = "% of a core).";
const char* const sweepInvalidStart = "The effect produced invalid audio (NaN or infinity) ";
const char* const runawayStart = "The effect runs away in volume ";
const char* const runawayEnd = " (gain above +30 dB). Limit its feedback range.";
const char* const loudKnobsNote = "Some knob positions get very loud, so the output limiter will catch them.";

// The index is the setting number in runSweep, which treats 0 as minimum, 1 as maximum and the
// rest as random. The length sets how many settings are tried, so an added phrase adds a random
// one.
constexpr std::array<const char*, 6> sweepPhrases{
    "with all knobs and the tempo at minimum",
    "with all knobs and the tempo at maximum",
    "at a random knob position",
    "at a random knob position",
    "at a random knob position",
    "at a random knob position",
};

// Output peaks for test signals of amplitude 0.5: 2 is +12 dB, 4 is +18 dB and
// 16 is +30 dB above the input.
constexpr float loudGain = 2.0f;
// Above this, the default settings fail, but a sweep setting only earns a note; there the failure
// starts at runawayGain.
constexpr float tooLoudGain = 4.0f;
constexpr float runawayGain = 16.0f;
constexpr double dcLimit = 0.25;
constexpr float tailLimitDb = -40.0f;
constexpr double cpuFailurePercent = 50.0;
constexpr double cpuNotePercent = 20.0;
// Stands in for the level of total silence, whose logarithm would be minus infinity.
constexpr float noTailDb = -200.0f;

// A fixed seed gives an effect the same knob positions on every test, so a failure can be
// repeated.
constexpr std::uint32_t sweepSeed = 54321;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A uniform value on a grid of 2^-24 from 0 up to just below 1.
float unitFromBits(std::uint32_t bits)
{
    // Dropping eight bits leaves 24, which a float holds exactly; converting all 32 could round up
    // to 1.
    return static_cast<float>(bits >> 8) * (1.0f / 16777216.0f);
}

TransportInfo testTransport()
{
    TransportInfo transport;
    transport.bpm = 120.0;
    transport.ppq = 0.0;
    transport.barStart = 0.0;
    transport.numerator = 4;
    transport.denominator = 4;
    transport.playing = true;
    return transport;
}

std::string percentText(const char* start, double cpuPercent)
{
    // The cast cuts the fraction off, so a load of 50.7 fails the limit of 50 and is reported as
    // 50%.
    return start + std::to_string(static_cast<long long>(cpuPercent)) + cpuEnd;
}

void checkDefaultRuns(TestReport& report, const RunResult& noise, bool strictCpu)
{
    if (report.gain > tooLoudGain)
        report.addFailure(farTooLoudText);
    else if (report.gain > loudGain)
        report.notes.push_back(loudDefaultsNote);

    // Noise averages out near zero, so a mean that remains is the effect's own offset. The
    // channels are judged apart: 0.3 on the left alone fails. The frame check avoids a division by
    // zero.
    if (noise.frames > 0 &&
        std::max(std::abs(noise.sumLeft), std::abs(noise.sumRight)) / noise.frames > dcLimit)
        report.addFailure(dcOffsetText);

    if (report.tailDb > tailLimitDb)
        report.addFailure(noFadeOutText);

    // A load of 60% is a failure when strict and a note otherwise, never both.
    if (strictCpu && report.cpuPercent > cpuFailurePercent)
        report.addFailure(percentText(tooMuchCpuStart, report.cpuPercent));
    else if (report.cpuPercent > cpuNotePercent)
        report.notes.push_back(percentText(cpuHeavyStart, report.cpuPercent));
}

// Six settings, each from a freshly initialised effect: every knob at 0, every knob
// at 1, then four random positions; stops at the first failure.
void runSweep(TestReport& report, EffectInstance& instance, double sampleRate)
{
    std::mt19937 positions(sweepSeed);
    for (std::size_t setting = 0; setting < sweepPhrases.size() && report.passed; ++setting)
    {
        // Clears what the previous setting left in the effect, so a runaway is blamed on the right
        // setting.
        instance.initInstance(sampleRate);
        for (std::size_t control = 0; control < instance.params.size(); ++control)
        {
            // Numbers are drawn only from the third setting on, one per control in order, so
            // adding a control shifts the random positions that follow.
            const float position =
                setting == 0 ? 0.0f
                             : (setting == 1 ? 1.0f : unitFromBits(static_cast<std::uint32_t>(positions())));
            instance.setControl(control, position);
        }
        if (setting < 2)
            instance.setTransportExtremes(static_cast<float>(setting));
        else
            instance.setTransport(testTransport());

        // A new runner restarts the noise, sine and impulse, so the settings all hear the same
        // input.
        SignalRunner runner(instance, sampleRate);
        // A braced list is evaluated left to right, so the runs happen in this order on one
        // instance.
        const RunResult runs[] = {runner.run(TestSignal::noise, 0.5), runner.run(TestSignal::sine, 0.25),
                                  runner.run(TestSignal::impulse, 0.25)};
        const std::string phrase = sweepPhrases[setting];

        float peak = 0.0f;
        bool finite = true;
        for (const auto& run : runs)
        {
            finite = finite && run.finite;
            peak = std::max(peak, run.peak);
        }
        if (!finite)
        {
            report.addFailure(sweepInvalidStart + phrase + ".");
            return;
        }
        report.maxGain = std::max(report.maxGain, peak);
        if (peak > runawayGain)
            report.addFailure(runawayStart + phrase + runawayEnd);
    }
    if (report.passed && report.maxGain > tooLoudGain)
        report.notes.push_back(loudKnobsNote);
}

void runDefaultSettings(TestReport& report, EffectInstance& instance, double sampleRate, bool strictCpu)
{
    instance.initInstance(sampleRate);
    for (std::size_t control = 0; control < instance.params.size(); ++control)
        instance.setControl(control, normalise(instance.params[control], instance.params[control].init));
    instance.setTransport(testTransport());

    SignalRunner runner(instance, sampleRate);

    // The one timed run: a second of noise with no lock held, against real time.
    const auto noiseStart = Clock::now();
    const auto noise = runner.run(TestSignal::noise, 1.0);
    // The run lasts one second of audio, so seconds spent times 100 is the percentage: 0.2 s gives
    // 20.
    report.cpuPercent = secondsSince(noiseStart) * 100.0;
    if (!noise.finite)
    {
        report.addFailure(invalidAudioText);
        return;
    }

    const auto sine = runner.run(TestSignal::sine, 0.5);
    const auto impulse = runner.run(TestSignal::impulse, 0.5);
    const auto decay = runner.run(TestSignal::silence, 9.5);
    const auto tail = runner.run(TestSignal::silence, 0.5);
    if (!(sine.finite && impulse.finite && decay.finite && tail.finite))
        report.addFailure(invalidAudioText);

    report.gain = std::max({noise.peak, sine.peak, impulse.peak, decay.peak});
    report.maxGain = report.gain;
    // The sum covers two channels, hence twice the frames. A mean square of 0.0001 gives -40 dB,
    // which just passes, as only a higher level fails.
    report.tailDb = tail.frames > 0 && tail.sumSquares > 0.0
                        ? static_cast<float>(10.0 * std::log10(tail.sumSquares / (2.0 * tail.frames)))
                        : noTailDb;
    checkDefaultRuns(report, noise, strictCpu);

    // With neither controls nor bindings there is nothing to vary, and the sweep would repeat one
    // setting.
    if (report.passed && (!instance.params.empty() || !instance.bindings.empty()))
        runSweep(report, instance, sampleRate);
}
} // namespace

void TestReport::addFailure(std::string text)
{
    passed = false;
    failures.push_back(std::move(text));
}

SignalRunner::SignalRunner(EffectInstance& instanceToRun, double rate)
    : instance(instanceToRun), sampleRate(rate)
{
}

float SignalRunner::nextNoise()
{
    return -1.0f + 2.0f * unitFromBits(static_cast<std::uint32_t>(noise()));
}

void SignalRunner::fillInputs(TestSignal signal, int frames)
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    for (int frame = 0; frame < frames; ++frame)
    {
        float left = 0.0f;
        float right = 0.0f;
        switch (signal)
        {
            case TestSignal::noise:
                // Left and right draw separate values, so the noise differs between the channels;
                // sine and impulse are the same in both.
                left = 0.5f * nextNoise();
                right = 0.5f * nextNoise();
                break;
            case TestSignal::sine:
                left = right = static_cast<float>(0.5 * std::sin(twoPi * 1000.0 * sineCounter / sampleRate));
                sineCounter += 1.0;
                break;
            case TestSignal::impulse:
                if (!impulsePlayed)
                {
                    left = right = 0.5f;
                    impulsePlayed = true;
                }
                break;
            case TestSignal::silence:
                break;
        }
        inputLeft[static_cast<std::size_t>(frame)] = left;
        inputRight[static_cast<std::size_t>(frame)] = right;
    }
}

RunResult SignalRunner::run(TestSignal signal, double seconds)
{
    RunResult result;
    const double wanted = seconds * sampleRate;
    // A length that is not finite or is under one frame plays nothing. The cap of 1e9 keeps the
    // count within the 32-bit frames field.
    const auto total =
        std::isfinite(wanted) && wanted >= 1.0 ? static_cast<long long>(std::min(wanted, 1.0e9)) : 0LL;
    float* inputs[2] = {inputLeft.data(), inputRight.data()};
    float* outputs[2] = {outputLeft.data(), outputRight.data()};
    for (long long done = 0; done < total;)
    {
        // The last block may be short: half a second at 48000 Hz is 93 blocks of 256 and one of
        // 192.
        const int frames = static_cast<int>(std::min<long long>(blockSize, total - done));
        fillInputs(signal, frames);
        instance.computeInstance(inputs, outputs, frames);
        for (std::size_t frame = 0; frame < static_cast<std::size_t>(frames); ++frame)
        {
            const float left = outputLeft[frame];
            const float right = outputRight[frame];
            // This must come before the peak is updated: comparisons with NaN are false, so
            // std::max could pass over one unnoticed. The early return leaves the figures partial,
            // with this block missing from frames.
            if (!std::isfinite(left) || !std::isfinite(right))
            {
                result.finite = false;
                return result;
            }
            result.peak = std::max({result.peak, std::abs(left), std::abs(right)});
            result.sumLeft += left;
            result.sumRight += right;
            result.sumSquares += static_cast<double>(left) * left + static_cast<double>(right) * right;
        }
        result.frames += frames;
        done += frames;
    }
    return result;
}

void runSafetyTests(TestReport& report, CompiledEffect& effect, double sampleRate, bool strictCpu)
{
    const auto start = Clock::now();
    std::string error;
    auto instance = effect.createInstance(sampleRate, error);
    if (instance == nullptr)
    {
        report.addFailure(error);
        return;
    }
    runDefaultSettings(report, *instance, sampleRate, strictCpu);
    // Taken after the sweep, so it covers all runs; it stays 0 when no instance could be made.
    report.testMs = secondsSince(start) * 1000.0;
    instance.reset(); // under the compile lock, in the instance's destructor
}
} // namespace zelvorin
