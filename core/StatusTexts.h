/*
 * Holds the wording of the effect's status as constant C strings, plain ASCII throughout. Some are
 * complete sentences; others are fragments with a space at one edge, to be joined with further
 * text.
 */
#pragma once

// Every status text the processor shows, in one place.
namespace StatusTexts
{
inline constexpr const char* idleMessage = "Describe an effect to get started.";
inline constexpr const char* idleDetails =
    "Describe a sound, press Copy prompt and paste it into your chat. Then copy the whole reply and press "
    "Paste reply. Every effect is checked and tested before you hear it.";
inline constexpr const char* building = "Checking and testing the effect...";
// The space at the end belongs to the text: whatever is appended follows it directly.
inline constexpr const char* readyPrefix = "Ready. Compiled and tested in ";
inline constexpr const char* checkFailed = "The code check stopped this effect.";
inline constexpr const char* compileFailed = "This code didn't compile.";
inline constexpr const char* testFailed = "This effect failed a safety test.";
// Starts with a space so that it can follow a finished sentence.
inline constexpr const char* previousStillPlaying = " Your previous effect is still playing.";
inline constexpr const char* guardStopped =
    "The safety guard stopped this effect because it produced unsafe audio. You're hearing the dry signal.";
inline constexpr const char* initialEngineName = "Compiled";
} // namespace StatusTexts
