/*
 * Looks up embedded library texts by resource name. Both public lookups go through findText, a
 * binary search over the table in the resources namespace, and hand out pointers into that table,
 * so nothing is copied and the caller has nothing to free. The two name arrays take no part in the
 * search; they only list the set for callers.
 */
#include "pipeline/LibraryResources.h"

#include "resources/faust/FaustLibraryTexts.h"

#include <algorithm>

namespace zelvorin
{
// The declared count fixes the size of both arrays: an extra entry does not compile, but a
// forgotten one leaves a null pointer at the end. Change the count and both lists together.
const char* const libraryResourceNames[libraryResourceCount] = {
    "aanl_lib",          "all_lib",         "analyzers_lib",
    "basics_lib",        "compressors_lib", "debug_lib",
    "delays_lib",        "demos_lib",       "dx7_lib",
    "effect_lib",        "env_lib",         "envelopes_lib",
    "fds_lib",           "filter_lib",      "filters_lib",
    "hoa_lib",           "hysteresis_lib",  "instruments_lib",
    "interpolators_lib", "lfo_lib",         "linearalgebra_lib",
    "math_lib",          "maths_lib",       "maxmsp_lib",
    "misceffects_lib",   "music_lib",       "noises_lib",
    "operator_lib",      "oscillator_lib",  "oscillators_lib",
    "phaflangers_lib",   "physmodels_lib",  "pitchenv_lib",
    "platform_lib",      "quantizers_lib",  "reducemaps_lib",
    "reverbs_lib",       "routes_lib",      "sf_lib",
    "signals_lib",       "soundfiles_lib",  "spats_lib",
    "stdfaust_lib",      "synths_lib",      "tonestacks_lib",
    "vaeffects_lib",     "version_lib",     "wdmodels_lib",
    "webaudio_lib",      "zelvorin_lib",
};

const char* const libraryResourceFileNames[libraryResourceCount] = {
    "aanl.lib",          "all.lib",         "analyzers.lib",
    "basics.lib",        "compressors.lib", "debug.lib",
    "delays.lib",        "demos.lib",       "dx7.lib",
    "effect.lib",        "env.lib",         "envelopes.lib",
    "fds.lib",           "filter.lib",      "filters.lib",
    "hoa.lib",           "hysteresis.lib",  "instruments.lib",
    "interpolators.lib", "lfo.lib",         "linearalgebra.lib",
    "math.lib",          "maths.lib",       "maxmsp.lib",
    "misceffects.lib",   "music.lib",       "noises.lib",
    "operator.lib",      "oscillator.lib",  "oscillators.lib",
    "phaflangers.lib",   "physmodels.lib",  "pitchenv.lib",
    "platform.lib",      "quantizers.lib",  "reducemaps.lib",
    "reverbs.lib",       "routes.lib",      "sf.lib",
    "signals.lib",       "soundfiles.lib",  "spats.lib",
    "stdfaust.lib",      "synths.lib",      "tonestacks.lib",
    "vaeffects.lib",     "version.lib",     "wdmodels.lib",
    "webaudio.lib",      "zelvorin.lib",
};

namespace
{
const resources::FaustLibraryText* findText(std::string_view resourceName)
{
    const auto* first = resources::faustLibraryTexts;
    const auto* last = first + resources::faustLibraryTextCount;
    // The binary search needs the table sorted by resourceName in plain byte order, where '_'
    // comes before lower-case letters, so "env_lib" precedes "envelopes_lib".
    const auto* found = std::lower_bound(first, last, resourceName,
                                         [](const resources::FaustLibraryText& text, std::string_view name)
                                         { return std::string_view(text.resourceName) < name; });
    // lower_bound gives the first entry not less than the name, which may be a different one or
    // the end, so the end is ruled out before the entry is read and compared.
    if (found == last || std::string_view(found->resourceName) != resourceName)
        return nullptr;
    return found;
}
} // namespace

const char* findLibraryResource(std::string_view resourceName, std::size_t& size)
{
    if (const auto* text = findText(resourceName))
    {
        size = text->size;
        return text->data;
    }
    // The size is written on a miss too, so a caller never keeps a count from an earlier lookup.
    size = 0;
    return nullptr;
}

const char* libraryResourceFileName(std::string_view resourceName)
{
    const auto* text = findText(resourceName);
    return text != nullptr ? text->fileName : nullptr;
}
} // namespace zelvorin
