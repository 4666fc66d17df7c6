#pragma once

#include <string>

struct AudioAnalyzer;

// What the host last reported, as the project description reads it. Zero tempo or
// time-signature fields mean "not reported".
struct HostFacts
{
    std::string hostDescription; // JUCE's name for the host, "Unknown" when it has none
    std::string wrapperName;     // the plug-in format, "VST3"
    double sampleRate = 0.0;
    double bpm = 0.0;
    int numerator = 0;
    int denominator = 0;
    bool playing = false;
};

// The tempo with at most two decimals and no trailing zeros: "120", "98.5", "127.25".
std::string tempoText(double bpm);

// The DAW line and the tempo line of the description.
std::string describeHost(const HostFacts& host);

// The track-name line, or nothing for an unnamed track.
std::string describeTrack(const std::string& trackName);

// The measurement lines for the analyser's current history. Takes the analyser's
// mutex, so the caller must not hold a lock the audio path or the analyser waits on.
std::string describeAudio(AudioAnalyzer& analyzer);

// The whole project description as UTF-8: host, tempo, track and measurements. The
// caller copies the track name under its own lock and calls this without one.
std::string describeProject(const HostFacts& host, const std::string& trackName, AudioAnalyzer& analyzer);

// The host, tempo and time signature on one line, joined by " · ".
std::string summariseHost(const HostFacts& host);
