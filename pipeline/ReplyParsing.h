#pragma once

#include <string>
#include <string_view>

namespace zelvorin
{
// The Faust code in a chat's reply: the first block fenced as faust, else the first
// fenced block that defines process, else a bare reply that looks like code. The
// result is trimmed and ends in one LF; empty when the reply holds no code.
// Runs in time linear in the reply's length.
std::string extractCode(std::string_view reply);

// True when the text still holds our own prompt rather than a reply.
bool isPromptEcho(std::string_view text);

// True when the text mentions "process" anywhere.
bool containsProcess(std::string_view text);
} // namespace zelvorin
