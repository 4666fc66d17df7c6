#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Everything the pipeline needs from the operating system to run a program of its
// own in a separate process: both the parent's side and the child's side. Another
// platform needs only another ChildProcess.cpp.
namespace zelvorin
{
// How a child process ended.
enum class ChildEnd
{
    exited,        // it ended by itself; code holds its exit status
    signalled,     // a signal ended it (a crash or a limit it passed); code holds the signal
    timedOut,      // it was still running at the time limit and was killed
    tooMuchOutput, // it wrote more than allowed and was killed
    statusUnknown, // something else in the process reaped it first
    notStarted,    // the program could not be started
};

struct ChildRun
{
    ChildEnd end = ChildEnd::notStarted;
    int code = 0;
    std::string output; // everything it wrote to its standard output
};

// A program of the plug-in's own running in a child process, its standard input and
// output connected to this process and its standard error going nowhere. It may be
// started well before it is given its input, so that its libraries are loaded by the
// time the input is ready.
class ChildProcess
{
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments);

    // Kills and reaps the child if it is still there.
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool isStarted() const;

    // True when the child has ended (and was reaped) before being given its input.
    bool hasEnded();

    // Writes the input to the child, collects its output until it ends, and kills it
    // at the time limit or once the output passes maxOutput bytes. The child is
    // reaped before this returns, which is never later than the time limit. Once only.
    ChildRun communicate(const std::string& input, std::chrono::milliseconds timeLimit,
                         std::size_t maxOutput);

    const std::string program;
    const std::vector<std::string> arguments;

private:
    struct Handles;
    std::unique_ptr<Handles> handles;
};

// The path of the program with this name in the folder of the module (shared library
// or executable) that holds this code, or an empty text when that folder is unknown.
std::string programBesideModule(const std::string& name);

// For the child: caps this process's address space and CPU time and turns off core
// dumps.
bool limitThisProcess(std::uint64_t addressSpaceBytes, std::uint64_t cpuSeconds);

// For the child: the whole standard input; false when it is longer than maxBytes or
// cannot be read.
bool readStandardInput(std::string& text, std::size_t maxBytes);

// For the child: writes the bytes to standard output at once, unbuffered.
bool writeStandardOutput(const std::string& bytes);
} // namespace zelvorin
