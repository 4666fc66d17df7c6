#pragma once

#include <cstddef>
#include <string_view>

namespace zelvorin
{
// Character classes of the C locale, one byte at a time, for the scanners that read
// Faust code, library references, control metadata and chat replies. Bytes from
// 0x80 belong to none of them, whatever locale the host has set.

// The blanks around code: space, tab, CR and LF; any other byte is content.
constexpr bool isCodeWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// isspace, and so the \s of an ECMAScript pattern.
constexpr bool isSpaceByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool isLetterByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool isDigitByte(char c)
{
    return c >= '0' && c <= '9';
}

// Letters, digits and "_": the bytes of a Faust identifier and of a \w.
constexpr bool isWordByte(char c)
{
    return isLetterByte(c) || isDigitByte(c) || c == '_';
}

// The first position from the given one that is not isSpaceByte, or the text's size.
constexpr std::size_t skipSpaceBytes(std::string_view text, std::size_t position)
{
    while (position < text.size() && isSpaceByte(text[position]))
        ++position;
    return position;
}
} // namespace zelvorin
