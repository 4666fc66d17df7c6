/*
 * Implements the folder lock and the file stamps twice, chosen at compile time. On Linux and BSD
 * the lock is a flock on the folder's own descriptor, and single stamps and listings share one
 * conversion, so a file gets the same stamp by either way. Elsewhere the lock does nothing and
 * stamps come from the standard library with fewer fields. Failures show in the return value or
 * the lock's state, so callers need to look at those.
 */
#include "core/SharedFiles.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if JUCE_LINUX || JUCE_BSD

namespace
{
// Sets how soon a released lock is noticed, against how often a waiting thread wakes.
constexpr auto lockRetryPause = std::chrono::milliseconds(1);
} // namespace

FolderLock::FolderLock(const juce::File& folder, Access access, std::chrono::milliseconds longestWait)
{
    // O_DIRECTORY refuses a path that is not a folder. O_CLOEXEC keeps a started program from
    // inheriting the descriptor, which would hold the lock after this object is gone.
    descriptor = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (descriptor < 0)
        return;

    // flock belongs to the open folder, so two FolderLocks of one process
    // exclude each other as well. It is polled rather than waited for, so that
    // a stuck holder costs a bounded wait.
    const int operation = (access == Access::shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    // The deadline is checked only after a failed try, so a wait of zero still tries once. The
    // steady clock ignores changes of the system time.
    const auto giveUp = std::chrono::steady_clock::now() + longestWait;

    while (::flock(descriptor, operation) != 0)
    {
        // Saved at once, since later calls may overwrite errno.
        const auto error = errno;

        // A held lock or an interrupting signal is tried again until the deadline; another error,
        // such as a file system without locks, ends the wait immediately.
        if ((error != EWOULDBLOCK && error != EINTR) || std::chrono::steady_clock::now() >= giveUp)
        {
            busy = error == EWOULDBLOCK;
            ::close(descriptor);
            // Makes isLocked false and keeps the destructor from closing the descriptor a second
            // time.
            descriptor = -1;
            return;
        }

        std::this_thread::sleep_for(lockRetryPause);
    }
}

FolderLock::~FolderLock()
{
    if (descriptor >= 0)
        ::close(descriptor); // releases the lock
}

namespace
{
// Leaves stamp untouched when the path is a folder, a pipe or another non-regular file.
bool stampOf(const struct stat& info, FileStamp& stamp)
{
    if (!S_ISREG(info.st_mode))
        return false;

    stamp.device = (std::uint64_t)info.st_dev;
    stamp.node = (std::uint64_t)info.st_ino;
    stamp.size = (std::int64_t)info.st_size;
    // Seconds and the nanosecond remainder become one number: 2 s and 5 ns give 2000000005.
    stamp.modifiedNs = (std::int64_t)info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changedNs = (std::int64_t)info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec;
    return true;
}
} // namespace

bool getFileStamp(const juce::File& file, FileStamp& stamp)
{
    struct stat info;
    return ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 && stampOf(info, stamp);
}

std::vector<StampedFile> listStampedFiles(const juce::File& folder, const juce::String& extension)
{
    std::vector<StampedFile> files;
    auto* directory = ::opendir(folder.getFullPathName().toRawUTF8());

    if (directory == nullptr)
        return files;

    // Compared byte for byte at the end of the name, so case matters; an empty ending matches
    // every name, and stampOf then drops the folders "." and "..".
    const std::string ending = extension.toStdString();
    const auto prefix = folder.getFullPathName() + juce::File::getSeparatorString();

    // Looked up relative to the open folder: no walk along the whole path.
    while (const auto* entry = ::readdir(directory))
    {
        const std::string name = entry->d_name;
        struct stat info;
        StampedFile file;

        // The name is tested first, so only matching entries cost a look at the file. One deleted
        // since it was read from the folder fails fstatat and is left out.
        if (name.size() >= ending.size() &&
            name.compare(name.size() - ending.size(), ending.size(), ending) == 0 &&
            ::fstatat(::dirfd(directory), entry->d_name, &info, 0) == 0 && stampOf(info, file.stamp))
        {
            file.file = juce::File(prefix + juce::String::fromUTF8(entry->d_name));
            files.push_back(file);
        }
    }

    ::closedir(directory);
    return files;
}

#else

// Elsewhere no lock: names taken at the same moment by two instances may
// then differ only in letter case.
FolderLock::FolderLock(const juce::File&, Access, std::chrono::milliseconds) {}

FolderLock::~FolderLock() {}

bool getFileStamp(const juce::File& file, FileStamp& stamp)
{
    const auto path = std::filesystem::u8path(file.getFullPathName().toRawUTF8());
    // Passing an error code makes these calls report failure through it instead of throwing, for
    // example when the file disappears between two of them.
    std::error_code error;

    if (!std::filesystem::is_regular_file(path, error))
        return false;

    const auto size = std::filesystem::file_size(path, error);

    if (error)
        return false;

    const auto modified = std::filesystem::last_write_time(path, error);

    if (error)
        return false;

    // Device, node and change time stay zero here, so equality rests on size and modification time
    // alone.
    stamp = {};
    stamp.size = (std::int64_t)size;
    // The file clock's starting point differs between libraries, so this number serves for
    // comparing stamps, not as a calendar time.
    stamp.modifiedNs =
        (std::int64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch())
            .count();
    return true;
}

std::vector<StampedFile> listStampedFiles(const juce::File& folder, const juce::String& extension)
{
    std::vector<StampedFile> files;

    for (const auto& child : folder.findChildFiles(juce::File::findFiles, false, "*" + extension,
                                                   juce::File::FollowSymlinks::yes))
    {
        StampedFile file{child, {}};

        // A file that vanished after the listing gets no stamp and is dropped.
        if (getFileStamp(child, file.stamp))
            files.push_back(file);
    }

    return files;
}

#endif
