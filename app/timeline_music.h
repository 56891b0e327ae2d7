// Starting and ending the show's music, and the one line that says why the show is silent when it
// cannot.
#pragma once

#include "platform/win32.h"

// SoundInit for `window`, then MusicPlay of `file` without looping. When the music cannot start,
// writes one line on standard error naming the file and what really stood in the way.
void StartMusic(HWND window, const char* file);

// MusicStop, then SoundShutdown: the music threads and the sound device end with the show rather
// than with the process. Under Wine, ExitProcess now and then crashes while it ends threads that
// are busy in system calls, as the streaming threads and the sound device's own always are.
void StopMusic();
