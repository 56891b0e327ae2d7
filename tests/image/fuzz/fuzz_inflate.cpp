// Input: a 16-bit output bound, then a zlib stream. No crash or out-of-bounds access for any
// bound; every stream zlib accepts decodes to zlib's bytes, and what any stream yields within
// the bound is a prefix of that.
#include <cstdio>
#include <cstdlib>

#include "tests/support/oracle.h"

static void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::uint32_t bound = std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8;
    Bytes stream(data + 2, data + size);
    // The reader skips the zlib header and never reads the trailer, so the reference is zlib's
    // raw Deflate decoder on what follows the header: mutated streams then still count as valid.
    Bytes ref;
    bool valid = stream.size() >= 2 && ZlibInflateRaw(Bytes(stream.begin() + 2, stream.end()), &ref,
                                                      std::size_t{1} << 20);

    Bytes out;
    std::uint32_t end = OurInflateZlib(stream, bound, &out);
    Check(end <= bound, "wrote past the bound");
    if (valid) {
        Check(out.size() <= ref.size() && std::equal(out.begin(), out.end(), ref.begin()),
              "output is not a prefix of zlib's");
        std::uint32_t n = static_cast<std::uint32_t>(ref.size());
        Check(OurInflateZlib(stream, n, &out) == n && out == ref, "differs from zlib");
        Check(OurInflateZlib(stream, n + (bound & 63), &out) == n && out == ref,
              "did not stop at the final block");
    }
    return 0;
}
