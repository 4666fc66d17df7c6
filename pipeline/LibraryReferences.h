#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvorin
{
// One library reference such as import("libs/filters.lib"), as the pattern
//   \b(library|import|component)(\s*\(\s*")([^"]*/)?([A-Za-z0-9_]+\.lib)("\s*\))
// would match it. Positions are byte offsets into the scanned text; each part
// runs from its begin to the next part's begin.
struct LibraryReference
{
    std::size_t begin = 0;     // the keyword (group 1)
    std::size_t opening = 0;   // the parenthesis and quotation mark with blanks (group 2)
    std::size_t directory = 0; // the directory part ending in a slash, possibly empty (group 3)
    std::size_t name = 0;      // the file name (group 4)
    std::size_t closing = 0;   // the quotation mark and parenthesis with blanks (group 5)
    std::size_t end = 0;       // one past the closing parenthesis
};

// The first reference that starts at or after from, or nothing. A hand-written
// scanner in place of std::regex: linear in the text and never recursive, so a
// long unterminated reference in a comment cannot exhaust the stack.
std::optional<LibraryReference> findLibraryReference(std::string_view text, std::size_t from = 0);

// The file names of all library references in the text, in order, duplicates
// included. Comments and string literals are not excluded.
std::vector<std::string> listLibraries(std::string_view text);

// The text with every library reference pointed at the folder: the directory
// part is dropped and the folder, a slash and the file name take its place.
std::string rewriteLibraryPaths(std::string_view text, std::string_view folder);
} // namespace zelvorin
