// The music of the show: the sound device, the track, and a plain word when either fails.
#include "app/timeline_music.h"

#include <cstdio>
#include <cstring>

#include "audio/music.h"
#include "audio/sound.h"

void StartMusic(HWND window, const char* file) {
    SoundInit(window);
    const char* why = MusicPlay(file, 0);
    if (why == nullptr) return;
    // MusicPlay says "doesn't exist" of any file it cannot open; the line says what it found.
    const char* reason = MusicFileReason();
    if (why == kMessageNoFile && std::strcmp(reason, "no such file") != 0) {
        std::fprintf(stderr, "Orvanthe: %s: cannot be read (%s); the show is silent\n", file,
                     reason);
    } else {
        std::fprintf(stderr, "Orvanthe: %s: %s; the show is silent\n", file, why);
    }
}

void StopMusic() {
    MusicStop();
    SoundShutdown();
}
