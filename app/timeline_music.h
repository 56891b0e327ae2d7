// Starting the show's music, and the one line that says why the show is silent when it cannot.
#pragma once

#include "platform/win32.h"

// SoundInit for `window`, then MusicPlay of `file` without looping. When the music cannot start,
// writes one line on standard error naming the file and what really stood in the way.
void StartMusic(HWND window, const char* file);
