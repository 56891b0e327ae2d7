// Media files opened so that nothing in their place can make the show wait: CreateFile does not
// block on a pipe or a device the way a read would, and only files on disk are read.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/host.h"
#include "platform/win32.h"

namespace platform {

namespace {

std::FILE* Refuse(const char* why, const char** reason) {
    if (reason != nullptr) *reason = why;
    return nullptr;
}

const char* ReasonOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return "no such file";
        case ERROR_ACCESS_DENIED:
            return "permission denied";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return "in use by another program";
        default:
            return "cannot be opened";
    }
}

}  // namespace

std::FILE* OpenMediaFile(const char* path, const char** reason) {
    if (path == nullptr) return Refuse("no file name", reason);
    // FILE_FLAG_BACKUP_SEMANTICS lets a directory open too, so it can be told apart.
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Refuse(ReasonOf(GetLastError()), reason);
    BY_HANDLE_FILE_INFORMATION info = {};
    const bool onDisk = GetFileType(handle) == FILE_TYPE_DISK;
    if (!onDisk || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        const bool directory = onDisk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        CloseHandle(handle);
        return Refuse(directory ? "a directory, not a file" : "not a regular file", reason);
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return Refuse("cannot be opened", reason);
    }
    // From here the descriptor owns the handle, and the stream the descriptor.
    std::FILE* file = _fdopen(fd, "rb");
    if (file == nullptr) {
        _close(fd);
        return Refuse("cannot be opened", reason);
    }
    return file;
}

}  // namespace platform
