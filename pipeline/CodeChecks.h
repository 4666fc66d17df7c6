#pragma once

#include <cstddef>
#include <string>

namespace zelvorin
{
// The largest code, in bytes, that checkCode accepts.
constexpr std::size_t maxCodeBytes = 65536;

// The verdict of checkCode: ok, or the first problem found as a sentence for the
// musician and for the chat that receives it in the fix prompt.
struct CheckResult
{
    bool ok = false;
    std::string message; // empty when ok
};

// The first build stage. Refuses empty, oversized or binary text, the Faust
// primitives that reach outside audio processing, the standard-library functions
// and files the bundled libraries lack, and library references that are not plain
// bundled file names. The code comes from outside (a chat reply, a shared preset)
// and becomes native code in the host, so the scan reads the text exactly as
// Faust's own lexer does. Pure: reads only its argument.
CheckResult checkCode(const std::string& source);

// The text with its comments replaced, as Faust's lexer delimits them: a line
// comment (up to the next CR or LF, which stays) by nothing, or by one LF at the end
// of the text; a block comment by one blank. String literals run from one quotation
// mark to the next, with no escapes; a quotation mark with no partner is an
// ordinary byte.
std::string stripComments(const std::string& source);
} // namespace zelvorin
