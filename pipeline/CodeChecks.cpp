#include "pipeline/CodeChecks.h"

#include "pipeline/ByteClasses.h"
#include "pipeline/LibraryReferences.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace zelvorin
{
namespace
{
const char* const emptyText = "The code is empty.";
const char* const tooLargeText = "The code is larger than the 64 KB limit.";
const char* const invalidCharactersText = "The code contains invalid characters.";
const char* const notAllowedText = "' is not allowed: generated effects can only process audio.";
const char* const notBundledText = " is not bundled with Zelvorin. Use ";
const char* const insteadText = " instead.";
const char* const mustNameLibraryText = "' must name a standard library.";
const char* const bundledOnlyText = "' can only use bundled libraries such as \"stdfaust.lib\".";
const char* const documentationText =
    "' is not allowed: generated effects cannot contain documentation tags.";
const char* const unclosedCommentText = "A comment that starts with /* is never closed. Close it with */.";
const char* const plainReferenceStart = "' must be written as ";
const char* const plainReferenceEnd = "(\"name.lib\"), with nothing but blanks between its parts.";
const char* const straddlingReferenceText =
    "' inside a comment or quoted text must not continue past its end.";

// Faust's lexer switches to its documentation mode at these tags, where a quotation
// mark opens no string, so the rest of the text would no longer read as it does
// here. The closing tags switch it too and fail to parse, but libfaust keeps the
// mode for its next compilation, so every later build would fail; a text that ends
// inside <mdoc> hangs the compiler.
constexpr std::array<std::string_view, 4> documentationTags{"<mdoc>", "</equation>", "</diagram>",
                                                            "</metadata>"};

struct Replacement
{
    std::string_view name;
    std::string_view suggestion;
};

constexpr std::array<std::string_view, 4> forbiddenPrimitives{"ffunction", "fconstant", "fvariable",
                                                              "soundfile"};

constexpr std::string_view compressorsInstead =
    "zvn.compressor, zvn.bus_compressor, zvn.vintage_compressor or zvn.compressor_ext";
constexpr std::string_view expandersInstead =
    "zvn.gate, zvn.expander, zvn.upward_compressor or zvn.expander_ext";
constexpr std::string_view limitersInstead = "zvn.limiter, zvn.maximizer or zvn.limiter_ext";
constexpr std::string_view reverbsInstead = "zvn.loop_reverb, re.zita_rev1_stereo, re.jpverb or re.greyhole";
constexpr std::string_view noMotionSensors = "an audio effect instead: motion sensors are not available";

constexpr std::array<Replacement, 37> removedFunctions{{
    {"ratio2strength", "zvn.ratio_to_strength"},
    {"strength2ratio", "zvn.strength_to_ratio"},
    {"peak_compression_gain_mono_db", "zvn.comp_reduction"},
    {"peak_compression_gain_N_chan_db", "zvn.comp_reduction"},
    {"RMS_compression_gain_mono_db", "zvn.comp_reduction"},
    {"RMS_compression_gain_N_chan_db", "zvn.comp_reduction"},
    {"peak_compression_gain_mono", "zvn.comp_reduction"},
    {"peak_compression_gain_N_chan", "zvn.comp_reduction"},
    {"RMS_compression_gain_mono", "zvn.comp_reduction"},
    {"RMS_compression_gain_N_chan", "zvn.comp_reduction"},
    {"FFcompressor_N_chan", compressorsInstead},
    {"FBcompressor_N_chan", compressorsInstead},
    {"FBFFcompressor_N_chan", compressorsInstead},
    {"RMS_FBFFcompressor_N_chan", compressorsInstead},
    {"RMS_FBcompressor_peak_limiter_N_chan", "zvn.compressor_ext followed by zvn.limiter_ext"},
    {"peak_expansion_gain_N_chan_db", expandersInstead},
    {"peak_expansion_gain_mono_db", expandersInstead},
    {"expander_N_chan", expandersInstead},
    {"expanderSC_N_chan", "zvn.expander_sc"},
    {"limiter_lad_N", limitersInstead},
    {"limiter_lad_mono", limitersInstead},
    {"limiter_lad_stereo", limitersInstead},
    {"limiter_lad_quad", limitersInstead},
    {"limiter_lad_bw", limitersInstead},
    {"vital_rev", reverbsInstead},
    {"kb_rom_rev1", reverbsInstead},
    {"vital_rev_demo", reverbsInstead},
    {"kb_rom_rev1_demo", reverbsInstead},
    {"jprev_demo", "re.jpverb with your own controls"},
    {"greyhole_demo", "re.greyhole with your own controls"},
    {"tabulateNd", "ba.tabulate"},
    {"processArray", "par(i, N, ...)"},
    {"shock_trigger_demo", noMotionSensors},
    {"projected_gravity_demo", noMotionSensors},
    {"total_accel_demo", noMotionSensors},
    {"orientation6_demo", noMotionSensors},
    {"motion_wrapper_demo", noMotionSensors},
}};

constexpr std::array<Replacement, 3> removedLibraryFiles{{
    {"tubes.lib", "aa.hardclip, aa.cubic1 or ef.cubicnl for tube-style saturation"},
    {"mi.lib", "pm.* physical models"},
    {"motion.lib", noMotionSensors},
}};

constexpr std::array<std::string_view, 3> libraryKeywords{"import", "library", "component"};

// A string literal or comment as Faust's lexer reads it; everything else is code.
enum class SpanKind
{
    string,
    lineComment,
    blockComment
};

struct Span
{
    SpanKind kind;
    std::size_t begin;
    std::size_t end; // one past the closing quotation mark, before the CR or LF, after "*/"
};

// The literals and comments of the text, in order. A literal runs from a quotation
// mark to the next one, with no escapes; a quotation mark with no partner is an
// ordinary byte, after which Faust reads on as code. A line comment runs up to the
// next CR or LF; a block comment to the first "*/" after its opening pair, or to the
// end.
std::vector<Span> findSpans(const std::string& text)
{
    std::vector<Span> spans;
    std::size_t position = 0;
    while (position < text.size())
    {
        const char c = text[position];
        const char next = position + 1 < text.size() ? text[position + 1] : '\0';
        std::size_t end = std::string::npos;
        SpanKind kind = SpanKind::string;
        if (c == '"')
        {
            const auto close = text.find('"', position + 1);
            if (close != std::string::npos)
                end = close + 1;
        }
        else if (c == '/' && next == '/')
        {
            kind = SpanKind::lineComment;
            // Faust ends a line comment at a CR as well as at an LF.
            end = std::min(text.find_first_of("\r\n", position + 2), text.size());
        }
        else if (c == '/' && next == '*')
        {
            kind = SpanKind::blockComment;
            const auto close = text.find("*/", position + 2);
            end = close == std::string::npos ? text.size() : close + 2;
        }
        if (end == std::string::npos)
        {
            ++position;
            continue;
        }
        spans.push_back({kind, position, end});
        position = end;
    }
    return spans;
}

const Span* spanContaining(const std::vector<Span>& spans, std::size_t position)
{
    const auto after = std::upper_bound(spans.begin(), spans.end(), position,
                                        [](std::size_t p, const Span& span) { return p < span.begin; });
    if (after == spans.begin())
        return nullptr;
    const auto& span = *(after - 1);
    return position < span.end ? &span : nullptr;
}

// Every bundled file name is lower case.
bool isLibraryNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || isDigitByte(c) || c == '_';
}

bool endsWith(std::string_view text, std::string_view ending)
{
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

bool isPlainLibraryName(std::string_view name)
{
    constexpr std::string_view ending = ".lib";
    if (name.size() <= ending.size() || !endsWith(name, ending))
        return false;
    for (const char c : name.substr(0, name.size() - ending.size()))
        if (!isLibraryNameByte(c))
            return false;
    return true;
}

// The comment-free text and, for each of its bytes, its offset in the source.
struct StrippedText
{
    std::string text;
    std::vector<std::size_t> origin;
};

StrippedText strip(const std::string& source, const std::vector<Span>& spans)
{
    StrippedText stripped;
    stripped.text.reserve(source.size());
    stripped.origin.reserve(source.size());
    const auto copy = [&](std::size_t begin, std::size_t end)
    {
        stripped.text.append(source, begin, end - begin);
        for (auto offset = begin; offset < end; ++offset)
            stripped.origin.push_back(offset);
    };
    const auto replace = [&](char c, std::size_t offset)
    {
        stripped.text += c;
        stripped.origin.push_back(offset);
    };

    std::size_t copied = 0;
    for (const auto& span : spans)
    {
        copy(copied, span.begin);
        copied = span.end;
        if (span.kind == SpanKind::string)
            copy(span.begin, span.end);
        else if (span.kind == SpanKind::blockComment)
            replace(' ', span.begin);
        else if (span.end == source.size())
            replace('\n', span.begin); // otherwise the comment's own CR or LF follows as code
    }
    copy(copied, source.size());
    return stripped;
}

// The token scan over the comment-free text, one token at a time.
class TokenScan
{
public:
    TokenScan(const std::string& sourceText, const StrippedText& strippedText)
        : source(sourceText), text(strippedText.text), origin(strippedText.origin)
    {
    }

    // The first problem, or an empty text.
    std::string run() const
    {
        std::size_t position = 0;
        while (position < text.size())
        {
            const char c = text[position];
            if (c == '"')
            {
                const auto close = text.find('"', position + 1);
                position = close == std::string::npos ? position + 1 // a lone mark: Faust reads on as code
                                                      : close + 1;
                continue;
            }
            if (c == '<')
                for (const auto tag : documentationTags)
                    if (text.compare(position, tag.size(), tag) == 0)
                        return "'" + std::string(tag) + documentationText;
            if (isWordByte(c))
            {
                auto end = position;
                while (end < text.size() && isWordByte(text[end]))
                    ++end;
                auto message = checkRun(position, end);
                if (!message.empty())
                    return message;
                position = end;
                continue;
            }
            ++position;
        }
        return {};
    }

private:
    // Faust's identifiers are _*[A-Za-z][_A-Za-z0-9]*, so a run of identifier bytes
    // that starts otherwise begins with a number or a lone "_", and Faust splits it
    // where that prefix ends ("2f" + "function", "1e5f" + "function"). Any letter of
    // such a run may start a token, so each is tried rather than second-guessing the
    // number syntax.
    std::string checkRun(std::size_t begin, std::size_t end) const
    {
        auto first = begin;
        while (first < end && text[first] == '_')
            ++first;
        if (first < end && isLetterByte(text[first]))
            return checkToken(begin, end);
        for (auto start = begin; start < end; ++start)
        {
            if (!isLetterByte(text[start]))
                continue;
            auto message = checkToken(start, end);
            if (!message.empty())
                return message;
        }
        return {};
    }

    // The verdict on one token that runs to the end of its run of identifier bytes.
    std::string checkToken(std::size_t begin, std::size_t end) const
    {
        const std::string_view token(text.data() + begin, end - begin);
        for (const auto primitive : forbiddenPrimitives)
            if (token == primitive)
                return "'" + std::string(token) + notAllowedText;
        for (const auto& function : removedFunctions)
            if (token == function.name)
                return "'" + std::string(token) + "'" + notBundledText + std::string(function.suggestion) +
                       insteadText;
        for (const auto keyword : libraryKeywords)
            if (token == keyword)
                return checkReference(begin, end, keyword);
        return {};
    }

    // The reference after a library keyword; empty when it passes.
    std::string checkReference(std::size_t keywordBegin, std::size_t position, std::string_view keyword) const
    {
        const auto quoted = [&](const char* rest) { return "'" + std::string(keyword) + rest; };

        position = skipSpaceBytes(text, position);
        if (position >= text.size() || text[position] != '(')
            return quoted(mustNameLibraryText);
        position = skipSpaceBytes(text, position + 1);
        if (position >= text.size() || text[position] != '"')
            return quoted(mustNameLibraryText);
        const auto close = text.find('"', position + 1);
        if (close == std::string::npos)
            return quoted(bundledOnlyText);

        const std::string_view name(text.data() + position + 1, close - position - 1);
        if (!isPlainLibraryName(name))
            return quoted(bundledOnlyText);
        for (const auto& file : removedLibraryFiles)
            if (name == file.name)
                return std::string(name) + notBundledText + std::string(file.suggestion) + insteadText;

        // The rewrite before compilation must point this very reference at the library
        // folder; one it passes over (a comment inside it, no closing parenthesis)
        // would have Faust look the name up on its own search path.
        const auto keywordOrigin = origin[keywordBegin];
        const auto reference = findLibraryReference(source, keywordOrigin);
        if (!reference || reference->begin != keywordOrigin)
            return quoted(plainReferenceStart) + std::string(keyword) + plainReferenceEnd;
        return {};
    }

    const std::string& source;
    const std::string& text;
    const std::vector<std::size_t>& origin;
};

// Before compilation every library reference is pointed at the library folder by a
// pattern that knows no strings or comments: it drops the directory part and puts
// the folder in its place. A reference that starts inside a comment or a literal
// and runs out of it would thereby move code into or out of comments and quotation
// marks, and Faust would read other code than was checked here. Safe are references
// that start in code (their name is a literal), lie wholly inside one comment, or
// start in a line comment whose LF comes before the quotation mark.
std::string checkRewrittenReferences(const std::string& text, const std::vector<Span>& spans)
{
    std::size_t from = 0;
    while (const auto reference = findLibraryReference(text, from))
    {
        from = reference->end; // the rewrite's own order: non-overlapping, left to right
        const auto* span = spanContaining(spans, reference->begin);
        if (span == nullptr || span->end >= reference->end)
            continue;
        const auto quotationMark = reference->directory - 1;
        if (span->kind == SpanKind::lineComment && span->end < quotationMark)
            continue;
        return "'" + text.substr(reference->begin, reference->opening - reference->begin) +
               straddlingReferenceText;
    }
    return {};
}

// libfaust keeps its lexer inside a block comment after a failed compilation that
// ended in one, and reads the start of its next text as comment: a text checked
// here as a string could then compile as code. No text may leave a comment open.
bool endsInsideComment(const std::string& text, const std::vector<Span>& spans)
{
    if (spans.empty() || spans.back().kind != SpanKind::blockComment || spans.back().end < text.size())
        return false;
    const auto& comment = spans.back();
    return comment.end - comment.begin < 4 || text.compare(comment.end - 2, 2, "*/") != 0;
}

CheckResult refuse(std::string message)
{
    return {false, std::move(message)};
}
} // namespace

std::string stripComments(const std::string& source)
{
    return strip(source, findSpans(source)).text;
}

CheckResult checkCode(const std::string& source)
{
    if (std::all_of(source.begin(), source.end(), isCodeWhitespace))
        return refuse(emptyText);
    if (source.size() > maxCodeBytes)
        return refuse(tooLargeText);
    if (source.find('\0') != std::string::npos)
        return refuse(invalidCharactersText);

    try
    {
        const auto spans = findSpans(source);
        auto message = TokenScan(source, strip(source, spans)).run();
        if (message.empty() && endsInsideComment(source, spans))
            message = unclosedCommentText;
        if (message.empty())
            message = checkRewrittenReferences(source, spans);
        if (!message.empty())
            return refuse(std::move(message));
    }
    catch (...)
    {
        // Only allocation can fail here; a text that cannot be checked is not passed.
        return refuse(invalidCharactersText);
    }
    return {true, {}};
}
} // namespace zelvorin
