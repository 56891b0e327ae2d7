// The music threads streaming a track end to end: through SDL's disk audio driver (the bytes
// that reach the "device" are captured in a file) and through a paced virtual device.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <time.h>

#include "audio/music.h"
#include "audio/sound.h"
#include "platform/d3d9.h"
#include "platform/dsound/sink.h"
#include "tests/support/tracks.h"
#include "tests/support/window_test.h"

using audiotest::Bytes;

namespace {

constexpr int kTrackFrames = 22050;  // half a second

constexpr char kFailureLine[] = "Orvanthe: the sound device failed; the show goes on silent\n";
constexpr char kBackLine[] = "Orvanthe: the sound device is back; the music plays on\n";

int Count(const std::string& text, const std::string& line) {
    int count = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}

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
        EXPECT_TRUE(std::equal(reference->begin(), reference->end(),
                               played.begin() + static_cast<long>(start)));
        const auto after = played.begin() + static_cast<long>(start + reference->size());
        EXPECT_EQ(std::count(after, played.end(), 0), played.end() - after);
    }

    static std::size_t CaptureSize(const std::string& path) {
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        return error ? 0 : static_cast<std::size_t>(size);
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
    testing::internal::CaptureStderr();
    ASSERT_EQ(SoundInit(testsupport::ProgramWindow()), 1);
    ASSERT_EQ(MusicPlay(dir->File("track.ogg").c_str(), 0), nullptr);
    // Silence until Play and one ring of it after, the track, and a block of silence after
    // it, at real-time pace.
    const std::size_t wanted = 2 * kRingBytes + reference->size() + kBlockBytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (CaptureSize(capture) < wanted && std::chrono::steady_clock::now() < deadline) Sleep(10);
    MusicStop();
    SoundShutdown();
    // The driver names its file at every open: finding the device and playing open it once.
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(errors, "Writing to file [" + capture + "]"), 1) << errors;
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    const Bytes played = audiotest::ReadBytes(capture);
    // The capture begins as SoundInit opens the device; the ring plays from Play on, which
    // comes at the start of one of SDL's periods (1024 frames, 4096 bytes). Before it SDL
    // wrote whole periods of silence, as many as the host took to run the player thread up to
    // Play: two on an idle machine, more on a busy one, which says nothing of the player. A
    // first block put a block or a lap late would move the track by a multiple of 14112
    // bytes, never by whole periods alone; a second ring of silence would also be the player's.
    constexpr std::size_t kPeriodBytes = 4096;
    const auto firstSound = std::find_if(played.begin(), played.end(), [](BYTE b) { return b; });
    const auto referenceSound =
        std::find_if(reference->begin(), reference->end(), [](BYTE b) { return b; });
    ASSERT_NE(firstSound, played.end());
    const auto start = static_cast<std::size_t>((firstSound - played.begin()) -
                                                (referenceSound - reference->begin()));
    ASSERT_GE(start, kRingBytes);
    EXPECT_EQ((start - kRingBytes) % kPeriodBytes, 0u) << start;
    EXPECT_LT(start, 2 * kRingBytes);
    ExpectTrackAt(played, start);
}

// A device moves the cursor a period at a time; a player reading it in a tight loop, as ours
// does before its first block, sees every move yet rests in between rather than spinning.
TEST_F(StreamingTest, ATightPollOfARealDeviceSeesItMoveAndRestsBetween) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", dir->File("polled.raw").c_str(), 1);
    testing::internal::CaptureStderr();
    ASSERT_EQ(SoundInit(testsupport::ProgramWindow()), 1);
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), 0, kRingBytes, 0, &format, GUID_NULL};
    LPDIRECTSOUNDBUFFER buffer = nullptr;
    ASSERT_EQ(soundDevice->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

    auto cpu = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    };
    const auto started = std::chrono::steady_clock::now();
    const double cpuStarted = cpu();
    DWORD last = 0;
    int moves = 0;
    std::int64_t reads = 0;
    while (moves < 6 && std::chrono::steady_clock::now() < started + std::chrono::seconds(10)) {
        DWORD cursor = 0;
        ASSERT_EQ(buffer->GetCurrentPosition(&cursor, nullptr), DS_OK);
        ++reads;
        if (cursor != last) ++moves;
        last = cursor;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double busy = cpu() - cpuStarted;
    buffer->Release();
    SoundShutdown();
    testing::internal::GetCapturedStderr();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_EQ(moves, 6);
    // Spinning would take the whole of the wall time; resting takes a small part of it.
    EXPECT_LT(busy, wall / 4) << reads << " reads in " << wall << " s";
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

    // The show's clock starts as MusicPlay returns, so by then the buffer plays. This clock
    // stands still until Play, so the music's time is fixed: it begins at frame 0, and then
    // moves in steps of 1/60 s as fast as the player keeps up.
    DWORD status = 0;
    ASSERT_EQ(streamBuffer->GetStatus(&status), DS_OK);
    EXPECT_TRUE(status & DSBSTATUS_PLAYING);
    ASSERT_TRUE(sink->WaitUntilOpen(0));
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
            EXPECT_TRUE(sink->WaitUntilOpen(5000));
        }
        MusicStop();
        EXPECT_EQ(threadsExited.load(), 2);
        SoundShutdown();
    }
}

// Output that fails at every write (SDL's disk driver into /dev/full) while the main thread
// presents through SDL: the player reopens the device, racing nothing, says in one line that it
// failed, and goes on trying it after waits that grow.
TEST_F(StreamingTest, ADeviceThatFailsAtEveryWriteIsSaidFailedOnceAndTriedLessOften) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/full", 1);
    // A window of its own that is shown, so that the device presents into it.
    const testsupport::TestWindow shown({.width = 64, .height = 64, .shown = true});
    const HWND window = shown.Handle();
    ASSERT_NE(window, nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = 64;
    parameters.BackBufferHeight = 64;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window;
    parameters.Windowed = TRUE;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                &parameters, &device),
              D3D_OK);

    testing::internal::CaptureStderr();
    ASSERT_EQ(SoundInit(window), 1);
    ASSERT_EQ(MusicPlay(dir->File("track.ogg").c_str(), 0), nullptr);
    // As in the show, the first frame (which sets SDL up for presenting) comes after the music
    // has started.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto presentUntil = [&](auto done) {
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        }
    };
    presentUntil([] { return deviceAway.load() != 0; });
    EXPECT_EQ(deviceAway.load(), 1);
    // Three more tries take at least the first three waits.
    const int restores = deviceRestores.load();
    const auto said = std::chrono::steady_clock::now();
    presentUntil([&] { return deviceRestores.load() >= restores + 3; });
    EXPECT_GE(deviceRestores.load(), restores + 3) << "the player gave up";
    EXPECT_GE(std::chrono::steady_clock::now() - said, std::chrono::milliseconds(300));
    EXPECT_EQ(threadsExited.load(), 0);
    MusicStop();
    SoundShutdown();
    const std::string errors = testing::internal::GetCapturedStderr();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_EQ(Count(errors, kFailureLine), 1) << errors;
    EXPECT_EQ(Count(errors, kBackLine), 0) << errors;
    device->Release();
    d3d->Release();
    DestroyWindow(window);
}

// A virtual device that counts the player's attempts to open it.
class CountingSink final : public dsound::Sink {
  public:
    explicit CountingSink(std::shared_ptr<dsound::VirtualSink> inner) : inner_(std::move(inner)) {}
    bool Open(const WAVEFORMATEX& format, dsound::Stream* stream) override {
        ++opens;
        return inner_->Open(format, stream);
    }
    void Close() override { inner_->Close(); }
    bool Present() override { return inner_->Present(); }
    void Poll() override { inner_->Poll(); }
    std::atomic<int> opens{0};

  private:
    std::shared_ptr<dsound::VirtualSink> inner_;
};

// A device that goes away in the middle of the music and comes back: after three failed reopens
// (a full disk that is cleared) the music goes on without a word; after the player has said the
// device failed, it says once that it is back, and the music goes on.
TEST_F(StreamingTest, ADeviceThatComesBackPlaysOn) {
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "back after the device was said to have failed" : "back soon");
        const std::string path = dir->File("long.ogg");
        audiotest::MakeTrack(path, 60 * kBlockFrames, 44100, 2, true);
        const Bytes track = audiotest::Oggdec(path);
        std::atomic<std::uint64_t> clock{0};
        Bytes played;
        dsound::VirtualSink::Options options;
        options.clock = [&clock] { return clock.load(); };
        options.consumer = [&](const BYTE* bytes, std::size_t count, std::uint64_t) {
            played.insert(played.end(), bytes, bytes + count);
        };
        options.paced = true;
        options.maxWaitMs = 2000;
        auto inner = std::make_shared<dsound::VirtualSink>(options);
        auto sink = std::make_shared<CountingSink>(inner);
        dsoundext::InstallSink(sink);
        testing::internal::CaptureStderr();
        ASSERT_EQ(SoundInit(testsupport::ProgramWindow()), 1);
        ASSERT_EQ(MusicPlay(path.c_str(), 0), nullptr);
        ASSERT_TRUE(inner->WaitUntilOpen(5000));

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        auto playUntil = [&](auto done) {
            while (!done() && std::chrono::steady_clock::now() < deadline) {
                clock += 735;
                inner->Pump();
            }
        };
        // Unplugged once the music has begun, and plugged back after three failed reopens or once
        // the player has said the device failed.
        playUntil([&] { return played.size() >= kRingBytes + 3 * kBlockBytes; });
        inner->SetPresent(false);
        const int opensBefore = sink->opens.load();
        while ((late ? deviceAway.load() == 0 : sink->opens.load() < opensBefore + 3) &&
               std::chrono::steady_clock::now() < deadline) {
            Sleep(1);
        }
        inner->SetPresent(true);
        const std::size_t back = played.size();
        // The last block of the track is heard after the device came back.
        const auto lastBlock =
            track.end() - static_cast<long>(track.size() % kBlockBytes + kBlockBytes);
        const auto heard = [&] {
            return std::search(played.begin() + static_cast<long>(back), played.end(), lastBlock,
                               lastBlock + static_cast<long>(kBlockBytes)) != played.end();
        };
        playUntil(heard);
        EXPECT_TRUE(heard());
        EXPECT_EQ(threadsExited.load(), 0);
        EXPECT_EQ(deviceAway.load(), 0);
        MusicStop();
        SoundShutdown();
        dsoundext::InstallSink(nullptr);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Count(errors, kFailureLine), late ? 1 : 0) << errors;
        EXPECT_EQ(Count(errors, kBackLine), late ? 1 : 0) << errors;
    }
}

}  // namespace
