/*
 * Builds the text lines that describe the host, the track and the measured audio, and a shorter
 * one-line summary of the host. The full description is three blocks put end to end, each ending
 * its own lines, so the track block can be empty without leaving a gap. The full text and the
 * summary share the tempo and time-signature formatting, so both show the same figures.
 */
#include "core/ProjectDescription.h"

#include "pipeline/NumberText.h"

#include "core/AudioAnalyzer.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
constexpr const char* tempoNotReportedText =
    "- Tempo: not reported yet (press play once); tempo functions use 120 BPM until then";
constexpr const char* summarySeparator = " \xc2\xb7 ";

// Both parts must be positive, so a half-reported 4/0 counts as not reported.
bool hasTimeSignature(const HostFacts& host)
{
    return host.numerator > 0 && host.denominator > 0;
}

std::string timeSignatureText(const HostFacts& host)
{
    return std::to_string(host.numerator) + "/" + std::to_string(host.denominator);
}
} // namespace

std::string tempoText(double bpm)
{
    auto text = zelvorin::fixedText(bpm, 2);
    // The loop stops at the decimal point, so "120.00" becomes "120." and then "120", keeping the
    // zero that belongs to the number.
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

std::string describeHost(const HostFacts& host)
{
    std::string text = "- DAW: " + host.hostDescription + " (" + host.wrapperName + "), sample rate " +
                       std::to_string((long long)host.sampleRate) + " Hz\n";

    if (host.bpm > 0.0)
        text += "- Tempo " + tempoText(host.bpm) + " BPM";
    else
        text += tempoNotReportedText;

    // This does not depend on the tempo: a signature without a tempo follows the "not reported"
    // text on the same line.
    if (hasTimeSignature(host))
        text += ", time signature " + timeSignatureText(host);

    text += host.playing ? ", playing\n" : "\n";
    return text;
}

std::string describeTrack(const std::string& trackName)
{
    if (trackName.empty())
        return {};
    return "- Track name: \"" + trackName + "\"\n";
}

std::string describeAudio(AudioAnalyzer& analyzer)
{
    std::vector<float> left, right;
    const double rate = snapshotAnalyzer(analyzer, left, right);
    // A rate of zero gives a duration of 0 instead of a division by zero; 96000 samples at 48000
    // Hz give 2 s.
    const double duration = rate > 0.0 ? (double)left.size() / rate : 0.0;
    return formatAnalysis(analyseAudio(left, right, rate), std::max(analysisHistorySeconds, duration));
}

std::string describeProject(const HostFacts& host, const std::string& trackName, AudioAnalyzer& analyzer)
{
    return describeHost(host) + describeTrack(trackName) + describeAudio(analyzer);
}

std::string summariseHost(const HostFacts& host)
{
    std::string text = host.hostDescription;
    if (host.bpm > 0.0)
        text += summarySeparator + tempoText(host.bpm) + " BPM";
    if (hasTimeSignature(host))
        text += summarySeparator + timeSignatureText(host);
    return text;
}
