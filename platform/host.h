// What the program asks of the system it runs on beyond the Win32, Direct3D 9 and DirectSound
// calls themselves. Every platform build provides these.
#pragma once

#include <cstdio>

#include "platform/win32.h"

namespace platform {

// When the working directory holds no data/ folder and the program's own folder does, makes
// the program's folder the working directory, so that a program started from elsewhere finds
// its media by the same relative paths. On Windows only: elsewhere a launcher starts the program
// in its media's folder.
void UseMediaBesideProgram();

// When the process has no standard error (on Windows, a program started from the desktop), keeps
// what is written to it and, as the process ends, shows it once where the user can see it.
// Elsewhere standard error is left as it is.
void KeepReasonsForUser();

// Why the last attempt to open a window failed, in a few words for a message to the user.
const char* VideoFailureReason();

// Opens a media file for reading, in binary. Refuses anything that is not a regular file (a
// FIFO, a directory, a device, a socket) without ever blocking on it. On failure returns null
// and, when `reason` is not null, points it at a few words saying why ("no such file",
// "permission denied", "not a regular file", ...), valid until the next call.
std::FILE* OpenMediaFile(const char* path, const char** reason);

// Called after each Present. Where the device does not wait for the display's refresh as the
// show asks it to (a virtual display without vertical blanks, a driver set never to wait), holds
// the frame loop to some three quarters of a refresh per frame at the least, so that frames
// nobody sees do not take the processors from the sound threads. A device that waits is never
// held. Our own device waits by itself: elsewhere this does nothing.
void PaceFrame();

// Called on the window's thread while the program waits before it first draws there (the
// warm-up of its messages): makes the memory the window's frames will be drawn into and brings
// its pages in on a thread of its own, so that the first frame does not pay for them. Windows
// does this by itself: there it does nothing.
void PrepareToDraw(HWND window);

}  // namespace platform
