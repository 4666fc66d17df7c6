#include "core/StateBlob.h"

#include "pipeline/Utf8Text.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace
{
// "VC2!" read as a little-endian number, as AudioProcessor::copyXmlToBinary writes it.
constexpr juce::uint32 binaryXmlMagic = 0x21324356;

// The longest reference between "&" and ";" that can be valid ("#x0010FFFF").
constexpr size_t maxReferenceLength = 10;

using Found = std::vector<std::optional<juce::String>>;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == ':' || c == '.';
}

// JUCE's reader takes the five named references in any letter case.
bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase)
{
    if (text.size() != lowerCase.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if ((text[i] >= 'A' && text[i] <= 'Z' ? text[i] - 'A' + 'a' : text[i]) != lowerCase[i])
            return false;
    return true;
}

void appendUtf8(std::string& out, juce::uint32 c)
{
    if (c < 0x80)
        out += (char)c;
    else if (c < 0x800)
    {
        out += (char)(0xc0 | (c >> 6));
        out += (char)(0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += (char)(0xe0 | (c >> 12));
        out += (char)(0x80 | ((c >> 6) & 0x3f));
        out += (char)(0x80 | (c & 0x3f));
    }
    else
    {
        out += (char)(0xf0 | (c >> 18));
        out += (char)(0x80 | ((c >> 12) & 0x3f));
        out += (char)(0x80 | ((c >> 6) & 0x3f));
        out += (char)(0x80 | (c & 0x3f));
    }
}

// A numeric character reference without its "&#" and ";", or 0 when it is not a
// character JUCE could have written.
juce::uint32 characterCode(std::string_view digits)
{
    const bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
    if (hex)
        digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 8)
        return 0;

    juce::uint32 code = 0;
    for (char c : digits)
    {
        const int digit = hex ? juce::CharacterFunctions::getHexDigitValue((juce::juce_wchar)c)
                              : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0)
            return 0;
        code = code * (hex ? 16u : 10u) + (juce::uint32)digit;
    }
    const bool surrogate = code >= 0xd800 && code <= 0xdfff;
    return code <= 0x10ffff && !surrogate ? code : 0;
}

// The attribute text with its references replaced; false for a reference that
// neither XML nor JUCE's writer defines. Each reference is looked for within a
// few characters, so a text full of "&" stays linear.
bool decode(std::string_view raw, std::string& out)
{
    out.clear();
    out.reserve(raw.size());
    size_t at = 0;
    for (;;)
    {
        const auto amp = raw.find('&', at);
        out.append(raw.substr(at, amp == std::string_view::npos ? std::string_view::npos : amp - at));
        if (amp == std::string_view::npos)
            return true;

        const auto window = raw.substr(amp + 1, maxReferenceLength + 1);
        const auto semicolon = window.find(';');
        if (semicolon == std::string_view::npos)
            return false;
        const auto name = window.substr(0, semicolon);

        if (!name.empty() && name[0] == '#')
        {
            const auto code = characterCode(name.substr(1));
            if (code == 0)
                return false;
            appendUtf8(out, code);
        }
        else if (equalsIgnoringCase(name, "amp"))
            out += '&';
        else if (equalsIgnoringCase(name, "quot"))
            out += '"';
        else if (equalsIgnoringCase(name, "apos"))
            out += '\'';
        else if (equalsIgnoringCase(name, "lt"))
            out += '<';
        else if (equalsIgnoringCase(name, "gt"))
            out += '>';
        else
            return false;

        at = amp + 1 + semicolon + 1;
    }
}

// The text as a String, cut to the length its StateText allows. The cut is
// found on the bytes, so a long text is never copied whole.
juce::String keptText(const std::string& utf8, const StateText& known)
{
    size_t start = 0, end = utf8.size();
    // A text never has more characters than bytes, so short ones need no count.
    if (utf8.size() > (size_t)known.maxLength)
    {
        // A character starts at every byte that does not continue a sequence.
        const auto startsCharacter = [&](size_t i) { return ((unsigned char)utf8[i] & 0xc0) != 0x80; };
        int count = 0;
        if (known.keepEnd)
        {
            for (start = utf8.size(); start > 0 && count < known.maxLength;)
                if (startsCharacter(--start))
                    ++count;
        }
        else
        {
            for (end = 0; end < utf8.size(); ++end)
                if (startsCharacter(end) && count++ == known.maxLength)
                    break;
        }
    }
    return juce::String::fromUTF8(utf8.data() + start, (int)(end - start));
}

// One forward walk over the XML text: every step moves on or ends the read, and
// no search starts again from an earlier place.
class Reader
{
public:
    Reader(std::string_view xml, const StateShape& s) : text(xml), shape(s)
    {
        rootTypeName = shape.rootType.toString().toStdString();
        childTypeName = shape.childType.toString().toStdString();
        for (const auto& known : shape.rootTexts)
            rootNames.push_back(known.name.toString().toStdString());
        for (const auto& known : shape.childTexts)
            childNames.push_back(known.name.toString().toStdString());
        childIdIndex = shape.childTexts.size();
        for (size_t i = 0; i < shape.childTexts.size(); ++i)
            if (shape.childTexts[i].name == shape.childIdName)
                childIdIndex = i;
        slots.resize((size_t)shape.childIds.size());
    }

    juce::ValueTree read()
    {
        Found rootFound(shape.rootTexts.size());
        if (!skipProlog() || !startsWith("<"))
            return {};
        ++pos;
        const auto rootName = readName();
        if (rootName != rootTypeName)
            return {};
        const auto rootEnd = readAttributes(shape.rootTexts, rootNames, &rootFound);
        if (rootEnd == TagEnd::bad || (rootEnd == TagEnd::open && !readContent(rootName)))
            return {};
        if (!skipProlog() || pos != text.size())
            return {};
        return makeTree(rootFound);
    }

private:
    enum class TagEnd
    {
        bad,
        open,
        empty
    };

    struct Child
    {
        int order = -1;
        Found found;
    };

    bool startsWith(std::string_view prefix) const { return text.substr(pos, prefix.size()) == prefix; }

    bool skipSpace()
    {
        const auto start = pos;
        while (pos < text.size() && isSpace(text[pos]))
            ++pos;
        return pos != start;
    }

    // Moves past the next occurrence of the marker; false when there is none.
    bool skipPast(std::string_view marker)
    {
        const auto at = text.find(marker, pos);
        if (at == std::string_view::npos)
            return false;
        pos = at + marker.size();
        return true;
    }

    // Spaces, comments and processing instructions (the "<?xml ...?>" header) around
    // the root. A document type declaration is not among them.
    bool skipProlog()
    {
        for (;;)
        {
            skipSpace();
            if (startsWith("<?"))
            {
                if (!skipPast("?>"))
                    return false;
            }
            else if (startsWith("<!--"))
            {
                pos += 4;
                if (!skipPast("-->"))
                    return false;
            }
            else
                return true;
        }
    }

    std::string_view readName()
    {
        const auto start = pos;
        while (pos < text.size() && isNameChar(text[pos]))
            ++pos;
        return text.substr(start, pos - start);
    }

    // The attributes of the tag just named, up to its ">" or "/>". With `found`,
    // the first value of each known name is decoded and cut; all others are
    // only stepped over.
    TagEnd readAttributes(const std::vector<StateText>& knownTexts, const std::vector<std::string>& names,
                          Found* found)
    {
        for (;;)
        {
            const bool spaced = skipSpace();
            if (pos >= text.size())
                return TagEnd::bad;
            if (text[pos] == '>')
            {
                ++pos;
                return TagEnd::open;
            }
            if (startsWith("/>"))
            {
                pos += 2;
                return TagEnd::empty;
            }

            const auto name = readName();
            if (!spaced || name.empty())
                return TagEnd::bad;
            skipSpace();
            if (pos >= text.size() || text[pos] != '=')
                return TagEnd::bad;
            ++pos;
            skipSpace();
            if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\''))
                return TagEnd::bad;
            const auto quote = text[pos++];
            const auto close = text.find(quote, pos);
            if (close == std::string_view::npos)
                return TagEnd::bad;
            const auto raw = text.substr(pos, close - pos);
            pos = close + 1;

            if (found == nullptr)
                continue;
            for (size_t i = 0; i < names.size(); ++i)
            {
                if (names[i] != name || (*found)[i].has_value())
                    continue;
                if (!decode(raw, scratch))
                    return TagEnd::bad;
                (*found)[i] = keptText(scratch, knownTexts[i]);
                break;
            }
        }
    }

    // Everything inside the root up to its closing tag, one element at a time,
    // keeping the names of the open elements on a small fixed stack.
    bool readContent(std::string_view rootName)
    {
        std::array<std::string_view, maxStateNesting> open{};
        open[0] = rootName;
        int depth = 1;
        Found childFound(shape.childTexts.size());

        while (depth > 0)
        {
            // Text between elements is not read.
            const auto next = text.find('<', pos);
            if (next == std::string_view::npos)
                return false;
            pos = next;

            if (startsWith("</"))
            {
                pos += 2;
                if (readName() != open[(size_t)depth - 1])
                    return false;
                skipSpace();
                if (pos >= text.size() || text[pos] != '>')
                    return false;
                ++pos;
                --depth;
                continue;
            }
            if (startsWith("<!--"))
            {
                pos += 4;
                if (!skipPast("-->"))
                    return false;
                continue;
            }
            if (startsWith("<![CDATA["))
            {
                if (!skipPast("]]>"))
                    return false;
                continue;
            }
            if (startsWith("<?"))
            {
                if (!skipPast("?>"))
                    return false;
                continue;
            }

            ++pos;
            const auto name = readName();
            if (name.empty() || depth >= maxStateNesting)
                return false;

            const bool expected = depth == 1 && name == childTypeName;
            if (expected)
                std::fill(childFound.begin(), childFound.end(), std::nullopt);
            const auto end = readAttributes(shape.childTexts, childNames, expected ? &childFound : nullptr);
            if (end == TagEnd::bad)
                return false;
            if (expected)
                keepChild(childFound);
            if (end == TagEnd::open)
                open[(size_t)depth++] = name;
        }
        return true;
    }

    void keepChild(Found& found)
    {
        if (childIdIndex >= found.size() || !found[childIdIndex].has_value())
            return;
        const int index = shape.childIds.indexOf(*found[childIdIndex]);
        if (index < 0)
            return;
        auto& slot = slots[(size_t)index];
        if (slot.order < 0)
            slot.order = nextOrder++;
        slot.found = found;
    }

    juce::ValueTree makeTree(const Found& rootFound) const
    {
        juce::ValueTree tree(shape.rootType);
        for (size_t i = 0; i < rootFound.size(); ++i)
            if (rootFound[i].has_value())
                tree.setProperty(shape.rootTexts[i].name, *rootFound[i], nullptr);

        std::vector<const Child*> children(slots.size(), nullptr);
        for (const auto& slot : slots)
            if (slot.order >= 0)
                children[(size_t)slot.order] = &slot;
        for (const auto* child : children)
        {
            if (child == nullptr)
                break;
            juce::ValueTree element(shape.childType);
            for (size_t i = 0; i < child->found.size(); ++i)
                if (child->found[i].has_value())
                    element.setProperty(shape.childTexts[i].name, *child->found[i], nullptr);
            tree.appendChild(element, nullptr);
        }
        return tree;
    }

    std::string_view text;
    size_t pos = 0;
    const StateShape& shape;
    std::string rootTypeName, childTypeName;
    std::vector<std::string> rootNames, childNames;
    size_t childIdIndex = 0;
    std::vector<Child> slots;
    int nextOrder = 0;
    std::string scratch;
};
} // namespace

juce::ValueTree readStateBlob(const void* data, int sizeInBytes, const StateShape& shape)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != binaryXmlMagic)
        return {};

    // The count covers the text alone, and a zero byte must end it. That byte is
    // found by a forward search, so nothing past the first zero byte is read even
    // when the size handed over is larger than the data (JUCE's plug-in wrapper
    // takes its trailer's length from the data without checking it).
    const auto length = juce::ByteOrder::littleEndianInt(bytes + 4);
    if (length == 0 || length > (juce::uint32)maxStateTextBytes || (juce::int64)length + 9 > sizeInBytes)
        return {};
    const auto* xml = bytes + 8;
    if (std::memchr(xml, 0, (size_t)length + 1) != xml + length)
        return {};

    // Ill-formed UTF-8 (a state written by another program, or by a version that
    // let such bytes through) is read with U+FFFD in its place, as every text
    // from outside is.
    const std::string_view text(xml, length);
    if (!zelvorin::isWellFormedText(text))
    {
        const auto replaced = zelvorin::wellFormedText(text);
        return Reader(replaced, shape).read();
    }
    return Reader(text, shape).read();
}
