// zvhost: a headless VST3 host for checking the plug-in from the command line
// and from tests. It loads a bundle through JUCE's own VST3 hosting, prints
// what it found, renders audio through it and saves or restores its state.
#include "HostCheck.h"
#include "StateChangeLog.h"
#include "X11Setup.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <iostream>
#include <map>
#include <optional>

namespace
{
// Turns the command line into Options, then either hands over to the host check or takes one
// plug-in through a fixed order: load, prepare, restore states, set parameters, print, render,
// show editors, save. The order matters: --set overrides what a restored state holds, and the
// saved state includes what was changed in the editor. Errors travel upwards as a text in error
// beside a false, null or empty result, until fail turns them into exit code 1. While editors are
// open, signal handlers only raise flags and EditorClock does the work on the message thread.
const char* const usageText = R"(usage: zvhost BUNDLE.vst3 [options]
  --info                 print name, vendor, version, category, buses and parameters
  --restore FILE         restore a state saved by --save; repeatable, restored in order
  --source FILE.dsp      restore a state whose effect source is this Faust file
  --set NAME=VALUE       set a parameter (by name, 0..1) before rendering; repeatable
  --input KIND|FILE.wav  sine (default), noise, impulse, silence, or a WAV file
  --seconds S            length of a generated input (default 1)
  --rate HZ              sample rate (default 48000)
  --block N              block size (default 512)
  --channels N           1 or 2 (default 2)
  --render OUT.wav       render the input through the plug-in into OUT.wav
  --save FILE            save the plug-in's state to FILE
  --status               print the plug-in's own state attributes after restoring
  --editor MS            open the editor for MS milliseconds, or until zvhost gets
                         SIGTERM (needs an X display); SIGUSR1 meanwhile prints the
                         plug-in's own state attributes, as --status does
  --windows N            with --editor: open N instances of the plug-in (1 to 3),
                         each in its own window and with the states of --restore
                         and --source; SIGUSR1 prints each one's state after a
                         line "window N:"
  --picture FILE.png     with --editor: SIGUSR1 also writes what X shows of each
                         window to FILE.png (the second to FILE-2.png)
  --scale S[,S...]       with --editor: the content scale a host gives the windows
                         (1 to 4; a HiDPI screen's 1.5 or 2); each SIGUSR2 then
                         moves to the next one, as a host whose scale changes
  --check                run the host check (with --source: with that effect playing)
  --changes              print a line "state changed N (window W, THREAD ..." each
                         time a plug-in tells the host that its state changed apart
                         from its parameters (from loading on, restores included)
)";

// Holds the defaults of the options left out. The numeric limits are checked once at the end of
// parseOptions, so the functions below rely on them without checking again.
struct Options
{
    juce::String bundle;
    bool info = false;
    bool status = false;
    bool check = false;
    bool changes = false;
    juce::StringArray restoreFiles;
    juce::String sourceFile, inputKind = "sine", renderFile, saveFile, pictureFile;
    // Kept in command-line order; a name given twice is set twice and the last value stays.
    std::vector<std::pair<juce::String, float>> parameterValues;
    // The first is applied when the windows open and the rest follow one by one on SIGUSR2.
    // parseOptions lets no empty list through, so front() is valid.
    std::vector<float> scales{1.0f};
    double seconds = 1.0, sampleRate = 48000.0;
    // A negative editorMs means no editor; 0 still opens one, for at least a millisecond.
    int blockSize = 512, channels = 2, editorMs = -1, windows = 1;
};

// Returns the exit code, so that callers can write return fail(...).
int fail(const juce::String& message)
{
    std::cerr << "zvhost: " << message << std::endl;
    return 1;
}

// Reads the arguments from left to right and stops at the first error. An empty result comes with
// its reason in error.
std::optional<Options> parseOptions(const juce::StringArray& args, juce::String& error)
{
    Options options;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Advances i past the value, so the loop does not take it for an argument of its own. If
        // there is none, it sets error and returns an empty string; the test after the chain then
        // ends the parsing.
        auto next = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return {};
            }
            return args[++i];
        };

        if (arg == "--info")
            options.info = true;
        else if (arg == "--status")
            options.status = true;
        else if (arg == "--check")
            options.check = true;
        else if (arg == "--changes")
            options.changes = true;
        else if (arg == "--restore")
            options.restoreFiles.add(next());
        else if (arg == "--source")
            options.sourceFile = next();
        else if (arg == "--input")
            options.inputKind = next();
        else if (arg == "--render")
            options.renderFile = next();
        else if (arg == "--save")
            options.saveFile = next();
        else if (arg == "--seconds")
            options.seconds = next().getDoubleValue();
        else if (arg == "--rate")
            options.sampleRate = next().getDoubleValue();
        else if (arg == "--block")
            options.blockSize = next().getIntValue();
        else if (arg == "--channels")
            options.channels = next().getIntValue();
        else if (arg == "--editor")
            options.editorMs = next().getIntValue();
        else if (arg == "--windows")
            options.windows = next().getIntValue();
        else if (arg == "--picture")
            options.pictureFile = next();
        else if (arg == "--scale")
        {
            // Drops the default, or an earlier --scale, so that the list replaces it: "1,1.5,2"
            // gives exactly three scales.
            options.scales.clear();
            for (const auto& scale : juce::StringArray::fromTokens(next(), ",", {}))
                options.scales.push_back(scale.getFloatValue());
        }
        else if (arg == "--set")
        {
            auto pair = next();
            if (!pair.contains("="))
            {
                error = "--set needs NAME=VALUE";
                return std::nullopt;
            }
            // Splits at the first "=": "Mix=0.25" gives the name "Mix" and 0.25. Text that is not
            // a number reads as 0.
            options.parameterValues.emplace_back(
                pair.upToFirstOccurrenceOf("=", false, false),
                pair.fromFirstOccurrenceOf("=", false, false).getFloatValue());
        }
        else if (arg.startsWith("--"))
            error = "unknown option " + arg;
        else if (options.bundle.isEmpty())
            options.bundle = arg;
        else
            error = "unexpected argument " + arg;

        if (error.isNotEmpty())
            return std::nullopt;
    }

    // Checked after the loop, so the order of the options does not matter. Text that is not a
    // number has become 0 by now, so "--block x" is refused here for its range.
    if (options.bundle.isEmpty())
        error = "no bundle given";
    else if (options.sampleRate < 8000.0 || options.sampleRate > 384000.0)
        error = "sample rate must be between 8000 and 384000";
    else if (options.blockSize < 1 || options.blockSize > 65536)
        error = "block size must be between 1 and 65536";
    else if (options.channels < 1 || options.channels > 2)
        error = "channels must be 1 or 2";
    else if (!(options.seconds > 0.0 && options.seconds <= 600.0))
        error = "seconds must be between 0 and 600";
    else if (options.windows < 1 || options.windows > 3)
        error = "windows must be 1, 2 or 3";
    else if (options.scales.empty() ||
             std::any_of(options.scales.begin(), options.scales.end(),
                         [](float scale) { return !(scale >= 1.0f && scale <= 4.0f); }))
        error = "each scale must be between 1 and 4";

    if (error.isNotEmpty())
        return std::nullopt;
    return options;
}

// Finds the bundle's plug-in, creates it and fixes its channel layout. The caller gets an instance
// that is not yet prepared to play, or null with the reason in error.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin(juce::AudioPluginFormatManager& formats,
                                                      const Options& options, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat vst3;
    // getChildFile leaves an absolute path as it is, so both relative and absolute bundle paths
    // work.
    vst3.findAllTypesForFile(
        found, juce::File::getCurrentWorkingDirectory().getChildFile(options.bundle).getFullPathName());
    if (found.isEmpty())
    {
        error = "no VST3 plug-in found in " + options.bundle;
        return nullptr;
    }

    // Takes the first description; further plug-ins in the same bundle are ignored.
    auto instance = formats.createPluginInstance(*found[0], options.sampleRate, options.blockSize, error);
    if (instance == nullptr)
        return nullptr;

    // Asks for the same layout on input and output, and does so before prepareToPlay, since JUCE
    // expects the buses to be settled before playback is prepared.
    const auto set = options.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    if (!instance->setBusesLayout(layout))
    {
        error = "the plug-in refused a " + set.getDescription() + " layout";
        return nullptr;
    }
    return instance;
}

juce::String describeBus(const juce::AudioProcessor::Bus* bus)
{
    // getBus returns null for a bus the plug-in does not have, such as the input of an instrument.
    if (bus == nullptr)
        return "none";
    return bus->getName() + " (" + bus->getCurrentLayout().getDescription() + ", " +
           juce::String(bus->getNumberOfChannels()) + " ch)";
}

void printInfo(juce::AudioPluginInstance& plugin)
{
    const auto description = plugin.getPluginDescription();
    std::cout << "name: " << description.name << "\n"
              << "vendor: " << description.manufacturerName << "\n"
              << "version: " << description.version << "\n"
              << "category: " << description.category << "\n"
              << "input bus: " << describeBus(plugin.getBus(true, 0)) << "\n"
              << "output bus: " << describeBus(plugin.getBus(false, 0)) << "\n"
              << "tail: " << plugin.getTailLengthSeconds() << " s\n"
              << "programs: " << plugin.getNumPrograms() << " (" << plugin.getProgramName(0) << ")\n";

    // Null when the plug-in has no bypass parameter; then no line below gets the bypass mark.
    const auto* bypass = plugin.getBypassParameter();
    const auto& parameters = plugin.getParameters();
    std::cout << "parameters: " << parameters.size() << "\n";
    for (auto* parameter : parameters)
    {
        // setParameters compares with the same getName(64), so a name printed here can be given to
        // --set as it stands.
        std::cout << "  " << parameter->getName(64) << " | default "
                  << juce::String(parameter->getDefaultValue(), 3) << " | value "
                  << juce::String(parameter->getValue(), 3) << " | text "
                  << parameter->getCurrentValueAsText() << (parameter == bypass ? " | bypass" : "") << "\n";
    }
}

// Resolves the path against the working directory. loadFileAsData appends to data, so callers pass
// an empty block.
bool readFile(const juce::String& path, juce::MemoryBlock& data, juce::String& error)
{
    auto file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    if (!file.loadFileAsData(data))
    {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

// Wraps the plug-in's own state blob the way JUCE's VST3 host stores it.
juce::MemoryBlock wrapComponentState(const juce::MemoryBlock& componentState)
{
    juce::XmlElement state("VST3PluginState");
    // This is MemoryBlock's own text form, the byte count and a dot before the characters.
    // fromBase64Encoding reads it back; the output of an ordinary Base64 encoder would not do.
    state.createNewChildElement("IComponent")->addTextElement(componentState.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary(state, wrapped);
    return wrapped;
}

juce::MemoryBlock stateFromSource(const juce::String& source)
{
    // A state with a source and no parameter values. It is packed twice: here as the plug-in's own
    // XML blob, then by wrapComponentState as the host's. XmlElement escapes characters such as <
    // and & in the source.
    juce::XmlElement state("ZelvorinState");
    state.setAttribute("source", source);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(state, blob);
    return wrapComponentState(blob);
}

// The plug-in's own attributes, read back out of the host's state wrapper.
void printStateAttributes(juce::AudioPluginInstance& plugin)
{
    // Undoes the packing of wrapComponentState from the outside in: host XML, encoded text, the
    // plug-in's XML. If one layer cannot be read, nothing is printed.
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    auto outer = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int)state.getSize());
    if (outer == nullptr || outer->getChildByName("IComponent") == nullptr)
        return;
    juce::MemoryBlock component;
    if (!component.fromBase64Encoding(outer->getChildByName("IComponent")->getAllSubText()))
        return;
    auto inner = juce::AudioProcessor::getXmlFromBinary(component.getData(), (int)component.getSize());
    if (inner == nullptr)
        return;
    std::cout << "state root: " << inner->getTagName() << "\n";
    for (int i = 0; i < inner->getNumAttributes(); ++i)
    {
        auto value = inner->getAttributeValue(i);
        // Long values, such as a whole effect source, are cut to 60 characters, and line breaks
        // become spaces so that each attribute stays on one line.
        if (value.length() > 60)
            value = value.substring(0, 60).replace("\n", " ") + "...";
        std::cout << "  " << inner->getAttributeName(i) << " = " << value.replace("\n", " ") << "\n";
    }
    // The parameters as the host sees them now, by name: a window's knob moved.
    std::cout << "parameters:\n";
    for (auto* parameter : plugin.getParameters())
        std::cout << "  " << parameter->getName(64) << " = " << juce::String(parameter->getValue(), 6)
                  << "\n";
}

// Fills input from a WAV file or a generator, with the channel count from the options. Only the
// generated kinds use --seconds; a file is read whole.
bool makeInput(const Options& options, juce::AudioBuffer<float>& input, juce::String& error)
{
    if (options.inputKind.endsWithIgnoreCase(".wav"))
    {
        juce::WavAudioFormat wav;
        auto file = juce::File::getCurrentWorkingDirectory().getChildFile(options.inputKind);
        // The reader takes over the stream; true makes JUCE delete it if no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader(
            wav.createReaderFor(file.createInputStream().release(), true));
        if (reader == nullptr)
        {
            error = "cannot read WAV file " + options.inputKind;
            return false;
        }
        // The samples are taken as they are, without resampling: one second recorded at 44100 Hz
        // lasts about 0.92 s at the default 48000.
        input.setSize(options.channels, (int)reader->lengthInSamples);
        // With one channel only the file's left channel is read. With two, JUCE copies a mono file
        // into both.
        reader->read(&input, 0, (int)reader->lengthInSamples, 0, true, options.channels > 1);
        return true;
    }

    // The limits in parseOptions keep this within int: at most 600 s x 384000 Hz = 230400000
    // samples.
    const auto length = (int)std::lround(options.seconds * options.sampleRate);
    input.setSize(options.channels, length);
    input.clear();
    // The fixed seed gives the same noise in every run, so two renders can be compared.
    juce::Random random(1234);
    for (int i = 0; i < length; ++i)
    {
        float value = 0.0f;
        // 440 Hz at half of full scale; at 48000 Hz one period is about 109 samples.
        if (options.inputKind == "sine")
            value = 0.5f *
                    (float)std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * i / options.sampleRate);
        else if (options.inputKind == "noise")
            value = 0.5f * (random.nextFloat() * 2.0f - 1.0f);
        else if (options.inputKind == "impulse")
            value = i == 0 ? 1.0f : 0.0f;
        else if (options.inputKind != "silence")
        {
            error = "unknown input " + options.inputKind;
            return false;
        }
        // Every channel gets the same value, so a generated stereo input has identical sides.
        for (int channel = 0; channel < options.channels; ++channel)
            input.setSample(channel, i, value);
    }
    return true;
}

// Plays the input through the plug-in block by block, prints levels and the largest change, and
// writes a WAV file if one was asked for. The plug-in must be prepared for at least this block
// size.
bool render(juce::AudioPluginInstance& plugin, const Options& options, juce::String& error)
{
    juce::AudioBuffer<float> input;
    if (!makeInput(options, input, error))
        return false;

    // Processing is in place, so it runs on a copy and input stays as it was for the comparison.
    juce::AudioBuffer<float> output(input);
    juce::MidiBuffer midi;
    const auto length = output.getNumSamples();
    for (int start = 0; start < length; start += options.blockSize)
    {
        // The last block may be shorter: 48000 samples in blocks of 512 make 93 full blocks and
        // one of 384.
        const auto count = std::min(options.blockSize, length - start);
        // This buffer only refers to the memory of output from start on, so what processBlock
        // writes lands in output without copying.
        juce::AudioBuffer<float> block(output.getArrayOfWritePointers(), output.getNumChannels(), start,
                                       count);
        plugin.processBlock(block, midi);
    }

    float maxDifference = 0.0f;
    bool finite = true;
    for (int channel = 0; channel < output.getNumChannels(); ++channel)
        for (int i = 0; i < length; ++i)
        {
            const auto out = output.getSample(channel, i);
            // Tracked apart from the difference because a NaN compares false inside std::max and
            // would leave maxDifference as it was.
            finite = finite && std::isfinite(out);
            maxDifference = std::max(maxDifference, std::abs(out - input.getSample(channel, i)));
        }

    // The peaks cover all channels, the rms values only the first.
    std::cout << "played: " << length << " samples x " << output.getNumChannels() << " ch at "
              << options.sampleRate << " Hz in blocks of " << options.blockSize << "\n"
              << "input peak: " << input.getMagnitude(0, length)
              << ", rms: " << input.getRMSLevel(0, 0, length) << "\n"
              << "output peak: " << output.getMagnitude(0, length)
              << ", rms: " << output.getRMSLevel(0, 0, length) << "\n"
              << "max difference from input: " << maxDifference
              << (maxDifference == 0.0f ? " (bit-exact)" : "") << "\n";
    // Only reported; the render still counts as done and the exit code does not change.
    if (!finite)
        std::cout << "output contains non-finite samples\n";

    // Without an output file, as with --info alone, the printed measurements are the result.
    if (options.renderFile.isEmpty())
        return true;

    auto file = juce::File::getCurrentWorkingDirectory().getChildFile(options.renderFile);
    // A JUCE output stream on an existing file starts at its end, so the old file has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // With 32 bits JUCE's WAV writer stores floats, so peaks above 1 reach the file unclipped.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(file.createOutputStream().release(), options.sampleRate,
                            (unsigned)output.getNumChannels(), 32, {}, 0));
    if (writer == nullptr || !writer->writeFromAudioSampleBuffer(output, 0, length))
    {
        error = "cannot write " + options.renderFile;
        return false;
    }
    std::cout << "wrote: " << file.getFullPathName() << "\n";
    return true;
}

// Sets the --set values in order. An unknown name ends the run with an error, though the values
// before it have been set by then.
bool setParameters(juce::AudioPluginInstance& plugin, const Options& options, juce::String& error)
{
    for (const auto& [name, value] : options.parameterValues)
    {
        juce::AudioProcessorParameter* match = nullptr;
        // The match is exact, including case. The loop goes on after a hit, so the last of several
        // parameters with the same name is used.
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName(64) == name)
                match = parameter;
        if (match == nullptr)
        {
            error = "no parameter named " + name;
            return false;
        }
        // Values outside 0 to 1 are clamped: "Mix=1.5" sets 1.
        match->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, value));
    }
    return true;
}

// The states of --restore, in order, then the one of --source.
bool restoreStates(juce::AudioPluginInstance& plugin, const Options& options, bool report,
                   juce::String& error)
{
    for (const auto& restoreFile : options.restoreFiles)
    {
        juce::MemoryBlock state;
        if (!readFile(restoreFile, state, error))
            return false;
        // The file goes in unwrapped, so it has to be a complete host state as --save writes it.
        plugin.setStateInformation(state.getData(), (int)state.getSize());
        // The extra windows restore the same files with report off, so these lines appear only
        // once.
        if (report)
            std::cout << "restored state from " << restoreFile << "\n";
    }

    if (options.sourceFile.isNotEmpty())
    {
        juce::MemoryBlock source;
        if (!readFile(options.sourceFile, source, error))
            return false;
        // The file holds bare source text, so a state is built around it before the plug-in can
        // take it.
        auto state = stateFromSource(source.toString());
        plugin.setStateInformation(state.getData(), (int)state.getSize());
        if (report)
            std::cout << "restored source from " << options.sourceFile << "\n";
    }
    return true;
}

// The one integer type that standard C++ lets a signal handler write in this way. The flags do not
// count: several signals of one kind between two timer ticks get a single answer.
volatile std::sig_atomic_t terminationRequested = 0, statusRequested = 0, rescaleRequested = 0;

// What X shows of a window, children included, as a PNG file; written under
// another name first so that a reader never sees half a picture.
void writePicture(juce::Component& window, const juce::File& file)
{
    auto* peer = window.getPeer();
    int width = 0, height = 0;
    std::vector<unsigned int> pixels;
    // Without a peer, or if the pixels cannot be read, no file is written and an earlier picture
    // stays.
    if (peer == nullptr || !readWindowPixels((unsigned long)(juce::pointer_sized_uint)peer->getNativeHandle(),
                                             width, height, pixels))
        return;

    juce::Image picture(juce::Image::ARGB, width, height, false);
    // The pixels lie row by row. The top byte is forced to opaque: 0x00336699 becomes 0xff336699.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixelAt(x, y, juce::Colour(pixels[(size_t)(y * width + x)] | 0xff000000u));

    const auto partial = file.getSiblingFile(file.getFileName() + ".part");
    // Removes what an interrupted run may have left, because the stream below would append to it.
    partial.deleteFile();
    juce::PNGImageFormat png;
    {
        // The inner scope closes the stream, and so flushes it, before the file is moved to its
        // final name.
        juce::FileOutputStream out(partial);
        if (!out.openedOk() || !png.writeImageToStream(picture, out))
            return;
    }
    partial.moveFileTo(file);
}

// Hands a window its content scale as a host does: JUCE's hosting passes it
// to the plug-in's view, whose window then asks for its new size.
void applyScale(juce::Component& window, float scale)
{
    // The window list holds plain components, and only an editor takes a content scale.
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*>(&window))
        editor->setScaleFactor(scale);
    std::cout << "editor: " << window.getWidth() << " x " << window.getHeight() << " at scale " << scale
              << std::endl;
}

// Ends the editors' message loop when its time is up or SIGTERM arrived,
// prints the state (and writes the pictures) when SIGUSR1 asks for it, and
// gives the windows the next content scale when SIGUSR2 does.
struct EditorClock : juce::Timer
{
    // closeTimeToUse is a point in time on the clock of getMillisecondCounter, not a duration.
    EditorClock(const std::vector<std::pair<juce::AudioPluginInstance*, juce::Component*>>& windowsToWatch,
                const juce::String& pictureFileToUse, juce::uint32 closeTimeToUse)
        : windows(windowsToWatch), pictureFile(pictureFileToUse), closeTime(closeTimeToUse)
    {
        // Often enough to answer a test at once, seldom enough to cost little while a window is hidden.
        startTimer(50);
    }

    // Runs on the message thread, where it may print and touch components, which a signal handler
    // must not do. Requests are answered before the end is tested, so a SIGUSR1 seen in the same
    // tick as SIGTERM still gets its output.
    void timerCallback() override
    {
        if (statusRequested != 0)
        {
            // Cleared before the work, so a signal that arrives during the printing is answered at
            // the next tick.
            statusRequested = 0;
            for (size_t i = 0; i < windows.size(); ++i)
            {
                if (windows.size() > 1)
                    std::cout << "window " << i + 1 << ":\n";
                printStateAttributes(*windows[i].first);
                if (pictureFile.isNotEmpty())
                {
                    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(pictureFile);
                    // The first window gets the name as given, the others their number: with
                    // shot.png the second writes shot-2.png.
                    writePicture(*windows[i].second,
                                 i == 0 ? file
                                        : file.getSiblingFile(file.getFileNameWithoutExtension() + "-" +
                                                              juce::String(i + 1) + file.getFileExtension()));
                }
            }
            // Comes after all states and pictures, and is flushed, so a waiting test knows that
            // the answer is complete.
            std::cout << "status printed" << std::endl;
        }
        // The test for an empty list protects the modulo below from dividing by zero.
        if (rescaleRequested != 0 && !scales.empty())
        {
            rescaleRequested = 0;
            // Index 0 was applied when the windows opened, so with 1, 1.5 and 2 the signals give
            // 1.5, then 2, then 1 again.
            scaleIndex = (scaleIndex + 1) % scales.size();
            for (auto& window : windows)
                applyScale(*window.second, scales[scaleIndex]);
        }
        if (terminationRequested != 0 || juce::Time::getMillisecondCounter() >= closeTime)
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    }

    // Borrowed pointers: showEditors owns the editors, run owns the plug-ins, and both outlive the
    // clock's message loop.
    std::vector<std::pair<juce::AudioPluginInstance*, juce::Component*>> windows;
    juce::String pictureFile;
    juce::uint32 closeTime;
    // Filled by showEditors after construction, before the message loop can call the timer.
    std::vector<float> scales;
    size_t scaleIndex = 0;
};

// Opens one window per plug-in, runs the message loop until EditorClock ends it, then closes the
// windows. The call blocks for that whole time, and run saves the state only after it returns.
void showEditors(const std::vector<juce::AudioPluginInstance*>& plugins, const Options& options,
                 bool haveDisplay)
{
    if (!haveDisplay)
    {
        std::cout << "editor: skipped, no X display\n";
        return;
    }
    // A test that drives the window ends it with SIGTERM when it is done;
    // the state is still saved afterwards. Set before any window shows: a
    // test may ask for the state as soon as it sees one.
    std::signal(SIGTERM, [](int) { terminationRequested = 1; });
    // The handlers are lambdas without captures, since std::signal takes only a plain function
    // pointer.
    std::signal(SIGUSR1, [](int) { statusRequested = 1; });
    std::signal(SIGUSR2, [](int) { rescaleRequested = 1; });

    std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;
    std::vector<std::pair<juce::AudioPluginInstance*, juce::Component*>> windows;
    for (auto* plugin : plugins)
    {
        editors.emplace_back(plugin->createEditorIfNeeded());
        auto* editor = editors.back().get();
        if (editor == nullptr)
        {
            std::cout << "editor: none\n";
            return;
        }
        // Scaled before it is placed, because the positions below are worked out from the editor's
        // width and height.
        if (options.scales.front() != 1.0f)
            editor->setScaleFactor(options.scales.front());
        // With a title bar, as a host shows a plug-in; a second window opens
        // beside the first, a third below them.
        const auto index = (int)windows.size();
        // Index 0 goes to the origin, 1 to the right by a width plus 40, and 2 back to the left
        // edge, down by a height plus 60.
        editor->setTopLeftPosition((index % 2) * (editor->getWidth() + 40),
                                   (index / 2) * (editor->getHeight() + 60));
        editor->setVisible(true);
        editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        std::cout << "editor: " << editor->getWidth() << " x " << editor->getHeight() << std::endl;
        windows.emplace_back(plugin, editor);
    }

    const auto closeTime = juce::Time::getMillisecondCounter() + (juce::uint32)std::max(1, options.editorMs);
    EditorClock clock(windows, options.pictureFile, closeTime);
    clock.scales = options.scales;
    juce::MessageManager::getInstance()->runDispatchLoop();
    // Last to first; i-- > 0 tests before it subtracts, so the unsigned index ends properly at 0.
    // editors and plugins run in parallel, which makes plugins[i] the owner of editors[i].
    for (size_t i = editors.size(); i-- > 0;)
    {
        // Has to come before the deletion, so that the processor drops its pointer to the editor.
        plugins[i]->editorBeingDeleted(editors[i].get());
        editors[i].reset();
    }
}

int run(const Options& options, bool haveDisplay)
{
    juce::AudioPluginFormatManager formats;
    // The manager takes ownership of the format.
    formats.addFormat(new juce::VST3PluginFormat());

    juce::String error;
    // The host check opens the bundle itself, so this path returns before anything is loaded here.
    // It gets the source as text, empty without --source, and the other options have no effect on
    // it.
    if (options.check)
    {
        juce::MemoryBlock source;
        if (options.sourceFile.isNotEmpty() && !readFile(options.sourceFile, source, error))
            return fail(error);
        const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile(options.bundle);
        return runHostCheck(bundle.getFullPathName(), source.toString(), haveDisplay);
    }

    auto plugin = loadPlugin(formats, options, error);
    if (plugin == nullptr)
        return fail(error);

    // Declared after plugin, so the log is destroyed first. It is created before the restores, so
    // changes they cause are logged as well.
    std::vector<std::unique_ptr<StateChangeLog>> changeLogs;
    if (options.changes)
        changeLogs.push_back(std::make_unique<StateChangeLog>(*plugin, 1));

    plugin->prepareToPlay(options.sampleRate, options.blockSize);
    std::cout << "loaded: " << plugin->getName() << " from " << options.bundle << "\n";

    if (!restoreStates(*plugin, options, true, error))
        return fail(error);

    if (!setParameters(*plugin, options, error))
        return fail(error);

    if (options.info)
        printInfo(*plugin);
    // Restoring prints the attributes even without --status, so the output shows what the plug-in
    // made of the state.
    if (options.status || options.sourceFile.isNotEmpty() || !options.restoreFiles.isEmpty())
        printStateAttributes(*plugin);

    // --info also plays the input, for the measurements; render writes a file only if --render
    // names one.
    if ((options.renderFile.isNotEmpty() || options.info) && !render(*plugin, options, error))
        return fail(error);

    if (options.editorMs >= 0)
    {
        // Further windows are further instances of the plug-in, as a host
        // shows two tracks that each hold one.
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> others;
        std::vector<std::unique_ptr<StateChangeLog>> otherChangeLogs; // go before the plug-ins they follow
        // The main instance is window 1; with --windows 3 the loop below adds two more.
        std::vector<juce::AudioPluginInstance*> shown{plugin.get()};
        while ((int)shown.size() < options.windows)
        {
            others.push_back(loadPlugin(formats, options, error));
            if (others.back() == nullptr)
                return fail(error);
            if (options.changes)
            {
                // Taken before the instance joins shown, hence the 1: with one window in the list
                // the next is number 2.
                const auto window = (int)shown.size() + 1;
                otherChangeLogs.push_back(std::make_unique<StateChangeLog>(*others.back(), window));
            }
            others.back()->prepareToPlay(options.sampleRate, options.blockSize);
            // Further instances get the same restored states, but not the values of --set, which
            // go to the first one only.
            if (!restoreStates(*others.back(), options, false, error))
                return fail(error);
            shown.push_back(others.back().get());
        }
        showEditors(shown, options, haveDisplay);
        // Their editors are gone by now, as showEditors has returned. The instances themselves are
        // deleted at the end of this block.
        for (auto& other : others)
            other->releaseResources();
    }

    // Saves the first instance only, after render and editor, so knob changes made in its window
    // are included.
    if (options.saveFile.isNotEmpty())
    {
        juce::MemoryBlock state;
        plugin->getStateInformation(state);
        auto file = juce::File::getCurrentWorkingDirectory().getChildFile(options.saveFile);
        if (!file.replaceWithData(state.getData(), state.getSize()))
            return fail("cannot write " + options.saveFile);
        std::cout << "saved state: " << state.getSize() << " bytes to " << file.getFullPathName() << "\n";
    }

    plugin->releaseResources();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    juce::StringArray args;
    // Starts at 1 to skip the program's name, and decodes UTF-8 so that file and parameter names
    // beyond ASCII survive.
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    // No arguments at all counts as wrong use and gives exit code 1; --help anywhere on the line
    // gives 0.
    if (args.isEmpty() || args.contains("--help"))
    {
        std::cout << usageText;
        return args.isEmpty() ? 1 : 0;
    }

    juce::String error;
    auto options = parseOptions(args, error);
    if (!options)
    {
        // The long usage text comes first, so the actual error is the last line on the terminal.
        std::cerr << usageText;
        return fail(error);
    }

    // Called before JUCE is initialised below. The result only decides whether editors can be
    // shown; everything else runs without a display too.
    const bool haveDisplay = prepareX11ForHosting();
    int result = 1;
    {
        // Keeps JUCE and its message manager alive for the whole of run. Plug-ins, editors and
        // logs are local to run and so are gone before this shuts JUCE down.
        juce::ScopedJuceInitialiser_GUI juce;
        result = run(*options, haveDisplay);
    }
    return result;
}
