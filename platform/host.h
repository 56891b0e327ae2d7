// What the program asks of the system it runs on beyond the Win32, Direct3D 9 and DirectSound
// calls themselves. Every platform build provides these.
#pragma once

#include <cstdio>

namespace platform {

// Why the last attempt to open a window failed, in a few words for a message to the user.
const char* VideoFailureReason();

// Opens a media file for reading, in binary. Refuses anything that is not a regular file (a
// FIFO, a directory, a device, a socket) without ever blocking on it. On failure returns null
// and, when `reason` is not null, points it at a few words saying why ("no such file",
// "permission denied", "not a regular file", ...), valid until the next call.
std::FILE* OpenMediaFile(const char* path, const char** reason);

}  // namespace platform
