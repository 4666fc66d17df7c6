#pragma once

#include <cerrno>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zelvorin::test
{
// A virtual X display of a test's own (Xvfb), for what the shared display
// cannot be: one without an extension, or one larger than the shared screen.
// Its name (":N") is empty when Xvfb could not be started.
struct VirtualDisplay
{
    explicit VirtualDisplay(const std::string& screenSize,
                            const std::vector<std::string>& extraArguments = {})
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;

        const auto fd = std::to_string(fds[1]);
        const auto screen = screenSize + "x24";
        std::vector<std::string> arguments{"Xvfb", "-displayfd", fd,          "-screen",
                                           "0",    screen,       "-nolisten", "tcp"};
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        pid = ::fork();
        if (pid == 0)
        {
            ::close(fds[0]);
            ::execvp("Xvfb", argv.data());
            ::_exit(127);
        }

        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (pid > 0)
        {
            const auto n = ::read(fds[0], &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || c == '\n')
                break;
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty())
            name = ":" + number;
    }

    ~VirtualDisplay()
    {
        if (pid > 0)
        {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }

    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    pid_t pid = -1;
    std::string name;
};
} // namespace zelvorin::test
