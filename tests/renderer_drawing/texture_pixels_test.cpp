// Pixel arithmetic of texture uploads, checked on small hand-made pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "resources/texture_object.h"
#include "resources/texture_upload.h"

namespace {

// Calls the pixel routines behind a texture upload directly, with no device, and compares the
// bytes they return or write with values worked out by hand or by a plain formula. ScaleNearest
// and DownsampleHalf hand back a block that the caller must release with free. Tests that expect
// pixels from them therefore hold the result in a Buffer, which also frees it when an ASSERT
// leaves the test early. A null result means refusal.
struct FreeDeleter {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<std::uint8_t, FreeDeleter>;

// A picture whose pixel (row, column) has the bytes (row * 16 + column, 100 + column, 200 - row,
// 50 + row), so every sampled position can be read back from the bytes.
std::vector<std::uint8_t> Numbered(int width, int height) {
    // Rows follow each other without padding, four bytes a pixel. Pixel (1, 3) holds 19, 103, 199,
    // 51.
    std::vector<std::uint8_t> pixels;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            pixels.push_back(static_cast<std::uint8_t>(row * 16 + column));
            pixels.push_back(static_cast<std::uint8_t>(100 + column));
            pixels.push_back(static_cast<std::uint8_t>(200 - row));
            pixels.push_back(static_cast<std::uint8_t>(50 + row));
        }
    }
    return pixels;
}

// The expected count is one more than the position of the lowest set bit, with bit 0 left out of
// the search. 300 is 100101100 in binary, so bit 2 gives 3 levels; 3 has bit 1 and gets 2, and 5
// has bit 2 and gets 3, though both are odd. A shorter side of 0 or 1 has no such bit and gets one
// level.
TEST(TextureLevelCount, FollowsTheLowestSetBitOfTheShorterSide) {
    struct Case {
        int width, height, levels;
    };
    const Case cases[] = {
        {256, 512, 9}, {512, 256, 9}, {300, 400, 3}, {6, 6, 2},   {3, 5, 2},
        {4, 4, 3},     {5, 9, 3},     {1, 64, 1},    {512, 1, 1}, {0, 8, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextureLevelCount(c.width, c.height), c.levels) << c.width << " x " << c.height;
    }
}

// The step is source side * 256 / target side, cut to a whole number, and target index i reads
// source index (i * step) >> 8. From 5 columns to 3 the step is 1280 / 3 = 426, so the columns
// read are 0, 426 >> 8 = 1 and 852 >> 8 = 3. Rows work likewise: from 2 to 3 the step is 170,
// which gives rows 0, 0 and 1.
TEST(ScaleNearest, SamplesSourceColumnsAndRowsByFixedPointSteps) {
    struct Case {
        int sourceWidth, sourceHeight, width, height;
        std::vector<std::pair<int, int>> picked;  // (row, column) of each target pixel
    };
    const Case cases[] = {
        {2, 2, 2, 2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},                  // exact copy
        {4, 2, 2, 1, {{0, 0}, {0, 2}}},                                  // step 512
        {5, 3, 3, 2, {{0, 0}, {0, 1}, {0, 3}, {1, 0}, {1, 1}, {1, 3}}},  // step 426
        {2, 1, 4, 2, {{0, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 0}, {0, 0}, {0, 1}, {0, 1}}},
        {2, 2, 2, 3, {{0, 0}, {0, 1}, {0, 0}, {0, 1}, {1, 0}, {1, 1}}},  // rows only
    };
    for (const Case& c : cases) {
        const auto source = Numbered(c.sourceWidth, c.sourceHeight);
        Buffer scaled(
            ScaleNearest(source.data(), c.sourceWidth, c.sourceHeight, c.width, c.height));
        ASSERT_NE(scaled, nullptr);
        for (std::size_t i = 0; i < c.picked.size(); ++i) {
            const auto [row, column] = c.picked[i];
            const std::uint8_t* want = source.data() + (row * c.sourceWidth + column) * 4;
            for (std::size_t k = 0; k < 4; ++k) {
                EXPECT_EQ(scaled.get()[i * 4 + k], want[k])
                    << c.sourceWidth << "x" << c.sourceHeight << " to " << c.width << "x"
                    << c.height << ", pixel " << i << " byte " << k;
            }
        }
    }
}

// A side of 0 or below, in source or target, and a null source each give null, so there is nothing
// to free here.
TEST(ScaleNearest, RefusesEmptySidesAndMissingPixels) {
    const auto source = Numbered(2, 2);
    EXPECT_EQ(ScaleNearest(source.data(), 2, 2, 0, 4), nullptr);
    EXPECT_EQ(ScaleNearest(source.data(), 2, 2, 4, 0), nullptr);
    EXPECT_EQ(ScaleNearest(source.data(), 0, 2, 4, 4), nullptr);
    EXPECT_EQ(ScaleNearest(source.data(), 2, -1, 4, 4), nullptr);
    EXPECT_EQ(ScaleNearest(nullptr, 2, 2, 4, 4), nullptr);
}

// Source bytes R, G, B, A land as B, G, R, A, which a little-endian DWORD reads as ARGB: 11 22 33
// 44 becomes 0x44112233.
TEST(WriteTexelRows, PacksArgbAndLeavesThePitchPaddingAlone) {
    const std::uint8_t pixels[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                   0x99, 0xAA, 0xBB, 0xCC, 0x01, 0x02, 0x03, 0x04};
    // 0xEE occurs nowhere in the source, so a byte written into the padding would show.
    std::vector<std::uint8_t> locked(2 * 12, 0xEE);  // pitch 12: one spare texel per row
    WriteTexelRows(locked.data(), 12, pixels, 2, 2);
    const std::vector<std::uint8_t> want = {
        0x33, 0x22, 0x11, 0x44, 0x77, 0x66, 0x55, 0x88, 0xEE, 0xEE, 0xEE, 0xEE,
        0xBB, 0xAA, 0x99, 0xCC, 0x03, 0x02, 0x01, 0x04, 0xEE, 0xEE, 0xEE, 0xEE,
    };
    EXPECT_EQ(locked, want);
}

TEST(DownsampleHalf, TwoByTwoWeighsCentreDownAndRightOnly) {
    // Channels: C, R (top right), D (bottom left), bottom right.
    const std::uint8_t pixels[] = {10, 20, 30, 40, 90,  91,  92,  93,  //
                                   50, 60, 70, 80, 255, 255, 255, 255};
    // The one output pixel sits on the top left source pixel. Nothing lies above it or to its
    // left, so the centre takes both places: byte 0 is 200 >> 3 = 25. The bottom right bytes are
    // 255, so any weight on the diagonal would raise the result.
    Buffer out(DownsampleHalf(pixels, 2, 2, 4));
    ASSERT_NE(out, nullptr);
    // (C + D + 4C + C + R) >> 3, truncated.
    EXPECT_EQ(out.get()[0], (10 + 50 + 40 + 10 + 90) >> 3);
    EXPECT_EQ(out.get()[1], (20 + 60 + 80 + 20 + 91) >> 3);
    EXPECT_EQ(out.get()[2], (30 + 70 + 120 + 30 + 92) >> 3);
    EXPECT_EQ(out.get()[3], (40 + 80 + 160 + 40 + 93) >> 3);
}

TEST(DownsampleHalf, InnerPixelsWeighAllFourNeighbours) {
    // 4 x 4, 3 bytes a pixel, byte k of pixel (row, column) = 16 * row + 4 * column + k.
    std::uint8_t pixels[4 * 4 * 3];
    // A row is 12 bytes, so i / 12 is the row, i / 3 % 4 the column and i % 3 the channel.
    for (int i = 0; i < 4 * 4 * 3; ++i)
        pixels[i] = static_cast<std::uint8_t>(16 * (i / 12) + 4 * (i / 3 % 4) + i % 3);
    Buffer out(DownsampleHalf(pixels, 4, 4, 3));
    ASSERT_NE(out, nullptr);
    auto at = [&](int row, int column, int k) { return pixels[(row * 4 + column) * 3 + k]; };
    for (int k = 0; k < 3; ++k) {
        // Output (1, 1) sits on source (2, 2).
        const int want =
            (at(1, 2, k) + at(3, 2, k) + 4 * at(2, 2, k) + at(2, 1, k) + at(2, 3, k)) >> 3;
        EXPECT_EQ(out.get()[(1 * 2 + 1) * 3 + k], want) << "channel " << k;
        // Output (1, 0): no left neighbour, the centre stands in.
        const int edge = (at(1, 0, k) + at(3, 0, k) + 5 * at(2, 0, k) + at(2, 1, k)) >> 3;
        // For channel 0 this is (16 + 48 + 160 + 36) >> 3 = 260 >> 3 = 32.
        EXPECT_EQ(out.get()[(1 * 2 + 0) * 3 + k], edge) << "channel " << k;
    }
}

// Halving 5 x 3 gives 2 x 1. The outputs sit on columns 0 and 2 of row 0 and reach no further than
// column 3 and row 1.
TEST(DownsampleHalf, OddLastRowAndColumnDoNotContribute) {
    for (int bytesPerPixel : {3, 4}) {
        std::vector<std::uint8_t> dark(static_cast<std::size_t>(5 * 3 * bytesPerPixel), 0);
        std::vector<std::uint8_t> lit = dark;
        // Inner pixels known; the last column (4) and last row (2) differ between the two.
        auto at = [&](std::vector<std::uint8_t>& p, int row, int column) {
            return p.begin() + (row * 5 + column) * bytesPerPixel;
        };
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 4; ++column) {
                for (int k = 0; k < bytesPerPixel; ++k) {
                    const auto v = static_cast<std::uint8_t>(8 * (row * 4 + column) + k);
                    at(dark, row, column)[k] = v;
                    at(lit, row, column)[k] = v;
                }
            }
        }
        for (int column = 0; column < 5; ++column)
            std::fill_n(at(lit, 2, column), bytesPerPixel, 255);
        for (int row = 0; row < 3; ++row) std::fill_n(at(lit, row, 4), bytesPerPixel, 255);

        Buffer fromDark(DownsampleHalf(dark.data(), 5, 3, bytesPerPixel));
        Buffer fromLit(DownsampleHalf(lit.data(), 5, 3, bytesPerPixel));
        ASSERT_NE(fromDark, nullptr);
        ASSERT_NE(fromLit, nullptr);
        const std::vector<std::uint8_t> a(fromDark.get(), fromDark.get() + 2 * bytesPerPixel);
        const std::vector<std::uint8_t> b(fromLit.get(), fromLit.get() + 2 * bytesPerPixel);
        EXPECT_EQ(a, b) << bytesPerPixel << " bytes per pixel";
        // Output pixel 1 sits on column 2 with left neighbour column 1 and right column 3.
        for (int k = 0; k < bytesPerPixel; ++k) {
            // There is no row above, so the centre is counted once more in its place. For k = 0
            // the sum is (16 + 48 + 64 + 8 + 24) >> 3 = 20.
            const int c = 8 * 2 + k, l = 8 * 1 + k, r = 8 * 3 + k, d = 8 * 6 + k;
            EXPECT_EQ(a[static_cast<std::size_t>(bytesPerPixel + k)], (c + d + 4 * c + l + r) >> 3)
                << "channel " << k;
        }
    }
}

// Rows wide enough for the vector path, of every width parity and tail length: each output is
// the five-tap mean of its source pixel, clamped on the left and top.
TEST(DownsampleHalf, WideRowsAgreeWithTheFiveTapMeanAtEveryPixel) {
    std::srand(7);
    for (int bytesPerPixel : {3, 4}) {
        for (int width : {9, 10, 16, 17, 23, 40, 41}) {
            // Height 2 has only the clamped top row, 3 adds a last row without an output, and 6
            // gives output rows that do read the row above.
            for (int height : {2, 3, 6}) {
                std::vector<std::uint8_t> pixels(
                    static_cast<std::size_t>(width * height * bytesPerPixel));
                for (auto& p : pixels) p = static_cast<std::uint8_t>(std::rand());
                Buffer out(DownsampleHalf(pixels.data(), width, height, bytesPerPixel));
                ASSERT_NE(out, nullptr);
                auto at = [&](int row, int column, int k) {
                    return int{pixels[static_cast<std::size_t>(
                        (row * width + column) * bytesPerPixel + k)]};
                };
                for (int i = 0; i < height / 2; ++i) {
                    for (int j = 0; j < width / 2; ++j) {
                        for (int k = 0; k < bytesPerPixel; ++k) {
                            // r + 1 and c + 1 need no clamp: i < height / 2 keeps 2 * i + 1 below
                            // height, and the same holds for j and width.
                            const int r = 2 * i, c = 2 * j;
                            const int want =
                                (at(r > 0 ? r - 1 : r, c, k) + at(r + 1, c, k) + 4 * at(r, c, k) +
                                 at(r, c > 0 ? c - 1 : c, k) + at(r, c + 1, k)) >>
                                3;
                            ASSERT_EQ(out.get()[(i * (width / 2) + j) * bytesPerPixel + k], want)
                                << width << " x " << height << " pixel " << j << "," << i;
                        }
                    }
                }
            }
        }
    }
}

TEST(DownsampleHalf, RefusesPixelSizesOtherThanThreeOrFour) {
    const std::uint8_t pixels[16] = {};
    EXPECT_EQ(DownsampleHalf(pixels, 2, 2, 2), nullptr);
    // Four pixels of 5 bytes would need 20 bytes and the array has 16, so the refusal must come
    // before the pixels are read.
    EXPECT_EQ(DownsampleHalf(pixels, 2, 2, 5), nullptr);
}

}  // namespace
