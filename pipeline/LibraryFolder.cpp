#include "pipeline/LibraryFolder.h"

#include "pipeline/LibraryReferences.h"
#include "pipeline/LibraryResources.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace zelvorin
{
namespace
{
namespace fs = std::filesystem;

constexpr const char* companyFolderName = "Zelvorin";
constexpr const char* libraryFolderName = "faust-libraries";
// Where builds before the library set moved kept their copy.
constexpr const char* oldLibraryFolderName = "faust-2.88.0";

std::mutex libraryFolderMutex;
std::string cachedLibraryFolder;

// The first failure of the last install into each library folder; a folder
// that could not be written gets every build that imports a library wrong
// otherwise, as if the library were unknown.
std::mutex problemMutex;
std::map<std::string, std::error_code> folderProblems;

const char* const cannotWriteTextStart =
    "Zelvorin couldn't write its Faust libraries to the folder \xe2\x80\x9c";
const char* const cannotWriteTextMiddle = "\xe2\x80\x9d: ";

long currentProcessId()
{
#ifdef _WIN32
    return static_cast<long>(::_getpid());
#else
    return static_cast<long>(::getpid());
#endif
}

fs::path pathFromUtf8(const std::string& text)
{
    return fs::u8path(text);
}

std::string utf8FromPath(const fs::path& path)
{
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool fileHasContent(const fs::path& file, const char* data, std::size_t size)
{
    std::error_code error;
    if (!fs::is_regular_file(file, error) || fs::file_size(file, error) != size || error)
        return false;
    std::ifstream stream(file, std::ios::binary);
    std::string existing(size, '\0');
    if (!stream.read(existing.data(), static_cast<std::streamsize>(size)))
        return false;
    return existing.compare(0, size, data, size) == 0;
}

std::error_code lastSystemError()
{
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

// Writes beside the target first, so a reader never sees half a file. Returns
// the reason when the file could not be written.
std::error_code replaceFileContent(const fs::path& file, const std::string& content)
{
    // The process id keeps two hosts starting at once from sharing a temporary.
    auto temporary = file;
    temporary += "." + std::to_string(currentProcessId()) + ".tmp";
    {
        errno = 0;
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        if (!stream.write(content.data(), static_cast<std::streamsize>(content.size())) || !stream.flush())
        {
            const auto reason = lastSystemError();
            stream.close();
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return reason;
        }
    }
    std::error_code error;
    fs::rename(temporary, file, error);
    if (error)
    {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    return error;
}

void recordProblem(const std::string& folder, std::error_code problem)
{
    std::lock_guard<std::mutex> lock(problemMutex);
    if (problem)
        folderProblems[folder] = problem;
    else
        folderProblems.erase(folder);
}
} // namespace

std::string applicationDataFolder()
{
#ifdef _WIN32
    if (const wchar_t* appData = ::_wgetenv(L"APPDATA"); appData != nullptr && *appData != L'\0')
        return utf8FromPath(fs::path(appData));
    return {};
#else
    // Only an absolute home counts: a relative one would move with the host's working folder.
    std::string home = "/tmp";
    if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] == '/')
        home = variable;
    else if (const passwd* account = ::getpwuid(::getuid());
             account != nullptr && account->pw_dir != nullptr && account->pw_dir[0] == '/')
        home = account->pw_dir;
#ifdef __APPLE__
    return home + "/Library/Application Support";
#else
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        return config;
    return home + "/.config";
#endif
#endif
}

std::string installFaustLibrariesIn(const std::string& applicationDataFolder)
{
    std::error_code error;
    const auto companyFolder = pathFromUtf8(applicationDataFolder).lexically_normal() / companyFolderName;

    // remove_all removes symbolic links themselves, never what they point to.
    fs::remove_all(companyFolder / oldLibraryFolderName, error);

    const auto folder = companyFolder / libraryFolderName;
    fs::create_directories(folder, error);
    const auto folderText = utf8FromPath(folder);
    auto problem = error;

    std::set<std::string> libraryFileNames;
    for (const auto* resourceName : libraryResourceNames)
    {
        std::size_t size = 0;
        const char* data = findLibraryResource(resourceName, size);
        const char* fileName = libraryResourceFileName(resourceName);
        if (data == nullptr || fileName == nullptr)
            continue;
        libraryFileNames.insert(fileName);

        const auto content = rewriteLibraryPaths(std::string_view(data, size), folderText);
        const auto file = folder / fileName;
        if (!fileHasContent(file, content.data(), content.size()))
            if (const auto failure = replaceFileContent(file, content); failure && !problem)
                problem = failure;
    }
    recordProblem(folderText, problem);

    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
    {
        std::error_code statusError;
        if (!entry->is_regular_file(statusError) || statusError)
            continue;
        if (libraryFileNames.count(utf8FromPath(entry->path().filename())) == 0)
            fs::remove(entry->path(), statusError);
    }
    return folderText;
}

std::string libraryFolderProblem(const std::string& libraryFolder)
{
    std::error_code problem;
    {
        std::lock_guard<std::mutex> lock(problemMutex);
        const auto found = folderProblems.find(libraryFolder);
        if (found == folderProblems.end())
            return {};
        problem = found->second;
    }
    // "Permission denied" reads as the second half of a sentence.
    auto reason = problem.message();
    while (!reason.empty() &&
           (std::isspace(static_cast<unsigned char>(reason.back())) || reason.back() == '.'))
        reason.pop_back();
    if (!reason.empty())
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return cannotWriteTextStart + libraryFolder + cannotWriteTextMiddle + reason + ".";
}

std::string installFaustLibraries()
{
    std::lock_guard<std::mutex> lock(libraryFolderMutex);
    if (cachedLibraryFolder.empty())
    {
        try
        {
            cachedLibraryFolder = installFaustLibrariesIn(applicationDataFolder());
        }
        catch (...)
        {
            // Only running out of memory gets here; the path stays empty, so the
            // next call tries again.
        }
    }
    return cachedLibraryFolder;
}
} // namespace zelvorin
