#pragma once

#include <cstddef>

namespace zelvorin::resources
{
// One Faust library text compiled into the module: CRLF line ends, UTF-8, no
// byte-order mark, not terminated (size counts the bytes).
struct FaustLibraryText
{
    const char* resourceName; // the stem followed by "_lib"
    const char* fileName;     // the stem followed by ".lib"
    const char* data;
    std::size_t size;
};

// Generated at build time from the pinned standard library texts and
// zelvorin.lib; sorted by resource name (byte order).
extern const FaustLibraryText faustLibraryTexts[];
extern const std::size_t faustLibraryTextCount;
} // namespace zelvorin::resources
