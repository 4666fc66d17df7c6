/*
 * Follows an effect from compiled source to processed audio. createInstance turns a CompiledEffect
 * into an EffectInstance, setControl and setTransport write into the zones of its controls, and
 * computeInstance reads those zones while it processes the channel buffers. Controls tagged for
 * transport become bindings and stay out of params, so control indices do not count them. An
 * instance also shares ownership of its compiled effect, which fixes the order in which the two
 * are destroyed.
 */
#include "EngineTestSupport.h"
#include "pipeline/EffectInstance.h"

#include <gtest/gtest.h>

#include <limits>

namespace zelvorin
{
namespace
{
struct ChannelCase
{
    const char* name;
    const char* source;
    std::int32_t engine;
    const char* error;
};

// Each source here compiles; the channel count is checked only when an instance is created. A
// refusal is a null instance plus a message that states the actual counts.
TEST(EffectInstanceTest, RefusesAnythingButTwoInTwoOut)
{
    const ChannelCase cases[] = {
        {"mono", "process = _;", engineCompiled,
         "The effect must have exactly 2 inputs and 2 outputs, but it has 1 in and 1 out. For a mono effect, "
         "use: "
         "process = par(i, 2, fx);"},
        {"mono on the interpreter", "process = _;", engineInterpreter,
         "The effect must have exactly 2 inputs and 2 outputs, but it has 1 in and 1 out. For a mono effect, "
         "use: "
         "process = par(i, 2, fx);"},
        {"one in, two out", "process = _ <: _, _;", engineCompiled,
         "The effect must have exactly 2 inputs and 2 outputs, but it has 1 in and 2 out. For a mono effect, "
         "use: "
         "process = par(i, 2, fx);"},
        {"two in, one out", "process = +;", engineCompiled,
         "The effect must have exactly 2 inputs and 2 outputs, but it has 2 in and 1 out. For a mono effect, "
         "use: "
         "process = par(i, 2, fx);"},
        {"a generator", "process = 0, 0;", engineCompiled,
         "The effect must have exactly 2 inputs and 2 outputs, but it has 0 in and 2 out. For a mono effect, "
         "use: "
         "process = par(i, 2, fx);"},
        {"four channels", "process = _, _, _, _;", engineCompiled,
         "The effect must have exactly 2 inputs and 2 outputs, but it has 4 in and 4 out. For a mono effect, "
         "use: "
         "process = par(i, 2, fx);"},
    };
    for (const auto& c : cases)
    {
        auto effect = test::compileOrFail(c.source, c.engine);
        // ASSERT leaves the test at once, since the next steps dereference the effect.
        ASSERT_NE(effect, nullptr) << c.name;
        std::string error;
        EXPECT_EQ(effect->createInstance(48000.0, error), nullptr) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(EffectInstanceTest, AnEffectWithoutControls)
{
    auto instance = test::instanceOrFail("process = _, _;");
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->params.empty());
    EXPECT_TRUE(instance->zones.empty());
    EXPECT_TRUE(instance->bindings.empty());
    // With no controls, each of these indices is past the end, and the calls must do nothing. The
    // transport calls likewise have no binding to write to.
    for (std::size_t index = 0; index < 8; ++index)
        instance->setControl(index, 1.0f);
    instance->setTransport({});
    instance->setTransportExtremes(1.0f);
}

TEST(EffectInstanceTest, ControlsWriteTheirZones)
{
    // libfaust lists the controls of a group by label, so the labels fix the order.
    auto instance =
        test::instanceOrFail("process = *(hslider(\"A gain\", 1, 0, 2, 0.5)), *(1 - checkbox(\"B mute\"))"
                             " : *(nentry(\"C mode [style:menu{'a':0;'b':1;'c':2}]\", 0, 0, 2, 1)), _;");
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->params.size(), 3u);
    EXPECT_EQ(instance->params[2].label, "C mode");
    EXPECT_EQ(*instance->zones[0], 1.0f) << "started at the default";

    // setControl takes a position from 0 to 1, not a value in the control's own range. Here 0.33 *
    // 2 = 0.66, which is 1.32 steps of 0.5 and rounds to one step.
    instance->setControl(0, 0.33f);
    EXPECT_EQ(*instance->zones[0], 0.5f) << "0.66 snapped to the step grid";
    instance->setControl(1, 0.6f);
    EXPECT_EQ(*instance->zones[1], 1.0f);
    // On a menu of three, 0.75 * 2 = 1.5 rounds up to the last item.
    instance->setControl(2, 0.75f);
    EXPECT_EQ(*instance->zones[2], 2.0f);

    instance->setControl(7, 0.0f);
    EXPECT_EQ(*instance->zones[0], 0.5f) << "an index past the controls is ignored";

    // The mute must be off again, or the right channel would be multiplied by 1 - 1 = 0.
    instance->setControl(1, 0.0f);
    std::vector<float> left(64, 1.0f), right(64, 1.0f);
    float* channels[] = {left.data(), right.data()};
    // The same buffers serve as input and output, so the effect works in place. The comma binds
    // tighter than the colon in Faust: the left channel passes through gain and then mode, the
    // right one only through the mute.
    instance->computeInstance(channels, channels, 64);
    EXPECT_FLOAT_EQ(left[10], 1.0f) << "gain 0.5 times mode 2";
    EXPECT_FLOAT_EQ(right[10], 1.0f);

    // Starting again at another sample rate discards the control values, so a caller that wants to
    // keep them has to set them again afterwards.
    instance->initInstance(44100.0);
    EXPECT_EQ(*instance->zones[0], 1.0f) << "init restores the defaults";
}

TEST(EffectInstanceTest, TransportValuesAreClampedIntoTheirRanges)
{
    auto instance = test::instanceOrFail(R"(
bpm = hslider("Tempo [zvn:bpm]", 120, 60, 200, 0.01);
beat = hslider("Beat [zvn:beat]", 0, 0, 48, 0.001);
barbeat = hslider("Bar beat [zvn:barbeat]", 0, 0, 16, 0.001);
barlength = hslider("Bar length [zvn:barlength]", 4, 1, 16, 0.001);
playing = checkbox("Playing [zvn:playing]");
process = *(bpm + beat + barbeat + barlength + playing), _;
)");
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->bindings.size(), 5u);
    EXPECT_TRUE(instance->params.empty());

    TransportInfo transport;
    transport.bpm = 240.0;
    transport.ppq = 100.5;
    transport.barStart = 99.0;
    transport.numerator = 6;
    transport.denominator = 8;
    transport.playing = true;
    // The beat wraps at 48: 100.5 - 2 * 48 = 4.5. The position in the bar is 100.5 - 99 = 1.5, and
    // the bar length is counted in quarter notes: 6 * 4 / 8 = 3.
    instance->setTransport(transport);

    // Looks a zone up by its key, so the checks do not depend on the order of the bindings. A
    // missing key records a failure and returns NaN, which equals no expected value.
    const auto zoneOf = [&](TransportKey key)
    {
        for (const auto& binding : instance->bindings)
            if (binding.kind == key)
                return *binding.zone;
        ADD_FAILURE() << "no binding " << static_cast<int>(key);
        return std::numeric_limits<float>::quiet_NaN();
    };
    EXPECT_FLOAT_EQ(zoneOf(TransportKey::bpm), 200.0f) << "240 clamped to the slider";
    EXPECT_FLOAT_EQ(zoneOf(TransportKey::beat), 4.5f);
    EXPECT_FLOAT_EQ(zoneOf(TransportKey::barbeat), 1.5f);
    EXPECT_FLOAT_EQ(zoneOf(TransportKey::barlength), 3.0f);
    EXPECT_FLOAT_EQ(zoneOf(TransportKey::playing), 1.0f);

    // One call carries an unusable tempo and a changed playing flag: the tempo keeps the 200 from
    // the call before, while the flag is still written.
    transport.bpm = std::numeric_limits<double>::quiet_NaN();
    transport.playing = false;
    instance->setTransport(transport);
    EXPECT_FLOAT_EQ(zoneOf(TransportKey::bpm), 200.0f) << "a NaN tempo leaves the zone alone";
    EXPECT_FLOAT_EQ(zoneOf(TransportKey::playing), 0.0f);

    // 0 sends each binding to the bottom of its own range and 1 to the top, so the bar length goes
    // to 1, not to 0.
    instance->setTransportExtremes(0.0f);
    EXPECT_FLOAT_EQ(zoneOf(TransportKey::bpm), 60.0f);
    EXPECT_FLOAT_EQ(zoneOf(TransportKey::barlength), 1.0f);
    EXPECT_FLOAT_EQ(zoneOf(TransportKey::playing), 0.0f);
    instance->setTransportExtremes(1.0f);
    EXPECT_FLOAT_EQ(zoneOf(TransportKey::bpm), 200.0f);
    EXPECT_FLOAT_EQ(zoneOf(TransportKey::beat), 48.0f);
    EXPECT_FLOAT_EQ(zoneOf(TransportKey::playing), 1.0f);
}

TEST(EffectInstanceTest, TheInstanceKeepsItsCompiledEffectAlive)
{
    auto effect = test::compileOrFail("process = *(0.25), *(0.25);");
    ASSERT_NE(effect, nullptr);
    std::string error;
    auto instance = effect->createInstance(48000.0, error);
    ASSERT_NE(instance, nullptr) << error;
    effect.reset();
    // With the local reference gone, the instance holds the only one, and processing below must
    // still work.
    EXPECT_EQ(instance->effect.use_count(), 1);

    std::vector<float> left(32, 1.0f), right(32, 2.0f);
    float* channels[] = {left.data(), right.data()};
    instance->computeInstance(channels, channels, 32);
    EXPECT_FLOAT_EQ(left[31], 0.25f);
    EXPECT_FLOAT_EQ(right[31], 0.5f);

    // The mutex is recursive, so cleanup that locks it again on this thread cannot deadlock. The
    // reset has to be explicit: locals are destroyed in reverse order, so at the end of the scope
    // the lock would be released before the instance went.
    std::lock_guard<std::recursive_mutex> lock(compileMutex());
    instance.reset(); // the instance, then its factory, under a lock already held
}

TEST(EffectInstanceTest, EngineNames)
{
    EXPECT_EQ(engineName(engineCompiled), "Compiled");
    EXPECT_EQ(engineName(engineInterpreter), "Interpreter");
    EXPECT_EQ(engineName(engineAuto), "Auto");
    // An unknown number is named Auto, although compileEffect runs an unknown number such as 7 on
    // the interpreter.
    EXPECT_EQ(engineName(-3), "Auto");
}
} // namespace
} // namespace zelvorin
