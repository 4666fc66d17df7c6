#pragma once

#include <string>

namespace zelvorin
{
// A number with a fixed count of decimals and always a point: printf and
// iostreams follow the host process's locale, which may write a comma.
std::string fixedText(double value, int decimals);
} // namespace zelvorin
