// Runs a piece of a test in a child process: with a deadline (whatever blocks there is killed),
// optionally as the unprivileged user "nobody", and with its standard error captured.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace audiotest {

struct ChildRun {
    bool finished = false;  // false: still running at the deadline, and killed
    std::string errors;     // what it wrote on standard error
};

inline constexpr uid_t kNobody = 65534;

// `asNobody` drops to nobody when running as root (a non-root user is unprivileged already).
inline ChildRun RunInChild(const std::function<void()>& body, bool asNobody = false,
                           std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    int out[2];
    if (pipe(out) != 0) return {};
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        dup2(out[1], 2);
        if (asNobody && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(3);
        body();
        std::fflush(stderr);
        _exit(0);
    }
    close(out[1]);
    ChildRun run;
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd ready{out[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
        char chunk[512];
        const ssize_t got = read(out[0], chunk, sizeof chunk);
        if (got <= 0) {
            run.finished = true;
            break;
        }
        run.errors.append(chunk, static_cast<std::size_t>(got));
    }
    close(out[0]);
    if (!run.finished) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    run.finished = run.finished && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

}  // namespace audiotest
