#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// What several instances of the plug-in need to share one folder of files: a
// lock that lets one of them at a time check and take names, and a stamp that
// tells a file changed since it was last read. Everything that differs between
// systems lives behind these two.

// Holds an exclusive lock on a folder, shared with every process and every
// other FolderLock, for as long as it lives. Where the folder cannot be locked
// (missing, a file system without locks, or a holder that does not let go
// within a few seconds) it goes on without: the lock keeps names apart, while
// the files themselves never depend on it.
class FolderLock
{
public:
    explicit FolderLock(const juce::File& folder);
    ~FolderLock();

    bool isLocked() const { return descriptor >= 0; }

private:
    int descriptor = -1;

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
