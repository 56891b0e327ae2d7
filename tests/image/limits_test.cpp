// Memory the reader may spend on a hostile file: a picture whose image data truly expands to
// gigabytes is refused before anything is allocated, and huge chunks the reader skips are
// never held. Each load runs in a child under an address-space limit, which a sanitizer's
// shadow memory would not fit, so these run in the plain builds only.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/png.h"
#include "tests/image/child_process.h"
#include "tests/support/oracle.h"

namespace {

constexpr unsigned long long kAddressLimit = 1ull << 30;

// A zlib stream of `count` zero bytes, as cheap to make as to hold: one fixed-code literal,
// then back-references of 258 bytes at distance 1 (13 bits each).
Bytes ZerosStream(std::uint64_t count) {
    Bytes out = {0x78, 0x01};
    std::uint64_t acc = 0;
    int bits = 0;
    auto put = [&](std::uint32_t v, int n) {  // v's n bits, least significant first
        acc |= std::uint64_t{v} << bits;
        bits += n;
        while (bits >= 8) {
            out.push_back(static_cast<std::uint8_t>(acc));
            acc >>= 8;
            bits -= 8;
        }
    };
    auto code = [&](std::uint32_t c, int n) {  // Huffman codes go most significant bit first
        for (int i = n - 1; i >= 0; i--) put((c >> i) & 1, 1);
    };
    put(1, 1);
    put(1, 2);
    code(0x30, 8);  // literal 0
    for (std::uint64_t made = 1; made < count; made += 258) {
        code(0xC5, 8);  // length 258
        code(0, 5);     // distance 1
    }
    code(0, 7);  // end of block
    put(0, 7);
    out.insert(out.end(), 4, 0);  // the Adler-32, which the reader does not check
    return out;
}

Bytes TruecolourOfZeros(std::uint32_t width, std::uint32_t height) {
    return PngFile({Chunk("IHDR", IhdrData(width, height, 8, 2)),
                    Chunk("IDAT", ZerosStream(std::uint64_t{3 * width + 1} * height)),
                    Chunk("IEND", {})});
}

// Loads `path` in a child; returns "decoded" or "refused", and the growth of the peak resident
// size during the load in `peakKiB`.
std::string LoadInChild(const std::string& path, long* peakKiB) {
    ChildResult child = RunInChild(
        [&] {
            const long before = PeakResidentKiB();
            Image image = {};
            LoadPng(path.c_str(), &image, 0);
            const long grown = PeakResidentKiB() - before;
            const bool decoded = image.pixels != nullptr;
            std::free(image.pixels);
            return std::string(decoded ? "decoded " : "refused ") + std::to_string(grown);
        },
        60.0, kAddressLimit);
    EXPECT_TRUE(child.finished) << "did not finish";
    const std::size_t space = child.output.find(' ');
    if (space == std::string::npos) return "no answer";
    *peakKiB = std::stol(child.output.substr(space + 1));
    return child.output.substr(0, space);
}

TEST(PngLimits, PicturesThatExpandToGigabytesAreRefusedUpFront) {
    TempDir dir;
    struct Case {
        std::uint32_t width, height;  // 300 MB and 2.7 GB of rows, 400 MB and 3.6 GB of pixels
    };
    for (const Case& c : {Case{10000, 10000}, Case{30000, 30000}}) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(name);
        const std::string path = dir.File(name + ".png");
        testsupport::WriteBytes(path, TruecolourOfZeros(c.width, c.height));
        long peak = -1;
        EXPECT_EQ(LoadInChild(path, &peak), "refused");
        EXPECT_LT(peak, 4 * 1024);
        RecordProperty(name + "_peak_kib", std::to_string(peak));
        std::printf("%s: peak resident size grew by %ld KiB\n", name.c_str(), peak);
    }
}

// 200 MB of a private chunk and 64 MB of text around a small picture; the file is sparse, so
// making it costs neither time nor disk.
TEST(PngLimits, SkippedChunksCostNoMemory) {
    TempDir dir;
    const std::string path = dir.File("chunky.png");
    const Bytes raw = TestPicture(64, 48, 3, 11);
    const Bytes good = EncodeLibpng(raw, 64, 48, 2, {}, PngWriteOptions{});
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(good.data(), 1, 33, f);  // signature and IHDR
    for (const auto& [type, length] :
         {std::pair{"prVt", 200u << 20}, std::pair{"tEXt", 64u << 20}}) {
        const std::uint8_t head[8] = {
            static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
            static_cast<std::uint8_t>(length >> 8),  static_cast<std::uint8_t>(length),
            static_cast<std::uint8_t>(type[0]),      static_cast<std::uint8_t>(type[1]),
            static_cast<std::uint8_t>(type[2]),      static_cast<std::uint8_t>(type[3])};
        std::fwrite(head, 1, 8, f);
        std::fseek(f, static_cast<long>(length), SEEK_CUR);
        std::fwrite("\0\0\0\0", 1, 4, f);  // a CRC the reader does not check
    }
    std::fwrite(good.data() + 33, 1, good.size() - 33, f);
    ASSERT_EQ(std::fclose(f), 0);

    long peak = -1;
    EXPECT_EQ(LoadInChild(path, &peak), "decoded");
    EXPECT_LT(peak, 4 * 1024);
    std::printf("264 MB of skipped chunks: peak resident size grew by %ld KiB\n", peak);
}

}  // namespace
