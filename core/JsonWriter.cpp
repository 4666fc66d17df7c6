#include "core/JsonWriter.h"

#include "core/TextBytes.h"
#include "core/UserFolders.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace
{
constexpr const char* lineEnd = "\r\n";
constexpr int indentStep = 2;
constexpr int maxDecimals = 15;

// Deeper than any file of ours; stops a value that contains itself.
constexpr int maxNesting = 256;

void writeIndent(juce::MemoryOutputStream& out, int level)
{
    out.writeRepeatedByte(' ', (size_t)(level * indentStep));
}

void writeString(juce::MemoryOutputStream& out, const juce::String& anyText)
{
    out << '"';

    // The String's own UTF-8 bytes go out unchanged; only the quote, the
    // backslash and control characters are escaped. Ill-formed bytes would make
    // the file unreadable past them, so they go out as U+FFFD.
    const auto text = wellFormed(anyText);
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char)*p;

        switch (c)
        {
            case '"':
                out << "\\\"";
                break;
            case '\\':
                out << "\\\\";
                break;
            case '\b':
                out << "\\b";
                break;
            case '\f':
                out << "\\f";
                break;
            case '\n':
                out << "\\n";
                break;
            case '\r':
                out << "\\r";
                break;
            case '\t':
                out << "\\t";
                break;
            default:
                if (c < 0x20)
                    out << "\\u00" << juce::String::toHexString((int)c).paddedLeft('0', 2);
                else
                    out.writeByte((char)c);
                break;
        }
    }

    out << '"';
}

// Locale-independent: a host may have set a locale with a decimal comma.
void writeDouble(juce::MemoryOutputStream& out, double number)
{
    if (!std::isfinite(number))
    {
        out << "null";
        return;
    }

    char buffer[512];
    auto* end = buffer + sizeof(buffer);
    std::string text;

    if (std::abs(number) >= 1.0e15)
    {
        text.assign(buffer, std::to_chars(buffer, end, number).ptr); // shortest exact form
    }
    else
    {
        // The shortest text that reads back as the same number, unless that
        // needs more than the allowed decimals.
        text.assign(buffer, std::to_chars(buffer, end, number, std::chars_format::fixed).ptr);
        const auto point = text.find('.');

        if (point != std::string::npos && text.size() - point - 1 > (size_t)maxDecimals)
            text.assign(buffer,
                        std::to_chars(buffer, end, number, std::chars_format::fixed, maxDecimals).ptr);
    }

    if (text.find('.') != std::string::npos)
    {
        // Drop trailing zeros but keep one digit after the point, so the
        // number still reads back as a floating-point value.
        while (text.back() == '0' && text[text.size() - 2] != '.')
            text.pop_back();
    }
    else if (text.find('e') == std::string::npos)
    {
        text += ".0";
    }

    if (text == "-0.0")
        text = "0.0";

    out << text.c_str();
}

// Arrays and objects share one layout; an empty one stays on its line.
template <typename WriteMember>
void writeMembers(juce::MemoryOutputStream& out, char open, char close, int count, int level,
                  WriteMember&& writeMember)
{
    out << open;

    if (count > 0)
    {
        out << lineEnd;

        for (int i = 0; i < count; ++i)
        {
            writeIndent(out, level + 1);
            writeMember(i);

            if (i < count - 1)
                out << ',';

            out << lineEnd;
        }

        writeIndent(out, level);
    }

    out << close;
}

void writeValue(juce::MemoryOutputStream& out, const juce::var& value, int level)
{
    if (level > maxNesting)
    {
        out << "null";
        return;
    }

    if (value.isString())
    {
        writeString(out, value.toString());
    }
    else if (value.isBool())
    {
        out << ((bool)value ? "true" : "false");
    }
    else if (value.isInt() || value.isInt64())
    {
        out << juce::String((juce::int64)value);
    }
    else if (value.isDouble())
    {
        writeDouble(out, (double)value);
    }
    else if (auto* array = value.getArray())
    {
        writeMembers(out, '[', ']', array->size(), level,
                     [&](int i) { writeValue(out, array->getReference(i), level + 1); });
    }
    else if (auto* object = value.getDynamicObject())
    {
        const auto& properties = object->getProperties();
        writeMembers(out, '{', '}', properties.size(), level,
                     [&](int i)
                     {
                         writeString(out, properties.getName(i).toString());
                         out << ": ";
                         writeValue(out, properties.getValueAt(i), level + 1);
                     });
    }
    else
    {
        out << "null";
    }
}
} // namespace

juce::String toJsonText(const juce::var& value)
{
    juce::MemoryOutputStream out;
    writeValue(out, value, 0);
    return out.toUTF8();
}

juce::File writeJsonTemporary(const juce::File& file, const juce::var& value)
{
    const auto text = toJsonText(value);
    // Its own generator: several threads may write at once.
    juce::Random random;

    // The random part keeps two writers apart; it always has eight digits, so
    // the name has a known length.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto name = "." + file.getFileName() + "-" +
                          juce::String::toHexString(random.nextInt()).paddedLeft('0', 8) + ".tmp";
        const auto temporary = file.getSiblingFile(name);

        // Made only where nothing exists, and on the disk before anyone moves
        // it into place.
        const auto outcome = writeNewFile(temporary, text.toRawUTF8(), text.getNumBytesAsUTF8());

        if (outcome == FileChange::done)
            return temporary;

        if (outcome != FileChange::nameTaken)
            return {};
    }

    return {};
}

bool writeJsonFile(const juce::File& file, const juce::var& value)
{
    const auto temporary = writeJsonTemporary(file, value);

    if (temporary == juce::File())
        return false;

    // One rename, no retries: JUCE's own replacement retries for half a
    // second, on the message thread, when the target cannot be replaced.
    std::error_code error;
    std::filesystem::rename(std::filesystem::u8path(temporary.getFullPathName().toRawUTF8()),
                            std::filesystem::u8path(file.getFullPathName().toRawUTF8()), error);

    if (!error)
        return true;

    temporary.deleteFile();
    return false;
}
