// The real program started as a launcher or a service may start it, four runs at once on a small
// virtual screen (start_conditions_run.sh): with its standard descriptors closed and something
// to say, it still ends by itself with status 0; with 64 MB of zeros after its track it reads no
// more before the show than a clean start does and plays the same samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/show/support.h"

namespace showtest {
namespace {

constexpr std::size_t kBlockBytes = 14112;  // 80 ms
// A run still going this long after its launch has hung: the show lasts 38.08 s.
constexpr int kDeadlineSeconds = 150;

double ReadNumber(const std::string& path) {
    return std::strtod(ReadText(path).c_str(), nullptr);
}

class StartConditionsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        const std::vector<std::string> args = {
            std::string(ORVANTHE_SOURCE_DIR) + "/tests/support/xvfb.sh",
            "640x360x24",
            "bash",
            std::string(ORVANTHE_SOURCE_DIR) + "/tests/show/start_conditions_run.sh",
            ORVANTHE_PROGRAM,
            ORVANTHE_SOURCE_DIR,
            dir->Path(),
            std::to_string(kDeadlineSeconds)};
        runStatus = Wait(Start(args, ".", dir->File("run.out"), dir->File("run.err")));
    }
    static void TearDownTestSuite() { delete dir; }

    static std::string File(const std::string& run, const std::string& name) {
        return dir->File(run + "/" + name);
    }
    static double Ran(const std::string& run) {
        return ReadNumber(File(run, "ended")) - ReadNumber(File(run, "launched"));
    }

    static TempDir* dir;
    static int runStatus;
};

TempDir* StartConditionsTest::dir = nullptr;
int StartConditionsTest::runStatus = -1;

TEST_F(StartConditionsTest, EveryRunEndsByItselfWithStatusZero) {
    ASSERT_EQ(runStatus, 0) << ReadText(dir->File("run.err"));
    for (const char* run : {"clean", "padded", "closed2", "closed"}) {
        SCOPED_TRACE(run);
        EXPECT_EQ(ReadText(File(run, "status")), "0\n");
        EXPECT_GE(Ran(run), kShowSeconds);
    }
    // Both runs with their standard error open said nothing of their own (and no sanitizer
    // spoke either).
    for (const char* run : {"clean", "padded"}) {
        const std::string errors = ReadText(File(run, "errors.txt"));
        EXPECT_EQ(errors.find("Orvanthe:"), std::string::npos) << run << ": " << errors;
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << run << ": " << errors;
        EXPECT_EQ(errors.find("runtime error"), std::string::npos) << run << ": " << errors;
    }
}

TEST_F(StartConditionsTest, ZerosAfterTheTrackAreNotReadAndTheSamplesAreTheSame) {
    ASSERT_EQ(runStatus, 0) << ReadText(dir->File("run.err"));
    // Looking for the track's end from the back read the zeros, all 64 MB of them, before the
    // first sample; read as a stream, the padded track costs what the clean one does.
    const double clean = ReadNumber(File("clean", "read"));
    const double padded = ReadNumber(File("padded", "read"));
    ASSERT_GT(clean, 0);
    EXPECT_LT(padded, clean + 8e6) << "clean " << clean << " bytes, padded " << padded;
    std::printf("read by the show: clean %.0f bytes, padded %.0f; ran %.2f s and %.2f s\n", clean,
                padded, Ran("clean"), Ran("padded"));

    const Bytes track = DecodeTrack("data/fuck.ogg");
    ASSERT_GT(track.size(), kRingBytes);
    for (const char* run : {"clean", "padded"}) {
        SCOPED_TRACE(run);
        const Bytes played = ReadBytes(File(run, "audio.raw"));
        const long offset = TrackOffset(played, track);
        // One ring of silence first, and perhaps one period of SDL's own (see program_test).
        EXPECT_GE(offset, static_cast<long>(kRingBytes));
        EXPECT_LE(offset, static_cast<long>(kRingBytes + 2 * 4096));
        ASSERT_GT(offset, 0);
        const std::size_t heard =
            std::min(track.size(), played.size() - static_cast<std::size_t>(offset));
        EXPECT_GT(heard, track.size() * 9 / 10);
        std::size_t differing = 0;
        for (std::size_t at = 0; at + kBlockBytes <= heard; at += kBlockBytes) {
            differing += !std::equal(track.begin() + static_cast<long>(at),
                                     track.begin() + static_cast<long>(at + kBlockBytes),
                                     played.begin() + offset + static_cast<long>(at));
        }
        // A real-time device on a busy machine may now and then play a stale block.
        EXPECT_LE(differing, heard / kBlockBytes / 50) << differing << " blocks differ";
    }
}

}  // namespace
}  // namespace showtest
