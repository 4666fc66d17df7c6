#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdint>
#include <vector>

// What several instances of the plug-in need to share one folder of files: a
// lock that lets one of them at a time change what the folder holds, and a
// stamp that tells a file changed since it was last read. Everything that
// differs between systems lives behind these two.

// A lock on a folder, shared with every process and every other FolderLock
// (two of one process exclude each other too), held for as long as it lives.
// It guards two things:
// - the presets folder's names: one instance at a time checks which names
//   are free and takes one, held alone;
// - settings.json: a writer reads the file, merges its changes into it and
//   replaces it while it holds the settings folder's lock alone, so no other
//   instance's change is lost; a reader holds the lock shared, so it never
//   finds the file missing halfway through a replace (where a replace by
//   rename is not atomic for readers, as on FUSE file systems).
// Every file stays whole without the lock: each change of a file is one
// rename or one exclusive creation.
//
// The lock is waited for at most longestWait. A holder that keeps it longer
// leaves it busy, and the caller decides: a save or a rename goes on
// without it, a settings change is written later. Where the folder cannot be
// locked at all (missing, or a file system without locks), it is neither
// locked nor busy, and everyone goes on without it.
class FolderLock
{
public:
    enum class Access
    {
        exclusive,
        shared
    };

    FolderLock(const juce::File& folder, Access access, std::chrono::milliseconds longestWait);
    ~FolderLock();

    bool isLocked() const { return descriptor >= 0; }

    // Another holder kept the lock for the whole wait.
    bool isBusy() const { return busy; }

private:
    int descriptor = -1;
    bool busy = false;

    JUCE_DECLARE_NON_COPYABLE(FolderLock)
};

// Who a file is and when it last changed: equal stamps mean the same contents,
// as long as the file was not rewritten within the file system's timestamp
// granularity (so a file that changed moments ago is worth reading again).
struct FileStamp
{
    std::uint64_t device = 0;
    std::uint64_t node = 0;
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool operator==(const FileStamp& other) const
    {
        return device == other.device && node == other.node && size == other.size &&
               modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }

    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of a regular file (symbolic links followed), or false when the
// path is missing or something else.
bool getFileStamp(const juce::File& file, FileStamp& stamp);

struct StampedFile
{
    juce::File file;
    FileStamp stamp;
};

// The regular files directly in the folder (symbolic links followed, hidden
// files included) whose names end in the extension, with their stamps: one
// look at each, where a list of juce::Files and their stamps would take two.
std::vector<StampedFile> listStampedFiles(const juce::File& folder, const juce::String& extension);
