// The three standard descriptors, made safe before the program opens anything of its own.
#pragma once

namespace platform {

// Puts /dev/null on whichever of descriptors 0, 1 and 2 the program was started without. A
// launcher may close them; the next file or connection opened would then take the number, and a
// line meant for standard error would land in it (in the X stream, where it hangs the display).
// Call it first thing in main.
void OpenStandardStreams();

}  // namespace platform
