// Saved plug-in state and preset JSON: the effect travels as its source, its
// request and its identity; there is never compiled code in either.
#include "core/StateBlob.h"
#include "core/StatusTexts.h"
#include "core/ZelvorinProcessor.h"

#include <cmath>

namespace
{
namespace Attr
{
const juce::Identifier source{"source"}, request{"request"}, effectName{"effectName"}, presetId{"presetId"},
    category{"category"}, uses{"uses"}, history{"history"}, baseSource{"baseSource"}, baseKnobs{"baseKnobs"},
    unsaved{"unsaved"}, homeKnobs{"homeKnobs"};
}

// The longest texts a restore keeps; the plug-in never writes longer ones for
// effects that build. A source that builds has at most 65,536 bytes, so a longer
// one can only be a failed build's: cut at twice that, it fails the same size
// check again. Requests and the history are the musician's own words with no
// limit of their own; 65,536 characters hold hundreds of requests, and a longer
// history keeps its newest part, where the latest requests are. Names, ids,
// categories, tags, flags and knob lists are short (a knob list has 71
// characters).
constexpr int maxSourceLength = 131072;
constexpr int maxRequestLength = 65536;
constexpr int maxShortTextLength = 1024;

// What a restore reads of a saved state: the eleven attributes and one
// parameter child per parameter, with its id and value.
StateShape stateShape(const juce::AudioProcessor& processor, const juce::Identifier& type)
{
    StateShape shape;
    shape.rootType = type;
    shape.rootTexts = {{Attr::source, maxSourceLength},         {Attr::request, maxRequestLength},
                       {Attr::effectName, maxShortTextLength},  {Attr::presetId, maxShortTextLength},
                       {Attr::category, maxShortTextLength},    {Attr::uses, maxShortTextLength},
                       {Attr::history, maxRequestLength, true}, {Attr::baseSource, maxSourceLength},
                       {Attr::baseKnobs, maxShortTextLength},   {Attr::unsaved, maxShortTextLength},
                       {Attr::homeKnobs, maxShortTextLength}};
    shape.childType = "PARAM";
    shape.childIdName = "id";
    shape.childTexts = {{"id", maxShortTextLength}, {"value", maxShortTextLength}};
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*>(parameter))
            shape.childIds.add(withId->paramID);
    return shape;
}

const char* const versionMismatch = "This preset was made by a different version of Zelvorin.";
const char* const noEffectInPreset = "This preset doesn't contain an effect.";
} // namespace

juce::String ZelvorinProcessor::formatKnobs(const Knobs& knobs)
{
    juce::StringArray parts;
    for (auto value : knobs)
        parts.add(juce::String(value, 6));
    return parts.joinIntoString(" ");
}

ZelvorinProcessor::Knobs ZelvorinProcessor::parseKnobs(const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens(text, " ", "");
    Knobs knobs{};
    for (int i = 0; i < numKnobs && i < tokens.size(); ++i)
    {
        // JUCE's reader accepts "nan" and "inf": those count as no number.
        const auto value = tokens[i].getFloatValue();
        knobs[(size_t)i] = std::isfinite(value) ? juce::jlimit(0.0f, 1.0f, value) : 0.0f;
    }
    return knobs;
}

SavedAttributes ZelvorinProcessor::savedAttributes() const
{
    SavedAttributes saved;
    saved.source = source.isNotEmpty() ? source : failedSource;
    saved.request = request;
    saved.effectName = identity.effectName;
    saved.presetId = identity.presetId;
    saved.category = identity.category;
    saved.uses = identity.uses.joinIntoString("|");
    saved.history = identity.history;
    saved.baseSource = identity.baseSource;
    saved.baseKnobs = formatKnobs(identity.baseKnobs);
    saved.unsaved = identity.unsaved;
    saved.homeKnobs = formatKnobs(identity.homeKnobs);
    return saved;
}

void ZelvorinProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    auto state = parameters.copyState();
    SavedAttributes saved;
    {
        std::lock_guard<std::mutex> lock(stateLock);
        saved = savedAttributes();
    }
    state.setProperty(Attr::source, saved.source, nullptr);
    state.setProperty(Attr::request, saved.request, nullptr);
    state.setProperty(Attr::effectName, saved.effectName, nullptr);
    state.setProperty(Attr::presetId, saved.presetId, nullptr);
    state.setProperty(Attr::category, saved.category, nullptr);
    state.setProperty(Attr::uses, saved.uses, nullptr);
    state.setProperty(Attr::history, saved.history, nullptr);
    state.setProperty(Attr::baseSource, saved.baseSource, nullptr);
    state.setProperty(Attr::baseKnobs, saved.baseKnobs, nullptr);
    state.setProperty(Attr::unsaved, saved.unsaved, nullptr);
    state.setProperty(Attr::homeKnobs, saved.homeKnobs, nullptr);
    if (auto xml = state.createXml())
        copyXmlToBinary(*xml, destination);
}

// The host told of a change would mark its project modified: what it hands
// back is the project's own state, so nothing the restore changes is told.
void ZelvorinProcessor::tellHostIfStateChanged()
{
    if (restoringState.load())
        return;
    {
        std::lock_guard<std::mutex> lock(stateLock);
        auto saved = savedAttributes();
        if (saved == lastToldAttributes)
            return;
        lastToldAttributes = std::move(saved);
    }
    typedRequestWaits = false;
    updateHostDisplay(ChangeDetails().withNonParameterStateChanged(true));
}

void ZelvorinProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Anything that is not a readable state of this plug-in is ignored whole.
    auto tree = readStateBlob(data, sizeInBytes, stateShape(*this, parameters.state.getType()));
    if (!tree.isValid())
        return;

    // What the host restores is what it holds already: what this state
    // changes is not told, and the state it leaves is where changes count from.
    restoringState = true;
    const juce::ScopeGuard toldFromHere{[this]
                                        {
                                            {
                                                std::lock_guard<std::mutex> lock(stateLock);
                                                lastToldAttributes = savedAttributes();
                                            }
                                            typedRequestWaits = false;
                                            restoringState = false;
                                        }};

    const auto restoredSource = tree.getProperty(Attr::source).toString();
    const auto restoredRequest = tree.getProperty(Attr::request).toString();
    keepRequest(restoredRequest, true);
    // JUCE reads "nan" as a number and its range clamping lets it through to the host.
    for (auto child : tree)
    {
        if (!child.hasProperty("value") || std::isfinite((double)child.getProperty("value")))
            continue;
        if (auto* parameter = parameters.getParameter(child.getProperty("id").toString()))
            child.setProperty("value", parameter->convertFrom0to1(parameter->getDefaultValue()), nullptr);
        else
            child.removeProperty("value", nullptr);
    }
    parameters.replaceState(tree);

    if (restoredSource.isEmpty())
    {
        // An old failure must not be written back into a project that has none.
        dropEffectAndGoIdle(true);
        std::lock_guard<std::mutex> lock(stateLock);
        failedReport.clear();
        return;
    }

    Identity restored;
    restored.effectName = tree.getProperty(Attr::effectName).toString();
    restored.presetId = tree.getProperty(Attr::presetId).toString();
    restored.category = tree.getProperty(Attr::category).toString();
    juce::StringArray uses;
    uses.addTokens(tree.getProperty(Attr::uses).toString(), "|", "");
    for (const auto& use : uses)
        if (use.trim().isNotEmpty())
            restored.uses.add(use);
    restored.history =
        tree.hasProperty(Attr::history) ? tree.getProperty(Attr::history).toString() : restoredRequest;
    restored.baseSource = tree.getProperty(Attr::baseSource).toString();
    restored.baseKnobs = parseKnobs(tree.getProperty(Attr::baseKnobs).toString());
    restored.unsaved = tree.hasProperty(Attr::unsaved) ? (bool)tree.getProperty(Attr::unsaved) : true;
    restored.keepHomeKnobs = tree.hasProperty(Attr::homeKnobs);
    restored.homeKnobs = parseKnobs(tree.getProperty(Attr::homeKnobs).toString());

    if (restored.effectName.isEmpty())
    {
        restored = Identity();
        restored.effectName = presetLibrary.pickEffectName();
        restored.history = restoredRequest;
        restored.unsaved = true;
    }

    ++buildGeneration;

    FinishedBuild finished;
    finished.source = restoredSource;
    finished.identity = restored;
    finished.resetKnobs = false;
    finished.isModification = false;
    finished.result = runBuild(restoredSource, sampleRate.load(), false);

    // A restored source that fails must survive as the failed source, so the
    // effect from before the restore stops rather than stand in for it.
    if (!finished.result.ok)
        dropEffectAndGoIdle(false);
    {
        std::lock_guard<std::mutex> lock(stateLock);
        pendingResult.reset();
    }
    applyBuildResult(std::move(finished));
}

juce::var ZelvorinProcessor::makePresetJson(const Snapshot& snapshot, const juce::String& name)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("schemaVersion", 2);
    object->setProperty("name", name);
    object->setProperty("faustVersion", "2.88.0");
    object->setProperty("request", snapshot.identity.history.isNotEmpty() ? snapshot.identity.history
                                                                          : snapshot.request);
    object->setProperty("category", snapshot.identity.category);
    juce::Array<juce::var> uses;
    for (const auto& use : snapshot.identity.uses)
        uses.add(use);
    object->setProperty("uses", uses);
    object->setProperty("source", snapshot.source);
    juce::Array<juce::var> knobs;
    for (auto knob : snapshot.knobs)
        knobs.add((double)knob);
    object->setProperty("knobs", knobs);
    return juce::var(object);
}

juce::var ZelvorinProcessor::currentPresetJson(const juce::String& name) const
{
    return makePresetJson(takeSnapshot(), name);
}

bool ZelvorinProcessor::loadPresetJson(const juce::var& preset, juce::String& error,
                                       std::optional<Identity> given)
{
    const int schemaVersion = preset.hasProperty("schemaVersion") ? (int)preset["schemaVersion"] : 0;
    if (schemaVersion != 1 && schemaVersion != 2)
    {
        error = versionMismatch;
        return false;
    }

    const auto presetSource = preset["source"].toString();
    if (presetSource.isEmpty())
    {
        error = noEffectInPreset;
        return false;
    }

    std::optional<Knobs> knobs;
    if (const auto* entries = preset["knobs"].getArray(); entries != nullptr && entries->size() == numKnobs)
    {
        Knobs values{};
        for (size_t i = 0; i < values.size(); ++i)
        {
            const auto value = (float)(double)(*entries)[(int)i];
            values[i] = std::isfinite(value) ? juce::jlimit(0.0f, 1.0f, value) : 0.0f;
        }
        knobs = values;
    }

    // Texts from a file anyone could have written, within the library's limits.
    const auto presetRequest = PresetLibrary::presetText(preset["request"], PresetLibrary::maxRequestLength);

    Identity loaded;
    if (given)
        loaded = *given;
    else
    {
        loaded.effectName = PresetLibrary::presetName(preset, {});
        if (loaded.effectName.isEmpty())
            loaded.effectName = presetLibrary.pickEffectName();
        loaded.history = presetRequest;
        loaded.unsaved = true;
    }
    if (preset.hasProperty("category"))
        loaded.category = PresetLibrary::presetText(preset["category"], PresetLibrary::maxLabelLength);
    if (preset["uses"].isArray())
        loaded.uses = PresetLibrary::presetUses(preset["uses"]);
    loaded.rebasePending = true;

    // The request is the musician's words, which a preset leaves as they are:
    // the preset's own words go into the effect's history.
    requestBuild(presetSource, getRequest(), knobs, loaded);
    return true;
}
