// The committed files under data/: formats the show's readers take, shapes that suit the schedule,
// alpha that blends, and a track whose beats fall where the show pulses.
#include <gtest/gtest.h>
#include <png.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/media.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
    // A file that cannot be opened gives an empty vector, not an error, so callers learn of it
    // through the size. Binary mode keeps line-ending bytes untouched.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t BigEndian(const uint8_t* p) {
    // Each byte is widened before its shift, since a promoted signed int could overflow at << 24.
    // The bytes 00 00 03 84 give 900. The caller must have four readable bytes at p.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The CRC-32 that PNG uses, one bit at a time, lowest bit first. 0u - (crc & 1u) is all
        // ones or all zeros, so the polynomial is applied only when the bit shifted out is 1.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool PowerOfTwo(uint32_t v) {
    // v & (v - 1) clears the lowest set bit: 512 leaves 0, while 500 leaves 496. Zero is ruled out
    // first because it would pass the second test.
    return v && !(v & (v - 1));
}

// The pixel size must match the file exactly; the shown size is tied to it only through the aspect
// ratio.
struct PictureCase {
    const char* file;
    uint32_t width, height;
    double shownWidth, shownHeight;  // size on a 1920-wide screen
};

const PictureCase kPictures[] = {
    {show_media::kPulse.path, 900, 250, 900, 250},
    {show_media::kBanner.path, 1536, 256, 1800, 300},
    {show_media::kBlock.path, 512, 512, 1000, 1000},
    {show_media::kLogo.path, 500, 500, 500, 500},
};
// Adding a picture to the show without a row here stops the build, so no picture can go unchecked.
static_assert(std::size(kPictures) == show_media::kPictureCount, "a picture without its sizes");

// In bytes, and shared by the pictures and the track.
const size_t kLargestFile = 1000 * 1000;

TEST(MediaPictures, PlainEightBitRgbaWithValidChunks) {
    // Gathered over all pictures, because the set as a whole must hold both kinds. Only the 512 x
    // 512 picture counts as a power of two; 1536 is not one.
    bool anyPowerOfTwo = false, anyOther = false;
    for (const PictureCase& c : kPictures) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> f = ReadAll(c.file);
        // 8 bytes of signature, 25 for the IHDR chunk and 12 for an empty IEND. This must be
        // fatal, since the fixed offsets below are read without further checks.
        ASSERT_GT(f.size(), 8u + 25u + 12u);
        EXPECT_LT(f.size(), kLargestFile);
        const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        ASSERT_TRUE(std::equal(std::begin(signature), std::end(signature), f.begin()));

        // Only the critical chunks, each CRC right (the reader drops IDAT chunks that fail),
        // none bigger than the reader's 1 MiB scratch area, IEND last.
        std::vector<std::string> types;
        size_t at = 8;
        // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so 12 bytes plus
        // the data. IHDR starts at 8 with 13 data bytes, which puts the next chunk at 33. Both
        // length checks must come before the CRC is read, as they keep that read inside the file.
        while (at + 12 <= f.size()) {
            uint32_t length = BigEndian(&f[at]);
            ASSERT_LE(length, 1u << 20);
            ASSERT_LE(at + 12 + length, f.size());
            types.emplace_back(f.begin() + static_cast<ptrdiff_t>(at + 4),
                               f.begin() + static_cast<ptrdiff_t>(at + 8));
            // The CRC covers the type and the data but not the length, hence length + 4 bytes from
            // at + 4.
            EXPECT_EQ(BigEndian(&f[at + 8 + length]), Crc32(&f[at + 4], length + 4))
                << types.back();
            at += 12 + length;
        }
        // Stray bytes too few to form a chunk would leave at short of the file size.
        EXPECT_EQ(at, f.size());
        ASSERT_GE(types.size(), 3u);
        EXPECT_EQ(types.front(), "IHDR");
        EXPECT_EQ(types.back(), "IEND");
        for (size_t i = 1; i + 1 < types.size(); ++i) EXPECT_EQ(types[i], "IDAT");

        // The signature, length and type take 8 + 4 + 4 bytes, so the header data starts at 16.
        const uint8_t* ihdr = &f[16];
        EXPECT_EQ(BigEndian(&f[8]), 13u);
        EXPECT_EQ(BigEndian(ihdr), c.width);
        EXPECT_EQ(BigEndian(ihdr + 4), c.height);
        EXPECT_EQ(ihdr[8], 8) << "bit depth";
        EXPECT_EQ(ihdr[9], 6) << "colour type";
        EXPECT_EQ(ihdr[10], 0) << "compression";
        EXPECT_EQ(ihdr[11], 0) << "filter method";
        EXPECT_EQ(ihdr[12], 0) << "interlace";
        // The tolerance is 1% of the shown ratio. The banner has 1536 / 256 = 6 and 1800 / 300 =
        // 6, so it is not stretched.
        EXPECT_NEAR(static_cast<double>(c.width) / c.height, c.shownWidth / c.shownHeight,
                    0.01 * c.shownWidth / c.shownHeight);
        (PowerOfTwo(c.width) && PowerOfTwo(c.height) ? anyPowerOfTwo : anyOther) = true;
    }
    EXPECT_TRUE(anyPowerOfTwo) << "no picture has a power-of-two mip chain";
    EXPECT_TRUE(anyOther) << "every picture has a power-of-two mip chain";
}

TEST(MediaPictures, RealAlphaAndOpaqueAtEveryBorder) {
    for (const PictureCase& c : kPictures) {
        SCOPED_TRACE(c.file);
        // libpng's simplified reader needs a zeroed struct with its version set. The format has to
        // be chosen after the header is read and before PNG_IMAGE_SIZE, which depends on it.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, c.file));
        image.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
        // A row stride of 0 means tightly packed rows, which the index in alpha relies on.
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr));
        const uint32_t w = image.width, h = image.height;
        auto alpha = [&](uint32_t x, uint32_t y) {
            return px[(static_cast<size_t>(y) * w + x) * 4 + 3];
        };

        // Transparent surroundings, solid parts and soft edges, each a real share of the picture.
        size_t clear = 0, solid = 0, soft = 0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t a = alpha(x, y);
                (a == 0 ? clear : a == 255 ? solid : soft)++;
            }
        const double n = static_cast<double>(w) * h;
        // For the 500 x 500 picture these limits mean more than 12500 clear, 12500 solid and 1250
        // soft pixels.
        EXPECT_GT(static_cast<double>(clear) / n, 0.05);
        EXPECT_GT(static_cast<double>(solid) / n, 0.05);
        EXPECT_GT(static_cast<double>(soft) / n, 0.005);

        // Opaque pixels on all four borders: the drawn picture fills its whole quad.
        bool top = false, bottom = false, left = false, right = false;
        for (uint32_t x = 0; x < w; ++x)
            top |= alpha(x, 0) == 255, bottom |= alpha(x, h - 1) == 255;
        for (uint32_t y = 0; y < h; ++y)
            left |= alpha(0, y) == 255, right |= alpha(w - 1, y) == 255;
        EXPECT_TRUE(top && bottom && left && right);
    }
}

// The music is first heard 0.64 s after the show's clock starts, and the clock's beats fall
// every 0.476 s, so beat k is at track time k * 0.476 - 0.64.
double BeatTime(int k) {
    // Beats 0 and 1 come out negative, before the track begins; beat 2 is the first inside it, at
    // 0.312 s.
    return k * 0.476 - 0.640;
}

class MediaTrack : public ::testing::Test {
  protected:
    // Runs once for the suite, so the track is decoded a single time and the tests share the
    // samples.
    static void SetUpTestSuite() {
        OggVorbis_File vf;
        ASSERT_EQ(ov_fopen(show_media::kTrack, &vf), 0);
        vorbis_info* info = ov_info(&vf, -1);
        rate = info->rate;
        channels = info->channels;
        char buffer[8192];
        int section = 0;
        for (;;) {
            // Asks for little-endian, 16-bit, signed samples, which the cast below reads in the
            // machine's own byte order. The result is a byte count that may be less than the
            // buffer, 0 at the end and negative on an error.
            long got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section);
            ASSERT_GE(got, 0);
            if (got == 0) break;
            const int16_t* s = reinterpret_cast<const int16_t*>(buffer);
            samples.insert(samples.end(), s, s + got / 2);
        }
        ov_clear(&vf);
    }

    // Energy below ~150 Hz of the summed channels from `from` to `to` seconds, where the kick
    // lives.
    static double LowEnergy(double from, double to) {
        // Filtered once over the whole track on first use, one value per stereo pair, so the
        // filter has its true history at any window. Two one-pole low-pass stages follow each
        // other, and dividing the sum of both channels by 65536 gives their mean on a scale of -1
        // to 1.
        if (low.empty()) {
            double a = 1 - std::exp(-2 * 3.14159265358979 * 150.0 / 44100), s1 = 0, s2 = 0;
            for (size_t i = 0; i + 1 < samples.size(); i += 2) {
                s1 += a * ((samples[i] + samples[i + 1]) / 65536.0 - s1);
                s2 += a * (s1 - s2);
                low.push_back(s2);
            }
        }
        // A plain sum of squares, not divided by the window's length, so windows should be of
        // similar length to be compared.
        double e = 0;
        for (size_t i = static_cast<size_t>(from * 44100);
             i < static_cast<size_t>(to * 44100) && i < low.size(); ++i)
            e += low[i] * low[i];
        return e;
    }

    static double Peak(double from, double to) {
        // Seconds become whole frames before doubling, so the range starts on a left sample.
        // Widening to int lets -32768 have an absolute value, which yields a peak of exactly 1.
        int peak = 0;
        for (size_t i = static_cast<size_t>(from * 44100) * 2;
             i < static_cast<size_t>(to * 44100) * 2 && i < samples.size(); ++i)
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        return peak / 32768.0;
    }

    static inline long rate = 0;
    static inline int channels = 0;
    static inline std::vector<int16_t> samples;
    static inline std::vector<double> low;
};

TEST_F(MediaTrack, StereoAtCdRateAsLongAsTheShowWithHeadroom) {
    EXPECT_EQ(rate, 44100);
    // Fatal because the duration below and the filter both step through the samples in pairs.
    ASSERT_EQ(channels, 2);
    double seconds = static_cast<double>(samples.size()) / 2 / 44100;
    EXPECT_GT(seconds, 37.3);
    EXPECT_LT(seconds, 37.6);
    EXPECT_LT(ReadAll(show_media::kTrack).size(), kLargestFile);
    // 1 dB below full scale, a peak of about 0.891.
    EXPECT_LT(Peak(0, seconds), std::pow(10.0, -1.0 / 20));
    // Still playing shortly before the end, silent by the show's last moments.
    EXPECT_GT(Peak(35.9, 36.4), 0.1);
    // About -50 dB. For a track ending before 37.42 s the window is empty and the peak is 0.
    EXPECT_LT(Peak(37.42, seconds), 0.003);
}

TEST_F(MediaTrack, KicksLandOnTheShowsBeatsAndDropOutInTheBreak) {
    // Beats 2-47 are the opening, 48-63 the break, 64-71 the reprise, 72-79 the finale.
    double groove = 0, rest = 0;
    int grooveBeats = 0, restBeats = 0;
    // Starts at 2 because earlier beats have negative times, which cannot be turned into sample
    // positions.
    for (int k = 2; k < 79; ++k) {
        double t = BeatTime(k);
        double after = LowEnergy(t, t + 0.05);
        bool breakBeat = k >= 48 && k < 64;
        if (breakBeat) {
            // Its two big downbeats still hit.
            if (k != 48 && k != 56) rest += after, ++restBeats;
            continue;
        }
        // Stops 5 ms before the beat so that a slightly early attack is not counted as background.
        // This window is 55 ms against 50 ms after the beat, which makes the comparison slightly
        // stricter.
        double before = LowEnergy(t - 0.06, t - 0.005);
        EXPECT_GT(after, 4 * before) << "beat " << k << " at " << t << " s";
        groove += after, ++grooveBeats;
    }
    // Averages are compared because the counts differ: 61 beats with a kick against 14 quiet ones.
    // Break beats are judged only together, so a single louder one can pass.
    EXPECT_LT(rest / restBeats, 0.2 * groove / grooveBeats);
}

}  // namespace
