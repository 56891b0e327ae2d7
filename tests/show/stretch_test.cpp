// Short stretches of the show through the capture tool: at 1280 x 720 every size is two thirds
// of the full-size one about the new centre, and a greyscale picture shows as grey.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include <zlib.h>

#include "tests/show/support.h"

namespace showtest {
namespace {

constexpr int kFps = 60;
constexpr double kColourTolerance = 10.0;

std::string FramePath(const TempDir& dir, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05d.png", frame);
    return dir.Path() + name;
}

double PulseFactor(float t) {
    const float beats = static_cast<float>(Phase(t) / static_cast<double>(kBeat));
    return static_cast<float>(beats - std::trunc(beats));
}

TEST(StretchTest, SmallerScreenScalesEveryPictureAboutItsCentre) {
    constexpr int kWidth = 1280, kHeight = 720;
    const double scale = static_cast<float>(kWidth / 1920.0);
    const std::vector<float> times = FrameTimes(kFps, 600);
    struct Case {
        const char* name;
        int frame;
        const char* picture;
        double width, height;
        bool pulses;
        int columns, rows;
    } cases[] = {
        {"pulse", FirstFrame(times, [](float t) { return Phase(t) > 20 && Phase(t) < 26; }),
         "fuck.png", 900, 250, true, 8, 3},
        {"banner", FirstFrame(times, [](float t) { return t > 224 && Phase(t) > 100; }),
         "demoscene.png", 1800, 300, false, 16, 3},
    };
    TempDir dir;
    std::string frames;
    for (const Case& c : cases) frames += std::to_string(c.frame) + ",";
    frames.pop_back();
    const CaptureResult result =
        Capture({"--size", "1280x720", "--seconds", "8", "--png", dir.Path(), "--frames", frames},
                ".", dir.File("errors.txt"));
    ASSERT_EQ(result.status, 0) << result.errors;
    // The stretch ends the show early; the frames are those of its first 8 s.
    EXPECT_EQ(result.frames, 8 * kFps);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double factor =
            c.pulses ? PulseFactor(times[static_cast<std::size_t>(c.frame)]) : 1.0;
        const Quad quad =
            Centred(c.width * scale * factor, c.height * scale * factor, kWidth, kHeight);
        Picture frame, picture;
        ASSERT_TRUE(LoadPicture(FramePath(dir, c.frame), frame));
        ASSERT_TRUE(LoadPicture(std::string("data/") + c.picture, picture));
        ASSERT_EQ(frame.width, kWidth);
        ASSERT_EQ(frame.height, kHeight);
        const Box seen = DifferingBox(frame, kBlack, 0);
        EXPECT_TRUE(Near(seen, Covered(quad), 1))
            << "saw " << Describe(seen) << ", expected " << Describe(Covered(quad));
        EXPECT_LE(WorstCellDifference(frame, quad, picture, kBlack, c.columns, c.rows),
                  kColourTolerance);
    }
}

// An 8-bit greyscale PNG: a ramp from black at the left to white at the right.
Bytes GreyRamp(int width, int height) {
    Bytes raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x)
            raw.push_back(static_cast<std::uint8_t>(x * 255 / (width - 1)));
    }
    uLongf packedSize = compressBound(raw.size());
    Bytes packed(packedSize);
    compress(packed.data(), &packedSize, raw.data(), raw.size());
    packed.resize(packedSize);

    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&file](const char* type, const Bytes& data) {
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(static_cast<std::uint8_t>(data.size() >> shift));
        Bytes body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        file.insert(file.end(), body.begin(), body.end());
        const uLong crc = crc32(0, body.data(), static_cast<uInt>(body.size()));
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(static_cast<std::uint8_t>(crc >> shift));
    };
    Bytes header(13, 0);
    header[2] = static_cast<std::uint8_t>(width >> 8);
    header[3] = static_cast<std::uint8_t>(width);
    header[6] = static_cast<std::uint8_t>(height >> 8);
    header[7] = static_cast<std::uint8_t>(height);
    header[8] = 8;  // bit depth; colour type 0
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return file;
}

TEST(StretchTest, GreyscalePictureShowsAsOpaqueGrey) {
    constexpr int kWidth = 640, kHeight = 360;
    TempDir dir;
    CopyMedia(dir.Path());
    WriteBytes(dir.File("data/fuck.png"), GreyRamp(360, 100));
    const std::vector<float> times = FrameTimes(kFps, 120);
    const int frame = FirstFrame(times, [](float t) { return t > 22 && t < 26; });
    const CaptureResult result = Capture(
        {"--size", "640x360", "--seconds", "1", "--png", ".", "--frames", std::to_string(frame)},
        dir.Path(), dir.File("errors.txt"));
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors.find("fuck.png"), std::string::npos) << result.errors;

    Picture shot, ramp;
    ASSERT_TRUE(LoadPicture(FramePath(dir, frame), shot));
    ASSERT_TRUE(LoadPicture(dir.File("data/fuck.png"), ramp));
    const double scale = static_cast<float>(kWidth / 1920.0);
    const double factor = PulseFactor(times[static_cast<std::size_t>(frame)]);
    const Quad quad = Centred(900 * scale * factor, 250 * scale * factor, kWidth, kHeight);
    // The ramp's black end blends into the background, so only the quad's right edge and
    // height show in what differs from black.
    const Box seen = DifferingBox(shot, kBlack, 0);
    const Box covered = Covered(quad);
    EXPECT_NEAR(seen.x1, covered.x1, 1) << Describe(seen);
    EXPECT_NEAR(seen.y0, covered.y0, 1) << Describe(seen);
    EXPECT_NEAR(seen.y1, covered.y1, 1) << Describe(seen);
    EXPECT_LE(WorstCellDifference(shot, quad, ramp, kBlack, 8, 2), kColourTolerance);
    // Grey, not tinted: red, green and blue agree everywhere inside.
    for (int y = covered.y0 + 1; y < covered.y1 - 1; ++y) {
        for (int x = covered.x0 + 1; x < covered.x1 - 1; ++x) {
            const std::uint8_t* p = shot.At(x, y);
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << ", " << y;
        }
    }
}

}  // namespace
}  // namespace showtest
