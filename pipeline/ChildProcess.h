#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Everything the pipeline needs from the operating system to run a program of its
// own in a separate process: both the parent's side and the child's side. Another
// platform needs only another ChildProcess.cpp.
namespace zelvorin
{
// How an exchange with a child process ended.
enum class ChildEnd
{
    answered,      // its answer is whole; unless it ended meanwhile, it is ready for more
    exited,        // it ended by itself; code holds its exit status
    signalled,     // a signal ended it (a crash or a limit it passed); code holds the signal
    timedOut,      // it was still running at the time limit and was killed
    tooMuchOutput, // it wrote more than allowed and was killed
    statusUnknown, // it ended, but something else in the process reaped it first
    notStarted,    // the program could not be started
};

struct ChildRun
{
    ChildEnd end = ChildEnd::notStarted;
    int code = 0;
    std::string output; // what it wrote to its standard output during the exchange
};

// A program of the plug-in's own running in a child process, its standard input and
// output connected to this process and its standard error going nowhere. One child
// can serve several exchanges, one after another.
class ChildProcess
{
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments);

    // Kills and reaps the child if it is still there.
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool isStarted() const;

    // Started and not ended; reaps a child that ended by itself.
    bool isRunning();

    // Writes the input to the child and collects its output until answered(output)
    // is true, the child ends, the time limit passes or the output passes maxOutput
    // bytes; in the last two cases the child is killed. A child that ended is reaped
    // before this returns, which is never later than the time limit. A child that
    // ended before or while the input was written still gives what it wrote and how
    // it ended.
    ChildRun exchange(const std::string& input, std::chrono::milliseconds timeLimit, std::size_t maxOutput,
                      const std::function<bool(const std::string&)>& answered);

    const std::string program;
    const std::vector<std::string> arguments;

private:
    void stop();

    struct Handles;
    std::unique_ptr<Handles> handles;
};

// The path of the program with this name in the folder of the module (shared library
// or executable) that holds this code, or an empty text when that folder is unknown.
std::string programBesideModule(const std::string& name);

// For the child: caps this process's address space and turns off core dumps.
bool limitThisProcess(std::uint64_t addressSpaceBytes);

// For the child: lets this process use the given CPU seconds from now on, after which
// the system ends it.
bool limitCpuTimeFromNow(std::uint64_t seconds);

// For the child: whether standard input has something to read (or has ended) within
// the time.
bool inputWithin(std::chrono::milliseconds time);

// For the child: appends what standard input has to offer, waiting for at least one
// byte; false at its end, on an error, or when the text would pass maxBytes.
bool readMoreInput(std::string& text, std::size_t maxBytes);

// For the child: writes the bytes to standard output at once, unbuffered.
bool writeStandardOutput(const std::string& bytes);

// For the child: hands memory that is no longer used back to the system when the
// process holds more than the given bytes.
void releaseFreeMemory(std::uint64_t aboveResidentBytes);
} // namespace zelvorin
