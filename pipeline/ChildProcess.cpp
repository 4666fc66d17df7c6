#include "pipeline/ChildProcess.h"

#ifndef _WIN32

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <link.h>
#include <malloc.h>
#endif
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

extern char** environ;

namespace zelvorin
{
namespace
{
using Clock = std::chrono::steady_clock;

constexpr std::size_t chunkBytes = 65536;

// An owned descriptor.
class Descriptor
{
public:
    explicit Descriptor(int descriptor = -1) : fd(descriptor) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd; }
    bool valid() const { return fd >= 0; }
    void reset(int descriptor = -1)
    {
        if (fd >= 0)
            ::close(fd);
        fd = descriptor;
    }

private:
    int fd;
};

// Moves a descriptor above the standard three, so the child's redirections cannot
// clash with it when the host runs with a standard stream closed.
int aboveStandardStreams(int fd)
{
    if (fd > STDERR_FILENO)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

// Sockets rather than pipes: send() with MSG_NOSIGNAL cannot raise SIGPIPE in the
// host when the child has gone.
bool makeChannel(Descriptor& parentEnd, Descriptor& childEnd)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    parentEnd.reset(aboveStandardStreams(ends[0]));
    childEnd.reset(aboveStandardStreams(ends[1]));
    if (!parentEnd.valid() || !childEnd.valid())
        return false;
    return ::fcntl(parentEnd.get(), F_SETFL, ::fcntl(parentEnd.get(), F_GETFL) | O_NONBLOCK) == 0;
}

pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, int input, int output)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    if (::posix_spawnattr_init(&attributes) != 0)
    {
        ::posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    ::posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Descriptors the host opened without close-on-exec stay out of the child.
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
    // The host's blocked and ignored signals are no business of the child.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return failed != 0 ? -1 : pid;
}

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

void setEnd(ChildRun& run, int status)
{
    if (status == -1)
        run.end = ChildEnd::statusUnknown;
    else if (WIFSIGNALED(status))
    {
        run.end = ChildEnd::signalled;
        run.code = WTERMSIG(status);
    }
    else
    {
        run.end = ChildEnd::exited;
        run.code = WEXITSTATUS(status);
    }
}

// Waits for the child; true once reaped, with the wait status, or -1 when
// something else in the process reaped it first.
bool reap(pid_t& pid, int& status, int options)
{
    for (;;)
    {
        const pid_t done = ::waitpid(pid, &status, options);
        if (done == pid)
            break;
        if (done == 0)
            return false;
        if (errno == EINTR)
            continue;
        status = -1; // ECHILD: a host that ignores SIGCHLD, or reaps every child itself
        break;
    }
    pid = -1;
    return true;
}
} // namespace

struct ChildProcess::Handles
{
    bool started = false;
    pid_t owner = ::getpid(); // the process that started the child
    pid_t pid = -1;           // -1 once reaped
    int status = -1;          // the wait status once reaped, -1 while unknown
    Descriptor process;       // a pidfd where the system has them
    Descriptor toChild, fromChild;

    // Reaps the child if it has ended (or, with options 0, once it ends) and keeps
    // its status; true once it is reaped.
    bool reaped(int options)
    {
        if (pid <= 0)
            return true;
        int waited = -1;
        if (!reap(pid, waited, options))
            return false;
        status = waited;
        return true;
    }
};

// Kills and reaps the child if it is still there, so none is left running or as a zombie.
void ChildProcess::stop()
{
    handles->toChild.reset();
    handles->fromChild.reset();
    // A forked copy of the host inherits the handles but not the child: the
    // child still serves the process that started it.
    if (handles->pid <= 0 || ::getpid() != handles->owner)
        return;
#if defined(__linux__) && defined(SYS_pidfd_send_signal)
    // Through the pidfd, the signal cannot reach another process that took the id
    // of a child something else in the host reaped.
    if (handles->process.valid())
        ::syscall(SYS_pidfd_send_signal, handles->process.get(), SIGKILL, nullptr, 0);
    else
#endif
        ::kill(handles->pid, SIGKILL);
    handles->reaped(0);
}

ChildProcess::ChildProcess(const std::string& programPath, const std::vector<std::string>& programArguments)
    : program(programPath), arguments(programArguments), handles(std::make_unique<Handles>())
{
    Descriptor childInput, childOutput;
    if (makeChannel(handles->toChild, childInput) && makeChannel(handles->fromChild, childOutput))
        handles->pid = spawn(program, arguments, childInput.get(), childOutput.get());
    handles->started = handles->pid > 0;
#if defined(__linux__) && defined(SYS_pidfd_open)
    if (handles->started)
        handles->process.reset(static_cast<int>(::syscall(SYS_pidfd_open, handles->pid, 0)));
#endif
    if (!handles->started)
    {
        handles->pid = -1;
        handles->toChild.reset();
        handles->fromChild.reset();
    }
}

ChildProcess::~ChildProcess()
{
    stop();
}

bool ChildProcess::isStarted() const
{
    return handles->started;
}

bool ChildProcess::isRunning()
{
    return handles->started && !handles->reaped(WNOHANG);
}

ChildRun ChildProcess::exchange(const std::string& input, std::chrono::milliseconds timeLimit,
                                std::size_t maxOutput,
                                const std::function<bool(const std::string&)>& answered)
{
    ChildRun run;
    if (!handles->started)
        return run;
    // A child that has already ended is read like any other: what it wrote before it
    // went is still waiting in the channel.
    const auto deadline = Clock::now() + timeLimit;
    auto& toChild = handles->toChild;
    auto& fromChild = handles->fromChild;

    // Feed and drain together: a child that answers before reading all its input
    // must not stall on a full socket.
    std::size_t sent = 0;
    char buffer[chunkBytes];
    while (fromChild.valid())
    {
        const int waitMs = millisecondsUntil(deadline);
        if (waitMs == 0)
        {
            stop();
            run.end = ChildEnd::timedOut;
            return run;
        }
        const bool feeding = toChild.valid() && sent < input.size();
        pollfd watched[2] = {{fromChild.get(), POLLIN, 0}, {toChild.get(), POLLOUT, 0}};
        const int ready = ::poll(watched, feeding ? 2 : 1, waitMs);
        if (ready < 0 && errno != EINTR)
        {
            stop();
            run.end = ChildEnd::timedOut;
            return run;
        }
        if (ready <= 0)
            continue;
        if (feeding && watched[1].revents != 0)
        {
            const auto count = std::min(chunkBytes, input.size() - sent);
            const auto written =
                ::send(toChild.get(), input.data() + sent, count, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written > 0)
                sent += static_cast<std::size_t>(written);
            else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                toChild.reset(); // the child stopped reading; its answer will tell why
        }
        if (watched[0].revents != 0)
        {
            const auto got = ::read(fromChild.get(), buffer, sizeof buffer);
            if (got > 0)
            {
                if (run.output.size() + static_cast<std::size_t>(got) > maxOutput)
                {
                    stop();
                    run.end = ChildEnd::tooMuchOutput;
                    return run;
                }
                run.output.append(buffer, static_cast<std::size_t>(got));
                if (answered(run.output))
                {
                    run.end = ChildEnd::answered;
                    return run;
                }
            }
            else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                fromChild.reset();
        }
    }
    toChild.reset();

    // The output has ended; the child normally exits within microseconds.
    auto pause = std::chrono::microseconds(50);
    while (!handles->reaped(WNOHANG))
    {
        if (millisecondsUntil(deadline) == 0)
        {
            stop();
            run.end = ChildEnd::timedOut;
            return run;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
    setEnd(run, handles->status);
    return run;
}

std::string programBesideModule(const std::string& name)
{
    // The module that holds this function: the plug-in's shared library inside its
    // bundle, or the executable a test or tool links it into.
    Dl_info info{};
    std::string path;
#ifdef __GLIBC__
    link_map* module = nullptr;
    if (::dladdr1(reinterpret_cast<void*>(&programBesideModule), &info, reinterpret_cast<void**>(&module),
                  RTLD_DL_LINKMAP) != 0 &&
        module != nullptr && module->l_name != nullptr && module->l_name[0] != '\0')
        path = module->l_name;
    else
        path = "/proc/self/exe"; // the main program has no name of its own in the link map
#else
    if (::dladdr(reinterpret_cast<void*>(&programBesideModule), &info) != 0 && info.dli_fname != nullptr)
        path = info.dli_fname;
#endif
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    path = resolved;
    std::free(resolved);
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash + 1) + name;
}

bool limitThisProcess(std::uint64_t addressSpaceBytes)
{
#ifdef __linux__
    ::prctl(PR_SET_DUMPABLE, 0);
#endif
    const rlimit noCore{0, 0};
    const rlimit memory{static_cast<rlim_t>(addressSpaceBytes), static_cast<rlim_t>(addressSpaceBytes)};
    return ::setrlimit(RLIMIT_CORE, &noCore) == 0 && ::setrlimit(RLIMIT_AS, &memory) == 0;
}

bool limitCpuTimeFromNow(std::uint64_t seconds)
{
    rusage usage{};
    rlimit cpu{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0 || ::getrlimit(RLIMIT_CPU, &cpu) != 0)
        return false;
    // Whole seconds used so far, rounded up; SIGXCPU ends the process at the limit.
    const auto used = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1);
    cpu.rlim_cur = used + static_cast<rlim_t>(seconds);
    if (cpu.rlim_max != RLIM_INFINITY && cpu.rlim_cur > cpu.rlim_max)
        cpu.rlim_cur = cpu.rlim_max;
    return ::setrlimit(RLIMIT_CPU, &cpu) == 0;
}

bool inputWithin(std::chrono::milliseconds time)
{
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const auto deadline = Clock::now() + time;
    for (;;)
    {
        const int ready = ::poll(&input, 1, millisecondsUntil(deadline));
        if (ready >= 0 || errno != EINTR)
            return ready != 0;
    }
}

bool readMoreInput(std::string& text, std::size_t maxBytes)
{
    char buffer[chunkBytes];
    for (;;)
    {
        const auto got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got == 0)
            return false;
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (text.size() + static_cast<std::size_t>(got) > maxBytes)
            return false;
        text.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
}

void releaseFreeMemory(std::uint64_t aboveResidentBytes)
{
#ifdef __linux__
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long long size = 0, resident = 0;
    const bool known = statm != nullptr && std::fscanf(statm, "%llu %llu", &size, &resident) == 2;
    if (statm != nullptr)
        std::fclose(statm);
    if (known && resident * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE)) <= aboveResidentBytes)
        return;
#else
    (void)aboveResidentBytes;
#endif
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

bool writeStandardOutput(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const auto written = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}
} // namespace zelvorin

#endif
