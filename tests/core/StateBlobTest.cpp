// Reading saved states in one pass: texts exactly as JUCE's own reader gives
// them for everything JUCE writes, the state reduced to its known parts, long
// texts cut, and every blob that is not a readable state refused whole.
#include "core/StateBlob.h"
#include "support/CraftedStates.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
using zelvorin::test::binaryState;
using zelvorin::test::repeated;

// The number after a root text's name is its limit in characters, and the flag on "newest" keeps
// the end of the text instead of the start. The limits for "a" and "b" are large enough that the
// other tests never hit them, while the two limits of 4 serve the cutting test.
StateShape testShape()
{
    StateShape shape;
    shape.rootType = "State";
    shape.rootTexts = {{"a", 1 << 20}, {"b", 1 << 20}, {"short", 4}, {"newest", 4, true}};
    shape.childType = "PARAM";
    shape.childIdName = "id";
    shape.childTexts = {{"id"}, {"value"}};
    shape.childIds = {"p1", "p2"};
    return shape;
}

juce::ValueTree read(const juce::MemoryBlock& blob, const StateShape& shape = testShape())
{
    return readStateBlob(blob.getData(), (int)blob.getSize(), shape);
}

// Wraps plain XML in the binary form first, so tests can give the reader markup that JUCE's own
// writer would not produce.
juce::ValueTree read(const std::string& xml)
{
    return read(binaryState(xml));
}

// Turns the tree into one line of XML without a header, so a single comparison covers types,
// attributes, children and their order.
juce::String describe(const juce::ValueTree& tree)
{
    if (!tree.isValid())
        return "invalid";
    auto xml = tree.createXml();
    return xml->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

TEST(StateBlob, ReadsEveryTextJuceWritesAsJuceReadsIt)
{
    // Characters 1 to 127, control characters included; 0 is left out because it would end the
    // string.
    juce::String allAscii;
    for (juce::juce_wchar c = 1; c < 128; ++c)
        allAscii += juce::String::charToString(c);
    // Texts that are easily damaged by escaping: line breaks and tabs, multi-byte characters,
    // things that already look like references, and markup that would end or open a tag if it were
    // not escaped.
    const juce::String texts[] = {
        "",
        allAscii,
        "line one\r\nline two\ttabbed\rback",
        juce::String::fromUTF8("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xe4\xb8\xad"),
        "&amp; is not decoded twice, nor &lt;tag&gt; or &#10;",
        "<PARAM id=\"p1\"/> ]]> --> <!-- <?x?>",
        "'single' and \"double\" quotes",
    };
    for (const auto& text : texts)
    {
        juce::XmlElement state("State");
        state.setAttribute("a", text);
        state.setAttribute("b", text + text);
        const auto blob = binaryState(state);

        const auto ours = read(blob);
        // JUCE's reader gets the same bytes. The result is compared with it and also with the
        // original text, so a fault shared by both readers would still show.
        const auto juces = juce::AudioProcessor::getXmlFromBinary(blob.getData(), (int)blob.getSize());
        ASSERT_TRUE(ours.isValid()) << text;
        ASSERT_NE(juces, nullptr) << text;
        EXPECT_EQ(ours["a"].toString(), juces->getStringAttribute("a")) << text;
        EXPECT_EQ(ours["a"].toString(), text);
        EXPECT_EQ(ours["b"].toString(), text + text);
    }
}

// Entity names match in any letter case and hex references accept x or X. Decimal 233 and hex E9
// are the same letter, which is why it appears twice in the result. Spaces around the equals sign
// are allowed, and an apostrophe inside double quotes is plain text.
TEST(StateBlob, DecodesReferencesAsJuceDoesInEitherQuote)
{
    const auto tree = read("<State a='&AMP;&Quot;&apos;&lt;&gt;&#233;&#xE9;&#X1F600;' b = \"x'y\"/>");
    EXPECT_EQ(tree["a"].toString(), juce::String::fromUTF8("&\"'<>\xc3\xa9\xc3\xa9\xf0\x9f\x98\x80"));
    EXPECT_EQ(tree["b"].toString(), "x'y");
}

TEST(StateBlob, KeepsOnlyTheKnownAttributesAndOneChildPerExpectedId)
{
    // A repeated attribute keeps its first value, so "a" stays "first", while a repeated child
    // takes the later one: p2 ends at 0.2 yet still comes before p1. Dropped are unknown
    // attributes and ids, the OTHER element despite its known id, anything inside comments or
    // CDATA, and the PARAM nested in p1. Attributes come out in the shape's order, not the text's.
    const auto tree = read("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <!-- saved -->\n"
                           "<State other=\"1\" b=\"second\" a=\"first\" a=\"again\">"
                           "text<PARAM id=\"p2\" value=\"0.1\" extra=\"x\"/>"
                           "<PARAM id=\"unknown\" value=\"1\"/><OTHER id=\"p1\" value=\"1\"/>"
                           "<!-- <PARAM id=\"p1\" value=\"9\"/> --><![CDATA[<PARAM id=\"p1\"/>]]>"
                           "<PARAM value=\"0.3\" id=\"p1\"><PARAM id=\"p2\" value=\"9\"/></PARAM>"
                           "<PARAM id=\"p2\" value=\"0.2\"/><?pi?>"
                           "</State>\n");
    EXPECT_EQ(describe(tree), "<State a=\"first\" b=\"second\"><PARAM id=\"p2\" value=\"0.2\"/>"
                              "<PARAM id=\"p1\" value=\"0.3\"/></State>");
}

TEST(StateBlob, CutsLongTextsByCharactersAtTheChosenEnd)
{
    juce::XmlElement state("State");
    // Four characters are kept, not four bytes: the accented result takes six bytes. "newest"
    // keeps its last four, the letter r, a space and two euro signs.
    state.setAttribute("short", juce::String::fromUTF8("\xc3\xa9t\xc3\xa9s longer"));
    state.setAttribute("newest", juce::String::fromUTF8("older, newer \xe2\x82\xac\xe2\x82\xac"));
    const auto tree = read(binaryState(state));
    EXPECT_EQ(tree["short"].toString(), juce::String::fromUTF8("\xc3\xa9t\xc3\xa9s"));
    EXPECT_EQ(tree["newest"].toString(), juce::String::fromUTF8("r \xe2\x82\xac\xe2\x82\xac"));

    // Texts of exactly four characters stay whole, even when they take eight bytes.
    const auto exact = read("<State short=\"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\" newest=\"abcd\"/>");
    EXPECT_EQ(exact["short"].toString(), juce::String::fromUTF8("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"));
    EXPECT_EQ(exact["newest"].toString(), "abcd");
}

TEST(StateBlob, AllowsNestingUpToTheLimit)
{
    // The root counts as the first level, so depth - 1 inner elements make the stated depth.
    const auto nested = [](int depth)
    { return "<State a=\"x\">" + repeated("<n>", depth - 1) + repeated("</n>", depth - 1) + "</State>"; };
    EXPECT_EQ(read(nested(maxStateNesting))["a"].toString(), "x");
    EXPECT_FALSE(read(nested(maxStateNesting + 1)).isValid());
}

TEST(StateBlob, RefusesWhatIsNotAReadableStateWhole)
{
    // The unchanged text must be readable first; otherwise the cases derived from it could be
    // refused for some other reason.
    const std::string good = "<State a=\"x\"><PARAM id=\"p1\" value=\"1\"/></State>";
    ASSERT_TRUE(read(good).isValid());
    const auto blob = binaryState(good);

    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
    };
    // The second argument of binaryState replaces the length written in the header, so the stored
    // length can disagree with the text: 0, one too many, one too few, or over the bound. Dropping
    // the last byte removes the zero after the text. The text with a zero byte inside gives its
    // length of 16, since a plain literal would end at that zero. The remaining cases break the
    // XML itself, and one bad spot anywhere must make the whole result invalid, not a partly
    // filled tree.
    const Case cases[] = {
        {"empty", {}},
        {"only a header", juce::MemoryBlock(blob.getData(), 8)},
        {"no magic",
         [&]
         {
             // Works on a copy, because the other cases still need the intact blob.
             juce::MemoryBlock copy(blob);
             copy[0] = 'X';
             return copy;
         }()},
        {"zero length", binaryState(good, 0)},
        {"length past the data", binaryState(good, (int64_t)good.size() + 1)},
        {"length short of the text", binaryState(good, (int64_t)good.size() - 1)},
        {"no zero byte after the text", juce::MemoryBlock(blob.getData(), blob.getSize() - 1)},
        {"length over the bound", binaryState(good, (int64_t)maxStateTextBytes + 1)},
        {"text over the bound", binaryState("<State a=\"" + repeated("x", maxStateTextBytes) + "\"/>")},
        {"zero byte inside", binaryState(std::string("<State a=\"x\0y\"/>", 16))},
        {"another root", binaryState("<Other a=\"x\"/>")},
        {"a longer root name", binaryState("<States a=\"x\"/>")},
        {"text before the root", binaryState("junk<State a=\"x\"/>")},
        {"text after the root", binaryState(good + "junk")},
        {"a second root", binaryState(good + "<State/>")},
        {"a document type", binaryState("<!DOCTYPE State [<!ENTITY e \"x\">]><State a=\"&e;\"/>")},
        {"an unknown entity", binaryState("<State a=\"&e;\"/>")},
        {"a bare ampersand", binaryState("<State a=\"x & y\"/>")},
        {"a character zero", binaryState("<State a=\"&#0;\"/>")},
        {"a surrogate", binaryState("<State a=\"&#xD800;\"/>")},
        {"a character past Unicode", binaryState("<State a=\"&#x110000;\"/>")},
        {"an unclosed attribute", binaryState("<State a=\"x/>")},
        {"an attribute without a value", binaryState("<State a/>")},
        {"attributes not apart", binaryState("<State a=\"x\"b=\"y\"/>")},
        {"a mismatched closing tag", binaryState("<State><PARAM id=\"p1\"></Other></State>")},
        {"an unclosed root", binaryState("<State a=\"x\"><PARAM id=\"p1\"/>")},
        {"an unclosed comment", binaryState("<State><!-- </State>")},
        {"an unclosed declaration", binaryState("<?xml version=\"1.0\" <State/>")},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(readStateBlob(c.blob.getData(), (int)c.blob.getSize(), testShape()).isValid()) << c.name;
    // A null pointer is refused even when the size claims 100 bytes.
    EXPECT_FALSE(readStateBlob(nullptr, 100, testShape()).isValid());
}

} // namespace
