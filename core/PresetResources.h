#pragma once

#include <juce_core/juce_core.h>

// The factory presets compiled into the module: the Faust sources, the
// catalogue "presets.json" and the word list "effect-names.txt". Each file has
// a resource name made from its file name ("." becomes "_", other characters
// that are not letters, digits or "_" are dropped: "effect-names.txt" is
// "effectnames_txt").

// How many files the set holds.
extern const int presetResourceCount;

// The resource names and, at the same index, the file names.
extern const char* const* const presetResourceNames;
extern const char* const* const presetResourceFileNames;

// The bytes of the resource of that name and their count in size; null and 0
// for an unknown, null or empty name. The stored bytes have no terminating
// zero counted in size.
const char* findPresetResource(const char* resourceName, int& size);

// The file name of the resource, or null when the name is not in the set.
const char* presetResourceFileName(const char* resourceName);

// The UTF-8 text of the resource whose file name equals fileName exactly
// (case-sensitive, no folder), or an empty String when there is none.
juce::String readEmbeddedText(const juce::String& fileName);
