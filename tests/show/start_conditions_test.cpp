// The real program started as a launcher or a service may start it, four runs at once on a small
// virtual screen (start_conditions_run.sh): with its standard descriptors closed and something
// to say, it still ends by itself with status 0; with 64 MB of zeros after its track it reads no
// more before the show than a clean start does and plays the same samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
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
            "320x180x24",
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

    // The samples: each 80 ms block the device played, counted from the first sound, is one of
    // the track's own blocks. Starved of processor time a real-time device may replay a block of
    // the ring or fall a whole ring behind, which changes where a block is heard but not what it
    // holds; a track read wrongly past its music would hold other samples, or none.
    const Bytes track = DecodeTrack("data/fuck.ogg");
    ASSERT_GT(track.size(), kRingBytes);
    // Blocks as text, to be looked up.
    auto block = [](const Bytes& pcm, std::size_t at) {
        return std::string(reinterpret_cast<const char*>(pcm.data() + at), kBlockBytes);
    };
    std::unordered_set<std::string> trackBlocks;
    for (std::size_t at = 0; at + kBlockBytes <= track.size(); at += kBlockBytes) {
        trackBlocks.insert(block(track, at));
    }
    for (const char* run : {"clean", "padded"}) {
        SCOPED_TRACE(run);
        const Bytes played = ReadBytes(File(run, "audio.raw"));
        const long offset = TrackOffset(played, track);
        ASSERT_GT(offset, 0) << "no sound";
        std::size_t sounding = 0, foreign = 0;
        std::unordered_set<std::string> heard;
        for (std::size_t at = static_cast<std::size_t>(offset); at + kBlockBytes <= played.size();
             at += kBlockBytes) {
            std::string pcm = block(played, at);
            if (pcm.find_first_not_of('\0') == std::string::npos) continue;
            ++sounding;
            if (trackBlocks.count(pcm) == 0) {
                ++foreign;
            } else {
                heard.insert(std::move(pcm));
            }
        }
        // Now and then the device may read a block while it is being written.
        EXPECT_LE(foreign, sounding / 50)
            << foreign << " of " << sounding << " blocks not the track's";
        // The show ends shortly before the track does; most of it is heard.
        EXPECT_GT(heard.size(), trackBlocks.size() / 2);
    }
}

}  // namespace
}  // namespace showtest
