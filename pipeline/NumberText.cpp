/*
 * Formats through a 512-byte stack buffer with std::to_chars, which ignores locales; a text too
 * long for it comes back empty.
 */
#include "pipeline/NumberText.h"

#include <array>
#include <charconv>

namespace zelvorin
{
std::string fixedText(double value, int decimals)
{
    std::array<char, 512> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    return result.ec == std::errc() ? std::string(buffer.data(), result.ptr) : std::string();
}
} // namespace zelvorin
