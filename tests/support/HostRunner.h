#pragma once

#include "support/TestEnvironment.h"

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace zelvorin::test
{
struct HostRun
{
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

inline std::string shellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a shell command line, collecting what it prints.
inline HostRun runCommand(const std::string& commandLine)
{
    const std::string command = commandLine + " 2>&1";
    HostRun run;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        std::array<char, 4096> chunk;
        size_t count = 0;
        while ((count = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
            run.output.append(chunk.data(), count);
        const int status = ::pclose(pipe);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return run;
}

// Runs the project's headless host on a bundle (the built plug-in by default).
inline HostRun runHost(const std::vector<std::string>& args, const std::string& bundle = ZELVORIN_VST3_PATH)
{
    std::string command = shellQuote(ZELVORIN_HOST_PATH) + " " + shellQuote(bundle);
    for (const auto& arg : args)
        command += " " + shellQuote(arg);
    return runCommand(command);
}

// A path inside this test process's temporary folder.
inline std::string hostScratchFile(const std::string& name)
{
    return testRootFolder() + "/" + name;
}
} // namespace zelvorin::test
