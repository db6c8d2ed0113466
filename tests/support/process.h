#pragma once

// The one way tests start a program: fork and exec, no shell, so arguments
// reach it exactly as given whatever they hold.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace stereopair::testing {

struct ProcessResult {
    int status = -1;  // the exit status, or -1 when it did not exit
    int signal = 0;   // the signal that ended it, if one did
    std::string out;
    std::string err;
    long maxResidentKiB = 0;  // its peak resident memory
};

struct ProcessOptions {
    std::string input = {};                     // written to its standard input, which then ends
    std::vector<std::string> environment = {};  // NAME=VALUE added to this process's own
    std::vector<int> closed = {};               // its standard descriptors (0, 1, 2) to close before it starts
    std::string inputPath = {};                 // if given, opened as its standard input instead
    std::string outputPath = {};                // if given, opened as its standard output instead
};

inline ProcessResult RunProcess(const std::vector<std::string>& command, const ProcessOptions& options = {}) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (!options.inputPath.empty()) dup2(open(options.inputPath.c_str(), O_RDONLY), 0);
        if (!options.outputPath.empty()) dup2(open(options.outputPath.c_str(), O_WRONLY), 1);
        for (const int fd : options.closed) close(fd);
        for (const std::string& setting : options.environment) putenv(const_cast<char*>(setting.c_str()));
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    ProcessResult result;
    // Feed and drain together, so that neither side waits on a full pipe.
    std::size_t fed = 0;
    int input = in[1];
    if (options.input.empty()) close(std::exchange(input, -1));
    const auto old = signal(SIGPIPE, SIG_IGN);
    for (;;) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {input, POLLOUT, 0}};
        if (fds[0].fd < 0 && fds[1].fd < 0 && input < 0) break;
        if (poll(fds, 3, -1) < 0 && errno != EINTR) break;
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
            else {
                close(fds[i].fd);
                (i == 0 ? out[0] : err[0]) = -1;
            }
        }
        if (input >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t put = write(input, options.input.data() + fed, options.input.size() - fed);
            if (put > 0) fed += static_cast<std::size_t>(put);
            if (put <= 0 || fed == options.input.size()) close(std::exchange(input, -1));
        }
    }
    signal(SIGPIPE, old);
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.maxResidentKiB = usage.ru_maxrss;
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace stereopair::testing
