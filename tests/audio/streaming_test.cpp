// The music threads streaming a track end to end: through SDL's disk audio driver (the bytes
// that reach the "device" are captured in a file) and through a paced virtual device.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>

#include "audio/music.h"
#include "audio/sound.h"
#include "platform/dsound/sink.h"
#include "tests/support/tracks.h"
#include "tests/support/window_test.h"

using audiotest::Bytes;

namespace {

constexpr int kTrackFrames = 22050;  // half a second

class StreamingTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new audiotest::TempDir;
        audiotest::MakeTrack(dir->File("track.ogg"), kTrackFrames);
        reference = new Bytes(audiotest::Oggdec(dir->File("track.ogg")));
    }
    static void TearDownTestSuite() {
        delete reference;
        delete dir;
    }
    void TearDown() override {
        MusicStop();
        SoundShutdown();
        dsoundext::InstallSink(nullptr);
    }

    // What was played must be silence, the whole track from `start` on without a gap, repeat
    // or reordering, then silence again.
    static void ExpectTrackAt(const Bytes& played, std::size_t start) {
        ASSERT_GE(played.size(), start + reference->size() + kBlockBytes);
        EXPECT_EQ(std::count(played.begin(), played.begin() + static_cast<long>(start), 0),
                  static_cast<long>(start));
        EXPECT_TRUE(std::equal(reference->begin(), reference->end(), played.begin() + start));
        const auto after = played.begin() + static_cast<long>(start + reference->size());
        EXPECT_EQ(std::count(after, played.end(), 0), played.end() - after);
    }

    static audiotest::TempDir* dir;
    static Bytes* reference;
};

audiotest::TempDir* StreamingTest::dir = nullptr;
Bytes* StreamingTest::reference = nullptr;

TEST_F(StreamingTest, DiskDriverReceivesTheTrackOneRingAfterPlay) {
    const std::string capture = dir->File("capture.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    ASSERT_EQ(SoundInit(testsupport::ProgramWindow()), 1);
    ASSERT_EQ(MusicPlay(dir->File("track.ogg").c_str(), 0), nullptr);
    // One ring of silence, the track, and some silence after it, at real-time pace.
    Sleep(640 + 500 + 300);
    MusicStop();
    SoundShutdown();
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    const Bytes played = audiotest::ReadBytes(capture);
    // The device starts at Play; SDL may write up to one of its periods of silence (1024
    // frames) before it hands over to the buffer.
    const auto firstSound = std::find_if(played.begin(), played.end(), [](BYTE b) { return b; });
    const auto referenceSound =
        std::find_if(reference->begin(), reference->end(), [](BYTE b) { return b; });
    ASSERT_NE(firstSound, played.end());
    const auto start = static_cast<std::size_t>((firstSound - played.begin()) -
                                                (referenceSound - reference->begin()));
    EXPECT_GE(start, kRingBytes);
    EXPECT_LE(start, kRingBytes + 2 * 4096);
    ExpectTrackAt(played, start);
}

TEST_F(StreamingTest, PacedVirtualDevicePlaysExactlyWhatWasWritten) {
    std::atomic<std::uint64_t> clock{0};
    Bytes played;
    std::uint64_t firstFrame = 0;
    bool contiguous = true;
    dsound::VirtualSink::Options options;
    options.clock = [&clock] { return clock.load(); };
    options.consumer = [&](const BYTE* bytes, std::size_t count, std::uint64_t frame) {
        if (played.empty()) firstFrame = frame;
        contiguous = contiguous && frame == firstFrame + played.size() / 4;
        played.insert(played.end(), bytes, bytes + count);
    };
    options.paced = true;
    options.maxWaitMs = 2000;
    auto sink = std::make_shared<dsound::VirtualSink>(options);
    dsoundext::InstallSink(sink);
    ASSERT_EQ(SoundInit(testsupport::ProgramWindow()), 1);
    ASSERT_EQ(MusicPlay(dir->File("track.ogg").c_str(), 0), nullptr);

    // The clock stands still until Play, so the music's time is fixed: it begins at frame 0,
    // and then moves in steps of 1/60 s as fast as the player keeps up.
    ASSERT_TRUE(sink->WaitUntilOpen(5000));
    const std::size_t wanted = kRingBytes + reference->size() + 3 * kBlockBytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (played.size() < wanted && std::chrono::steady_clock::now() < deadline) {
        clock += 735;
        sink->Pump();
    }
    MusicStop();
    EXPECT_EQ(firstFrame, 0u);
    EXPECT_TRUE(contiguous);
    ExpectTrackAt(played, kRingBytes);
}

TEST_F(StreamingTest, StopEndsThreadsThatCannotPlay) {
    struct Case {
        const char* name;
        bool unplugged;  // Play fails: the player ends by itself
    };
    for (const Case& c : {Case{"device unplugged", true}, Case{"cursor never moves", false}}) {
        SCOPED_TRACE(c.name);
        auto sink = std::make_shared<dsound::VirtualSink>(
            dsound::VirtualSink::Options{[] { return std::uint64_t{0}; }, nullptr, false, 0});
        dsoundext::InstallSink(sink);
        ASSERT_EQ(SoundInit(testsupport::ProgramWindow()), 1);
        sink->SetPresent(!c.unplugged);
        ASSERT_EQ(MusicPlay(dir->File("track.ogg").c_str(), 0), nullptr);
        if (c.unplugged) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (threadsExited.load() < 1 && std::chrono::steady_clock::now() < deadline) {
                Sleep(1);
            }
            EXPECT_EQ(threadsExited.load(), 1);
        } else {
            Sleep(30);
        }
        MusicStop();
        EXPECT_EQ(threadsExited.load(), 2);
        SoundShutdown();
    }
}

}  // namespace
