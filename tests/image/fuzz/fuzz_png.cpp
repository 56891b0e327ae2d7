// Any input: no crash or out-of-bounds access, and wherever both the reader and libpng decode
// a file, the same pixels.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/oracle.h"

// Mutations almost never keep a chunk's CRC right, so unless the first byte is even (the PNG
// signature's is odd) every whole chunk's CRC is set right before decoding; otherwise the
// fuzzer would hardly get past the header.
static void MendCrcs(Bytes& file) {
    std::size_t pos = 8;
    while (file.size() >= pos + 12) {
        std::size_t length =
            std::size_t{file[pos]} << 24 | file[pos + 1] << 16 | file[pos + 2] << 8 | file[pos + 3];
        if (length > file.size() - pos - 12) break;
        std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, file.data() + pos + 4, static_cast<uInt>(length + 4)));
        for (int i = 0; i < 4; i++)
            file[pos + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        pos += length + 12;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes file(data, data + size);
    if (size > 0 && (data[0] & 1)) MendCrcs(file);
    Decoded ours = DecodeOurs(file, 0);
    if (!ours.ok) return 0;
    for (int mode : {1, 2, 7, 88}) DecodeOurs(file, mode);
    Decoded ref = DecodeLibpng(file);
    if (!ref.ok) return 0;
    if (ours.width != ref.width || ours.height != ref.height || ours.hasAlpha != ref.hasAlpha ||
        ours.isGreyscale != ref.isGreyscale || ours.pixels != ref.pixels) {
        std::fprintf(stderr, "decoded differently from libpng\n");
        std::abort();
    }
    return 0;
}
