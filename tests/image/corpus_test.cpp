// Differential test: files from three encoders (libpng at many settings, ImageMagick, zopflipng
// with its own Deflate) decoded by the reader and by libpng, compared byte for byte.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <string>

#include "tests/support/oracle.h"

namespace {

struct Size {
    std::uint32_t w, h;
};
// The list has single rows and columns, odd sizes and long thin pictures in both directions.
const Size kSizes[] = {{1, 1},   {2, 1},   {1, 2},    {3, 3},    {5, 17},   {17, 5},
                       {33, 31}, {64, 64}, {127, 65}, {1000, 3}, {4, 1000}, {2, 6000}};

// Bytes per pixel at 8 bits per sample for the colour types used here: 0 (grey) and 3 (palette
// index) take one, 2 takes three and 6 takes four.
std::uint32_t Channels(int colourType) {
    return colourType == 2 ? 3 : colourType == 6 ? 4 : 1;
}

// A failed ASSERT leaves this helper alone, so the loops that call it go on to the next file. The
// reference is decoded first, which tells a file unfit for the comparison apart from a failure of
// the reader.
void ExpectSameAsLibpng(const Bytes& file) {
    ASSERT_FALSE(file.empty());
    Decoded ref = DecodeLibpng(file);
    ASSERT_TRUE(ref.ok) << "libpng refused the file, or it is not 8-bit and non-interlaced";
    Decoded ours = DecodeOurs(file);
    ASSERT_TRUE(ours.ok);
    EXPECT_EQ(ours.width, ref.width);
    EXPECT_EQ(ours.height, ref.height);
    EXPECT_EQ(ours.hasAlpha, ref.hasAlpha);
    EXPECT_EQ(ours.isGreyscale, ref.isGreyscale);
    // The loop below indexes both arrays by the first one's size, so the sizes must agree before
    // it runs.
    ASSERT_EQ(ours.pixels.size(), ref.pixels.size());
    // Counting gives one failure per picture instead of one per byte.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < ours.pixels.size(); i++)
        differing += ours.pixels[i] != ref.pixels[i];
    EXPECT_EQ(differing, 0u);
}

// Each variant changes one option and leaves the others at their defaults: 10 levels, 4
// strategies, 6 filter choices and the small chunks make 21. With 12 sizes and 4 colour types that
// is 1008 files.
TEST(PngCorpus, LibpngAtEveryLevelStrategyAndFilter) {
    std::vector<std::pair<std::string, PngWriteOptions>> variants;
    for (int level = 0; level <= 9; level++) {
        PngWriteOptions o;
        o.level = level;
        variants.push_back({"level " + std::to_string(level), o});
    }
    for (int strategy : {Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
        PngWriteOptions o;
        o.strategy = strategy;
        variants.push_back({"strategy " + std::to_string(strategy), o});
    }
    for (int filter : {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                       PNG_FILTER_PAETH, PNG_ALL_FILTERS}) {
        PngWriteOptions o;
        o.filters = filter;
        variants.push_back({"filters " + std::to_string(filter), o});
    }
    PngWriteOptions many;
    many.idatSize = 64;
    variants.push_back({"64-byte IDAT chunks", many});

    for (const Size& size : kSizes) {
        for (int type : {0, 2, 3, 6}) {
            // The last argument is worked out from size and type, so a failing case gets the same
            // one on the next run: 5x17 of type 2 gives 5 * 31 + 17 + 2 = 174.
            Bytes pixels = TestPicture(size.w, size.h, Channels(type),
                                       size.w * 31 + size.h + static_cast<std::uint32_t>(type));
            for (const auto& [name, options] : variants) {
                SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " type " +
                             std::to_string(type) + " " + name);
                ExpectSameAsLibpng(
                    EncodeLibpng(pixels, size.w, size.h, type, TestPalette(), options));
            }
        }
    }
}

// Netpbm files as ImageMagick's input.
void WriteNetpbm(const std::string& path, const Bytes& px, std::uint32_t w, std::uint32_t h,
                 std::uint32_t channels) {
    // One channel becomes a binary PGM, three a binary PPM and four a PAM with alpha; another
    // count would leave the header empty. A maximum of 255 means one byte per sample, and the
    // pixels must start right after the header's last newline.
    std::string head;
    if (channels == 1) head = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    if (channels == 3) head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    if (channels == 4) {
        head = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
               "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    }
    Bytes file(head.begin(), head.end());
    file.insert(file.end(), px.begin(), px.end());
    testsupport::WriteBytes(path, file);
}

// ImageMagick writes its own choice of filters and adds gAMA, cHRM, bKGD, tIME and tEXt.
TEST(PngCorpus, ImageMagick) {
    TempDir dir;
    struct Form {
        const char* prefix;
        std::uint32_t channels;
        const char* extra;
    };
    // The prefix picks the kind of PNG written. PNG8 takes RGB input and stores a palette, and the
    // plain prefix is pinned to 8-bit greyscale by its defines. The reference decoder wants 8 bits
    // per sample.
    const Form forms[] = {{"PNG32:", 4, ""},
                          {"PNG24:", 3, ""},
                          {"PNG8:", 3, ""},
                          {"PNG:", 1, "-define png:color-type=0 -define png:bit-depth=8"}};
    const Size sizes[] = {{1, 1}, {45, 23}, {300, 41}};
    // For PNG the tens digit of the quality is the zlib level and the units digit the filter
    // choice: 95 asks for level 9 with filter choice 5, 11 for level 1 with filter choice 1.
    const char* settings[] = {"-quality 95", "-quality 11", "-quality 0",
                              "-define png:compression-strategy=3 -define png:compression-level=4"};
    int n = 0;
    for (const Form& f : forms) {
        for (const Size& s : sizes) {
            for (const char* setting : settings) {
                SCOPED_TRACE(std::string(f.prefix) + " " + std::to_string(s.w) + "x" +
                             std::to_string(s.h) + " " + setting);
                std::string in =
                    dir.File("in" + std::to_string(n) + (f.channels == 4 ? ".pam" : ".pnm"));
                // The counter goes up here and not at the input name, so both files of a case
                // carry the same number.
                std::string out = dir.File("out" + std::to_string(n++) + ".png");
                WriteNetpbm(in, TestPicture(s.w, s.h, f.channels, s.w + s.h), s.w, s.h, f.channels);
                ASSERT_TRUE(RunCommand("/usr/bin/convert " + in + " " + setting + " " + f.extra +
                                       " -depth 8 " + f.prefix + out));
                ExpectSameAsLibpng(testsupport::ReadBytes(out));
            }
        }
    }
}

// zopflipng re-encodes with lodepng's filters and zopfli's block splitting and Huffman codes.
TEST(PngCorpus, Zopflipng) {
    TempDir dir;
    // Sizes and contents for which it keeps 8 bits per sample (it is free to choose less).
    const Size sizes[] = {{40, 20}, {90, 9}};
    int n = 0;
    for (const Size& s : sizes) {
        for (int type : {0, 2, 3, 6}) {
            // "0" puts filter type 0 on all rows, "m" picks by minimum sum, and "p" keeps the
            // filters of the source file.
            for (const char* filters : {"0", "m", "p"}) {
                SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " type " +
                             std::to_string(type) + " filters " + filters);
                Bytes source = EncodeLibpng(
                    TestPicture(s.w, s.h, Channels(type), static_cast<std::uint32_t>(type) + s.w),
                    s.w, s.h, type, TestPalette(), PngWriteOptions{});
                // The input name is reused and overwritten in each round, while the outputs are
                // numbered.
                std::string in = dir.File("z.png");
                std::string out = dir.File("zopfli");
                out += std::to_string(n++);
                testsupport::WriteBytes(in, source);
                // --always_zopflify keeps the re-encoded stream even if it is larger than the
                // source, so the comparison gets a zopfli stream and not the libpng one.
                ASSERT_TRUE(RunCommand(
                    std::string("zopflipng -y --always_zopflify --iterations=1 --filters=") +
                    filters + " " + in + " " + out));
                ExpectSameAsLibpng(testsupport::ReadBytes(out));
            }
        }
    }
}

}  // namespace
