#pragma once

#include <cstddef>
#include <string_view>

namespace zelvorin
{
// The Faust library texts compiled into the module: the standard libraries the
// plug-in ships (six of them changed) and its own zelvorin.lib.
constexpr std::size_t libraryResourceCount = 50;

// Resource names (the file's stem followed by "_lib") and, at the same index,
// the file names (the stem followed by ".lib").
extern const char* const libraryResourceNames[libraryResourceCount];
extern const char* const libraryResourceFileNames[libraryResourceCount];

// The bytes of a library text (CRLF line ends, no byte-order mark) and their
// count, or null and 0 for a name not in the set. Exact, case-sensitive match.
const char* findLibraryResource(std::string_view resourceName, std::size_t& size);

// The file name of a library text, or null for a name not in the set.
const char* libraryResourceFileName(std::string_view resourceName);
} // namespace zelvorin
