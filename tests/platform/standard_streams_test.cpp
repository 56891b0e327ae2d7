// Standard descriptors a launcher closed come back as /dev/null, so that the next file opened
// takes a number of its own; open ones are left as they are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/win32/standard_streams.h"

namespace {

bool IsDevNull(int fd) {
    struct stat seen = {}, null = {};
    return fstat(fd, &seen) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(seen.st_mode) &&
           seen.st_rdev == null.st_rdev;
}

// In a child: closes the descriptors in `closed` (bit n for descriptor n), calls
// OpenStandardStreams, and ends with a status made of what it found: bit n set when descriptor n
// is /dev/null, bit 3 when a file opened next took a number below 3, bit 4 when an open one was
// changed.
int StartWithClosed(unsigned closed) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int kept = open("/dev/zero", O_RDONLY);  // what open descriptors hold here
        for (int fd = 0; fd <= 2; ++fd) {
            if (closed & (1u << fd)) {
                close(fd);
            } else {
                dup2(kept, fd);
            }
        }
        close(kept);
        platform::OpenStandardStreams();
        int found = 0;
        for (int fd = 0; fd <= 2; ++fd) {
            if (IsDevNull(fd)) found |= 1 << fd;
            if (!(closed & (1u << fd)) && IsDevNull(fd)) found |= 1 << 4;
        }
        const int next = open("/dev/zero", O_RDONLY);
        if (next >= 0 && next < 3) found |= 1 << 3;
        _exit(found);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardStreamsTest, ClosedOnesBecomeDevNullAndOpenOnesStay) {
    for (unsigned closed : {0u, 1u, 2u, 4u, 5u, 6u, 7u}) {
        SCOPED_TRACE("closed " + std::to_string(closed));
        EXPECT_EQ(StartWithClosed(closed), static_cast<int>(closed));
    }
}

}  // namespace
