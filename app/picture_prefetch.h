// The show's pictures decoded ahead, on a thread of their own, while the main thread has
// nothing to do but pump the warm-up's messages; the set-up then uploads them in its own order,
// after the device exists, as before. A picture not decoded ahead (no thread could be started,
// or a file not asked for) is decoded when it is taken.
#pragma once

#include <cstddef>

#include "image/png.h"

struct DecodedPicture {
    Image image;          // pixels null when the file could not be decoded
    const char* failure;  // why, as PngFailure() said it
};

// Starts decoding `files` (which must outlive the decoding) with alpha mode 0.
void StartDecoding(const char* const* files, std::size_t count);
// The picture of `file`: waits for the decoding started before, if any. Each is taken once;
// its pixels are the caller's to free.
DecodedPicture TakeDecoded(const char* file);
