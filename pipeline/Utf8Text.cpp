#include "pipeline/Utf8Text.h"

namespace zelvorin
{
namespace
{
// The length of the well-formed character at the start of the bytes, or minus the
// length of the ill-formed part to replace (at least 1).
int scanCharacter(std::string_view bytes)
{
    const auto lead = (unsigned char)bytes[0];
    if (lead == 0)
        return -1;
    if (lead < 0x80)
        return 1;

    // The allowed range of the second byte excludes overlong forms, surrogates
    // and code points beyond U+10FFFF; later bytes are any continuation byte.
    int continuations = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)
        continuations = 1;
    else if (lead == 0xe0)
        continuations = 2, low = 0xa0;
    else if (lead == 0xed)
        continuations = 2, high = 0x9f;
    else if (lead >= 0xe1 && lead <= 0xef)
        continuations = 2;
    else if (lead == 0xf0)
        continuations = 3, low = 0x90;
    else if (lead == 0xf4)
        continuations = 3, high = 0x8f;
    else if (lead >= 0xf1 && lead <= 0xf3)
        continuations = 3;
    else
        return -1;

    for (int k = 1; k <= continuations; ++k)
    {
        if ((size_t)k >= bytes.size())
            return -k;
        const auto c = (unsigned char)bytes[(size_t)k];
        if (c < low || c > high)
            return -k;
        low = 0x80;
        high = 0xbf;
    }
    return continuations + 1;
}

constexpr std::string_view replacementCharacter = "\xef\xbf\xbd";
} // namespace

bool isWellFormedText(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();)
    {
        if ((unsigned char)bytes[i] - 1u < 0x7fu)
        {
            ++i;
            continue;
        }
        const int length = scanCharacter(bytes.substr(i));
        if (length < 0)
            return false;
        i += (size_t)length;
    }
    return true;
}

std::string wellFormedText(std::string_view bytes)
{
    if (isWellFormedText(bytes))
        return std::string(bytes);

    std::string text;
    text.reserve(bytes.size() + 16);
    for (size_t i = 0; i < bytes.size();)
    {
        const int length = scanCharacter(bytes.substr(i));
        if (length > 0)
            text.append(bytes.substr(i, (size_t)length));
        else
            text.append(replacementCharacter);
        i += (size_t)(length > 0 ? length : -length);
    }
    return text;
}

size_t wholeCharactersWithin(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text.size();
    size_t end = maxBytes;
    while (end > 0 && ((unsigned char)text[end] & 0xc0) == 0x80)
        --end;
    return end;
}
} // namespace zelvorin
