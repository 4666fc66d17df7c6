#include "pipeline/LibraryReferences.h"

#include "pipeline/ByteClasses.h"

#include <algorithm>

namespace zelvorin
{
namespace
{
constexpr std::string_view referenceKeywords[] = {"library", "import", "component"};
constexpr std::string_view libraryExtension = ".lib";

// The rest of the pattern after a keyword that ends at position. The quoted
// name runs to the next quotation mark; its part after the last slash must be
// identifier bytes followed by ".lib", which is what the greedy directory group
// and the file-name group of the pattern accept together.
std::optional<LibraryReference> matchAfterKeyword(std::string_view text, std::size_t begin,
                                                  std::size_t position)
{
    LibraryReference reference;
    reference.begin = begin;
    reference.opening = position;

    position = skipSpaceBytes(text, position);
    if (position >= text.size() || text[position] != '(')
        return std::nullopt;
    position = skipSpaceBytes(text, position + 1);
    if (position >= text.size() || text[position] != '"')
        return std::nullopt;
    reference.directory = position + 1;

    const auto quote = text.find('"', reference.directory);
    if (quote == std::string_view::npos)
        return std::nullopt;
    const auto quoted = text.substr(reference.directory, quote - reference.directory);
    const auto lastSlash = quoted.rfind('/');
    reference.name =
        lastSlash == std::string_view::npos ? reference.directory : reference.directory + lastSlash + 1;

    auto stemEnd = reference.name;
    while (stemEnd < quote && isWordByte(text[stemEnd]))
        ++stemEnd;
    if (stemEnd == reference.name || quote - stemEnd != libraryExtension.size() ||
        text.substr(stemEnd, libraryExtension.size()) != libraryExtension)
        return std::nullopt;

    reference.closing = quote;
    position = skipSpaceBytes(text, quote + 1);
    if (position >= text.size() || text[position] != ')')
        return std::nullopt;
    reference.end = position + 1;
    return reference;
}
} // namespace

std::optional<LibraryReference> findLibraryReference(std::string_view text, std::size_t from)
{
    for (auto position = from; position < text.size(); ++position)
    {
        const char c = text[position];
        if (c != 'l' && c != 'i' && c != 'c')
            continue;
        if (position > 0 && isWordByte(text[position - 1]))
            continue;
        for (const auto keyword : referenceKeywords)
        {
            if (text.compare(position, keyword.size(), keyword) != 0)
                continue;
            if (auto reference = matchAfterKeyword(text, position, position + keyword.size()))
                return reference;
            break;
        }
    }
    return std::nullopt;
}

std::vector<std::string> listLibraries(std::string_view text)
{
    std::vector<std::string> names;
    std::size_t position = 0;
    while (const auto reference = findLibraryReference(text, position))
    {
        names.emplace_back(text.substr(reference->name, reference->closing - reference->name));
        position = reference->end;
    }
    return names;
}

std::string rewriteLibraryPaths(std::string_view text, std::string_view folder)
{
    std::string prepared(folder);
#ifdef _WIN32
    // Faust reads forward slashes on every system; on others a backslash is a
    // legal character of a folder name and stays.
    std::replace(prepared.begin(), prepared.end(), '\\', '/');
#endif
    while (!prepared.empty() && prepared.back() == '/')
        prepared.pop_back();

    std::string result;
    result.reserve(text.size() + 1024);
    std::size_t position = 0;
    while (const auto reference = findLibraryReference(text, position))
    {
        result.append(text.substr(position, reference->directory - position));
        result.append(prepared);
        result.push_back('/');
        result.append(text.substr(reference->name, reference->end - reference->name));
        position = reference->end;
    }
    result.append(text.substr(position));
    return result;
}
} // namespace zelvorin
