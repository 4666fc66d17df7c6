#include "core/UserFolders.h"

#include "pipeline/LibraryFolder.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
constexpr const char* settingsVariable = "ZELVORIN_SETTINGS_DIR";
constexpr const char* presetsVariable = "ZELVORIN_PRESET_DIR";

juce::String readVariable(const char* name)
{
    return juce::SystemStats::getEnvironmentVariable(name, {});
}

// juce::File asserts on relative paths; a relative value means "from here".
juce::File folderFromVariable(const juce::String& value)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(value);
}

#if JUCE_LINUX || JUCE_BSD
// XDG variables count only when they hold an absolute path.
juce::File absoluteFolderFromVariable(const char* name)
{
    const auto value = readVariable(name);

    if (value.startsWithChar('/'))
        return juce::File(value);

    return {};
}

juce::File homeFolder()
{
    const auto home = readVariable("HOME");

    if (home.startsWithChar('/'))
        return juce::File(home);

    if (auto* entry = getpwuid(getuid()))
        if (entry->pw_dir != nullptr && entry->pw_dir[0] == '/')
            return juce::File(juce::String::fromUTF8(entry->pw_dir));

    return juce::File("/tmp");
}

// The documents entry of xdg-user-dirs' file: XDG_DOCUMENTS_DIR="$HOME/Docs".
juce::File documentsFolderFromUserDirs()
{
    juce::StringArray lines;
    getApplicationDataFolder().getChildFile("user-dirs.dirs").readLines(lines);

    for (const auto& rawLine : lines)
    {
        const auto line = rawLine.trim();

        if (!line.startsWith("XDG_DOCUMENTS_DIR="))
            continue;

        auto value = line.fromFirstOccurrenceOf("=", false, false).trim().unquoted();

        if (value.startsWith("$HOME"))
            value = homeFolder().getFullPathName() + value.substring(5);

        if (value.startsWithChar('/'))
            return juce::File(value);
    }

    return {};
}

juce::File trashFolder()
{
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

    if (!folder.getParentDirectory().createDirectory())
        return false;

    return ::mkdir(folder.getFullPathName().toRawUTF8(), 0700) == 0 || folder.isDirectory();
}

// Percent-encodes every byte but the unreserved ones and "/": the Path key of a
// .trashinfo record is a URI path.
juce::String encodeTrashPath(const juce::String& path)
{
    juce::String encoded;

    for (auto* p = path.toRawUTF8(); *p != 0; ++p)
    {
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
    return "[Trash Info]\nPath=" + encodeTrashPath(file.getFullPathName()) +
           "\nDeletionDate=" + now.formatted("%Y-%m-%dT%H:%M:%S") + "\n";
}

bool writeAll(int descriptor, const juce::String& text)
{
    auto* data = text.toRawUTF8();
    auto remaining = text.getNumBytesAsUTF8();

    while (remaining > 0)
    {
        const auto written = ::write(descriptor, data, remaining);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        data += written;
        remaining -= (size_t)written;
    }

    return true;
}

// rename() fails across file systems; then copy and remove.
bool moveIntoTrash(const juce::File& file, const juce::File& target)
{
    if (::rename(file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    if (errno != EXDEV || !file.existsAsFile())
        return false;

    if (!file.copyFileTo(target))
        return false;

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

    return getDocumentsFolder().getChildFile("Zelvorin").getChildFile("Presets");
}

bool isPresetsFolderOverridden()
{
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
    auto documents = absoluteFolderFromVariable("XDG_DOCUMENTS_DIR");

    if (documents == juce::File())
        documents = documentsFolderFromUserDirs();

    if (documents == juce::File())
        documents = homeFolder().getChildFile("Documents");

    return documents;
}

bool moveFileWithoutReplacing(const juce::File& from, const juce::File& to)
{
#if JUCE_LINUX
    if (::renameat2(AT_FDCWD, from.getFullPathName().toRawUTF8(), AT_FDCWD, to.getFullPathName().toRawUTF8(),
                    RENAME_NOREPLACE) == 0)
        return true;

    // File systems without the flag: check first, then move.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif

    if (to.exists())
        return false;

    return from.moveFileTo(to);
}

bool moveFileToTrash(const juce::File& file)
{
    if (!file.exists())
        return true;

    const auto trash = trashFolder();
    const auto filesFolder = trash.getChildFile("files");
    const auto infoFolder = trash.getChildFile("info");

    if (!makePrivateFolder(trash) || !makePrivateFolder(filesFolder) || !makePrivateFolder(infoFolder))
        return false;

    const auto stem = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();

    for (int attempt = 1; attempt < 10000; ++attempt)
    {
        const auto name = attempt == 1 ? file.getFileName() : stem + "." + juce::String(attempt) + extension;
        const auto info = infoFolder.getChildFile(name + ".trashinfo");
        const auto target = filesFolder.getChildFile(name);

        // Creating the info record exclusively reserves the name against
        // other programs trashing at the same moment.
        const int descriptor = ::open(info.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);

        if (descriptor < 0)
        {
            if (errno == EEXIST)
                continue;

            return false;
        }

        struct stat existing;
        const bool nameTaken = ::lstat(target.getFullPathName().toRawUTF8(), &existing) == 0;
        const bool written = !nameTaken && writeAll(descriptor, trashInfoText(file));
        ::close(descriptor);

        if (nameTaken)
        {
            info.deleteFile();
            continue;
        }

        if (written && moveIntoTrash(file, target))
            return true;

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

bool moveFileWithoutReplacing(const juce::File& from, const juce::File& to)
{
    // A target that differs only in letter case is the same file here.
    if (to.exists() && to != from)
        return false;

    return from.moveFileTo(to);
}

// The Recycle Bin and the macOS Trash are JUCE's own and complete.
bool moveFileToTrash(const juce::File& file)
{
    return file.moveToTrash();
}

#endif
