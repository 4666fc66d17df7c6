#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// Reading the plug-in's saved state: JUCE's binary XML form ("VC2!", a 32-bit
// little-endian byte count, the UTF-8 XML text and a terminating zero byte),
// reduced to what the plug-in reads.
//
// A project file can come from anyone, and the host restores it on its message
// thread. JUCE's own reader parses recursively, so deep nesting overflows the
// stack, and builds its texts by appending pieces, so a long attribute full of
// escapes costs seconds. This reader walks the text once, without recursion,
// decodes only the attributes it is asked for and never keeps more than one
// element per expected child; its cost grows linearly with the data and does
// not depend on how many unknown attributes or children there are.

// Far more than any state the plug-in writes: two sources of at most 64 KB each,
// even with every character escaped, plus a long request history.
constexpr int maxStateTextBytes = 4 * 1024 * 1024;

// The plug-in writes two levels (the state and its parameters); anything nested
// deeper than this is not a saved state of the plug-in.
constexpr int maxStateNesting = 8;

// A text attribute that is kept, with the most characters kept of it.
struct StateText
{
    juce::Identifier name;
    int maxLength = 1024;
    bool keepEnd = false; // a longer text keeps its last maxLength characters
};

// What a state is reduced to: the root's type and known attributes, and per
// expected id at most one child of the given type with its known attributes.
struct StateShape
{
    juce::Identifier rootType;
    std::vector<StateText> rootTexts;
    juce::Identifier childType;
    juce::Identifier childIdName;
    juce::StringArray childIds;
    std::vector<StateText> childTexts; // should include childIdName
};

// The state in the blob as a value tree of the shape: the known root attributes
// in the shape's order, and one child for each expected id that has one, in the
// order the children first appear (when an id repeats, its last child's
// attributes count, as JUCE's parameter state takes them). Unknown attributes,
// children and text are dropped; texts longer than their maximum are cut.
// Ill-formed UTF-8 reads as U+FFFD.
//
// An invalid tree when the blob is not a readable state of that root type: no
// magic, a byte count that disagrees with the data or exceeds
// maxStateTextBytes, a zero byte inside the text, malformed XML, a document
// type declaration, an unknown entity, or nesting deeper than maxStateNesting.
juce::ValueTree readStateBlob(const void* data, int sizeInBytes, const StateShape& shape);
