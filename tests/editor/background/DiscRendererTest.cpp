#include "editor/background/DiscRenderer.h"
#include "editor/background/DiscShaders.h"
#include "editor/background/StillBackground.h"
#include "editor/background/DiscRendererTestSupport.h"

#include "core/Theme.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <thread>
#include <utility>

using namespace zelvorin::test;

namespace
{
#define SKIP_WITHOUT_DISPLAY()                                                                               \
    if (!hasDisplay())                                                                                       \
    GTEST_SKIP() << "needs a display (run under xvfb-run)"

int channelDistance(juce::Colour a, juce::Colour b)
{
    return std::max({std::abs((int)a.getRed() - (int)b.getRed()),
                     std::abs((int)a.getGreen() - (int)b.getGreen()),
                     std::abs((int)a.getBlue() - (int)b.getBlue())});
}

// Distinct colours on a 40 x 40 grid (quantised to 16 levels), and the brightest channel seen.
struct Variety
{
    int colours = 0;
    int brightest = 0;
};

Variety varietyOf(const juce::Image& image)
{
    std::set<int> seen;
    Variety v;
    for (int gy = 0; gy < 40; ++gy)
        for (int gx = 0; gx < 40; ++gx)
        {
            const auto c = image.getPixelAt(gx * image.getWidth() / 40, gy * image.getHeight() / 40);
            seen.insert((c.getRed() / 16) << 8 | (c.getGreen() / 16) << 4 | (c.getBlue() / 16));
            v.brightest = std::max({v.brightest, (int)c.getRed(), (int)c.getGreen(), (int)c.getBlue()});
        }
    v.colours = (int)seen.size();
    return v;
}

bool differs(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return true;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return true;
    return false;
}

// The average colour of the 21 x 21 pixels around a point: the dither and grain averaged out.
juce::Colour averageAround(const juce::Image& image, int x, int y)
{
    int sum[3] = {};
    for (int dy = -10; dy <= 10; ++dy)
        for (int dx = -10; dx <= 10; ++dx)
        {
            const auto c = image.getPixelAt(x + dx, y + dy);
            sum[0] += c.getRed();
            sum[1] += c.getGreen();
            sum[2] += c.getBlue();
        }
    return juce::Colour((juce::uint8)juce::roundToInt(sum[0] / 441.0),
                        (juce::uint8)juce::roundToInt(sum[1] / 441.0),
                        (juce::uint8)juce::roundToInt(sum[2] / 441.0));
}

// The frames of glow, droplet and halo for the still record at 1000 x 640,
// row by row at y 110, 320, 530 and x 100, 300, 500, 700, 900: the glows warm
// on the left and cool on the right, the droplet's dark room with the lit
// drop in the middle, the halo's warm ring over its blue foot.
const std::array<std::array<juce::uint32, 15>, 4> stillRecordColours{{
    {0xFFFDD6CB, 0xFFFCB69E, 0xFFFBCEAE, 0xFFF1DCC4, 0xFFDFCDD8, 0xFFFBE2DF, 0xFFF4BCB6, 0xFFF4D1C7,
     0xFFF6DACB, 0xFFF3C3CD, 0xFFFBF8FC, 0xFFE5CEEB, 0xFFEADDF4, 0xFFFBF7FB, 0xFFFDF9FC},
    {0xFF100911, 0xFF65465C, 0xFF512D48, 0xFF4D223A, 0xFF140D19, 0xFF110A12, 0xFF201220, 0xFF5A2E35,
     0xFF25162A, 0xFF181020, 0xFF0C080E, 0xFF160D18, 0xFF1D1221, 0xFF1B1122, 0xFF120D1B},
    {},
    {0xFFFEDD9C, 0xFFFFE18C, 0xFFFEECB5, 0xFFFFE088, 0xFFFEDEA0, 0xFFFF8750, 0xFFFEF1DF, 0xFFFEFAEA,
     0xFFFEF3E1, 0xFFFF8751, 0xFFEC9FD4, 0xFFD0C3F7, 0xFFF8EEFF, 0xFFD2C5F7, 0xFFEC9ED4},
}};
} // namespace

TEST(DiscState, EqualityComparesEveryFieldExactly)
{
    struct Case
    {
        const char* what;
        std::function<void(DiscState&)> change;
    };

    const std::vector<Case> cases{
        {"time", [](DiscState& s) { s.time += 0.001f; }},
        {"intro", [](DiscState& s) { s.intro = 0.5f; }},
        {"low", [](DiscState& s) { s.low = 0.1f; }},
        {"mid", [](DiscState& s) { s.mid = 0.1f; }},
        {"high", [](DiscState& s) { s.high = 0.1f; }},
        {"level", [](DiscState& s) { s.level = 0.1f; }},
        {"kick", [](DiscState& s) { s.kick = 0.1f; }},
        {"busy", [](DiscState& s) { s.busy = 0.1f; }},
        {"spin", [](DiscState& s) { s.spin = 0.1f; }},
        {"first band", [](DiscState& s) { s.spec[0] = 0.1f; }},
        {"last band", [](DiscState& s) { s.spec[63] = 0.1f; }},
        {"theme", [](DiscState& s) { s.theme = 1; }},
    };

    EXPECT_TRUE(DiscState{} == DiscState{});

    for (const auto& c : cases)
    {
        DiscState changed;
        c.change(changed);
        EXPECT_TRUE(changed != DiscState{}) << c.what;
    }

    // A record holding a NaN is never taken for an unchanged one.
    DiscState withNaN;
    withNaN.level = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(withNaN == withNaN);
}

TEST(DiscState, DefaultsAndStillRecord)
{
    const DiscState defaults;
    EXPECT_EQ(defaults.time, 0.0f);
    EXPECT_EQ(defaults.intro, 1.0f);
    EXPECT_EQ(defaults.spin, 0.0f);
    EXPECT_EQ(defaults.theme, 2);
    for (float band : defaults.spec)
        EXPECT_EQ(band, 0.0f);

    const auto still = makeStillDiscState(0.25f, 3);
    DiscState expected;
    expected.time = 2.0f;
    expected.intro = 0.25f;
    expected.spin = 0.6f;
    expected.theme = 3;
    EXPECT_TRUE(still == expected);
}

TEST(DiscShaders, NoIdentifierIsMangledByTheTranslationForNewerContexts)
{
    // JUCE replaces these words anywhere in the text; each may appear only as the keyword itself.
    for (int theme = 0; theme < 4; ++theme)
    {
        const auto text = getDiscFragmentShader(theme);
        EXPECT_FALSE(text.contains("attribute")) << theme;
        EXPECT_FALSE(text.contains("varying")) << theme;
        EXPECT_FALSE(text.contains("texture2D")) << theme;
        EXPECT_EQ(text.indexOf("gl_FragColor"), text.lastIndexOf("gl_FragColor")) << theme;
    }
    EXPECT_EQ(juce::String(getDiscVertexShader()).indexOf("attribute"),
              juce::String(getDiscVertexShader()).lastIndexOf("attribute"));
}

// Every field of record n holds n, and even records are the disc's, odd ones
// the halo's: the renderer draws each frame from a copy of the newest record,
// and the uniforms it hands the GPU show whether that copy was torn between
// two hand-overs from two threads.
TEST(DiscRendererState, HandOverIsNeverTornUnderConcurrentUpdates)
{
    SKIP_WITHOUT_DISPLAY();

    struct UniformReader : CapturingRenderer::FrameWatcher
    {
        void afterFrame() override
        {
            using namespace juce::gl;
            GLint program = 0;
            glGetIntegerv(GL_CURRENT_PROGRAM, &program);
            if (program == 0)
                return;

            std::vector<juce::String> names{"uTime",  "uIntro", "uLow",  "uMid", "uHigh",
                                            "uLevel", "uKick",  "uBusy", "uSpin"};
            for (int i = 0; i < DiscState::numBands; ++i)
                names.push_back("uSpec[" + juce::String(i) + "]");

            std::vector<float> values;
            for (const auto& name : names)
                if (const auto location = glGetUniformLocation((GLuint)program, name.toRawUTF8());
                    location >= 0)
                {
                    GLfloat value = 0.0f;
                    glGetUniformfv((GLuint)program, location, &value);
                    values.push_back(value);
                }

            const bool usesSpectrum = glGetUniformLocation((GLuint)program, "uSpec[0]") >= 0;
            bool same = values.size() >= 5 && (((int)values[0] % 2 == 0) == usesSpectrum);
            for (float value : values)
                same = same && value == values[0];

            torn += same ? 0 : 1;
            ++frames;
        }

        std::atomic<int> frames{0}, torn{0};
    };

    UniformReader reader;
    GlWindow window;
    ASSERT_TRUE(window.waitUntilReady());
    window.component.setSize(100, 64);
    window.renderer.setRenderScale(1.0f); // drawn straight into the window with the theme's own program

    DiscState first;
    first.intro = 0.0f;
    first.theme = 2;
    window.renderer.setState(first);
    window.renderer.watch(&reader);

    std::atomic<bool> stop{false};
    auto writer = [&](int offset)
    {
        for (int n = offset; !stop.load(); n += 2)
        {
            DiscState s;
            const auto v = (float)(n % 100000);
            s.time = s.intro = s.low = s.mid = s.high = s.level = s.kick = s.busy = s.spin = v;
            s.spec.fill(v);
            s.theme = 2 + n % 2;
            window.renderer.setState(s);
        }
    };

    std::thread a(writer, 0), b(writer, 1);
    window.context.setContinuousRepainting(true);
    const auto end = juce::Time::getMillisecondCounter() + 60000;
    while (reader.frames.load() < 400 && juce::Time::getMillisecondCounter() < end)
        runMessageLoopFor(10);
    window.context.setContinuousRepainting(false);
    stop.store(true);
    a.join();
    b.join();
    window.renderer.watch(nullptr);

    EXPECT_GE(reader.frames.load(), 400);
    EXPECT_EQ(reader.torn.load(), 0) << "of " << reader.frames.load() << " frames";
}

TEST(DiscRendererState, NotReadyWithoutAContext)
{
    juce::OpenGLContext context;
    DiscRenderer renderer(context);
    EXPECT_FALSE(renderer.isReady());
    EXPECT_TRUE(renderer.getShaderLog().isEmpty());
}

TEST(DiscRendererGl, OpenGlIsAvailableOnTheVirtualDisplayButNotWithoutGlx)
{
    SKIP_WITHOUT_DISPLAY();
    EXPECT_TRUE(isOpenGLAvailable());

    DisplayWithoutGlx display;
    if (display.name.empty())
        GTEST_SKIP() << "Xvfb could not be started";

    const juce::String previous = std::getenv("DISPLAY");
    ::setenv("DISPLAY", display.name.c_str(), 1);
    const bool available = isOpenGLAvailable();
    ::setenv("DISPLAY", previous.toRawUTF8(), 1);
    EXPECT_FALSE(available) << display.name;
}

TEST(DiscRendererGl, EveryThemeBuildsOnThisMachine)
{
    SKIP_WITHOUT_DISPLAY();
    GlWindow window;
    ASSERT_TRUE(window.waitUntilReady()) << window.renderer.getShaderLog();
    EXPECT_TRUE(window.renderer.getShaderLog().isEmpty()) << window.renderer.getShaderLog();

    for (int theme = 0; theme < 4; ++theme)
    {
        DiscState state;
        state.theme = theme;
        window.renderer.setState(state);
        EXPECT_TRUE(window.renderer.isReady()) << themeKeys[theme];
    }
}

TEST(DiscRendererGl, EachThemeDrawsItsBackground)
{
    SKIP_WITHOUT_DISPLAY();
    GlWindow window;
    ASSERT_TRUE(window.waitUntilReady()) << window.renderer.getShaderLog();
    window.renderer.setRenderScale(1.0f);

    for (int theme = 0; theme < 4; ++theme)
    {
        const auto frame = window.capture(livelyState(theme));
        ASSERT_TRUE(frame.isValid()) << themeKeys[theme];
        EXPECT_EQ(frame.getWidth(), 1000);
        EXPECT_EQ(frame.getHeight(), 640);
        saveSnapshot(frame, juce::String("background-") + themeKeys[theme]);

        const auto variety = varietyOf(frame);
        EXPECT_GT(variety.colours, 12) << themeKeys[theme] << ": not a flat frame";
        EXPECT_GT(variety.brightest, 150) << themeKeys[theme] << ": not a black frame";

        // The other themes' still pictures are only likenesses, so their
        // frames of the still record are held to the colours they were seen
        // and checked with: 21 x 21 averages on a grid of 5 x 3 points.
        if (theme != 2)
        {
            const auto still = window.capture(makeStillDiscState(1.0f, theme));
            ASSERT_TRUE(still.isValid()) << themeKeys[theme];
            saveSnapshot(still, juce::String("background-") + themeKeys[theme] + "-still");
            const auto& expected = stillRecordColours[theme];
            int point = 0;
            for (int y : {110, 320, 530})
                for (int x : {100, 300, 500, 700, 900})
                {
                    const auto seen = averageAround(still, x, y);
                    EXPECT_LE(channelDistance(seen, juce::Colour(expected[(size_t)point++])), 4)
                        << themeKeys[theme] << " at " << x << ", " << y << ": "
                        << seen.toDisplayString(false);
                }
        }

        // The small emblem of the reveal's start.
        auto emblemState = livelyState(theme);
        emblemState.intro = 0.0f;
        const auto emblem = window.capture(emblemState);
        ASSERT_TRUE(emblem.isValid());
        saveSnapshot(emblem, juce::String("background-") + themeKeys[theme] + "-emblem");
        // 0.085 of the height left of the emblem's centre, 0.05 of the height above the window's.
        const auto corner = emblem.getPixelAt(20, 20);
        const auto centre = emblem.getPixelAt(500 - 54, 320 - 32);
        EXPECT_GT(channelDistance(corner, centre), 10)
            << themeKeys[theme] << ": the emblem sits above the centre";
    }
}

TEST(DiscRendererGl, StillFrameMatchesTheSoftwarePicture)
{
    SKIP_WITHOUT_DISPLAY();
    GlWindow window;
    ASSERT_TRUE(window.waitUntilReady()) << window.renderer.getShaderLog();
    window.renderer.setRenderScale(1.0f);
    window.renderer.setStill(true);

    const auto state = makeStillDiscState(1.0f, 2);
    const auto gpu = window.capture(state);
    ASSERT_TRUE(gpu.isValid());
    const auto cpu = renderDiscImage(gpu.getWidth(), gpu.getHeight(), state);
    saveSnapshot(gpu, "background-disc-still");

    // The GPU adds a dither of one level; the fine grooves (sin 720 r) turn by
    // about a radian per pixel, so the two sides' float rounding of r shows as
    // a few levels; and a point on a sharp edge of a mark or spectrum line may
    // fall on either side of it. Everything else agrees.
    int points = 0, close = 0;
    for (int y = 5; y < gpu.getHeight(); y += 13)
        for (int x = 5; x < gpu.getWidth(); x += 17)
        {
            ++points;
            close += channelDistance(gpu.getPixelAt(x, y), cpu.getPixelAt(x, y)) <= 8 ? 1 : 0;
        }
    EXPECT_GE(close * 100, points * 95) << close << " of " << points;
    EXPECT_LE(channelDistance(gpu.getPixelAt(0, 0), juce::Colour(251, 251, 254)), 1);
}

// Still mode keeps the last frame: an unchanged record costs only its copy to
// the window, counted here as the primitives each frame sends to the GPU.
TEST(DiscRendererGl, StillModeRedrawsOnlyForAChangedRecord)
{
    SKIP_WITHOUT_DISPLAY();

    struct PrimitiveCounter : CapturingRenderer::FrameWatcher
    {
        void beforeFrame() override
        {
            using namespace juce::gl;
            if (query == 0)
                glGenQueries(1, &query);
            glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        }

        void afterFrame() override
        {
            using namespace juce::gl;
            glEndQuery(GL_PRIMITIVES_GENERATED);
            GLuint count = 0;
            glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
            const std::lock_guard<std::mutex> lock(countsLock);
            counts.push_back((int)count);
        }

        // The counts of the frames drawn since the last call.
        std::vector<int> take()
        {
            const std::lock_guard<std::mutex> lock(countsLock);
            return std::exchange(counts, {});
        }

        GLuint query = 0;
        std::mutex countsLock;
        std::vector<int> counts;
    };

    PrimitiveCounter counter;
    GlWindow window;
    ASSERT_TRUE(window.waitUntilReady());
    window.renderer.setStill(true);

    auto state = makeStillDiscState(1.0f, 2);
    const auto first = window.capture(state);
    window.renderer.watch(&counter);

    const auto again = window.capture(state);
    const auto unchanged = counter.take();
    ASSERT_TRUE(first.isValid() && again.isValid());
    ASSERT_GE(unchanged.size(), 2u);
    const int copyOnly = unchanged.front();
    for (int count : unchanged)
        EXPECT_EQ(count, copyOnly) << "an unchanged record draws nothing but the copy";
    EXPECT_FALSE(differs(first, again)) << "an unchanged record shows the same picture";

    // A changed record is drawn once, its full-screen triangle more than the copy.
    const auto drawnOnce = [copyOnly](const std::vector<int>& counts)
    {
        int redrawn = 0, copied = 0;
        for (int count : counts)
        {
            redrawn += count == copyOnly + 1 ? 1 : 0;
            copied += count == copyOnly ? 1 : 0;
        }
        return redrawn == 1 && redrawn + copied == (int)counts.size();
    };

    state.spec[52] = 1.0f; // on the rim's visible upper left
    const auto oneBand = window.capture(state);
    const auto afterBand = counter.take();
    EXPECT_TRUE(drawnOnce(afterBand))
        << "one changed band redraws, once: " << ::testing::PrintToString(afterBand);
    EXPECT_TRUE(differs(first, oneBand)) << "one changed band redraws";

    state.theme = 3;
    const auto halo = window.capture(state);
    const auto afterTheme = counter.take();
    EXPECT_TRUE(drawnOnce(afterTheme))
        << "a changed theme redraws, once: " << ::testing::PrintToString(afterTheme);
    EXPECT_TRUE(differs(oneBand, halo)) << "a changed theme redraws";
    window.renderer.watch(nullptr);
}

TEST(DiscRendererGl, ReducedResolutionCoversTheWholeWindow)
{
    SKIP_WITHOUT_DISPLAY();
    GlWindow window;
    ASSERT_TRUE(window.waitUntilReady());

    for (float scale : {0.5f, 0.25f})
    {
        window.renderer.setRenderScale(scale);
        const auto frame = window.capture(livelyState(2));
        ASSERT_TRUE(frame.isValid());
        EXPECT_EQ(frame.getWidth(), 1000);
        EXPECT_GT(varietyOf(frame).colours, 12) << scale;
        // The disc (right of and below the centre) is stretched over the window, not drawn into a corner.
        EXPECT_GT(channelDistance(frame.getPixelAt(20, 20), frame.getPixelAt(450, 150)), 10) << scale;
    }

    // A window of one pixel renders into a one-pixel framebuffer.
    window.component.setSize(1, 1);
    window.renderer.setRenderScale(0.25f);
    const auto tiny = window.capture(makeStillDiscState(1.0f, 2));
    ASSERT_TRUE(tiny.isValid());
    EXPECT_EQ(tiny.getWidth(), 1);
    const auto expected = discColour(0.0f, 0.0f, 1.0f, makeStillDiscState(1.0f, 2));
    EXPECT_LE(channelDistance(tiny.getPixelAt(0, 0),
                              juce::Colour::fromFloatRGBA(expected[0], expected[1], expected[2], 1.0f)),
              3);
}

// A host that scales the window (a HiDPI screen's 150 or 200 %) does it with a
// transform on the window: the background fills all of the window's device
// pixels at every scale and drawing setting, and follows a scale that changes
// while the window is open.
TEST(DiscRendererGl, FillsTheWholeWindowAtEveryHostScale)
{
    SKIP_WITHOUT_DISPLAY();
    GlWindow window({}, false, 1.5f);
    ASSERT_TRUE(window.waitUntilReady());

    struct Setting
    {
        const char* name;
        float resolution;
        bool still;
    };
    const Setting settings[] = {
        {"full", 1.0f, false}, {"half", 0.5f, false}, {"quarter", 0.25f, false}, {"still", 0.5f, true}};
    const auto state = makeStillDiscState(1.0f, 2);

    // The order changes the scale up, down and back to none while the window stays open.
    for (float hostScale : {1.5f, 2.0f, 2.5f, 1.25f, 1.0f})
    {
        window.setHostScale(hostScale);
        const int width = juce::roundToInt(1000.0f * hostScale);
        const int height = juce::roundToInt(640.0f * hostScale);
        const auto software = renderDiscImage(width, height, state);

        for (const auto& setting : settings)
        {
            const auto what = juce::String(hostScale) + " " + setting.name;
            window.renderer.setRenderScale(setting.resolution);
            window.renderer.setStill(setting.still);

            // The frame is the software picture at the window's device pixels
            // everywhere, the area beyond the unscaled 1000 x 640 included;
            // averaged over 21 x 21 pixels, so the reduced resolutions' softer
            // grooves and rim lines count as the same picture.
            int points = 0, close = 0;
            const auto compare = [&](const juce::Image& frame)
            {
                points = close = 0;
                for (int y = 10; y < height - 10; y += 47)
                    for (int x = 10; x < width - 10; x += 53)
                    {
                        ++points;
                        close += channelDistance(averageAround(frame, x, y), averageAround(software, x, y)) <= 10;
                    }
            };

            // JUCE takes up the host window's new size within its next check of
            // the window, and a loaded server may show a frame or two drawn
            // before the window itself has grown.
            juce::Image frame;
            window.waitUntil(
                [&]
                {
                    frame = window.capture(state);
                    if (frame.getWidth() != width || frame.getHeight() != height)
                        return false;
                    compare(frame);
                    return close * 100 >= points * 95;
                },
                10000);
            ASSERT_EQ(frame.getBounds(), juce::Rectangle<int>(width, height)) << what;
            if (setting.resolution == 0.5f && !setting.still)
                saveSnapshot(frame, "background-host-scale-" + juce::String(hostScale));

            EXPECT_GE(close * 100, points * 95) << what << ": " << close << " of " << points;
            // The top-left corner, above the unscaled block, shows the theme's background.
            EXPECT_LE(channelDistance(averageAround(frame, 10, 10), juce::Colour(251, 251, 254)), 2) << what;
        }
    }
}

TEST(DiscRendererGl, ABrokenShaderFallsBackToTheSoftwareBackground)
{
    SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        const char* what;
        int brokenTheme;
        bool readyForDisc;
    };

    for (const auto& c : {Case{"a broken glow", 0, true}, Case{"a broken disc", 2, false}})
    {
        auto source = [broken = c.brokenTheme](int theme)
        {
            return theme == broken ? juce::String("void main() { gl_FragColor = vec4(undefinedName); }")
                                   : getDiscFragmentShader(theme);
        };
        GlWindow window(source, true);
        window.component.theme = c.brokenTheme;

        // Give the context time to build its programs.
        window.waitUntil([&] { return window.renderer.frames.load() > 2; });
        EXPECT_TRUE(window.renderer.getShaderLog().contains(themeKeys[c.brokenTheme])) << c.what;

        DiscState disc;
        window.renderer.setState(disc);
        EXPECT_EQ(window.renderer.isReady(), c.readyForDisc) << c.what;

        DiscState broken;
        broken.theme = c.brokenTheme;
        window.renderer.setState(broken);
        EXPECT_FALSE(window.renderer.isReady()) << c.what;

        // What the window shows is its software picture of that theme, not a black or empty frame.
        const auto shown = window.capture(broken, CapturingRenderer::Source::presented);
        ASSERT_TRUE(shown.isValid()) << c.what;
        saveSnapshot(shown, juce::String("background-fallback-") + themeKeys[c.brokenTheme]);
        const auto software = renderStillBackground(c.brokenTheme, 1000, 640, makeStillDiscState(1.0f, 2));
        int points = 0, close = 0;
        for (int y = 10; y < 640; y += 37)
            for (int x = 10; x < 1000; x += 41)
            {
                ++points;
                close += channelDistance(shown.getPixelAt(x, y), software.getPixelAt(x, y)) <= 2 ? 1 : 0;
            }
        EXPECT_GE(close * 100, points * 97) << c.what << ": " << close << " of " << points;
    }
}

TEST(DiscRendererGl, SurvivesTheContextClosingAndReopening)
{
    SKIP_WITHOUT_DISPLAY();
    GlWindow window;
    ASSERT_TRUE(window.waitUntilReady());

    for (int round = 0; round < 2; ++round)
    {
        window.context.detach();
        EXPECT_FALSE(window.renderer.isReady());
        window.context.attachTo(window.component);
        ASSERT_TRUE(window.waitUntilReady()) << round;
        const auto frame = window.capture(livelyState(round == 0 ? 1 : 3));
        ASSERT_TRUE(frame.isValid());
        EXPECT_GT(varietyOf(frame).colours, 12);
    }

    // Themes switched and records handed over from two threads while frames are drawn continuously.
    window.context.setContinuousRepainting(true);
    std::atomic<bool> stop{false};
    std::thread feeder(
        [&]
        {
            for (int n = 0; !stop.load(); ++n)
            {
                auto s = livelyState(n % 4);
                s.time = (float)n * 0.01f;
                window.renderer.setState(s);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    // At least 40 changes of the settings and a few frames, however slowly a busy machine draws them.
    const int before = window.renderer.frames.load();
    const auto giveUp = juce::Time::getMillisecondCounter() + 60000;
    for (int i = 0; i < 40 || (window.renderer.frames.load() < before + 3 && juce::Time::getMillisecondCounter() < giveUp);
         ++i)
    {
        window.renderer.setRenderScale(i % 3 == 0 ? 1.0f : 0.5f);
        window.renderer.setStill(i % 5 == 0);
        runMessageLoopFor(25);
    }
    stop.store(true);
    feeder.join();
    window.context.setContinuousRepainting(false);
    EXPECT_GE(window.renderer.frames.load(), before + 3);

    window.renderer.setStill(false);
    const auto droplet = window.capture(livelyState(1));
    ASSERT_TRUE(droplet.isValid());
    EXPECT_LT(droplet.getPixelAt(10, 10).getBrightness(), 0.2f) << "the droplet's dark backdrop";
    const auto disc = window.capture(livelyState(2));
    EXPECT_GT(disc.getPixelAt(10, 10).getBrightness(), 0.9f) << "the disc's light backdrop";
}

// Two windows of the plug-in share JUCE's one OpenGL thread. One closed while
// its context is still being set up there must leave that thread to the
// other window's frames.
TEST(DiscRendererGl, AWindowClosedWhileItsContextIsSetUpLeavesTheOtherDrawing)
{
    SKIP_WITHOUT_DISPLAY();
    GlWindow staying;
    ASSERT_TRUE(staying.waitUntilReady());

    for (int round = 0; round < 3; ++round)
    {
        // The closing window's set-up holds at its first theme until the window is being closed.
        juce::WaitableEvent settingUp, closing;
        auto source = [&](int theme)
        {
            if (theme == 0)
            {
                settingUp.signal();
                closing.wait(10000);
            }
            return getDiscFragmentShader(theme);
        };
        auto leaving = std::make_unique<GlWindow>(source, true);
        ASSERT_TRUE(settingUp.wait(60000)) << round;
        closing.signal();
        leaving.reset();

        const int before = staying.renderer.frames.load();
        EXPECT_TRUE(staying.waitUntil([&] { return staying.renderer.frames.load() > before + 1; })) << round;
    }
    EXPECT_TRUE(staying.renderer.isReady());
}
