#include "pipeline/FaustCompiler.h"

#include "pipeline/LibraryReferences.h"

#include <faust/dsp/interpreter-dsp.h>
#include <faust/dsp/libfaust.h>
#include <faust/dsp/llvm-dsp.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <mutex>
#include <sstream>
#include <stdexcept>

#ifndef _WIN32
#include <unistd.h>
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

// libfaust's optimisation level: -1 picks its highest.
constexpr int highestOptimisation = -1;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()) /
           1000000.0;
}

CompileResult failure(std::string error, double compileMs = 0.0)
{
    CompileResult result;
    result.error = error.empty() ? didNotCompileText : std::move(error);
    result.compileMs = compileMs;
    return result;
}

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
    std::error_code error;
    return fs::is_regular_file(fs::u8path(folder) / fs::u8path(name), error) && !error;
}

// Whether a library libfaust actually read lies inside the folder. libfaust also
// searches its own folders and the working directory, and fetches URLs.
bool liesInside(const fs::path& folder, const std::string& library)
{
    std::error_code error;
    const auto path = fs::weakly_canonical(fs::u8path(library), error);
    if (error)
        return false;
    auto inside = path.begin();
    for (const auto& part : folder)
    {
        if (inside == path.end() || *inside != part)
            return false;
        ++inside;
    }
    return inside != path.end();
}

// The first library the factory read from outside the folder, or an empty text.
std::string libraryOutside(dsp_factory& factory, const std::string& libraryFolder)
{
    std::error_code error;
    const auto folder = fs::weakly_canonical(fs::u8path(libraryFolder), error);
    for (const auto& library : factory.getLibraryList())
        if (error || !liesInside(folder, library))
            return library;
    return {};
}

// A fresh, empty file for libfaust to write generated code into.
fs::path makeScratchFile()
{
    std::error_code error;
    const auto folder = fs::temp_directory_path(error);
    if (error)
        return {};
#ifndef _WIN32
    auto pattern = (folder / "zelvorin-estimate-XXXXXX.cpp").string();
    const int descriptor = ::mkstemps(pattern.data(), 4);
    if (descriptor < 0)
        return {};
    ::close(descriptor);
    return pattern;
#else
    static unsigned counter = 0;
    const auto stamp = Clock::now().time_since_epoch().count();
    return folder / ("zelvorin-estimate-" + std::to_string(stamp) + "-" + std::to_string(++counter) + ".cpp");
#endif
}

std::string readAndRemove(const fs::path& file)
{
    std::string text;
    {
        std::ifstream stream(file, std::ios::binary);
        std::ostringstream content;
        content << stream.rdbuf();
        text = content.str();
    }
    std::error_code error;
    fs::remove(file, error);
    return text;
}

const std::regex& arrayDeclarationPattern()
{
    static const std::regex pattern(R"(^\s*(?:static\s+)?(float|double|int|FAUSTFLOAT)\s+\w+\[(\d+)\];)",
                                    std::regex::ECMAScript);
    return pattern;
}

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

std::uint64_t saturatingMultiply(std::uint64_t a, std::uint64_t b)
{
    return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b
               ? std::numeric_limits<std::uint64_t>::max()
               : a * b;
}

dsp_factory* createFactory(const std::string& code, const std::vector<std::string>& arguments,
                           std::int32_t engine, std::string& error)
{
    auto argv = argumentPointers(arguments);
    const int argc = static_cast<int>(argv.size());
    if (engine == engineCompiled)
        return createDSPFactoryFromString(applicationName, code, argc, argv.data(), "", error,
                                          highestOptimisation);
    return createInterpreterDSPFactoryFromString(applicationName, code, argc, argv.data(), error);
}
} // namespace

std::vector<std::string> compilerArguments(const std::string& libraryFolder)
{
    // -t 30 bounds the compiler's own time where libfaust honours it.
    return {"-I", libraryFolder, "-ct", "1", "-ftz", "2", "-t", "30"};
}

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
        if (std::regex_search(begin, end, match, arrayDeclarationPattern()))
        {
            const auto digits = match[2].str();
            std::uint64_t count = 0;
            const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), count);
            if (parsed.ec == std::errc::result_out_of_range)
                count = std::numeric_limits<std::uint64_t>::max();
            const std::uint64_t elementSize = match[1].str() == "double" ? 8 : 4;
            bytes = saturatingAdd(bytes, saturatingMultiply(count, elementSize));
        }
        lineStart = lineEnd + 1;
    }
    return bytes;
}

// libfaust 2.54 cannot hand generated code back as text, so it writes a scratch
// file that is read and removed at once.
bool estimateMemory(const std::string& code, const std::vector<std::string>& arguments, std::uint64_t& bytes,
                    std::string& error)
{
    const auto scratch = makeScratchFile();
    if (scratch.empty())
        return false;
    auto withOutput = arguments;
    withOutput.insert(withOutput.end(), {"-lang", "cpp", "-o", scratch.string()});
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
    const auto cppText = readAndRemove(scratch);
    if (!generated || cppText.empty())
        return false;
    bytes = countArrayBytes(cppText);
    return true;
}

CompileResult compileEffect(const std::string& source, std::int32_t engine, const std::string& libraryFolder)
{
    const auto start = Clock::now();
    std::lock_guard<std::recursive_mutex> lock(compileMutex());
    double compileMs = 0.0; // set once the factory call has run
    try
    {
        for (const auto& name : listLibraries(source))
            if (!isBundledLibrary(libraryFolder, name))
                return failure(name + notBundledText);

        const auto code = rewriteLibraryPaths(source, libraryFolder);

        static std::once_flag multiThreadedFactories;
        std::call_once(multiThreadedFactories, [] { startMTDSPFactories(); });

        const std::int32_t resolvedEngine =
            engine == engineAuto || engine == engineCompiled ? engineCompiled : engineInterpreter;
        const auto arguments = compilerArguments(libraryFolder);

        std::uint64_t bytes = 0;
        std::string estimateError;
        if (!estimateMemory(code, arguments, bytes, estimateError))
            return failure(estimateError);
        if (bytes > effectMemoryLimit)
            return failure(memoryTextStart + std::to_string(bytes / 1048576) + memoryTextEnd);

        std::string factoryError;
        dsp_factory* factory = nullptr;
        try
        {
            factory = createFactory(code, arguments, resolvedEngine, factoryError);
        }
        catch (const std::runtime_error& e)
        {
            factoryError = e.what();
        }
        catch (...)
        {
            factoryError.clear();
        }
        compileMs = millisecondsSince(start);
        if (factory == nullptr)
            return failure(factoryError, compileMs);

        auto effect = std::make_shared<CompiledEffect>(factory, resolvedEngine);
        const auto outside = libraryOutside(*factory, libraryFolder);
        if (!outside.empty())
            return failure(fs::u8path(outside).filename().u8string() + notBundledText, compileMs);

        CompileResult result;
        result.effect = std::move(effect);
        result.compileMs = compileMs;
        return result;
    }
    catch (const std::runtime_error& e)
    {
        // libfaust reports some errors by throwing instead of through its error text.
        return failure(e.what(), compileMs);
    }
    catch (...)
    {
        return failure({}, compileMs);
    }
}
} // namespace zelvorin
