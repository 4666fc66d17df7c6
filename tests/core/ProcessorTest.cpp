// The processor as a host meets it: parameters, buses, transport and the idle state.
#include "core/ZelvorinProcessor.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// Asks a processor the questions a host would ask and feeds it bus layouts, play heads and audio
// blocks. JUCE has to be initialised before the processor is constructed, and each test gets a new
// one. No effect is built here, so knob texts are plain numbers and audio must pass unchanged.
// Only the audio test calls prepareToPlay; everything else has to work on an unprepared processor.
// The transport cases create their own processor each, so that values taken from one play head
// can't leak into the next case.
class ProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zelvorin::test::ensureJuceInitialised();
        processor = std::make_unique<ZelvorinProcessor>();
    }

    std::unique_ptr<ZelvorinProcessor> processor;
};

TEST_F(ProcessorTest, DeclaresEightMacrosAndABypass)
{
    const auto& params = processor->getParameters();
    // Stops the test on a wrong count, because the code below indexes up to position 8.
    ASSERT_EQ(params.size(), 9);
    for (int i = 0; i < 8; ++i)
    {
        auto* knob = dynamic_cast<juce::AudioParameterFloat*>(params[i]);
        ASSERT_NE(knob, nullptr) << i;
        // Ids and names count from one while positions count from zero. The same ids mark the
        // knobs in the saved state, so renaming one would break the restoring of older states.
        EXPECT_EQ(knob->getParameterID(), "knob" + juce::String(i + 1));
        EXPECT_EQ(knob->getName(100), "Macro " + juce::String(i + 1));
        EXPECT_EQ(knob->getVersionHint(), 1);
        EXPECT_FLOAT_EQ(knob->range.start, 0.0f);
        EXPECT_FLOAT_EQ(knob->range.end, 1.0f);
        EXPECT_FLOAT_EQ(knob->get(), 0.5f);
        // Called through the base class because AudioParameterFloat makes its override private.
        // The value is normalised, which is the same number here because the range is 0 to 1.
        EXPECT_FLOAT_EQ(static_cast<juce::AudioProcessorParameter*>(knob)->getDefaultValue(), 0.5f);
        EXPECT_TRUE(knob->isAutomatable());
        EXPECT_EQ(knob->getLabel(), "");
    }
    auto* bypass = dynamic_cast<juce::AudioParameterBool*>(params[8]);
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(bypass->getParameterID(), "bypass");
    EXPECT_EQ(bypass->getName(100), "Bypass");
    EXPECT_FALSE(bypass->get());
    // Has to be the very parameter from the list, so that the host's own bypass control and the
    // automated parameter are one thing.
    EXPECT_EQ(processor->getBypassParameter(), bypass);
}

TEST_F(ProcessorTest, ReportsItsIdentityAndStartsIdle)
{
    EXPECT_EQ(processor->getName(), "Zelvorin");
    EXPECT_DOUBLE_EQ(processor->getTailLengthSeconds(), 10.0);
    EXPECT_FALSE(processor->acceptsMidi());
    EXPECT_FALSE(processor->producesMidi());
    EXPECT_EQ(processor->getNumPrograms(), 1);
    EXPECT_EQ(processor->getCurrentProgram(), 0);
    EXPECT_TRUE(processor->getProgramName(0).isNotEmpty());

    const auto status = processor->getStatus();
    EXPECT_EQ(status.kind, 0);
    EXPECT_EQ(status.message, "Describe an effect to get started.");
    EXPECT_EQ(status.details,
              "Describe a sound, press Copy prompt and paste it into your chat. Then copy the "
              "whole reply and press Paste reply. Every effect is checked and tested before you "
              "hear it.");
    EXPECT_EQ(status.engineName, "Compiled");
    EXPECT_TRUE(status.params.empty());
    EXPECT_FALSE(status.lastBuildFailed);
}

TEST_F(ProcessorTest, KnobTextsShowTwoDecimalsWithoutAnEffect)
{
    // Without an effect the knob's own value is shown, padded to two places: 0.5 reads "0.50".
    EXPECT_EQ(processor->getParameters()[2]->getText(0.25f, 0), "0.25");
    EXPECT_EQ(processor->getParameters()[0]->getText(0.5f, 0), "0.50");
}

TEST_F(ProcessorTest, AcceptsMatchingMonoOrStereoBusesOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        Set input, output;
        bool accepted;
    };
    // Matching channel counts alone don't make a layout valid: 5.1 on both sides and no buses at
    // all match too, and both are refused.
    const Case cases[] = {
        {"stereo in and out", Set::stereo(), Set::stereo(), true},
        {"mono in and out", Set::mono(), Set::mono(), true},
        {"mono in, stereo out", Set::mono(), Set::stereo(), false},
        {"stereo in, mono out", Set::stereo(), Set::mono(), false},
        {"no input, stereo out", Set::disabled(), Set::stereo(), false},
        {"no buses", Set::disabled(), Set::disabled(), false},
        {"5.1 in and out", Set::create5point1(), Set::create5point1(), false},
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.input);
        layout.outputBuses.add(c.output);
        EXPECT_EQ(processor->isBusesLayoutSupported(layout), c.accepted) << c.name;
    }
}

// A play head that reports whatever the test sets.
struct FakePlayHead : juce::AudioPlayHead
{
    // Empty until a test sets it, which stands for a host that has a play head but no position to
    // report.
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

TEST_F(ProcessorTest, TakesOnlyWhatTheHostReallyReports)
{
    using Position = juce::AudioPlayHead::PositionInfo;
    struct Case
    {
        const char* name;
        std::function<Position()> position;
        double bpm, ppq, barStart;
        int numerator, denominator;
        bool playing;
    };
    // A field the position leaves unset is expected at its starting value: 120 bpm, 4/4, and zero
    // for both ppq and bar start.
    const Case cases[] = {
        {"tempo 0 keeps 120",
         []
         {
             Position p;
             p.setBpm(0.0);
             p.setIsPlaying(true);
             return p;
         },
         120.0, 0.0, 0.0, 4, 4, true},
        {"7/8 is taken, tempo too",
         []
         {
             Position p;
             p.setBpm(98.5);
             p.setTimeSignature(juce::AudioPlayHead::TimeSignature{7, 8});
             p.setIsPlaying(true);
             return p;
         },
         98.5, 0.0, 0.0, 7, 8, true},
        {"0/4 is ignored",
         []
         {
             // A numerator of 0 discards the signature as a whole, so the expected result stays
             // 4/4.
             Position p;
             p.setTimeSignature(juce::AudioPlayHead::TimeSignature{0, 4});
             p.setIsPlaying(true);
             return p;
         },
         120.0, 0.0, 0.0, 4, 4, true},
        {"ppq without a bar start keeps the bar start",
         []
         {
             // The bar start isn't worked out from the position. In 4/4 a ppq of 13.5 would put it
             // at 12, but the host didn't say so and it stays at 0.
             Position p;
             p.setPpqPosition(13.5);
             p.setIsPlaying(true);
             return p;
         },
         120.0, 13.5, 0.0, 4, 4, true},
        {"ppq with a bar start",
         []
         {
             Position p;
             p.setPpqPosition(13.5);
             p.setPpqPositionOfLastBarStart(12.0);
             p.setIsPlaying(true);
             return p;
         },
         120.0, 13.5, 12.0, 4, 4, true},
        {"no playing flag means stopped", [] { return Position(); }, 120.0, 0.0, 0.0, 4, 4, false},
    };

    for (const auto& c : cases)
    {
        ZelvorinProcessor fresh;
        FakePlayHead playHead;
        playHead.position = c.position();
        fresh.setPlayHead(&playHead);
        const auto transport = fresh.readPlayHead();
        EXPECT_DOUBLE_EQ(transport.bpm, c.bpm) << c.name;
        EXPECT_DOUBLE_EQ(transport.ppq, c.ppq) << c.name;
        EXPECT_DOUBLE_EQ(transport.barStart, c.barStart) << c.name;
        EXPECT_EQ(transport.numerator, c.numerator) << c.name;
        EXPECT_EQ(transport.denominator, c.denominator) << c.name;
        EXPECT_EQ(transport.playing, c.playing) << c.name;
        // Reading the play head also publishes the playing flag in this atomic, which has to agree
        // with the returned transport.
        EXPECT_EQ(fresh.hostPlaying.load(), c.playing) << c.name;
        // The play head was declared last and is destroyed first, so the processor must let go of
        // it before the end of the loop body.
        fresh.setPlayHead(nullptr);
    }
}

TEST_F(ProcessorTest, WithoutPositionOrPlayHeadTheTransportStaysAtItsStart)
{
    FakePlayHead silent;
    for (juce::AudioPlayHead* playHead :
         {static_cast<juce::AudioPlayHead*>(nullptr), static_cast<juce::AudioPlayHead*>(&silent)})
    {
        processor->setPlayHead(playHead);
        const auto transport = processor->readPlayHead();
        EXPECT_DOUBLE_EQ(transport.bpm, 120.0);
        EXPECT_EQ(transport.numerator, 4);
        EXPECT_EQ(transport.denominator, 4);
        // With no position at all the transport counts as playing. This differs from a position
        // that lacks the playing flag, which means stopped.
        EXPECT_TRUE(transport.playing);
    }
    // The silent play head ends with this test body, while the processor lives on in the fixture.
    processor->setPlayHead(nullptr);
}

TEST_F(ProcessorTest, PassesAudioThroughAndSurvivesEmptyBlocks)
{
    processor->prepareToPlay(48000.0, 256);
    juce::MidiBuffer midi;

    // This buffer claims 256 samples but has no channels, and the next has channels but no
    // samples. Neither may crash or count as audio.
    juce::AudioBuffer<float> empty(0, 256);
    processor->processBlock(empty, midi);
    juce::AudioBuffer<float> noSamples(2, 0);
    processor->processBlock(noSamples, midi);

    juce::AudioBuffer<float> buffer(2, 256);
    for (int i = 0; i < 256; ++i)
    {
        // Different signals on the two channels, so swapped or merged channels would be noticed.
        buffer.setSample(0, i, std::sin(0.05f * (float)i));
        buffer.setSample(1, i, -0.25f);
    }
    // Processing happens in place, so the input has to be copied beforehand. The comparison below
    // is exact, with no tolerance for rounding.
    juce::AudioBuffer<float> dry(buffer);
    processor->processBlock(buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(buffer.getSample(c, i), dry.getSample(c, i));
    // Only the last block counts. Had the buffer without channels been counted as well, this would
    // be 512.
    EXPECT_EQ(processor->scopeRing.writeCount.load(), 256u);
}
} // namespace
