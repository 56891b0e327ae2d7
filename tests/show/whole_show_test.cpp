// The whole show through the capture tool at 1920 x 1080 and 60 frames per second: chosen
// frames against the schedule, the length of the show, and the music in step with the frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/show/support.h"

namespace showtest {
namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFps = 60;
constexpr double kScale = 1.0;  // viewWidth / 1920
// Cell means may differ this much from the picture's own (filtering across cell borders).
constexpr double kColourTolerance = 10.0;

struct Moment {
    const char* name;
    bool (*wanted)(float t);
    int frame = -1;
};

// The frames looked at, each the first of the capture whose time fits.
Moment moments[] = {
    {"start", [](float t) { return t == 0.0f; }},
    // Late in the first beat of the second period, so the pulse is near its full size.
    {"pulse", [](float t) { return t > 224 && Phase(t) > 22 && Phase(t) < 26; }},
    {"banner", [](float t) { return t > 448 && Phase(t) > 150; }},
    {"block", [](float t) { return t > 1568 && Phase(t) > 10 && Phase(t) < 20; }},
    {"reprise pulse", [](float t) { return t > 1792 && Phase(t) > 78 && Phase(t) < 82; }},
    {"finale", [](float t) { return t > 2100; }},
};

class WholeShowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        times = new std::vector<float>(FrameTimes(kFps, 2400));
        std::string frames;
        for (Moment& m : moments) {
            m.frame = FirstFrame(*times, m.wanted);
            if (!frames.empty()) frames += ',';
            frames += std::to_string(m.frame);
        }
        result =
            new CaptureResult(Capture({"--size", "1920x1080", "--fps", "60", "--png", dir->Path(),
                                       "--frames", frames, "--wav", dir->File("show.wav")},
                                      ".", dir->File("errors.txt")));
    }
    static void TearDownTestSuite() {
        delete result;
        delete times;
        delete dir;
    }

    static Picture Frame(const Moment& m) {
        Picture frame;
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%05d.png", m.frame);
        EXPECT_TRUE(LoadPicture(dir->Path() + name, frame)) << m.name << " frame " << m.frame;
        return frame;
    }
    static Picture Media(const char* name) {
        Picture picture;
        EXPECT_TRUE(LoadPicture(std::string("data/") + name, picture)) << name;
        return picture;
    }
    static const Moment& At(const char* name) {
        for (const Moment& m : moments) {
            if (std::string(m.name) == name) return m;
        }
        return moments[0];
    }

    static TempDir* dir;
    static std::vector<float>* times;
    static CaptureResult* result;
};

TempDir* WholeShowTest::dir = nullptr;
std::vector<float>* WholeShowTest::times = nullptr;
CaptureResult* WholeShowTest::result = nullptr;

TEST_F(WholeShowTest, RunsToItsEndAtSixtyFramesPerSecond) {
    EXPECT_EQ(result->status, 0) << result->errors;
    // No file was missing or unreadable: the show said nothing.
    EXPECT_EQ(result->errors.find("Orvanthe:"), std::string::npos) << result->errors;
    EXPECT_EQ(result->frames, static_cast<int>(std::ceil(kShowSeconds * kFps)));
}

TEST_F(WholeShowTest, FirstFrameIsBlack) {
    const Picture frame = Frame(At("start"));
    EXPECT_TRUE(DifferingBox(frame, kBlack, 0).Empty());
}

TEST_F(WholeShowTest, PicturesSitWhereTheScheduleSaysOverBlack) {
    struct Case {
        const char* moment;
        const char* picture;
        double width, height;  // at a scale of 1, before the pulse
        bool pulses;
        int columns, rows;
    } cases[] = {
        {"pulse", "fuck.png", 900, 250, true, 12, 4},
        {"reprise pulse", "fuck.png", 900, 250, true, 12, 4},
        {"banner", "demoscene.png", 1800, 300, false, 24, 4},
        {"block", "banhammer.png", 1000, 1000, false, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        const Moment& m = At(c.moment);
        const float t = (*times)[static_cast<std::size_t>(m.frame)];
        double factor = 1.0;
        if (c.pulses) {
            const float beats = static_cast<float>(Phase(t) / static_cast<double>(kBeat));
            factor = static_cast<float>(beats - std::trunc(beats));
        }
        const Quad quad =
            Centred(c.width * kScale * factor, c.height * kScale * factor, kWidth, kHeight);
        const Picture frame = Frame(m);
        // Nothing but the picture differs from black, and the picture fills its quad.
        const Box seen = DifferingBox(frame, kBlack, 0);
        EXPECT_TRUE(Near(seen, Covered(quad), 1))
            << "t " << t << ": saw " << Describe(seen) << ", expected " << Describe(Covered(quad));
        EXPECT_LE(WorstCellDifference(frame, quad, Media(c.picture), kBlack, c.columns, c.rows),
                  kColourTolerance);
    }
}

TEST_F(WholeShowTest, FinaleShowsTheLogoOnWhite) {
    const Picture frame = Frame(At("finale"));
    const Quad logo = Centred(500 * kScale, 500 * kScale, kWidth, kHeight);
    const Box seen = DifferingBox(frame, kWhite, 0);
    EXPECT_TRUE(Near(seen, Covered(logo), 1))
        << "saw " << Describe(seen) << ", expected " << Describe(Covered(logo));
    EXPECT_LE(WorstCellDifference(frame, logo, Media("pelmora.png"), kWhite, 8, 8),
              kColourTolerance);
}

TEST_F(WholeShowTest, MusicStartsOneRingAfterTheClockAndKeepsInStepWithTheFrames) {
    int rate = 0, channels = 0;
    const Bytes captured = ReadWav(dir->File("show.wav"), rate, channels);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    // As long as the frames, to the sample.
    EXPECT_EQ(captured.size(), static_cast<std::size_t>(result->frames) * 44100 / kFps * 4);

    const Bytes track = DecodeTrack("data/fuck.ogg");
    ASSERT_GT(track.size(), kRingBytes);
    ASSERT_GT(captured.size(), kRingBytes);
    // Silence for one ring, then the track from its first sample up to the show's end.
    EXPECT_TRUE(std::all_of(captured.begin(), captured.begin() + kRingBytes,
                            [](std::uint8_t b) { return b == 0; }));
    const std::size_t heard = std::min(track.size(), captured.size() - kRingBytes);
    EXPECT_TRUE(std::equal(track.begin(), track.begin() + static_cast<long>(heard),
                           captured.begin() + kRingBytes));
}

}  // namespace
}  // namespace showtest
