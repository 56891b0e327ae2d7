// The real program on a virtual 1920 x 1080 X screen with SDL's disk audio driver: it runs to
// its own end and exits 0, its screen shows the schedule's picture at chosen moments, and the
// audio it sent to the device holds the track from 0.64 s on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/show/support.h"

namespace showtest {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kColourTolerance = 10.0;
constexpr std::size_t kBlockBytes = 14112;  // 80 ms

class ProgramTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        // Seconds after the window appears; the clock starts a little later, once the
        // pictures are uploaded and the music is started. Each moment lies inside a stretch
        // of over two seconds in which the screen does not change.
        const std::vector<std::string> args = {
            std::string(ORVANTHE_SOURCE_DIR) + "/tests/support/xvfb.sh",
            "1920x1080x24",
            "bash",
            std::string(ORVANTHE_SOURCE_DIR) + "/tests/show/program_run.sh",
            ORVANTHE_PROGRAM,
            dir->Path(),
            "6.6",
            "36.6"};
        runStatus = Wait(Start(args, ".", dir->File("run.out"), dir->File("run.err")));
    }
    static void TearDownTestSuite() { delete dir; }

    static Picture Shot(const char* moment) {
        Picture shot;
        EXPECT_TRUE(LoadPicture(dir->File(std::string("shot-") + moment + ".png"), shot))
            << ReadText(dir->File("run.err"));
        return shot;
    }
    static Picture Media(const char* name) {
        Picture picture;
        EXPECT_TRUE(LoadPicture(std::string("data/") + name, picture));
        return picture;
    }

    static TempDir* dir;
    static int runStatus;
};

TempDir* ProgramTest::dir = nullptr;
int ProgramTest::runStatus = -1;

TEST_F(ProgramTest, RunsToItsEndAndExitsZeroSilently) {
    EXPECT_EQ(runStatus, 0) << ReadText(dir->File("run.err"));
    EXPECT_EQ(ReadText(dir->File("status")), "0\n");
    EXPECT_EQ(ReadText(dir->File("errors.txt")).find("Orvanthe:"), std::string::npos)
        << ReadText(dir->File("errors.txt"));
}

TEST_F(ProgramTest, ScreenShowsTheScheduledPicture) {
    struct Case {
        const char* moment;
        const char* picture;
        double width, height;
        Rgb background;
        int columns, rows;
    } cases[] = {
        {"6.6", "demoscene.png", 1800, 300, kBlack, 24, 4},  // the banner of the second period
        {"36.6", "pelmora.png", 500, 500, kWhite, 8, 8},     // the finale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        const Picture shot = Shot(c.moment);
        ASSERT_EQ(shot.width, kWidth);
        ASSERT_EQ(shot.height, kHeight);
        const Quad quad = Centred(c.width, c.height, kWidth, kHeight);
        const Box seen = DifferingBox(shot, c.background, 0);
        EXPECT_TRUE(Near(seen, Covered(quad), 1))
            << "saw " << Describe(seen) << ", expected " << Describe(Covered(quad));
        EXPECT_LE(
            WorstCellDifference(shot, quad, Media(c.picture), c.background, c.columns, c.rows),
            kColourTolerance);
    }
}

TEST_F(ProgramTest, DeviceReceivesTheTrackFromOneRingOn) {
    const Bytes played = ReadBytes(dir->File("audio.raw"));
    const Bytes track = DecodeTrack("data/fuck.ogg");
    ASSERT_GT(track.size(), kRingBytes);
    const long offset = TrackOffset(played, track);
    // The device opens as the music starts; SDL may put one period of its own silence
    // (1024 frames) before the buffer's first ring of it.
    EXPECT_GE(offset, static_cast<long>(kRingBytes));
    EXPECT_LE(offset, static_cast<long>(kRingBytes + 2 * 4096));
    ASSERT_GT(offset, 0);
    // The process ends with the show, shortly before the track does.
    const std::size_t heard =
        std::min(track.size(), played.size() - static_cast<std::size_t>(offset));
    EXPECT_GT(heard, track.size() * 9 / 10);
    std::vector<std::size_t> glitches;
    for (std::size_t at = 0; at + kBlockBytes <= heard; at += kBlockBytes) {
        if (!std::equal(track.begin() + static_cast<long>(at),
                        track.begin() + static_cast<long>(at + kBlockBytes),
                        played.begin() + offset + static_cast<long>(at))) {
            glitches.push_back(at / kBlockBytes);
        }
    }
    // A real-time device on a busy machine may now and then play a stale block; more than a
    // few would be a fault of the streaming.
    EXPECT_LE(glitches.size(), heard / kBlockBytes / 50)
        << glitches.size() << " blocks differ, the first " << glitches.front();
}

}  // namespace
}  // namespace showtest
