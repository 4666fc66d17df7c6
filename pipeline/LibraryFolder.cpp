#include "pipeline/LibraryFolder.h"

#include "pipeline/LibraryReferences.h"
#include "pipeline/LibraryResources.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Writes beside the target first, so a reader never sees half a file.
void replaceFileContent(const fs::path& file, const std::string& content)
{
    // The process id keeps two hosts starting at once from sharing a temporary.
    auto temporary = file;
    temporary += "." + std::to_string(currentProcessId()) + ".tmp";
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        if (!stream.write(content.data(), static_cast<std::streamsize>(content.size())))
            return;
    }
    std::error_code error;
    fs::rename(temporary, file, error);
    if (error)
        fs::remove(temporary, error);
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
            replaceFileContent(file, content);
    }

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
