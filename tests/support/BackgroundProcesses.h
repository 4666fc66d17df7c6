#pragma once

// Processes a host test starts beside itself (a window manager, zvhost), and
// the waits for what they bring about.

#include "support/HostRunner.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace zelvorin::test
{
// Polls the condition until it holds or the limit has passed; returns whether it holds.
inline bool waitUntil(const std::function<bool()>& condition, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The background processes are not this process's children: once ended they
// may stay as zombies until the system reaps them.
inline bool processRuns(int pid)
{
    if (pid <= 0 || ::kill(pid, 0) != 0)
        return false;
    const auto stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto afterName = stat.rfind(") ");
    return afterName != std::string::npos && stat.compare(afterName + 2, 1, "Z") != 0;
}

// Starts a command line in the background, its output into a file; returns its process id.
inline int startInBackground(const std::string& commandLine, const std::string& outputFile)
{
    const auto run =
        runCommand("exec " + commandLine + " > " + shellQuote(outputFile) + " 2>&1 < /dev/null & echo $!");
    return std::atoi(run.output.c_str());
}

// The process ends: asked to, and made to after ten seconds.
inline void stopProcess(int pid)
{
    if (!processRuns(pid))
        return;
    ::kill(pid, SIGTERM);
    if (!waitUntil([pid] { return !processRuns(pid); }, 10.0))
        ::kill(pid, SIGKILL);
}
} // namespace zelvorin::test
