// fork, a pipe for the result, and polling with a deadline: the parent never blocks on the
// child, so a child that hangs fails the test instead of stopping it.
#include "tests/image/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {

// Appends what can be read at this moment. It returns at end of file and on an error alike; on a
// non-blocking descriptor an empty pipe counts as an error, which is what keeps the parent from
// waiting here.
void Drain(int fd, std::string* out) {
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return;
        out->append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

ChildResult RunInChild(const std::function<std::string()>& body, double seconds,
                       unsigned long long addressLimit) {
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    // Buffered stdio text would otherwise be copied into the child, where a flush could print it a
    // second time.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        if (addressLimit != 0) {
            const rlimit limit = {addressLimit, addressLimit};
            setrlimit(RLIMIT_AS, &limit);
        }
        const std::string out = body();
        // write may take just part of the data, so it goes on from the bytes already accepted.
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        // Leaves without running the exit handlers or flushing the stdio buffers inherited from
        // the parent.
        _exit(0);
    }
    close(fds[1]);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    for (;;) {
        // Reading comes before the wait: a child with more output than the pipe holds blocks in
        // write and cannot exit until the parent takes some.
        Drain(fds[0], &result.output);
        if (waitpid(pid, &status, WNOHANG) == pid) {
            result.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Picks up what the child wrote between the last read and its end.
    Drain(fds[0], &result.output);
    close(fds[0]);
    return result;
}

long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind from position 0 is a prefix test; stol skips the blanks and stops at the unit.
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}
