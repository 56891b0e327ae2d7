// The music of the show: the sound device, the track, and a plain word when either fails.
#include "app/timeline_music.h"

#include <cstdio>

#include "audio/music.h"
#include "audio/sound.h"

void StartMusic(HWND window, const char* file) {
    SoundInit(window);
    const char* why = MusicPlay(file, 0);
    if (why == nullptr) return;
    // "doesn't exist" and "cannot be read" say what MusicPlay saw; the reason says why.
    if (why == kMessageUnreadable) {
        std::fprintf(stderr, "Orvanthe: %s: %s (%s); the show is silent\n", file, why,
                     MusicFileReason());
    } else {
        std::fprintf(stderr, "Orvanthe: %s: %s; the show is silent\n", file, why);
    }
}

void StopMusic() {
    MusicStop();
    SoundShutdown();
}
