// Preset JSON both ways: the object made from an effect, and loading one back
// as a build request.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace zelvorin::test;
using Knobs = ZelvorinProcessor::Knobs;

// loadPresetJson must give these sentences word for word when it refuses a preset, so a new
// wording there has to be repeated here.
const char* const versionMessage = "This preset was made by a different version of Zelvorin.";
const char* const noEffectMessage = "This preset doesn't contain an effect.";

juce::var array(std::initializer_list<juce::var> items)
{
    return juce::var(juce::Array<juce::var>(items));
}

// A preset object as the preset library or a file would give it.
juce::var makePreset(const juce::String& source, std::function<void(juce::DynamicObject&)> edit = {})
{
    // Complete enough to load as it stands, but without knobs. The edit runs last, so a test can
    // replace or remove any of these properties.
    auto* object = new juce::DynamicObject();
    object->setProperty("schemaVersion", 2);
    object->setProperty("name", "Preset name");
    object->setProperty("faustVersion", "2.88.0");
    object->setProperty("request", "a preset request");
    object->setProperty("category", "Delay");
    object->setProperty("uses", array({"Vocals", "Guitar"}));
    object->setProperty("source", source);
    // An empty std::function throws when called, and the default argument is an empty one.
    if (edit)
        edit(*object);
    return juce::var(object);
}

class PresetJsonTest : public ProcessorFixture
{
protected:
    // A copy from a new snapshot: it does not follow later loads, so tests ask again after each
    // one.
    ZelvorinProcessor::Identity identity() const { return processor->takeSnapshot().identity; }

    // Loads a preset and waits for its build; returns whether a build was requested.
    bool load(const juce::var& preset, juce::String& error,
              std::optional<ZelvorinProcessor::Identity> given = std::nullopt)
    {
        // The result tells whether a build was requested, not whether it succeeded: a source that
        // does not compile gives true as well. Source, knobs and identity can be relied on after
        // the wait, not before it.
        const bool requested = processor->loadPresetJson(preset, error, given);
        EXPECT_TRUE(waitForBuild(*processor));
        return requested;
    }
};

TEST_F(PresetJsonTest, MakesTheObjectWithItsKeysInOrder)
{
    // Filled by hand, so no build is involved. The request and the history differ on purpose, to
    // show below that the history is the one written.
    ZelvorinProcessor::Snapshot snapshot;
    snapshot.hasEffect = true;
    snapshot.source = effects::half;
    snapshot.request = "the last request";
    snapshot.knobs = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 1.0f};
    snapshot.identity.history = "first\nThen: second";
    snapshot.identity.category = "Dynamics";
    snapshot.identity.uses.addArray({"Drums", "Bass"});

    const auto json = ZelvorinProcessor::makePresetJson(snapshot, "My preset");
    auto* object = json.getDynamicObject();
    ASSERT_NE(object, nullptr);

    juce::StringArray keys;
    for (const auto& property : object->getProperties())
        keys.add(property.name.toString());
    // Joined into one string, a missing, extra or displaced key fails the same comparison.
    EXPECT_EQ(keys.joinIntoString(" "), "schemaVersion name faustVersion request category uses source knobs");

    // The type is checked too, since a version stored as 2.0 would also convert to 2.
    EXPECT_TRUE(json["schemaVersion"].isInt());
    EXPECT_EQ((int)json["schemaVersion"], 2);
    EXPECT_EQ(json["name"].toString(), "My preset");
    EXPECT_EQ(json["faustVersion"].toString(), "2.88.0");
    EXPECT_EQ(json["request"].toString(), "first\nThen: second");
    EXPECT_EQ(json["category"].toString(), "Dynamics");
    ASSERT_TRUE(json["uses"].isArray());
    EXPECT_EQ(*json["uses"].getArray(), juce::Array<juce::var>({"Drums", "Bass"}));
    EXPECT_EQ(json["source"].toString(), effects::half);
    ASSERT_TRUE(json["knobs"].isArray());
    ASSERT_EQ(json["knobs"].size(), 8);
    for (int i = 0; i < 8; ++i)
    {
        // The last knob is 1.0f, which must be stored as a double although it is a whole number.
        EXPECT_TRUE(json["knobs"][i].isDouble()) << i;
        // Both sides widen the same float, so the comparison can be exact: 0.1f is
        // 0.10000000149..., not 0.1.
        EXPECT_EQ((double)json["knobs"][i], (double)snapshot.knobs[(size_t)i]) << i;
    }
}

TEST_F(PresetJsonTest, WithoutHistoryTheRequestIsWrittenAndWithoutEffectTheSourceIsEmpty)
{
    ZelvorinProcessor::Snapshot snapshot;
    snapshot.request = "only a request";
    snapshot.source = "";
    const auto json = ZelvorinProcessor::makePresetJson(snapshot, "");
    EXPECT_EQ(json["request"].toString(), "only a request");
    EXPECT_EQ(json["source"].toString(), "");
    EXPECT_EQ(json["uses"].size(), 0);
    // size() is 0 for a var that is no array, too, so the line above does not prove an empty array
    // by itself.
    EXPECT_TRUE(json["uses"].isArray());
}

TEST_F(PresetJsonTest, TheCurrentEffectWritesItsHistoryOfTwoRequests)
{
    // Two builds on one processor: the words of the second are added to the history on a line of
    // their own after "Then: ", and do not replace the first.
    ASSERT_EQ(build(effects::twoControls, "first words").kind, Status::ready);
    ASSERT_EQ(build(effects::twoControls, "second words").kind, Status::ready);
    setKnob(0, 0.75f);

    const auto json = processor->currentPresetJson("Two requests");
    EXPECT_EQ(json["name"].toString(), "Two requests");
    EXPECT_EQ(json["request"].toString(), "first words\nThen: second words");
    EXPECT_EQ(json["source"].toString(), effects::twoControls);
    // 0.75 is exact in binary, so float and double agree without a tolerance.
    EXPECT_EQ((double)json["knobs"][0], 0.75);
}

TEST_F(PresetJsonTest, RefusesOtherVersionsAndPresetsWithoutAnEffect)
{
    struct Case
    {
        const char* name;
        std::function<void(juce::DynamicObject&)> edit;
        const char* error;
    };
    // The last case lacks both version and source and expects the version message: the version is
    // judged first, so a preset of another format is not described as empty.
    const Case cases[] = {
        {"version 3", [](auto& o) { o.setProperty("schemaVersion", 3); }, versionMessage},
        {"version 0", [](auto& o) { o.setProperty("schemaVersion", 0); }, versionMessage},
        {"no version", [](auto& o) { o.removeProperty("schemaVersion"); }, versionMessage},
        {"empty source", [](auto& o) { o.setProperty("source", ""); }, noEffectMessage},
        {"no source", [](auto& o) { o.removeProperty("source"); }, noEffectMessage},
        {"no version and no source",
         [](auto& o)
         {
             o.removeProperty("schemaVersion");
             o.removeProperty("source");
         },
         versionMessage},
    };
    for (const auto& c : cases)
    {
        // Set to something else first, so that the comparison shows the message was written in
        // this turn.
        juce::String error = "untouched";
        EXPECT_FALSE(processor->loadPresetJson(makePreset(effects::half, c.edit), error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        // The cases share one processor, so idle also shows that none of the earlier ones started
        // a build.
        EXPECT_EQ(processor->getStatus().kind, Status::idle) << c.name << ": no build was requested";
    }
    juce::String error;
    // A void var has no schemaVersion, so it is refused like a preset of another version.
    EXPECT_FALSE(processor->loadPresetJson(juce::var(), error));
    EXPECT_EQ(error, versionMessage);
}

TEST_F(PresetJsonTest, VersionsOneAndTwoLoadAlike)
{
    for (int version : {1, 2})
    {
        juce::String error = "untouched";
        // Each version gets a source of its own; with the same one, the second turn could pass on
        // what the first left behind.
        const auto preset = makePreset(version == 1 ? effects::half : effects::quarter,
                                       [version](auto& o) { o.setProperty("schemaVersion", version); });
        EXPECT_TRUE(load(preset, error)) << version;
        // A successful load leaves the caller's error text alone, so the return value is what
        // tells success from refusal.
        EXPECT_EQ(error, "untouched");
        EXPECT_EQ(processor->getStatus().kind, Status::ready) << version;
        EXPECT_EQ(processor->getSource(), version == 1 ? effects::half : effects::quarter);
    }
}

TEST_F(PresetJsonTest, EightKnobsAreClampedAndAppliedOtherCountsAreIgnored)
{
    juce::String error;
    // 1.7 becomes 1 and -0.2 becomes 0. All eight values are taken, also the six for knobs that
    // have no control in this effect.
    const auto eight =
        makePreset(effects::twoControls,
                   [](auto& o) {
                       o.setProperty("knobs", array({1.7, -0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8}));
                   });
    ASSERT_TRUE(load(eight, error));
    EXPECT_EQ(allKnobs(), (Knobs{1.0f, 0.0f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}));

    // One value short, so the whole list is ignored: no knob ends up at 0.9.
    const auto seven = makePreset(effects::twoControls,
                                  [](auto& o) {
                                      o.setProperty("knobs", array({0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9}));
                                  });
    ASSERT_TRUE(load(seven, error));
    // The two controls go to their defaults; the knobs without a control stay.
    EXPECT_EQ(allKnobs(), (Knobs{0.25f, 0.1f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}));

    const auto notAnArray = makePreset(effects::twoControls, [](auto& o)
                                       { o.setProperty("knobs", "0.9 0.9 0.9 0.9 0.9 0.9 0.9 0.9"); });
    // Knob 0 stands at its default of 0.25 after the last load, so it is moved away first;
    // otherwise finding 0.25 again would prove nothing.
    setKnob(0, 0.6f);
    ASSERT_TRUE(load(notAnArray, error));
    EXPECT_FLOAT_EQ(knobValue(0), 0.25f);
}

TEST_F(PresetJsonTest, WithoutAnIdentityTheNameComesFromThePresetOrTheLibrary)
{
    juce::String error;
    // Stands for words still being typed: the preset's request must go into the history and leave
    // this text as it is.
    processor->setRequest("my draft words");
    ASSERT_TRUE(load(makePreset(effects::half), error));
    auto id = identity();
    EXPECT_EQ(id.effectName, "Preset name");
    EXPECT_EQ(id.history, "a preset request");
    EXPECT_EQ(processor->getRequest(), "my draft words")
        << "the preset's words took the place of the musician's";
    EXPECT_TRUE(id.unsaved);
    EXPECT_EQ(id.presetId, "");
    EXPECT_EQ(id.category, "Delay");
    EXPECT_EQ(id.uses, juce::StringArray({"Vocals", "Guitar"}));
    EXPECT_EQ(id.baseSource, effects::half);
    EXPECT_FALSE(id.rebasePending);

    // Which name is found instead is left open; it must not be empty, nor the one left over from
    // the preset before.
    ASSERT_TRUE(load(makePreset(effects::quarter, [](auto& o) { o.removeProperty("name"); }), error));
    id = identity();
    EXPECT_TRUE(id.effectName.isNotEmpty());
    EXPECT_NE(id.effectName, "Preset name");
    EXPECT_TRUE(id.unsaved);
    EXPECT_TRUE(processor->hasUnsavedChanges());

    // Texts from a file are cut as the library cuts them; a name that is no text is no name.
    const auto huge = juce::String::repeatedString("x", 1000000);
    ASSERT_TRUE(
        load(makePreset(effects::half,
                        [&](auto& o)
                        {
                            o.setProperty("name", huge);
                            o.setProperty("category", huge);
                            o.setProperty("request", huge);
                            o.setProperty("uses", array({huge, juce::var(new juce::DynamicObject())}));
                        }),
             error));
    // Of a million characters, 80 are kept for the name, the category and each use, and 65536 for
    // the history. The object among the uses is no text and is dropped, so one use remains.
    id = identity();
    EXPECT_EQ(id.effectName, huge.substring(0, 80));
    EXPECT_EQ(id.category, huge.substring(0, 80));
    EXPECT_EQ(id.history.length(), 65536);
    EXPECT_EQ(id.uses, juce::StringArray(huge.substring(0, 80)));

    ASSERT_TRUE(
        load(makePreset(effects::quarter, [](auto& o) { o.setProperty("name", new juce::DynamicObject()); }),
             error));
    // JUCE turns an object var into text that starts with "Object"; a plain toString() would make
    // that the effect's name.
    EXPECT_FALSE(identity().effectName.startsWith("Object")) << identity().effectName;
    EXPECT_TRUE(identity().effectName.isNotEmpty());
}

TEST_F(PresetJsonTest, AGivenIdentityKeepsItsNameAndFillsInOnlyWhatThePresetHas)
{
    ZelvorinProcessor::Identity given;
    given.effectName = "Given name";
    given.presetId = "factory:given";
    given.category = "Reverb";
    given.uses.add("Pads");
    given.history = "given history";

    juce::String error;
    const auto preset =
        makePreset(effects::twoControls,
                   [](auto& o)
                   {
                       // The preset offers nothing usable for category and uses, so the given ones
                       // must survive. It does have a name and a request, and there the given name
                       // and history must win.
                       o.removeProperty("category");
                       o.setProperty("uses", "not an array");
                       o.setProperty("knobs", array({0.3, 0.4, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}));
                   });
    ASSERT_TRUE(load(preset, error, given));
    ASSERT_EQ(processor->getStatus().kind, Status::ready);

    const auto id = identity();
    EXPECT_EQ(id.effectName, "Given name");
    EXPECT_EQ(id.presetId, "factory:given");
    EXPECT_EQ(id.category, "Reverb");
    EXPECT_EQ(id.uses, juce::StringArray({"Pads"}));
    EXPECT_EQ(id.history, "given history");
    // Unlike a load without an identity, which counts as unsaved, this one belongs to a known
    // preset.
    EXPECT_FALSE(id.unsaved);
    // The build took its source and knobs as the new base.
    EXPECT_EQ(id.baseSource, effects::twoControls);
    EXPECT_EQ(id.baseKnobs, (Knobs{0.3f, 0.4f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_FALSE(processor->isModified());
    EXPECT_FALSE(processor->hasUnsavedChanges());

    // From 0.4 to 0.41: a hundredth of the range is enough to count as a change from the base
    // knobs.
    setKnob(1, 0.41f);
    EXPECT_TRUE(processor->isModified());
}

TEST_F(PresetJsonTest, APresetThatDoesNotBuildLeavesThePlayingEffect)
{
    ASSERT_EQ(build(effects::half, "playing").kind, Status::ready);
    const auto name = processor->getEffectName();
    juce::String error = "untouched";
    // True, because the preset itself is acceptable and a build was requested. The failure shows
    // up in the status, and the error text stays untouched.
    EXPECT_TRUE(load(makePreset(effects::doesNotCompile), error));
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(processor->getStatus().message,
              "This code didn't compile. Your previous effect is still playing.");
    EXPECT_EQ(processor->getSource(), effects::half);
    // The name must stay with the effect that still plays and not change to the one of the preset
    // that failed.
    EXPECT_EQ(processor->getEffectName(), name);
}

TEST_F(PresetJsonTest, ASavedPresetLoadsBackIntoAnotherProcessor)
{
    ASSERT_EQ(build(effects::twoControls, "round trip").kind, Status::ready);
    setKnob(0, 0.8f);
    setKnob(5, 0.2f);
    // Goes through JSON text, as a saved file would, so the knob values must come back from their
    // decimals as the same floats.
    const auto json = juce::JSON::parse(juce::JSON::toString(processor->currentPresetJson("Round trip")));
    // Read before the processor is replaced; afterwards allKnobs() would show the new one.
    const auto knobs = allKnobs();

    // The new processor is constructed before the old one is destroyed, so both exist for a
    // moment.
    processor = std::make_unique<ZelvorinProcessor>();
    processor->prepareToPlay(testRate, testBlock);
    juce::String error;
    ASSERT_TRUE(load(json, error));
    EXPECT_EQ(processor->getSource(), effects::twoControls);
    EXPECT_EQ(allKnobs(), knobs);
    EXPECT_EQ(identity().effectName, "Round trip");
    EXPECT_EQ(identity().history, "round trip");
}
} // namespace
