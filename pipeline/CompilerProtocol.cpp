/*
 * Writes and parses the messages exchanged with the compiler helper: a fixed header line, then
 * records made of a tag, a decimal payload length, a colon and the payload. A request is always G,
 * I, S, Z in that order, while a reply follows the small state machine of ReplyStage. Both
 * decoders start again from the first byte on each call and tell a message that has merely not
 * arrived in full from one that can never become valid. Limits are checked against the announced
 * length, so an oversized record is refused before its payload arrives.
 */
#include "pipeline/CompilerProtocol.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace zelvorin
{
namespace
{
const std::string_view requestHeader = "zelvorin-faustc request 1\n";
const std::string_view replyHeaderText = "zelvorin-faustc reply 1\n";

// Ten digits allow announced lengths up to 9999999999; a longer run of digits is malformed even
// before its colon arrives.
constexpr std::size_t maxLengthDigits = 10;
constexpr std::size_t maxErrorBytes = 1u << 20;
constexpr std::size_t maxLibraryBytes = 4096;
constexpr std::size_t maxLibraries = 4096;

// The length counts payload bytes only, so the payload needs no escaping and may itself hold
// colons or tags: tag S with "a:b" gives "S3:a:b".
std::string record(char tag, std::string_view payload)
{
    std::string text(1, tag);
    text += std::to_string(payload.size());
    text += ':';
    text += payload;
    return text;
}

// Accepts plain digits only, so signs and blanks are refused. Twenty digits are enough for the
// largest 64-bit value, and from_chars reports a value too big for Number, which also yields
// nullopt.
template <typename Number> std::optional<Number> parseNumber(std::string_view digits)
{
    Number value{};
    if (digits.empty() || digits.size() > 20 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// One record read from position onwards.
struct Record
{
    enum class State
    {
        whole,
        cutShort,
        malformed
    };
    State state = State::malformed;
    char tag = 0;
    std::size_t length = 0;
    std::string_view payload;
};

// Needs position to be inside bytes, since the tag is read at once. Only a whole record moves
// position forward, to the byte after its payload. The payload is a view into bytes and must be
// copied to outlive them.
Record readRecord(std::string_view bytes, std::size_t& position)
{
    Record found;
    const auto rest = bytes.substr(position);
    found.tag = rest[0];
    const auto colon = rest.find(':', 1);
    const auto digitsEnd = colon == std::string_view::npos ? rest.size() : colon;
    const auto digits = rest.substr(1, digitsEnd - 1);
    const bool digitsOnly =
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digitsOnly || digits.size() > maxLengthDigits)
        return found;
    // All digits so far but no colon: "C12" may still grow into "C120:", so it is cut short with
    // length left at 0, whereas "C12x" was refused above.
    if (colon == std::string_view::npos)
    {
        found.state = Record::State::cutShort;
        return found;
    }
    const auto length = parseNumber<std::size_t>(digits);
    if (!length)
        return found;
    found.length = *length;
    // Comparing with the bytes left after the colon avoids adding the untrusted length to an
    // offset, which could overflow.
    if (rest.size() - colon - 1 < found.length)
    {
        found.state = Record::State::cutShort;
        return found;
    }
    found.payload = rest.substr(colon + 1, found.length);
    found.state = Record::State::whole;
    position += colon + 1 + found.length;
    return found;
}

bool hasNul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

// Where a reply stands, and what may follow.
enum class ReplyStage
{
    opened,    // after the header: 'E', 'M' or 'O'
    failed,    // after 'E', 'F' or 'O': only 'Z'
    estimated, // after 'M': 'F', 'C', 'V', 'O' or 'Z' (an estimate over the limit)
    made,      // after 'C' or 'V' and any 'L': more 'L' or 'Z'
    ended
};

// The order of a reply's records. Since 'C' and 'V' both lead to made, which admits neither, a
// reply carries at most one of them.
bool allowed(ReplyStage stage, char tag)
{
    switch (stage)
    {
        case ReplyStage::opened:
            return tag == 'E' || tag == 'M' || tag == 'O';
        case ReplyStage::failed:
            return tag == 'Z';
        case ReplyStage::estimated:
            return tag == 'F' || tag == 'C' || tag == 'V' || tag == 'O' || tag == 'Z';
        case ReplyStage::made:
            return tag == 'L' || tag == 'Z';
        case ReplyStage::ended:
            return false;
    }
    return false;
}

// An empty 'C' is refused, so a non-empty factoryCode is enough to show that the record came.
bool lengthFits(char tag, std::size_t length)
{
    switch (tag)
    {
        case 'E':
        case 'F':
            return length <= maxErrorBytes;
        case 'M':
            return length >= 1 && length <= 20;
        case 'C':
            return length >= 1 && length <= maxFactoryCodeBytes;
        case 'L':
            return length >= 1 && length <= maxLibraryBytes;
        default:
            return length == 0; // 'O', 'V' and 'Z'
    }
}

// Expects a record that allowed and lengthFits have passed. It copies the payload into the reply
// and moves the stage on; 'L' leaves the stage alone so that more can follow. False marks the
// whole reply as malformed, and by then fields may already be filled.
bool apply(ReplyStage& stage, const Record& found, CompileReply& reply)
{
    switch (found.tag)
    {
        case 'E':
            reply.error = std::string(found.payload);
            stage = ReplyStage::failed;
            return !hasNul(found.payload);
        case 'M':
        {
            const auto bytes = parseNumber<std::uint64_t>(found.payload);
            if (!bytes)
                return false;
            reply.estimated = true;
            reply.bytes = *bytes;
            stage = ReplyStage::estimated;
            return true;
        }
        case 'F':
            reply.error = std::string(found.payload);
            reply.factoryFailed = true;
            stage = ReplyStage::failed;
            return !hasNul(found.payload);
        case 'C':
            reply.factoryCode = std::string(found.payload);
            stage = ReplyStage::made;
            return true;
        case 'V':
            reply.factoryVerified = true;
            stage = ReplyStage::made;
            return true;
        case 'L':
            if (hasNul(found.payload) || reply.libraries.size() >= maxLibraries)
                return false;
            reply.libraries.emplace_back(found.payload);
            return true;
        case 'O':
            reply.outOfMemory = true;
            stage = ReplyStage::failed;
            return true;
        case 'Z':
            reply.complete = true;
            stage = ReplyStage::ended;
            return true;
        default:
            return false;
    }
}
} // namespace

std::string encodeRequest(const CompileRequest& request)
{
    std::string bytes(requestHeader);
    bytes += record('G', std::to_string(request.engine));
    bytes += record('I', request.libraryFolder);
    bytes += record('S', request.code);
    bytes += record('Z', {});
    return bytes;
}

RequestState decodeRequest(const std::string& bytes, CompileRequest& request)
{
    const std::string_view text(bytes);
    // A shorter text, even an empty one, is incomplete as long as it matches the start of the
    // header.
    if (text.size() < requestHeader.size())
        return requestHeader.substr(0, text.size()) == text ? RequestState::incomplete
                                                            : RequestState::malformed;
    if (text.substr(0, requestHeader.size()) != requestHeader)
        return RequestState::malformed;
    std::size_t position = requestHeader.size();
    for (const char expected : {'G', 'I', 'S', 'Z'})
    {
        // Also keeps readRecord from being called with nothing left to read.
        if (position >= text.size())
            return RequestState::incomplete;
        const auto found = readRecord(text, position);
        // The tag is known from the record's first byte, so a wrong one is refused even while the
        // record is cut short.
        if (found.state == Record::State::malformed || found.tag != expected ||
            (expected == 'G' && found.length > 11) || (expected == 'Z' && found.length != 0))
            return RequestState::malformed;
        // While the colon is missing the length is still 0, which counts as incomplete.
        if (found.state == Record::State::cutShort)
            return found.length <= maxRequestBytes ? RequestState::incomplete : RequestState::malformed;
        if (expected == 'G')
        {
            const auto engine = parseNumber<std::int32_t>(found.payload);
            if (!engine)
                return RequestState::malformed;
            // Fields are filled as their records arrive, so the request is usable only once the
            // result is complete.
            request.engine = *engine;
        }
        else if (expected == 'I')
            request.libraryFolder = std::string(found.payload);
        else if (expected == 'S')
            request.code = std::string(found.payload);
    }
    // One request at a time: nothing may follow it.
    return position == text.size() ? RequestState::complete : RequestState::malformed;
}

std::string replyHeader()
{
    return std::string(replyHeaderText);
}

std::string replyRecord(char tag, std::string_view payload)
{
    return record(tag, payload);
}

bool isWholeReply(const std::string& bytes)
{
    // The cheap look at the last bytes spares a full decode on most calls, but cannot decide
    // alone: an error record "E3:Z0:" also ends this way without ending the reply.
    const std::string_view end = "Z0:";
    CompileReply reply;
    return bytes.size() >= end.size() && std::string_view(bytes).substr(bytes.size() - end.size()) == end &&
           decodeReply(bytes, reply) && reply.complete;
}

// True means nothing read so far is wrong, not that the reply is finished: an empty text or one
// that stops between records also passes. Callers must look at reply.complete as well.
bool decodeReply(const std::string& bytes, CompileReply& reply)
{
    reply = CompileReply();
    const std::string_view text(bytes);
    if (text.size() < replyHeaderText.size())
        return replyHeaderText.substr(0, text.size()) == text;
    if (text.substr(0, replyHeaderText.size()) != replyHeaderText)
        return false;
    std::size_t position = replyHeaderText.size();
    auto stage = ReplyStage::opened;
    while (position < text.size())
    {
        const auto found = readRecord(text, position);
        // The ended stage allows no tag, so any byte after the closing 'Z' makes the reply
        // malformed.
        if (found.state == Record::State::malformed || !allowed(stage, found.tag))
            return false;
        // Length 0 here means the colon has not arrived. A known length is judged at once: "M21:"
        // fails without waiting for its payload.
        if (found.state == Record::State::cutShort)
            return found.length == 0 || lengthFits(found.tag, found.length);
        if (!lengthFits(found.tag, found.length) || !apply(stage, found, reply))
            return false;
    }
    return true;
}
} // namespace zelvorin
