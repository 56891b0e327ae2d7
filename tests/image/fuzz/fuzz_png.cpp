// Any input, from memory and through a file, in the alpha mode the input's last byte names:
// no crash or out-of-bounds access; both paths give the same picture; wherever both the
// reader and libpng decode a file, the same pixels.
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/png.h"
#include "tests/support/oracle.h"

// Mutations almost never keep a chunk's CRC right, so unless the first byte is even (the PNG
// signature's is odd) every whole chunk's CRC is set right before decoding; otherwise the
// fuzzer would hardly get past the header.
static void MendCrcs(Bytes& file) {
    std::size_t pos = 8;
    while (file.size() >= pos + 12) {
        std::size_t length = std::size_t{file[pos]} << 24 | std::size_t{file[pos + 1]} << 16 |
                             std::size_t{file[pos + 2]} << 8 | std::size_t{file[pos + 3]};
        if (length > file.size() - pos - 12) break;
        std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, file.data() + pos + 4, static_cast<uInt>(length + 4)));
        for (std::size_t i = 0; i < 4; i++)
            file[pos + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        pos += length + 12;
    }
}

static void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

// The file path reads through a stream; one scratch file per process, removed at exit.
static std::string scratchPath;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = std::getenv("TMPDIR");
    scratchPath = std::string(dir != nullptr ? dir : "/tmp") + "/orvanthe-fuzz-png-" +
                  std::to_string(getpid()) + ".png";
    std::atexit([] { unlink(scratchPath.c_str()); });
    return 0;
}

static Decoded DecodeThroughFile(const Bytes& file, int alphaMode) {
    const std::string& path = scratchPath;
    testsupport::WriteBytes(path, file);
    return DecodeOursFromFile(path, alphaMode);
}

static bool Same(const Decoded& a, const Decoded& b) {
    return a.ok == b.ok && a.width == b.width && a.height == b.height && a.hasAlpha == b.hasAlpha &&
           a.isGreyscale == b.isGreyscale && a.pixels == b.pixels;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int mode = size > 0 ? data[size - 1] : 0;
    Bytes file(data, data + size);
    if (size > 0 && (data[0] & 1)) MendCrcs(file);

    Decoded ours = DecodeOurs(file, mode);
    Check(Same(ours, DecodeThroughFile(file, mode)), "the file path decoded differently");
    if (!ours.ok) return 0;
    Decoded plain = mode == 0 ? ours : DecodeOurs(file, 0);
    Check(plain.ok && plain.width == ours.width && plain.height == ours.height,
          "the alpha mode changed the picture's size");
    if (ours.hasAlpha || ours.isGreyscale) {
        Check(plain.pixels == ours.pixels, "the alpha mode changed a picture it does not apply to");
    }
    Decoded ref = DecodeLibpng(file);
    if (!ref.ok) return 0;
    if (plain.width != ref.width || plain.height != ref.height || plain.hasAlpha != ref.hasAlpha ||
        plain.isGreyscale != ref.isGreyscale || plain.pixels != ref.pixels) {
        std::fprintf(stderr, "decoded differently from libpng\n");
        std::abort();
    }
    return 0;
}
