// PNG reader: pixel layouts and alpha modes on hand-made files, and a table of damaged and
// unusual files with the outcome each must have.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "image/png.h"
#include "image/png_rows.h"
#include "tests/image/child_process.h"
#include "tests/support/oracle.h"

namespace {

std::uint32_t Bpp(std::uint8_t colourType) {
    switch (colourType) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 1;
    }
}

struct PngRecipe {
    std::uint32_t width = 7;
    std::uint32_t height = 5;
    std::uint8_t colourType = 6;
    Bytes raw;  // unfiltered pixel bytes in the file's own layout
    std::vector<std::uint8_t> filters = {0, 1, 2, 3, 4};
    Bytes palette;
    std::vector<Bytes> before;  // chunks between IHDR (or PLTE) and IDAT
    std::vector<Bytes> after;   // chunks between IDAT and IEND
    std::size_t idatPieces = 1;
};

Bytes MakePng(const PngRecipe& s) {
    Bytes filtered = FilterRows(s.raw, s.width, s.height, Bpp(s.colourType), s.filters);
    Bytes z = ZlibCompress(filtered);
    std::vector<Bytes> chunks = {Chunk("IHDR", IhdrData(s.width, s.height, 8, s.colourType))};
    if (!s.palette.empty()) chunks.push_back(Chunk("PLTE", s.palette));
    chunks.insert(chunks.end(), s.before.begin(), s.before.end());
    std::size_t piece = z.size() / s.idatPieces + 1;
    for (std::size_t pos = 0; pos < z.size(); pos += piece) {
        std::size_t n = std::min(piece, z.size() - pos);
        chunks.push_back(Chunk("IDAT", Bytes(z.data() + pos, z.data() + pos + n)));
    }
    chunks.insert(chunks.end(), s.after.begin(), s.after.end());
    chunks.push_back(Chunk("IEND", {}));
    return PngFile(chunks);
}

Bytes Rgb(std::initializer_list<std::array<int, 3>> pixels) {
    Bytes b;
    for (const auto& p : pixels)
        b.insert(b.end(), {std::uint8_t(p[0]), std::uint8_t(p[1]), std::uint8_t(p[2])});
    return b;
}

TEST(PngReader, TruecolourAlphaModes) {
    struct Case {
        int mode;
        std::array<int, 3> in;
        std::array<int, 4> out;
    };
    const std::vector<Case> cases = {
        {0, {10, 20, 30}, {10, 20, 30, 255}},
        {1, {3, 3, 3}, {3, 3, 3, 0}},  // sum 9
        {1, {4, 3, 3}, {4, 3, 3, 255}},
        {2, {255, 255, 255}, {255, 255, 255, 255}},
        {2, {0, 0, 0}, {0, 0, 0, 0}},
        {2, {128, 128, 128}, {128, 128, 128, 154}},
        {2, {51, 51, 51}, {51, 51, 51, 0}},  // exactly the floor
        {2, {52, 52, 52}, {52, 52, 52, 1}},
        {2, {0, 255, 0}, {0, 255, 0, 254}},  // exactly 0.7, not above it
        {3, {1, 2, 3}, {1, 2, 3, 128}},
        {4, {1, 2, 3}, {1, 2, 3, 70}},
        {5, {1, 2, 3}, {1, 2, 3, 150}},
        {6, {1, 2, 3}, {1, 2, 3, 255}},
        {7, {254, 2, 255}, {0, 0, 0, 0}},
        {7, {253, 0, 253}, {0, 0, 0, 0}},
        {7, {252, 0, 255}, {252, 0, 255, 255}},
        {7, {255, 3, 255}, {255, 3, 255, 255}},
        {0x107, {255, 0, 255}, {0, 0, 0, 0}},  // only the low byte counts
        {88, {1, 2, 3}, {1, 2, 3, 255}},       // modes without a rule give opaque pixels
        {200, {1, 2, 3}, {1, 2, 3, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " pixel " + std::to_string(c.in[0]) + "," +
                     std::to_string(c.in[1]) + "," + std::to_string(c.in[2]));
        PngRecipe s;
        s.width = 1;
        s.height = 1;
        s.colourType = 2;
        s.raw = Rgb({c.in});
        Decoded d = DecodeOurs(MakePng(s), c.mode);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.pixels, Bytes(c.out.begin(), c.out.end()));
        EXPECT_EQ(d.hasAlpha, 0);
        EXPECT_EQ(d.isGreyscale, 0);
    }
}

TEST(PngReader, LayoutsOfEachColourType) {
    // Truecolour with alpha: the file's alpha whatever the mode.
    PngRecipe rgba;
    rgba.raw = TestPicture(rgba.width, rgba.height, 4, 1);
    for (int mode : {0, 1, 2, 7, 88}) {
        Decoded d = DecodeOurs(MakePng(rgba), mode);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.pixels, rgba.raw) << "mode " << mode;
        EXPECT_EQ(d.hasAlpha, 1);
    }

    // Greyscale: one byte per pixel.
    PngRecipe grey;
    grey.colourType = 0;
    grey.raw = TestPicture(grey.width, grey.height, 1, 2);
    Decoded g = DecodeOurs(MakePng(grey), 2);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.isGreyscale, 1);
    EXPECT_EQ(g.hasAlpha, 0);
    EXPECT_EQ(g.pixels, grey.raw);

    // Indexed: palette colours, opaque even with a tRNS chunk; an index past the palette's
    // entries is black.
    PngRecipe indexed;
    indexed.width = 4;
    indexed.height = 2;
    indexed.colourType = 3;
    indexed.palette = {10, 11, 12, 20, 21, 22, 30, 31, 32};
    indexed.before = {Chunk("tRNS", {0, 0, 0})};
    indexed.raw = {0, 1, 2, 1, 2, 200, 0, 0};
    Decoded p = DecodeOurs(MakePng(indexed), 0);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.pixels,
              (Bytes{10, 11, 12, 255, 20, 21, 22, 255, 30, 31, 32, 255, 20, 21, 22, 255,
                     30, 31, 32, 255, 0,  0,  0,  255, 10, 11, 12, 255, 10, 11, 12, 255}));
    EXPECT_EQ(DecodeLibpng(MakePng(indexed)).pixels, p.pixels);

    // Index mode: the index bytes first, the rest of the buffer zero.
    Decoded x = DecodeOurs(MakePng(indexed), 'X');
    ASSERT_TRUE(x.ok);
    Bytes expected = indexed.raw;
    expected.resize(32, 0);
    EXPECT_EQ(x.pixels, expected);
}

// Every filter in row 0 and below it, at 1, 3 and 4 bytes per pixel, against the source pixels
// and against libpng.
TEST(PngReader, FiltersAtEachPixelSize) {
    const std::uint8_t types[] = {0, 2, 6};
    for (std::uint8_t type : types) {
        for (std::uint8_t first = 0; first < 5; first++) {
            SCOPED_TRACE("colour type " + std::to_string(type) + " row-0 filter " +
                         std::to_string(first));
            PngRecipe s;
            s.width = 9;
            s.height = 6;
            s.colourType = type;
            s.raw = TestPicture(s.width, s.height, Bpp(type), first + 10u);
            s.filters.clear();
            for (int i = 0; i < 5; i++)
                s.filters.push_back(static_cast<std::uint8_t>((first + i) % 5));
            Bytes file = MakePng(s);
            Decoded ours = DecodeOurs(file);
            Decoded ref = DecodeLibpng(file);
            ASSERT_TRUE(ours.ok);
            ASSERT_TRUE(ref.ok);
            EXPECT_EQ(ours.pixels, ref.pixels);
            if (type != 2) {
                EXPECT_EQ(ours.pixels, s.raw);
            }
        }
    }
}

int PaethOfTheStandard(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Every (a, b, c) at each pixel size. One row per (b, c): even pixels set a to each value in
// turn (their own predictor taken from the standard), odd pixels then see a, b and c and
// hold only the predictor.
TEST(PngReader, PaethOnEveryInputAtEachPixelSize) {
    for (std::uint32_t bpp : {1u, 3u, 4u}) {
        SCOPED_TRACE("bpp " + std::to_string(bpp));
        const std::uint32_t n = 512 * bpp;
        Bytes prev(n), src(n), dst(n);
        std::size_t wrong = 0;
        auto at = [bpp](int pixel, std::uint32_t ch) {
            return static_cast<std::uint32_t>(pixel) * bpp + ch;
        };
        for (int b = 0; b < 256; b++) {
            for (int c = 0; c < 256; c++) {
                int left = 0;  // the reconstructed pixel before each even one
                for (int k = 0; k < 256; k++) {
                    const int leftAbove = k == 0 ? 0 : b;
                    for (std::uint32_t ch = 0; ch < bpp; ch++) {
                        prev[at(2 * k, ch)] = static_cast<std::uint8_t>(c);
                        prev[at(2 * k + 1, ch)] = static_cast<std::uint8_t>(b);
                        src[at(2 * k, ch)] =
                            static_cast<std::uint8_t>(k - PaethOfTheStandard(left, c, leftAbove));
                        src[at(2 * k + 1, ch)] = 0;
                    }
                    left = PaethOfTheStandard(k, b, c);
                }
                UnfilterRow(bpp, 4, dst.data(), src.data(), prev.data(), n);
                for (int k = 0; k < 256; k++) {
                    wrong += dst[at(2 * k + 1, 0)] != PaethOfTheStandard(k, b, c) ||
                             dst[at(2 * k + 1, bpp - 1)] != PaethOfTheStandard(k, b, c);
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// Every (a, b) of the average filter at each pixel size, with a filtered byte that makes the
// sum wrap: one row per b, even pixels reconstructing to each a in turn, odd pixels then
// averaging a with b above.
TEST(PngReader, AverageOnEveryInputAtEachPixelSize) {
    for (std::uint32_t bpp : {1u, 3u, 4u}) {
        SCOPED_TRACE("bpp " + std::to_string(bpp));
        const std::uint32_t n = 512 * bpp;
        Bytes prev(n), src(n), dst(n);
        std::size_t wrong = 0;
        auto at = [bpp](int pixel, std::uint32_t ch) {
            return static_cast<std::uint32_t>(pixel) * bpp + ch;
        };
        for (int b = 0; b < 256; b++) {
            int left = 0;
            for (int a = 0; a < 256; a++) {
                const int x = (a * 7 + b) & 0xFF;
                for (std::uint32_t ch = 0; ch < bpp; ch++) {
                    prev[at(2 * a, ch)] = 0;
                    prev[at(2 * a + 1, ch)] = static_cast<std::uint8_t>(b);
                    src[at(2 * a, ch)] = static_cast<std::uint8_t>(a - left / 2);
                    src[at(2 * a + 1, ch)] = static_cast<std::uint8_t>(x);
                }
                left = (x + (a + b) / 2) & 0xFF;
            }
            UnfilterRow(bpp, 3, dst.data(), src.data(), prev.data(), n);
            for (int a = 0; a < 256; a++) {
                const int want = ((a * 7 + b) + (a + b) / 2) & 0xFF;
                wrong += dst[at(2 * a, 0)] != a || dst[at(2 * a + 1, 0)] != want ||
                         dst[at(2 * a + 1, bpp - 1)] != want;
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// Paeth rows taken two or four together, in SSE2 and (four rows, where the processor has it)
// AVX2, give what the rows give one after the other, at the widths where the later rows' lags
// meet the row's ends; at one byte per pixel they decline.
TEST(PngReader, PaethRowsTogetherMatchSingleRows) {
    std::uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(seed >> 23);
    };
    for (bool avx2 : {false, true}) {
        for (std::uint32_t rows : {2u, 4u}) {
            for (std::uint32_t bpp : {1u, 3u, 4u}) {
                for (std::uint32_t w : {1u, 2u, 3u, 5u, 6u, 7u, 8u, 64u}) {
                    SCOPED_TRACE(std::string(avx2 ? "AVX2 " : "SSE2 ") + std::to_string(rows) +
                                 " rows, bpp " + std::to_string(bpp) + ", width " +
                                 std::to_string(w));
                    const std::uint32_t n = w * bpp, stride = n + 3;
                    Bytes prev(n), src(std::size_t{stride} * rows);
                    for (auto& v : prev) v = next();
                    for (auto& v : src) v = next();
                    Bytes want(std::size_t{n} * rows);
                    const std::uint8_t* above = prev.data();
                    for (std::uint32_t k = 0; k < rows; k++) {
                        UnfilterRow(bpp, 4, want.data() + k * n, src.data() + k * stride, above, n);
                        above = want.data() + k * n;
                    }
                    Bytes got(std::size_t{n} * rows, 0xAA);
                    const bool together =
                        UnfilterPaethRows(bpp, rows, got.data(), src.data(), stride, got.data() + n,
                                          prev.data(), n, avx2);
                    if (bpp == 1) {
                        EXPECT_FALSE(together);
                        EXPECT_EQ(got, Bytes(got.size(), 0xAA));
                        continue;
                    }
                    ASSERT_TRUE(together);
                    EXPECT_EQ(got, want);
                }
            }
        }
    }
}

TEST(PngReader, FilterTypesAboveFourArePaeth) {
    PngRecipe s;
    s.width = 6;
    s.height = 4;
    s.raw = TestPicture(s.width, s.height, 4, 5);
    Bytes filtered = FilterRows(s.raw, s.width, s.height, 4, {4});
    std::uint8_t odd[] = {5, 9, 128, 255};
    for (std::uint32_t y = 0; y < s.height; y++) filtered[y * (s.width * 4 + 1)] = odd[y];
    Bytes file = PngFile({Chunk("IHDR", IhdrData(s.width, s.height)),
                          Chunk("IDAT", ZlibCompress(filtered)), Chunk("IEND", {})});
    Decoded d = DecodeOurs(file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, s.raw);
}

// An Image the reader must leave exactly as it was when it refuses a file.
std::uint8_t marker;
const Image kUntouched = {&marker, 0xAAAA, 0xBBBB, -7, -9};

bool Untouched(const Image& i) {
    return i.pixels == kUntouched.pixels && i.width == kUntouched.width &&
           i.height == kUntouched.height && i.hasAlpha == kUntouched.hasAlpha &&
           i.isGreyscale == kUntouched.isGreyscale;
}

// Refused; or decoded, whole or damaged (then PngFailure says so), to exactly these pixels of
// this size; a damaged picture whose pixels are left empty here may hold anything that decoded.
enum class Result { refused, whole, damaged };

struct Outcome {
    Result result;
    Bytes pixels;
    std::uint32_t width = 7, height = 5;
};

void ExpectImage(const Image& image, const Outcome& want) {
    if (want.result == Result::refused) {
        EXPECT_TRUE(Untouched(image));
        EXPECT_STRNE(PngFailure(), "");
        return;
    }
    ASSERT_FALSE(Untouched(image)) << PngFailure();
    EXPECT_EQ(image.width, want.width);
    EXPECT_EQ(image.height, want.height);
    EXPECT_EQ(*PngFailure() != '\0', want.result == Result::damaged) << PngFailure();
    if (!want.pixels.empty()) {
        EXPECT_EQ(Bytes(image.pixels, image.pixels + want.pixels.size()), want.pixels);
    }
    std::free(image.pixels);
}

// From memory and from a file, which is read as a stream: the same outcome.
void ExpectOutcome(const Bytes& file, const Outcome& want) {
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[file.empty() ? 1 : file.size()]);
    if (!file.empty()) std::memcpy(copy.get(), file.data(), file.size());
    Image image = kUntouched;
    LoadPngFromMemory(copy.get(), file.size(), &image, 0);
    {
        SCOPED_TRACE("from memory");
        ExpectImage(image, want);
    }
    TempDir dir;
    testsupport::WriteBytes(dir.File("picture.png"), file);
    image = kUntouched;
    LoadPng(dir.File("picture.png").c_str(), &image, 0);
    SCOPED_TRACE("from a file");
    ExpectImage(image, want);
}

Bytes WithByte(Bytes b, std::size_t at, std::uint8_t v) {
    b[at] = v;
    return b;
}

Bytes WithSize(const Bytes& file, std::uint32_t width, std::uint32_t height);

// The IHDR data starts at byte 16; its CRC covers bytes 12-28 and sits at 29.
Bytes WithIhdr(const Bytes& file, std::size_t offset, std::uint8_t v) {
    Bytes b = WithByte(file, 16 + offset, v);
    Bytes fixed = Chunk("IHDR", Bytes(b.begin() + 16, b.begin() + 29));
    std::copy(fixed.begin(), fixed.end(), b.begin() + 8);
    return b;
}

Bytes WithSize(const Bytes& file, std::uint32_t width, std::uint32_t height) {
    Bytes b = file;
    for (std::size_t i = 0; i < 4; i++) {
        b = WithIhdr(b, i, static_cast<std::uint8_t>(width >> (24 - 8 * i)));
        b = WithIhdr(b, 4 + i, static_cast<std::uint8_t>(height >> (24 - 8 * i)));
    }
    return b;
}

TEST(PngReader, DamagedAndUnusualFiles) {
    PngRecipe base;
    base.raw = TestPicture(base.width, base.height, 4, 3);
    const Bytes good = MakePng(base);
    const Outcome decodes{Result::whole, base.raw};
    const Outcome refused{Result::refused, {}};
    // Nothing of the image data was taken: zeros through the filters.
    const Outcome blank{Result::damaged, Bytes(base.raw.size(), 0)};
    const Outcome damaged{Result::damaged, {}};

    auto variant = [&](auto change) {
        PngRecipe s = base;
        change(s);
        return MakePng(s);
    };
    Bytes z = ZlibCompress(FilterRows(base.raw, base.width, base.height, 4, base.filters));
    auto withIdats = [&](std::vector<Bytes> idats) {
        std::vector<Bytes> chunks = {Chunk("IHDR", IhdrData(base.width, base.height))};
        chunks.insert(chunks.end(), idats.begin(), idats.end());
        chunks.push_back(Chunk("IEND", {}));
        return PngFile(chunks);
    };
    Bytes half1(z.data(), z.data() + z.size() / 2),
        half2(z.data() + z.size() / 2, z.data() + z.size());
    Bytes shortStream =
        ZlibCompress(FilterRows(Bytes(base.raw.begin(), base.raw.end() - base.width * 4),
                                base.width, base.height - 1, 4, base.filters));
    Bytes lastRowBlank = base.raw;
    std::fill(lastRowBlank.end() - base.width * 4, lastRowBlank.end(), 0);

    PngRecipe tall;
    tall.width = 2;
    tall.height = 6000;
    tall.colourType = 0;
    tall.raw = TestPicture(tall.width, tall.height, 1, 4);

    auto grey = [](std::uint32_t width, std::uint32_t height) {
        PngRecipe s;
        s.width = width;
        s.height = height;
        s.colourType = 0;
        s.raw = TestPicture(width, height, 1, 5);
        return s;
    };
    // The device's largest texture side is no limit: the upload scales every picture down.
    const PngRecipe wide = grey(100000, 2), narrow = grey(1, 100000);
    auto whole = [](const PngRecipe& s) {
        return Outcome{Result::whole, s.raw, s.width, s.height};
    };

    const PngRecipe indexedBlack = [] {
        PngRecipe s;
        s.colourType = 3;
        s.raw = Bytes(35, 0);
        return s;
    }();
    Bytes opaqueBlack;
    for (int i = 0; i < 35; i++) opaqueBlack.insert(opaqueBlack.end(), {0, 0, 0, 255});
    // Cut inside its PLTE, after the first entry: the palette keeps none of it.
    PngRecipe coloured = indexedBlack;
    coloured.palette = {10, 11, 12, 20, 21, 22};
    const Bytes withPalette = MakePng(coloured);
    const Bytes cutInPalette(withPalette.begin(), withPalette.begin() + 33 + 8 + 4);

    Bytes noIend(good.begin(), good.end() - 12);
    Bytes longChunkLength = good;
    longChunkLength[33] = 0x7F;  // first chunk after IHDR claims about 2 GiB

    const std::vector<Bytes> ancillary = {
        Chunk("bKGD", {0, 1, 0, 2, 0, 3}), Chunk("gAMA", {0, 0, 0xB1, 0x8F}),
        Chunk("pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}), Chunk("tEXt", {'a', 0, 'b'}),
        Chunk("tIME", {0x07, 0xE8, 1, 2, 3, 4, 5})};

    struct Case {
        const char* name;
        Bytes file;
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"valid file", good, decodes},
        {"IDAT split in many chunks", variant([](PngRecipe& s) { s.idatPieces = 9; }), decodes},
        {"ancillary chunks before the image data",
         variant([&](PngRecipe& s) { s.before = ancillary; }), decodes},
        {"ancillary chunks after the image data",
         variant([&](PngRecipe& s) { s.after = ancillary; }), decodes},
        {"private chunk whose type ends in D", variant([](PngRecipe& s) {
             s.before = {Chunk("prvD", {1, 2, 3})};
         }),
         decodes},
        {"ancillary chunk with a wrong CRC", variant([](PngRecipe& s) {
             s.before = {Chunk("tEXt", {'k', 0, 'v'}, false)};
         }),
         decodes},
        {"chunk larger than a mebibyte",
         variant([](PngRecipe& s) { s.before = {Chunk("zTXt", Bytes(1536 * 1024, 7))}; }), decodes},
        {"suggested palette in a truecolour file",
         variant([](PngRecipe& s) { s.palette = {1, 2, 3, 4, 5, 6}; }), decodes},
        {"bytes after IEND", Concat({good, Bytes(40, 0xEE)}), decodes},
        {"empty IDAT with a wrong CRC among good ones",
         withIdats({Chunk("IDAT", half1), Chunk("IDAT", {}, false), Chunk("IDAT", half2)}),
         decodes},
        {"more than 5555 rows", MakePng(tall), whole(tall)},
        {"100000 pixels wide", MakePng(wide), whole(wide)},
        {"100000 pixels tall", MakePng(narrow), whole(narrow)},

        // A header the reader cannot use.
        {"width 0", WithIhdr(good, 3, 0), refused},
        {"height 0", WithIhdr(good, 7, 0), refused},
        {"bit depth 16", WithIhdr(good, 8, 16), refused},
        {"bit depth 4", WithIhdr(good, 8, 4), refused},
        {"interlaced", WithIhdr(good, 12, 1), refused},
        {"greyscale with alpha", WithIhdr(good, 9, 4), refused},
        {"undefined colour type", WithIhdr(good, 9, 5), refused},
        {"width x height x 4 past 32 bits", WithSize(good, 65543, 65541), refused},
        {"row bytes x height past 32 bits", WithSize(good, 0x7FFFFFFF, 3), refused},
        {"one byte more than the cap", WithSize(good, 8192, 8192 + 1), refused},
        {"not a picture at all", Bytes(200, 'x'), refused},
        {"larger than any data its file could hold", WithSize(good, 4000, 4000), refused},

        // Damaged past a usable header: what decoded, zeros for the rest.
        {"IHDR with a wrong CRC", WithByte(good, 30, good[30] ^ 0x10), blank},
        {"size the data cannot hold", WithSize(good, 100, 100),
         Outcome{Result::damaged, {}, 100, 100}},
        {"PLTE longer than 768 bytes",
         variant([](PngRecipe& s) { s.before = {Chunk("PLTE", Bytes(771, 1))}; }), blank},
        {"indexed file without PLTE", MakePng(indexedBlack), Outcome{Result::damaged, opaqueBlack}},
        {"cut inside PLTE", cutInPalette, Outcome{Result::damaged, opaqueBlack}},
        {"chunk longer than the rest of the file", longChunkLength, blank},
        {"no IDAT", PngFile({Chunk("IHDR", IhdrData(7, 5)), Chunk("IEND", {})}), blank},
        {"the only IDAT has a wrong CRC", withIdats({Chunk("IDAT", z, false)}), blank},
        {"a needed IDAT has a wrong CRC",
         withIdats({Chunk("IDAT", half1, false), Chunk("IDAT", half2)}), damaged},
        {"image data a row short", withIdats({Chunk("IDAT", shortStream)}),
         Outcome{Result::damaged, lastRowBlank}},
        {"not a zlib stream", withIdats({Chunk("IDAT", Bytes(60, 0xFF))}), damaged},
        {"no IEND", noIend, Outcome{Result::damaged, base.raw}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectOutcome(c.file, c.outcome);
    }
}

// A file cut anywhere past its header is a picture of its full size holding what decoded: the
// more of the file there is, the more of the picture is right, and all of it once only IEND is
// missing. Cut inside the header, it is refused.
TEST(PngReader, ATruncatedFileShowsWhatItHolds) {
    PngRecipe s;
    s.raw = TestPicture(s.width, s.height, 4, 8);
    s.idatPieces = 3;
    Bytes file = MakePng(s);
    constexpr std::size_t kHeaderBytes = 33;
    std::size_t rightBefore = 0;
    for (std::size_t n = 0; n < file.size(); n++) {
        SCOPED_TRACE("cut at " + std::to_string(n));
        const Bytes cut(file.begin(), file.begin() + static_cast<long>(n));
        Image image = kUntouched;
        LoadPngFromMemory(cut.data(), cut.size(), &image, 0);
        if (n < kHeaderBytes) {
            EXPECT_TRUE(Untouched(image));
            continue;
        }
        ASSERT_FALSE(Untouched(image));
        EXPECT_STREQ(PngFailure(), "damaged or cut short");
        ASSERT_EQ(image.width, s.width);
        ASSERT_EQ(image.height, s.height);
        const Bytes pixels(image.pixels, image.pixels + s.raw.size());
        std::free(image.pixels);
        const std::size_t right = static_cast<std::size_t>(
            std::mismatch(pixels.begin(), pixels.end(), s.raw.begin()).first - pixels.begin());
        EXPECT_GE(right, rightBefore);
        rightBefore = right;
        if (n >= file.size() - 12) {
            EXPECT_EQ(right, s.raw.size());
        }
    }
}

TEST(PngReader, LoadsFromAFile) {
    PngRecipe s;
    s.raw = TestPicture(s.width, s.height, 4, 9);
    TempDir dir;
    testsupport::WriteBytes(dir.File("picture.png"), MakePng(s));
    Image image{};
    LoadPng(dir.File("picture.png").c_str(), &image, 0);
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.width, s.width);
    EXPECT_EQ(image.height, s.height);
    EXPECT_EQ(Bytes(image.pixels, image.pixels + s.raw.size()), s.raw);
    std::free(image.pixels);

    Image missing = kUntouched;
    LoadPng(dir.File("absent.png").c_str(), &missing, 0);
    EXPECT_TRUE(Untouched(missing));
}

// Nothing in a picture's place makes the reader wait or read without end: each is refused
// with its reason. Run in a child with a deadline, so that a reader that blocks fails here.
TEST(PngReader, RefusesWhatIsNotARegularFileWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir.File("fifo.png"), folder = dir.File("folder.png"),
                      socketPath = dir.File("socket.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    struct Case {
        const char* name;
        std::string path;
        const char* reason;  // null: open() refuses it, in the system's words
    };
    const Case cases[] = {
        {"FIFO without a writer", fifo, "not a regular file"},
        {"directory", folder, "a directory, not a file"},
        {"endless device", "/dev/zero", "not a regular file"},
        {"socket", socketPath, nullptr},
        {"missing file", dir.File("absent.png"), "no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildResult child = RunInChild(
            [&] {
                Image image = kUntouched;
                LoadPng(c.path.c_str(), &image, 0);
                return std::string(Untouched(image) ? "untouched: " : "changed: ") + PngFailure();
            },
            10.0);
        ASSERT_TRUE(child.finished) << "still loading at the deadline";
        if (c.reason != nullptr) {
            EXPECT_EQ(child.output, std::string("untouched: ") + c.reason);
        } else {
            EXPECT_GT(child.output.size(), std::string("untouched: ").size());
            EXPECT_EQ(child.output.rfind("untouched: ", 0), 0u) << child.output;
        }
    }
    close(sock);
}

}  // namespace
