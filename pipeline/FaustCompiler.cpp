/*
 * Compiles Faust source into a CompiledEffect, through a helper process in compileEffect or inside
 * this process in compileEffectInProcess. Both routes look for missing libraries, rewrite the
 * library references, and refuse an effect whose estimated memory is over the limit. Both also
 * refuse an effect that read a library from outside the library folder. attemptFactory makes the
 * estimate and then the factory; on the helper route, resultFromHelper turns the decoded reply
 * into an effect or an error text. Work in libfaust is serialised by compileMutex and needs
 * startFactories first.
 */
#include "pipeline/FaustCompiler.h"

#include "pipeline/LibraryFolder.h"
#include "pipeline/LibraryReferences.h"
#include "pipeline/LibraryResources.h"

#include <faust/dsp/interpreter-dsp.h>
#include <faust/dsp/libfaust.h>
#include <faust/dsp/llvm-dsp.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>

#ifndef _WIN32
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace zelvorin
{
namespace
{
namespace fs = std::filesystem;

const char* const applicationName = "zelvorin";
const char* const notBundledText = " is not one of the libraries bundled with Zelvorin.";
const char* const didNotCompileText = "The code did not compile.";
const char* const memoryTextStart = "The effect needs ";
const char* const memoryTextEnd =
    " MB of memory, over the 256 MB limit. Use shorter delays or smaller tables.";
const char* const timeLimitTextStart = "The compiler took longer than ";
const char* const timeLimitTextEnd = " seconds. Simplify the effect and try again.";
const char* const crashedText = "The compiler crashed on this code. Simplify the effect and try again.";
const char* const outOfMemoryText =
    "The compiler ran out of memory on this code. Simplify the effect and try again.";
const char* const unreadableReplyText =
    "The compiler's result could not be read. Reinstall Zelvorin if this happens again.";
const char* const helperMissingText = "The compiler helper could not be started. Reinstall Zelvorin.";

// libfaust's optimisation level: -1 picks its highest.
constexpr int highestOptimisation = -1;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()) /
           1000000.0;
}

// An empty error becomes the general text, so callers can pass on whatever libfaust left, even
// nothing. compileMs stays 0 when the factory call was not reached.
CompileResult failure(std::string error, double compileMs = 0.0)
{
    CompileResult result;
    result.error = error.empty() ? didNotCompileText : std::move(error);
    result.compileMs = compileMs;
    return result;
}

CompileResult memoryFailure(std::uint64_t bytes)
{
    // Whole megabytes, rounded down: 300000000 bytes reads as 286 MB.
    return failure(memoryTextStart + std::to_string(bytes / 1048576) + memoryTextEnd);
}

std::string timeLimitText(std::chrono::milliseconds limit)
{
    // Rounded up to whole seconds, so a limit of 1500 ms reads as 2 seconds and a short limit does
    // not read as 0.
    return timeLimitTextStart + std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count()) +
           timeLimitTextEnd;
}

// The pointers refer to the strings in the vector passed in, which must outlive them and stay
// unchanged while they are in use.
std::vector<const char*> argumentPointers(const std::vector<std::string>& arguments)
{
    std::vector<const char*> pointers;
    pointers.reserve(arguments.size());
    for (const auto& argument : arguments)
        pointers.push_back(argument.c_str());
    return pointers;
}

bool isBundledLibrary(const std::string& folder, const std::string& name)
{
    // The error code form does not throw for a file system error; a file that cannot be examined
    // counts as not bundled.
    std::error_code error;
    return fs::is_regular_file(fs::u8path(folder) / fs::u8path(name), error) && !error;
}

// Why the effect cannot have the library: one the plug-in ships that is not in
// the folder because the folder could not be written, or one it doesn't ship.
CompileResult missingLibraryFailure(const std::string& name, const std::string& libraryFolder,
                                    double compileMs = 0.0)
{
    const bool shipped = std::find(std::begin(libraryResourceFileNames), std::end(libraryResourceFileNames),
                                   name) != std::end(libraryResourceFileNames);
    // A shipped library that is present in the folder can still arrive here, when libfaust read a
    // copy from elsewhere. The folder is then not to blame, and the general text below applies.
    if (shipped && !isBundledLibrary(libraryFolder, name))
        if (auto problem = libraryFolderProblem(libraryFolder); !problem.empty())
            return failure(std::move(problem), compileMs);
    return failure(name + notBundledText, compileMs);
}

// The source's first library that is missing from the folder, or an empty text.
std::string firstMissingLibrary(const std::string& source, const std::string& libraryFolder)
{
    for (const auto& name : listLibraries(source))
        if (!isBundledLibrary(libraryFolder, name))
            return name;
    return {};
}

std::int32_t resolveEngine(std::int32_t engine)
{
    // Automatic choice means the compiled back end; a number that is neither automatic nor
    // compiled selects the interpreter.
    return engine == engineAuto || engine == engineCompiled ? engineCompiled : engineInterpreter;
}

// Whether a library libfaust actually read lies inside the folder. libfaust also
// searches its own folders and the working directory, and fetches URLs.
bool liesInside(const fs::path& folder, const std::string& library)
{
    std::error_code error;
    // Resolves links and dot-dot parts first, so a path that merely passes through the folder is
    // judged by where it ends up.
    const auto path = fs::weakly_canonical(fs::u8path(library), error);
    if (error)
        return false;
    // Compares whole path components, so /lib2/a.lib does not count as inside /lib. The path must
    // also go on beyond the folder, so the folder itself is not inside.
    auto inside = path.begin();
    for (const auto& part : folder)
    {
        if (inside == path.end() || *inside != part)
            return false;
        ++inside;
    }
    return inside != path.end();
}

// The first library read from outside the folder, by file name, or an empty text.
std::string libraryOutside(const std::vector<std::string>& libraries, const std::string& libraryFolder)
{
    std::error_code error;
    const auto folder = fs::weakly_canonical(fs::u8path(libraryFolder), error);
    // If the folder's own path could not be resolved, the first library is reported, so none is
    // accepted unchecked.
    for (const auto& library : libraries)
        if (error || !liesInside(folder, library))
            return fs::u8path(library).filename().u8string();
    return {};
}

// Switches libfaust to its multi-threaded mode once per process; this has to happen before
// factories are made.
void startFactories()
{
    static std::once_flag multiThreadedFactories;
    std::call_once(multiThreadedFactories, [] { startMTDSPFactories(); });
}

// Somewhere for libfaust to write generated code, since 2.54 cannot hand it back as
// text. On Linux an anonymous memory file, so nothing is left on disk when the
// helper is killed mid-estimate.
class ScratchFile
{
public:
    ScratchFile()
    {
#ifdef __linux__
        descriptor = ::memfd_create("zelvorin-estimate", MFD_CLOEXEC);
        if (descriptor >= 0)
        {
            // The path gives libfaust a name by which to open the memory file. It works only while
            // the descriptor is open, so the descriptor is closed in the destructor and not
            // before.
            path = "/proc/self/fd/" + std::to_string(descriptor);
            return;
        }
#endif
        // Reached on Linux too, when no memory file could be made. If there is no temporary folder
        // either, path stays empty and estimateMemory gives up.
        std::error_code error;
        const auto folder = fs::temp_directory_path(error);
        if (error)
            return;
#ifndef _WIN32
        auto pattern = (folder / "zelvorin-estimate-XXXXXX.cpp").string();
        // Creates the file and replaces the X characters in the pattern; 4 is the length of the
        // ".cpp" ending that must stay.
        const int created = ::mkstemps(pattern.data(), 4);
        if (created < 0)
            return;
        ::close(created);
        path = pattern;
        onDisk = true;
#else
        // The counter tells apart files made within one process at the same clock reading. It is a
        // plain integer, so calls must be serialised, as attemptFactory does with compileMutex.
        static unsigned counter = 0;
        const auto stamp = Clock::now().time_since_epoch().count();
        path = (folder /
                ("zelvorin-estimate-" + std::to_string(stamp) + "-" + std::to_string(++counter) + ".cpp"))
                   .string();
        onDisk = true;
#endif
    }

    ~ScratchFile()
    {
#ifndef _WIN32
        if (descriptor >= 0)
            ::close(descriptor);
#endif
        // Removal reports through an error code because a destructor must not throw.
        std::error_code error;
        if (onDisk)
            fs::remove(fs::u8path(path), error);
    }

    // A copy would close the same descriptor or remove the same file a second time.
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    std::string read() const
    {
        // Opening the path anew reads from the beginning, wherever libfaust's own writing stopped.
        std::ifstream stream(fs::u8path(path), std::ios::binary);
        std::ostringstream content;
        content << stream.rdbuf();
        return content.str();
    }

    std::string path; // empty when none could be made

private:
    int descriptor = -1;
    bool onDisk = false;
};

// Matches a line such as "static float name[512];" with the element type as group 1 and the length
// as group 2. The pattern is built once and reused for each line.
const std::regex& arrayDeclarationPattern()
{
    static const std::regex pattern(R"(^\s*(?:static\s+)?(float|double|int|FAUSTFLOAT)\s+\w+\[(\d+)\];)",
                                    std::regex::ECMAScript);
    return pattern;
}

// Stops at the largest value instead of wrapping round, since a wrapped total could look small and
// pass the memory limit.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

std::uint64_t saturatingMultiply(std::uint64_t a, std::uint64_t b)
{
    // Dividing the maximum by b tells whether the product would overflow without computing it; b
    // is tested first to avoid dividing by zero.
    return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b
               ? std::numeric_limits<std::uint64_t>::max()
               : a * b;
}

// Returns null on failure, with the reason in error if there is one. Exceptions end here, so
// callers need to test only the pointer.
dsp_factory* createFactory(const std::string& code, const std::vector<std::string>& arguments,
                           std::int32_t engine, std::string& error)
{
    auto argv = argumentPointers(arguments);
    const int argc = static_cast<int>(argv.size());
    try
    {
        if (engine == engineCompiled)
            return createDSPFactoryFromString(applicationName, code, argc, argv.data(), "", error,
                                              highestOptimisation);
        return createInterpreterDSPFactoryFromString(applicationName, code, argc, argv.data(), error);
    }
    catch (const std::runtime_error& e)
    {
        // libfaust reports some errors by throwing instead of through its error text.
        error = e.what();
    }
    catch (...)
    {
        // With no text to report, the empty error makes failure() use its general message.
        error.clear();
    }
    return nullptr;
}

// The interpreter factory for code the helper has shown to compile. Interpreter
// bitcode would carry only 7 significant digits of each constant.
std::shared_ptr<CompiledEffect> makeInterpreterEffect(const std::string& code,
                                                      const std::string& libraryFolder, std::string& error)
{
    // Compiles the code again in this process, because the helper's own interpreter factory stays
    // in the helper.
    auto* factory = createFactory(code, compilerArguments(libraryFolder), engineInterpreter, error);
    if (factory == nullptr)
        return nullptr;
    return std::make_shared<CompiledEffect>(factory, engineInterpreter);
}

// Turns the helper's answer, however it ended, into a result.
CompileResult resultFromHelper(const ChildRun& run, const CompileReply& reply, bool readable,
                               const CompileRequest& request, const CompileLimits& limits,
                               Clock::time_point start)
{
    // Past the estimate and within the limit, the helper goes on to the factory call.
    const bool factoryCallRan = readable && reply.estimated && reply.bytes <= effectMemoryLimit;
    // Time is reported only if the factory call was reached, so a failed or oversized estimate
    // shows 0, as it does in compileEffectInProcess.
    const double elapsedMs = factoryCallRan ? millisecondsSince(start) : 0.0;
    if (!readable || (run.end == ChildEnd::tooMuchOutput))
        return failure(unreadableReplyText, elapsedMs);
    // Tested before completeness, so the memory message wins even when no end record followed it.
    if (reply.outOfMemory)
        return failure(outOfMemoryText, elapsedMs);
    if (!reply.complete)
    {
        if (run.end == ChildEnd::timedOut)
            return failure(timeLimitText(limits.timeLimit), elapsedMs);
        // An exit code of 0 without an end record is not a crash but an answer that was cut short.
        // The remaining endings count as a crash.
        if (run.end == ChildEnd::exited && run.code == 0)
            return failure(unreadableReplyText, elapsedMs);
        return failure(crashedText, elapsedMs);
    }

    // A complete reply counts however the helper ended afterwards.
    if (!reply.estimated)
        return failure(reply.error);
    if (reply.bytes > effectMemoryLimit)
        return memoryFailure(reply.bytes);
    if (reply.factoryFailed)
        return failure(reply.error, elapsedMs);
    const bool interpreter = request.engine == engineInterpreter;
    // The reply must fit the back end asked for: the interpreter needs the verified mark and no
    // machine code, the compiled back end needs machine code and no mark.
    if (reply.factoryVerified != interpreter || reply.factoryCode.empty() == !interpreter)
        return failure(unreadableReplyText, elapsedMs);
    // Checked before anything is built here, so an effect that read a library from elsewhere is
    // not loaded.
    const auto outside = libraryOutside(reply.libraries, request.libraryFolder);
    if (!outside.empty())
        return missingLibraryFailure(outside, request.libraryFolder, elapsedMs);

    std::string error;
    std::shared_ptr<CompiledEffect> effect;
    {
        // Only the libfaust calls of this process hold the lock, never the wait.
        std::lock_guard<std::recursive_mutex> lock(compileMutex());
        startFactories();
        if (interpreter)
            effect = makeInterpreterEffect(request.code, request.libraryFolder, error);
        else
            effect = CompiledEffect::readFactoryCode(reply.factoryCode, engineCompiled, error);
    }
    // Covers the wait for the helper as well as the work done here.
    const double compileMs = millisecondsSince(start);
    if (effect == nullptr)
        return failure(error, compileMs);
    CompileResult result;
    result.effect = std::move(effect);
    result.compileMs = compileMs;
    return result;
}
} // namespace

// The estimate and the factory call share these arguments, so the C++ that is measured comes from
// the same options as the effect itself.
std::vector<std::string> compilerArguments(const std::string& libraryFolder)
{
    // libfaust as a library ignores -t; the helper's time limit enforces it.
    return {"-I", libraryFolder, "-ct", "1", "-ftz", "2", "-t", "30"};
}

// Sums the array declarations in the generated C++: "double name[1024];" adds 8192 bytes. Lines
// that do not match the pattern add nothing.
std::uint64_t countArrayBytes(const std::string& cppText)
{
    std::uint64_t bytes = 0;
    std::size_t lineStart = 0;
    while (lineStart <= cppText.size())
    {
        auto lineEnd = cppText.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = cppText.size();
        std::smatch match;
        const auto begin = cppText.begin() + static_cast<std::ptrdiff_t>(lineStart);
        const auto end = cppText.begin() + static_cast<std::ptrdiff_t>(lineEnd);
        // Searching one line at a time makes the pattern's start anchor mean the start of that
        // line, and limits how much text one search runs over.
        if (std::regex_search(begin, end, match, arrayDeclarationPattern()))
        {
            const auto digits = match[2].str();
            std::uint64_t count = 0;
            // A length too large for 64 bits leaves count at 0, which would hide the largest
            // arrays, so it is replaced by the maximum.
            const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), count);
            if (parsed.ec == std::errc::result_out_of_range)
                count = std::numeric_limits<std::uint64_t>::max();
            // Of the four types in the pattern, only double is counted as 8 bytes; FAUSTFLOAT is
            // counted as a 4-byte float.
            const std::uint64_t elementSize = match[1].str() == "double" ? 8 : 4;
            bytes = saturatingAdd(bytes, saturatingMultiply(count, elementSize));
        }
        lineStart = lineEnd + 1;
    }
    return bytes;
}

// Has libfaust write the effect as C++ and counts its arrays. On false, bytes is untouched and
// error may be empty, for instance when no scratch file could be made and error came in empty.
bool estimateMemory(const std::string& code, const std::vector<std::string>& arguments, std::uint64_t& bytes,
                    std::string& error)
{
    const ScratchFile scratch;
    if (scratch.path.empty())
        return false;
    // The output options go into a copy, since the caller uses the original arguments for the
    // factory. The copy must be complete before the pointers are taken.
    auto withOutput = arguments;
    withOutput.insert(withOutput.end(), {"-lang", "cpp", "-o", scratch.path});
    auto argv = argumentPointers(withOutput);
    bool generated = false;
    try
    {
        generated = generateAuxFilesFromString(applicationName, code, static_cast<int>(argv.size()),
                                               argv.data(), error);
    }
    catch (const std::runtime_error& e)
    {
        error = e.what();
    }
    catch (...)
    {
        error.clear();
    }
    const auto cppText = scratch.read();
    // Empty output would count as 0 bytes and pass the limit, so it is treated as a failed
    // estimate.
    if (!generated || cppText.empty())
        return false;
    bytes = countArrayBytes(cppText);
    return true;
}

FactoryAttempt attemptFactory(const std::string& code, std::int32_t engine, const std::string& libraryFolder,
                              const std::function<void(std::uint64_t)>& onEstimated)
{
    FactoryAttempt attempt;
    engine = resolveEngine(engine);
    // The mutex is recursive because compileEffectInProcess already holds it when it calls this
    // function.
    std::lock_guard<std::recursive_mutex> lock(compileMutex());
    startFactories();
    const auto arguments = compilerArguments(libraryFolder);
    if (!estimateMemory(code, arguments, attempt.bytes, attempt.error))
        return attempt;
    attempt.estimated = true;
    // Called before the factory call and with the lock held, so the estimate is known even if that
    // call never returns.
    if (onEstimated)
        onEstimated(attempt.bytes);
    // The attempt then has an estimate but no effect, no error text and factoryCallRan false;
    // callers recognise the case by comparing bytes.
    if (attempt.bytes > effectMemoryLimit)
        return attempt;

    // Text left over from a successful estimate must not be taken for the factory's error.
    attempt.error.clear();
    attempt.factoryCallRan = true;
    auto* factory = createFactory(code, arguments, engine, attempt.error);
    if (factory == nullptr)
        return attempt;
    attempt.effect = std::make_shared<CompiledEffect>(factory, engine);
    // The factory has been handed to the effect by now, so this relies on attempt.effect still
    // being alive.
    attempt.libraries = factory->getLibraryList();
    return attempt;
}

CompileResult compileEffect(const std::string& source, std::int32_t engine, const std::string& libraryFolder)
{
    return compileEffect(source, engine, libraryFolder, CompileLimits());
}

CompileResult compileEffect(const std::string& source, std::int32_t engine, const std::string& libraryFolder,
                            const CompileLimits& limits)
{
    const auto start = Clock::now();
    try
    {
        // Looking for missing libraries first gives the user the library's name and avoids
        // starting the helper in vain.
        const auto missing = firstMissingLibrary(source, libraryFolder);
        if (!missing.empty())
            return missingLibraryFailure(missing, libraryFolder);

        CompileRequest request;
        request.engine = resolveEngine(engine);
        request.libraryFolder = libraryFolder;
        request.code = rewriteLibraryPaths(source, libraryFolder);

        const auto run = runCompilerHelper(request, limits);
        if (run.end == ChildEnd::notStarted)
            return failure(helperMissingText);
        CompileReply reply;
        // A reply that was cut short can still be readable, so resultFromHelper checks separately
        // that it is complete.
        const bool readable = decodeReply(run.output, reply);
        return resultFromHelper(run, reply, readable, request, limits, start);
    }
    catch (...)
    {
        return failure({});
    }
}

CompileResult compileEffectInProcess(const std::string& source, std::int32_t engine,
                                     const std::string& libraryFolder)
{
    const auto start = Clock::now();
    // Held for the whole call, the checks on the source included. There are no CompileLimits on
    // this route, so the call lasts as long as libfaust takes.
    std::lock_guard<std::recursive_mutex> lock(compileMutex());
    double compileMs = 0.0; // set once the factory call has run
    try
    {
        const auto missing = firstMissingLibrary(source, libraryFolder);
        if (!missing.empty())
            return missingLibraryFailure(missing, libraryFolder);

        const auto code = rewriteLibraryPaths(source, libraryFolder);
        auto attempt = attemptFactory(code, resolveEngine(engine), libraryFolder);
        if (!attempt.estimated)
            return failure(attempt.error);
        // Must come before the test for a null effect: an oversized effect is null too, with an
        // empty error, and would get the general message instead of its size.
        if (attempt.bytes > effectMemoryLimit)
            return memoryFailure(attempt.bytes);
        // Set before the remaining checks, so failures from here on, exceptions included, report
        // the time spent.
        compileMs = millisecondsSince(start);
        if (attempt.effect == nullptr)
            return failure(attempt.error, compileMs);
        const auto outside = libraryOutside(attempt.libraries, libraryFolder);
        if (!outside.empty())
            return missingLibraryFailure(outside, libraryFolder, compileMs);

        CompileResult result;
        result.effect = std::move(attempt.effect);
        result.compileMs = compileMs;
        return result;
    }
    catch (const std::runtime_error& e)
    {
        return failure(e.what(), compileMs);
    }
    catch (...)
    {
        return failure({}, compileMs);
    }
}
} // namespace zelvorin
