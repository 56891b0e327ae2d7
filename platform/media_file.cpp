// Media files opened so that nothing in their place can make the show wait: the open itself
// does not block (a FIFO without a writer would), and only regular files are read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host.h"

namespace platform {

namespace {

std::FILE* Refuse(const char* why, const char** reason) {
    if (reason != nullptr) *reason = why;
    return nullptr;
}

const char* ReasonOf(int error) {
    switch (error) {
        case ENOENT:
            return "no such file";
        case EACCES:
        case EPERM:
            return "permission denied";
        case ENXIO:  // a socket, or a device without its driver
        case ENODEV:
            return "not a regular file";
        default:
            return std::strerror(error);
    }
}

}  // namespace

std::FILE* OpenMediaFile(const char* path, const char** reason) {
    if (path == nullptr) return Refuse("no file name", reason);
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Refuse(ReasonOf(errno), reason);
    struct stat info = {};
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        close(fd);
        return Refuse(ReasonOf(error), reason);
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        return Refuse(S_ISDIR(info.st_mode) ? "a directory, not a file" : "not a regular file",
                      reason);
    }
    // Regular files never block; the flag only mattered for the open.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        return Refuse(ReasonOf(error), reason);
    }
    return file;
}

}  // namespace platform
