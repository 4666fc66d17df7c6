#pragma once

#include <string>
#include <string_view>

namespace zelvorin
{
// The fixed instructions every prompt starts with: the plug-in's rules, the zvn
// building blocks and the reply format that extractCode reads back.
extern const std::string_view promptTemplate;

// The template's first line; a clipboard holding it still holds our own prompt.
extern const std::string_view promptEchoLine;

// The prompt for a new effect: template, project block, request.
std::string buildPrompt(const std::string& request, const std::string& projectDescription);

// The prompt that hands a failed attempt and the plug-in's report back to the chat.
// Failed code longer than maxCodeBytes is cut to its first maxCodeBytes bytes.
std::string buildFixPrompt(const std::string& request, const std::string& failedCode,
                           const std::string& report, const std::string& projectDescription);

// "About my project" followed by the trimmed description, or empty for a blank one.
std::string makeProjectBlock(const std::string& projectDescription);

// The text without surrounding spaces, tabs, CRs and LFs, ending in exactly one LF;
// empty when nothing else is left.
std::string trimWhitespace(std::string_view text);
} // namespace zelvorin
