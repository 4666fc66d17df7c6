/*
 * Locates the settings, presets, documents and application data folders, and creates, moves,
 * replaces, deletes or trashes single files. Linux and BSD use system calls, Windows uses Win32,
 * and other platforms use JUCE with a check beforehand. The file changes translate system errors
 * into FileChange, so a caller can tell a taken name or a missing file from other failures. Folder
 * lookups read the environment on each call and create nothing. The one piece of shared state is a
 * flag that forces the last fallback for moves on Linux and BSD.
 */
#include "core/UserFolders.h"

#include "pipeline/LibraryFolder.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#elif JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

// Succeeds when the folder exists in the end, no matter who made it. Missing parent folders are
// created too.
bool makeFolder(const juce::File& folder)
{
    // JUCE's own creation fails where another process made a folder of the
    // path between its check and its mkdir; a second try finds it there.
    for (int attempt = 0; attempt < 3; ++attempt)
        if (folder.createDirectory().wasOk() || folder.isDirectory())
            return true;

    return false;
}

namespace
{
constexpr const char* settingsVariable = "ZELVORIN_SETTINGS_DIR";
constexpr const char* presetsVariable = "ZELVORIN_PRESET_DIR";

// Read by the Linux and BSD moveFileWithoutReplacing: when true, it skips the exclusive rename and
// the hard link and goes straight to moveOverReservation.
std::atomic<bool> withoutExclusiveMove{false};

juce::String readVariable(const char* name)
{
    // An unset variable reads as an empty text, so callers treat unset and empty alike.
    return juce::SystemStats::getEnvironmentVariable(name, {});
}

// juce::File asserts on relative paths; a relative value means "from here".
juce::File folderFromVariable(const juce::String& value)
{
    // An absolute value passes through getChildFile unchanged; "presets" with the working
    // directory /home/a gives /home/a/presets.
    return juce::File::getCurrentWorkingDirectory().getChildFile(value);
}

#if JUCE_LINUX || JUCE_BSD
// XDG variables count only when they hold an absolute path.
juce::File absoluteFolderFromVariable(const char* name)
{
    const auto value = readVariable(name);

    if (value.startsWithChar('/'))
        return juce::File(value);

    // An empty File tells the caller to try its next source.
    return {};
}

juce::File homeFolder()
{
    // HOME comes before the password database, so a changed HOME moves each folder derived from
    // it.
    const auto home = readVariable("HOME");

    if (home.startsWithChar('/'))
        return juce::File(home);

    // The entry is null when the user id has no record. Its memory belongs to the C library, so
    // the path is copied into a File at once.
    if (auto* entry = getpwuid(getuid()))
        if (entry->pw_dir != nullptr && entry->pw_dir[0] == '/')
            return juce::File(juce::String::fromUTF8(entry->pw_dir));

    return juce::File("/tmp");
}

// The documents entry of xdg-user-dirs' file: XDG_DOCUMENTS_DIR="$HOME/Docs".
juce::File documentsFolderFromUserDirs()
{
    juce::StringArray lines;
    // Without the file no line matches, and the result is an empty File.
    getApplicationDataFolder().getChildFile("user-dirs.dirs").readLines(lines);

    for (const auto& rawLine : lines)
    {
        const auto line = rawLine.trim();

        if (!line.startsWith("XDG_DOCUMENTS_DIR="))
            continue;

        // Turns XDG_DOCUMENTS_DIR="$HOME/Docs" into $HOME/Docs, without the quotes.
        auto value = line.fromFirstOccurrenceOf("=", false, false).trim().unquoted();

        // Cuts the five characters of "$HOME" and puts the real folder in front: /home/a and /Docs
        // make /home/a/Docs.
        if (value.startsWith("$HOME"))
            value = homeFolder().getFullPathName() + value.substring(5);

        // A relative value is passed over and the search goes on, so the first absolute entry
        // wins.
        if (value.startsWithChar('/'))
            return juce::File(value);
    }

    return {};
}

juce::File trashFolder()
{
    // With the variable unset and a home of /home/a, the result is /home/a/.local/share/Trash.
    auto dataHome = absoluteFolderFromVariable("XDG_DATA_HOME");

    if (dataHome == juce::File())
        dataHome = homeFolder().getChildFile(".local/share");

    return dataHome.getChildFile("Trash");
}

// The Trash's folders are private to the user.
bool makePrivateFolder(const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    // mkdir makes a single level, so the parents come first, with ordinary permissions. Mode 0700
    // applies just to the last folder.
    if (!makeFolder(folder.getParentDirectory()))
        return false;

    // The second test accepts a folder that another process made after the check above.
    return ::mkdir(folder.getFullPathName().toRawUTF8(), 0700) == 0 || folder.isDirectory();
}

// Percent-encodes every byte but the unreserved ones and "/": the Path key of a
// .trashinfo record is a URI path.
juce::String encodeTrashPath(const juce::String& path)
{
    // Works on UTF-8 bytes, not characters: "My Ä" becomes "My%20%C3%84".
    juce::String encoded;

    for (auto* p = path.toRawUTF8(); *p != 0; ++p)
    {
        // Unsigned, because a negative char would widen to eight hex digits, such as ffffffc3
        // instead of c3.
        const auto c = (unsigned char)*p;

        if (juce::CharacterFunctions::isLetterOrDigit((char)c) && c < 0x80)
            encoded << (char)c;
        else if (c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            encoded << (char)c;
        else
            encoded << '%' << juce::String::toHexString((int)c).paddedLeft('0', 2).toUpperCase();
    }

    return encoded;
}

juce::String trashInfoText(const juce::File& file)
{
    const auto now = juce::Time::getCurrentTime();
    // Path keeps the place the file came from, which restoring needs. The date is local time
    // without a zone.
    return "[Trash Info]\nPath=" + encodeTrashPath(file.getFullPathName()) +
           "\nDeletionDate=" + now.formatted("%Y-%m-%dT%H:%M:%S") + "\n";
}

// write may take fewer bytes than it is given, so the loop advances by what was accepted until
// nothing remains.
bool writeAll(int descriptor, const char* data, size_t remaining)
{
    while (remaining > 0)
    {
        const auto written = ::write(descriptor, data, remaining);

        // A signal interrupted the call before any byte was written; the same bytes are tried
        // again.
        if (written < 0 && errno == EINTR)
            continue;

        // Zero counts as a failure as well, since retrying without progress could loop forever.
        if (written <= 0)
            return false;

        data += written;
        remaining -= (size_t)written;
    }

    return true;
}

bool writeAll(int descriptor, const juce::String& text)
{
    // The byte count leaves out the terminating zero, so none ends up in the file.
    return writeAll(descriptor, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Takes the error as an argument because errno must be captured before another call changes it.
FileChange changeFailure(int error)
{
    if (error == EEXIST || error == ENOTEMPTY)
        return FileChange::nameTaken;

    return error == ENOENT ? FileChange::fileMissing : FileChange::failed;
}

// Where neither the exclusive rename nor links exist: the final name is
// reserved by creating it exclusively, then the file moves over its own
// reservation, so two instances never both take one name.
FileChange moveOverReservation(const char* source, const char* target)
{
    const int reservation = ::open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

    if (reservation < 0)
        return changeFailure(errno);

    ::close(reservation);

    // The rename replaces the empty reservation in one step.
    if (::rename(source, target) == 0)
        return FileChange::done;

    // Saved first, because the unlink that removes the reservation may set errno itself.
    const auto error = errno;
    ::unlink(target);
    return changeFailure(error);
}

// rename() fails across file systems; then copy and remove.
bool moveIntoTrash(const juce::File& file, const juce::File& target)
{
    if (::rename(file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    // Only a regular file is copied to another file system; a folder there fails and stays where
    // it is.
    if (errno != EXDEV || !file.existsAsFile())
        return false;

    if (!file.copyFileTo(target))
        return false;

    // The original goes only after a complete copy. If it cannot be deleted, the copy is removed
    // again, so the file does not end up in both places.
    if (file.deleteFile())
        return true;

    target.deleteFile();
    return false;
}
#endif
} // namespace

juce::File getSettingsFolder()
{
    const auto value = readVariable(settingsVariable);

    if (value.isNotEmpty())
        return folderFromVariable(value);

    return getApplicationDataFolder().getChildFile("Zelvorin");
}

juce::File getPresetsFolder()
{
    const auto value = readVariable(presetsVariable);

    if (value.isNotEmpty())
        return folderFromVariable(value);

    // For documents in /home/a/Documents this is /home/a/Documents/Zelvorin/Presets.
    return getDocumentsFolder().getChildFile("Zelvorin").getChildFile("Presets");
}

bool isPresetsFolderOverridden()
{
    // The same test as in getPresetsFolder, so an empty value does not count as an override.
    return readVariable(presetsVariable).isNotEmpty();
}

#if JUCE_LINUX || JUCE_BSD

// The same folder the Faust libraries are installed under.
juce::File getApplicationDataFolder()
{
    return juce::File(juce::String::fromUTF8(zelvorin::applicationDataFolder().c_str()));
}

juce::File getDocumentsFolder()
{
    // Three sources in order: the environment variable, the user-dirs file, then Documents in the
    // home folder.
    auto documents = absoluteFolderFromVariable("XDG_DOCUMENTS_DIR");

    if (documents == juce::File())
        documents = documentsFolderFromUserDirs();

    if (documents == juce::File())
        documents = homeFolder().getChildFile("Documents");

    return documents;
}

FileChange moveFileWithoutReplacing(const juce::File& from, const juce::File& to)
{
    // Both pointers refer to the paths held by from and to, which must stay alive through the
    // calls below.
    const auto* source = from.getFullPathName().toRawUTF8();
    const auto* target = to.getFullPathName().toRawUTF8();

    if (withoutExclusiveMove)
        return moveOverReservation(source, target);

#if JUCE_LINUX
    if (::renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return FileChange::done;

    // EINVAL means the file system does not support the flag, and ENOSYS that the kernel lacks the
    // call. Only these two lead on to the hard link; an error such as EEXIST is already the
    // answer.
    if (errno != EINVAL && errno != ENOSYS)
        return changeFailure(errno);
#endif

    // File systems without the flag: a hard link is made only where nothing
    // exists, just as atomically.
    if (::link(source, target) == 0)
    {
        ::unlink(source);
        // Between link and unlink the file has both names, so an interruption there leaves it
        // reachable twice instead of lost.
        return FileChange::done;
    }

    // These errors can mean that hard links are not available here, so the reservation is tried
    // last.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return changeFailure(errno);

    return moveOverReservation(source, target);
}

FileChange replaceExistingFile(const juce::File& from, const juce::File& to)
{
    const auto* source = from.getFullPathName().toRawUTF8();
    const auto* target = to.getFullPathName().toRawUTF8();

#if JUCE_LINUX
    // The exchange fails when either name is gone; afterwards `from` holds the old file.
    if (::renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_EXCHANGE) == 0)
    {
        ::unlink(source);
        return FileChange::done;
    }

    // As for the move, just these two errors lead to the fallback; ENOENT, for one, is returned as
    // fileMissing.
    if (errno != EINVAL && errno != ENOSYS)
        return changeFailure(errno);
#endif

    // File systems without the exchange: check first, then replace.
    if (!to.existsAsFile())
        return FileChange::fileMissing;

    // rename swaps the new file in atomically, so the target name is not left empty in between.
    return ::rename(source, target) == 0 ? FileChange::done : changeFailure(errno);
}

FileChange writeNewFile(const juce::File& file, const void* data, size_t size)
{
    const auto* path = file.getFullPathName().toRawUTF8();
    // O_EXCL refuses an existing name, so the unlink after a failed write is aimed at the file
    // made here, not at one that was there before.
    const int descriptor = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

    if (descriptor < 0)
        return changeFailure(errno);

    // A file system that cannot flush (EINVAL) still keeps the file.
    bool written =
        writeAll(descriptor, (const char*)data, size) && (::fsync(descriptor) == 0 || errno == EINVAL);
    // close stands first so that it runs even after a failed write; the other way round, && would
    // skip it and leak the descriptor. It can also report a late write error.
    written = ::close(descriptor) == 0 && written;

    if (written)
        return FileChange::done;

    ::unlink(path);
    return FileChange::failed;
}

bool moveFileToTrash(const juce::File& file)
{
    // A file that is already gone counts as trashed.
    if (!file.exists())
        return true;

    const auto trash = trashFolder();
    const auto filesFolder = trash.getChildFile("files");
    const auto infoFolder = trash.getChildFile("info");

    // The outer folder comes first: made as a missing parent of the other two, it would get
    // ordinary permissions instead of 0700.
    if (!makePrivateFolder(trash) || !makePrivateFolder(filesFolder) || !makePrivateFolder(infoFolder))
        return false;

    const auto stem = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();

    for (int attempt = 1; attempt < 10000; ++attempt)
    {
        // For echo.dsp the names tried are echo.dsp, echo.2.dsp, echo.3.dsp and so on.
        const auto name = attempt == 1 ? file.getFileName() : stem + "." + juce::String(attempt) + extension;
        const auto info = infoFolder.getChildFile(name + ".trashinfo");
        const auto target = filesFolder.getChildFile(name);

        // Creating the info record exclusively reserves the name against
        // other programs trashing at the same moment.
        const int descriptor = ::open(info.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);

        if (descriptor < 0)
        {
            // The name has a record already, so the next number is tried. Other errors would hit
            // each name alike and end the search.
            if (errno == EEXIST)
                continue;

            return false;
        }

        struct stat existing;
        // A file can lie in the Trash without a record, and rename would replace it. lstat does
        // not follow links, so a dangling link also counts as taken.
        const bool nameTaken = ::lstat(target.getFullPathName().toRawUTF8(), &existing) == 0;
        // The record is complete before the file moves, so a trashed file has its original path on
        // record.
        const bool written = !nameTaken && writeAll(descriptor, trashInfoText(file));
        ::close(descriptor);

        if (nameTaken)
        {
            // Gives back the record reserved in this attempt before trying the next number.
            info.deleteFile();
            continue;
        }

        if (written && moveIntoTrash(file, target))
            return true;

        // Nothing was trashed, so the record must not stay behind and describe a file that is not
        // there.
        info.deleteFile();
        return false;
    }

    return false;
}

#else

juce::File getApplicationDataFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
}

juce::File getDocumentsFolder()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
}

#if JUCE_WINDOWS

namespace
{
FileChange changeFailure(DWORD error)
{
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return FileChange::nameTaken;

    // A missing folder on the way to the file counts as a missing file; a sharing violation, for
    // example, is a plain failure.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileChange::fileMissing
                                                                          : FileChange::failed;
}
} // namespace

// Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
FileChange moveFileWithoutReplacing(const juce::File& from, const juce::File& to)
{
    // Flags of 0 also leave out MOVEFILE_COPY_ALLOWED, so a move to another volume fails instead
    // of turning into a copy.
    if (::MoveFileExW(from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(),
                      0))
        return FileChange::done;

    return changeFailure(::GetLastError());
}

// ReplaceFile fails when the file to replace does not exist.
FileChange replaceExistingFile(const juce::File& from, const juce::File& to)
{
    // ReplaceFileW names the file to be replaced first, the reverse of this function's order. No
    // backup name is given, so the old content is not kept, and trouble merging attributes or
    // access lists does not fail the call.
    if (::ReplaceFileW(to.getFullPathName().toWideCharPointer(), from.getFullPathName().toWideCharPointer(),
                       nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return FileChange::done;

    return changeFailure(::GetLastError());
}

// CREATE_NEW fails when the name is taken.
FileChange writeNewFile(const juce::File& file, const void* data, size_t size)
{
    const auto path = file.getFullPathName();
    // A share mode of 0 keeps others from opening the file until the handle is closed.
    const auto handle = ::CreateFileW(path.toWideCharPointer(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return changeFailure(::GetLastError());

    auto* bytes = (const char*)data;
    bool written = true;

    while (written && size > 0)
    {
        DWORD count = 0;
        // Writes at most 1 MiB at a time, which also keeps the size within a DWORD: 2.5 MiB takes
        // three full writes. A count of zero ends the loop instead of repeating it forever.
        written = ::WriteFile(handle, bytes, (DWORD)std::min(size, (size_t)(1 << 20)), &count, nullptr) &&
                  count > 0;
        bytes += count;
        size -= count;
    }

    // Flush and close stand before the && so that both run after a failed write too. The handle
    // must be closed before the deletion below, which its share mode would block.
    written = ::FlushFileBuffers(handle) && written;
    written = ::CloseHandle(handle) && written;

    if (written)
        return FileChange::done;

    ::DeleteFileW(path.toWideCharPointer());
    return FileChange::failed;
}

#else

// Elsewhere: check first, then move.
FileChange moveFileWithoutReplacing(const juce::File& from, const juce::File& to)
{
    // A target that differs only in letter case is the same file here.
    if (to.exists() && to != from)
        return FileChange::nameTaken;

    // moveFileTo answers only yes or no, so a missing source is reported as failed here.
    return from.moveFileTo(to) ? FileChange::done : FileChange::failed;
}

FileChange replaceExistingFile(const juce::File& from, const juce::File& to)
{
    if (!to.existsAsFile())
        return FileChange::fileMissing;

    // moveFileTo replaces a file that exists under the target name.
    return from.moveFileTo(to) ? FileChange::done : FileChange::failed;
}

FileChange writeNewFile(const juce::File& file, const void* data, size_t size)
{
    if (file.exists())
        return FileChange::nameTaken;

    // The inner block closes the stream before the file may be deleted below.
    bool written = false;
    {
        juce::FileOutputStream stream(file);
        written = stream.openedOk() && stream.write(data, size);

        if (written)
        {
            // The stream buffers its data, so a write error may show only after the flush; the
            // status is read after it.
            stream.flush();
            written = stream.getStatus().wasOk();
        }
    }

    if (written)
        return FileChange::done;

    file.deleteFile();
    return FileChange::failed;
}

#endif

// The Recycle Bin and the macOS Trash are JUCE's own and complete.
bool moveFileToTrash(const juce::File& file)
{
    return file.moveToTrash();
}

#endif

void simulateFileSystemWithoutExclusiveMove(bool simulate)
{
    // Stays set for the whole process until called with false.
    withoutExclusiveMove = simulate;
}

FileChange removeExistingFile(const juce::File& file)
{
    std::error_code error;

    // u8path takes the bytes as UTF-8 on Windows too, where a plain narrow path would use the
    // system code page. Passing the error code keeps remove from throwing on file system errors.
    if (std::filesystem::remove(std::filesystem::u8path(file.getFullPathName().toRawUTF8()), error))
        return FileChange::done;

    // remove returns false both for a missing file and for a failure, but sets the error code only
    // for the failure.
    return error ? FileChange::failed : FileChange::fileMissing;
}
