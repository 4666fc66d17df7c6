/*
 * Builds the text the user hands to a chat. buildPrompt joins the fixed template, an optional
 * project block and the request; buildFixPrompt starts from that same result and appends the
 * failed code and the report. trimWhitespace gives both the project block and the quoted code a
 * known ending, one line feed, on which the text joined after them relies. The template's first
 * line doubles as the mark by which isPromptEcho knows a prompt.
 */
#include "pipeline/PromptTexts.h"

#include "pipeline/ByteClasses.h"
#include "pipeline/CodeChecks.h"
#include "pipeline/Utf8Text.h"

namespace zelvorin
{
namespace
{
// The limits in this text have counterparts in the safety tests and should move with them. For
// example, the tail rule of -40 dB within 10 seconds matches a run of 9.5 seconds of silence
// followed by a measured half second.
constexpr char templateText[] = R"zvn(
Write one audio effect in the Faust language (version 2.88) for a stereo plugin.

Rules:
- Start with: import("stdfaust.lib");
- Define process with exactly 2 audio inputs and 2 audio outputs.
- For a mono design, use: process = par(i, 2, fx);
- Expose up to 8 controls, numbered by position, most useful first, such as "[1]Rate".
  The plugin is made for beginners, so it shows only knobs and switches:
  - Amounts: hslider("[1]Depth", 0.5, 0, 1, 0.01), shown as a knob
  - On/off: checkbox("[2]Freeze"), shown as a switch
  - A few fixed options, such as note lengths or wave shapes, shown as a knob that clicks
    between the names: nentry("[3]Echo[style:menu{'1/16':0.25;'1/8':0.5;'Dotted 1/8':0.75;'1/4':1}]",
    0.5, 0.25, 1, 0.25). The values are what the code receives, so they can be any numbers
    in the range. Use this only when a plain knob can't do the job.
  - No key, scale or chord pickers. Tune pitched effects to the project's key in the code
    when one is given, and offer a knob in semitones or Hz if tuning matters.
- Keep each label short and musical, and give it a sensible default.
- Sound good at the default values, and stay safe at every control position.
- Keep the output near the input level, and include a "Mix" control where it makes sense.
- All feedback must stay below 1.0, so the sound fades out when the input stops.
- Reverb and delay tails must fall below -40 dB within 10 seconds (reverb decay 6 s or less).
- Keep total delay memory under 10 seconds at 192 kHz.
- Use only bundled Faust libraries.
- Do not use ffunction, fconstant, fvariable, soundfile, component or library.

Zelvorin building blocks, prefix zvn (available after the stdfaust.lib import).
Prefer them for compression, limiting, gating and large reverbs. Levels and
thresholds in dBFS, gains in dB, times in seconds. Stereo unless N is given.
- zvn.compressor(ratio, thresh, att, rel, knee, makeup, mix)
- zvn.bus_compressor(ratio, thresh, att, rel, makeup, mix): glue for drum and mix buses
- zvn.vintage_compressor(ratio, thresh, att, rel, makeup, mix): smooth feedback style
- zvn.compressor_ext(N, strength, thresh, att, rel, knee, link, detector, placement, feedback,
  autoRelease, keyHighpass, lookahead, makeup, mix): strength = zvn.ratio_to_strength(ratio),
  detector 0 peak to 1 RMS, placement 0 or 1, feedback 0 to 1, autoRelease 0 to 1,
  keyHighpass in Hz or 0, lookahead a constant, mix 0 dry to 1 compressed
- zvn.limiter(ceiling, release): brickwall with true peak, 5 ms latency
- zvn.maximizer(drive, ceiling, release): louder through the limiter
- zvn.limiter_ext(N, lookahead, ceiling, hold, release, truePeak)
- zvn.gate(thresh, range, att, hold, rel)
- zvn.expander(ratio, thresh, range, att, rel) and zvn.upward_compressor(ratio, thresh, range, att, rel)
- zvn.expander_ext(N, strength, thresh, range, att, hold, rel, knee, hysteresis, link,
  keyHighpass, keyLowpass, lookahead): strength 1 = 1:2 expansion, 20+ = gate,
  -1 to 0 = upward compression; key filters in Hz or 0
- zvn.loop_reverb(decay, damping, size, modulation, predelay, mix): decay 0.1 to 6,
  damping 0 to 1, size 0.25 to 2, modulation 0 to 1, mix 0 dry to 1 wet
Tempo sync with the DAW, sample-accurate. Note lengths are in quarter-note beats:
0.25 = 1/16, 0.5 = 1/8, 0.75 = dotted 1/8, 1/3 = 1/8 triplet, 1 = 1/4, 4 = a 4/4 bar.
Use these for anything rhythmic (delays, stutters, gates, tremolo, LFOs) unless asked
for a free rate:
- zvn.note_seconds(length): seconds at the current tempo, * ma.SR for delay samples.
  Size delay memory for 20 BPM: the longest delay is 3 seconds per beat.
- zvn.beat_phase(length): ramp from 0 to 1 every `length` beats, locked to the song
- zvn.note_trigger(length): 1 for one sample at the start of every `length` beats
- zvn.note_hz(length): rate in Hz of one cycle per `length` beats
- zvn.bar_phase, zvn.bar_beats, zvn.bpm, zvn.beats (song position), zvn.playing (1 or 0)
Offer note lengths with a knob that clicks between names, as shown above.
Not bundled: co.FFcompressor_N_chan and the other co.*_N_chan compressors and
expanders, co.limiter_lad_*, re.vital_rev, re.kb_rom_rev1, ba.tabulateNd,
ba.processArray, tubes.lib, mi.lib and motion.lib.

Reply with one code block marked ```faust and nothing else.
)zvn";

// The raw literal opens with a line break of its own, which is not part of the text.
// Both views are constant-initialised, so they are valid during static initialisation.
constexpr std::string_view templateView{templateText + 1, sizeof(templateText) - 2};
} // namespace

// The view is two shorter than the array: one for the leading line break, one for the terminating
// zero that sizeof counts.
const std::string_view promptTemplate = templateView;

// The line feed is left out, so the line is still found after a clipboard turns line ends into
// CRLF. The check matters because the template's closing line contains a faust fence: given a
// prompt instead of a reply, extractCode would take what follows that fence for code.
const std::string_view promptEchoLine = templateView.substr(0, templateView.find('\n'));

// Only the two ends change; line breaks inside the text stay as they are. For example, "\r\n
// process = _; \n" becomes "process = _;\n".
std::string trimWhitespace(std::string_view text)
{
    size_t first = 0;
    while (first < text.size() && isCodeWhitespace(text[first]))
        ++first;

    // This return also guards the loop below. Past it, the character at first is not whitespace,
    // so the backward scan stops there at the latest and never reads before the text.
    if (first == text.size())
        return {};

    size_t last = text.size();
    while (isCodeWhitespace(text[last - 1]))
        --last;

    std::string trimmed(text.substr(first, last - first));
    trimmed += '\n';
    return trimmed;
}

std::string makeProjectBlock(const std::string& projectDescription)
{
    const auto description = trimWhitespace(projectDescription);
    // A blank description adds no heading, so the prompt has no empty section.
    if (description.empty())
        return {};

    // The trimmed description already ends in a line feed, so none is added here.
    return "\nAbout my project, so the effect suits it:\n" + description;
}

// The request goes in as given, without trimming.
std::string buildPrompt(const std::string& request, const std::string& projectDescription)
{
    std::string prompt(promptTemplate);
    prompt += makeProjectBlock(projectDescription);
    prompt += "\nThe effect I want:\n";
    prompt += request;
    prompt += "\n";
    return prompt;
}

std::string buildFixPrompt(const std::string& request, const std::string& failedCode,
                           const std::string& report, const std::string& projectDescription)
{
    // The fix prompt is the first prompt with the failed attempt and its report added.
    auto prompt = buildPrompt(request, projectDescription);
    // The line feed after the fence keeps the closing fence on a line of its own even when the
    // failed code is blank and trims to nothing.
    prompt += "\nThis attempt failed:\n```faust\n";
    // Code that failed for its size is cut to what the checks accept: the chat
    // only needs to see what it wrote, and the whole prompt must stay small
    // enough for the clipboard.
    const auto kept = wholeCharactersWithin(failedCode, maxCodeBytes);
    // The cut is made on a view, so only the part that is kept gets copied. Trimming comes after
    // the cut, so the result ends in a line feed wherever the cut fell, and the closing fence can
    // follow directly.
    prompt += trimWhitespace(std::string_view(failedCode).substr(0, kept));
    prompt += "```\n\nThe plugin reported:\n";
    prompt += report;
    prompt += "\n\nFix the problem while keeping the sound I asked for.\n";
    return prompt;
}
} // namespace zelvorin
