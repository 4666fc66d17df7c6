#pragma once

#include <string>

namespace zelvorin
{
// Writes the library texts into the folder "faust-libraries" inside "Zelvorin"
// of the per-user application-data folder, with every library reference pointed
// at that folder, and returns the folder's full path (UTF-8, the system's
// separators, no trailing separator). Runs once per process under
// libraryFolderMutex; later calls return the cached path. Reports no failure.
std::string installFaustLibraries();

// The uncached work of installFaustLibraries under the given application-data
// folder: removes the old "faust-2.88.0" folder, writes the files that differ,
// deletes stray files and returns the library folder's path.
std::string installFaustLibrariesIn(const std::string& applicationDataFolder);

// Why installFaustLibrariesIn, when it last ran for this library folder (a
// path it returned), could not write every file: a sentence naming the folder
// and the system's reason, or an empty text when all went well or it never
// ran for the folder.
std::string libraryFolderProblem(const std::string& libraryFolder);

// The per-user application-data folder: %APPDATA% on Windows,
// ~/Library/Application Support on macOS, $XDG_CONFIG_HOME or ~/.config elsewhere.
std::string applicationDataFolder();
} // namespace zelvorin
