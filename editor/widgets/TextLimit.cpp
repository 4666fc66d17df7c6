#include "editor/widgets/TextLimit.h"

#include "core/TextBytes.h"

TextLimit::TextLimit(int maxLengthToUse, std::function<void(int maxLength)> onCutToUse)
    : maxLength(maxLengthToUse), onCut(std::move(onCutToUse))
{
}

juce::String TextLimit::filterNewText(juce::TextEditor& box, const juce::String& pasted)
{
    // JUCE's own paste keeps the clipboard's bytes as they came.
    const auto newInput = wellFormed(pasted);
    const int kept = box.getTotalNumChars() - box.getHighlightedRegion().getLength();
    const int room = juce::jmax(0, maxLength - kept);

    // Each character that fits comes from at most two of the input ("\r\n"),
    // so this prefix holds all that can fit and one more: a huge paste is
    // never walked through whole.
    const auto prefix = newInput.substring(0, 2 * room + 2);
    auto text = box.isMultiLine() ? withPlainLineBreaks(prefix) : prefix;

    if (text.length() <= room && prefix.length() == newInput.length())
        return text;

    if (onCut)
        onCut(maxLength);
    return text.substring(0, room);
}

juce::String limitText(const juce::String& text, int maxLength)
{
    return withPlainLineBreaks(wellFormed(text).substring(0, 2 * maxLength + 2)).substring(0, maxLength);
}

juce::String withPlainLineBreaks(const juce::String& text)
{
    if (!text.contains("\r\n"))
        return text;

    juce::String result;
    result.preallocateBytes(text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (!(c == '\r' && *p == '\n'))
            result += c;
    }
    return result;
}

juce::String textCutNotice(int maxLength)
{
    auto digits = juce::String(maxLength);
    for (int i = digits.length() - 3; i > 0; i -= 3)
        digits = digits.substring(0, i) + "," + digits.substring(i);
    return "Only the first " + digits + " characters were kept.";
}
