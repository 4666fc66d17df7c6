#include "pipeline/ReplyParsing.h"

#include "pipeline/ByteClasses.h"
#include "pipeline/PromptTexts.h"

namespace zelvorin
{
namespace
{
constexpr std::string_view fence = "```";

char toLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Whether the info string, trimmed and compared ignoring case, starts with "faust".
// Works in place, so a huge opening line costs one pass and no copy.
bool isFaustInfo(std::string_view info)
{
    size_t first = 0;
    while (first < info.size() && isCodeWhitespace(info[first]))
        ++first;

    constexpr std::string_view faust = "faust";
    if (info.size() - first < faust.size())
        return false;

    for (size_t i = 0; i < faust.size(); ++i)
        if (toLowerAscii(info[first + i]) != faust[i])
            return false;

    return true;
}

std::string findCode(std::string_view reply)
{
    // Every search below starts where the previous one ended, so each byte is
    // looked at a bounded number of times however the reply is shaped.
    std::string_view fallback; // the first block that mentions process: never empty once found
    size_t searchFrom = 0;

    for (;;)
    {
        const auto open = reply.find(fence, searchFrom);
        if (open == std::string_view::npos)
            break;

        const auto lineEnd = reply.find('\n', open);
        if (lineEnd == std::string_view::npos)
            break;

        const auto close = reply.find(fence, lineEnd);
        const auto info = reply.substr(open + fence.size(), lineEnd - open - fence.size());
        const auto blockEnd = close == std::string_view::npos ? reply.size() : close;
        const auto block = reply.substr(lineEnd + 1, blockEnd - lineEnd - 1);

        if (isFaustInfo(info))
            return trimWhitespace(block);

        if (fallback.empty() && containsProcess(block))
            fallback = block;

        if (close == std::string_view::npos)
            break;

        searchFrom = close + fence.size();
    }

    if (!fallback.empty())
        return trimWhitespace(fallback);

    const bool hasFence = reply.find(fence) != std::string_view::npos;
    if (!hasFence && containsProcess(reply) && reply.find(';') != std::string_view::npos)
        return trimWhitespace(reply);

    return {};
}
} // namespace

bool containsProcess(std::string_view text)
{
    return text.find("process") != std::string_view::npos;
}

bool isPromptEcho(std::string_view text)
{
    return text.find(promptEchoLine) != std::string_view::npos;
}

std::string extractCode(std::string_view reply)
{
    // A reply too large to copy is treated as holding no code.
    try
    {
        return findCode(reply);
    }
    catch (...)
    {
        return {};
    }
}
} // namespace zelvorin
