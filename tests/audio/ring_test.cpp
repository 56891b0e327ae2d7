// The ring's cursor and write-position rules, the two-region copy and a lost buffer, on the
// DirectSound stand-in with a virtual device whose cursor the test moves; and device discovery.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/music.h"
#include "audio/sound.h"
#include "platform/dsound/sink.h"
#include "tests/support/window_test.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes Pattern(DWORD bytes, DWORD seed) {
    Bytes block(bytes);
    for (DWORD i = 0; i < bytes; ++i) block[i] = static_cast<BYTE>(i * 7 + seed * 31 + 1);
    return block;
}

class RingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dsound::VirtualSink::Options options;
        options.clock = [this] { return frames_; };
        sink_ = std::make_shared<dsound::VirtualSink>(options);
        dsoundext::InstallSink(sink_);
        ASSERT_EQ(SoundInit(testsupport::ProgramWindow()), 1);
        CreateStreamBuffer(kRingFrames);
        ASSERT_NE(streamBuffer, nullptr);
        ASSERT_EQ(streamBuffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        // No music thread runs here: a WriteBlock that would wait for room gives up instead of
        // waiting for a cursor that only the test moves.
        stopRequest.store(1);
    }

    void TearDown() override {
        if (streamBuffer) streamBuffer->Release();
        streamBuffer = nullptr;
        SoundShutdown();
        dsoundext::InstallSink(nullptr);
        stopRequest.store(0);
    }

    DWORD Cursor() {
        DWORD play = 0;
        EXPECT_EQ(streamBuffer->GetCurrentPosition(&play, nullptr), DS_OK);
        return play;
    }

    // Plays forward until the cursor stands at `offset`.
    void MoveCursorTo(DWORD offset) {
        frames_ += ((offset + kRingBytes - Cursor()) % kRingBytes) / 4;
        ASSERT_EQ(Cursor(), offset);
    }

    Bytes Ring() {
        LPVOID p1 = nullptr;
        LPVOID p2 = nullptr;
        DWORD n1 = 0;
        DWORD n2 = 0;
        EXPECT_EQ(streamBuffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
        Bytes ring(static_cast<BYTE*>(p1), static_cast<BYTE*>(p1) + n1);
        streamBuffer->Unlock(p1, n1, p2, n2);
        return ring;
    }

    static Bytes Slice(const Bytes& bytes, DWORD from, DWORD count) {
        return Bytes(bytes.begin() + from, bytes.begin() + from + count);
    }

    std::uint64_t frames_ = 0;
    std::shared_ptr<dsound::VirtualSink> sink_;
};

TEST(RingRoomTest, FreeBytesBetweenWritePositionAndCursor) {
    struct Case {
        DWORD play, write, room;
    };
    const Case cases[] = {
        {0, 0, kRingBytes},     {5000, 5000, kRingBytes},  // equal: the whole ring
        {56448, 0, 56448},      {14112, 0, 14112},
        {0, 14112, 98784},      {kRingBytes - 1, 0, kRingBytes - 1},
        {0, kRingBytes - 1, 1}, {10, 11, kRingBytes - 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RingRoom(c.play, c.write), c.room) << c.play << " " << c.write;
    }
}

TEST_F(RingTest, BlocksStepRoundTheRingAndLandWhereTheyBelong) {
    EXPECT_EQ(Ring(), Bytes(kRingBytes, 0));
    ASSERT_EQ(writePosition, 0u);
    std::vector<Bytes> blocks;
    for (DWORD k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        MoveCursorTo(writePosition);
        blocks.push_back(Pattern(kBlockBytes, k));
        WriteBlock(blocks.back().data(), kBlockBytes);
        EXPECT_EQ(writePosition, (k + 1) % 8 * kBlockBytes);
    }
    const Bytes ring = Ring();
    // The ninth block went back to offset 0, over the first.
    EXPECT_EQ(Slice(ring, 0, kBlockBytes), blocks[8]);
    for (DWORD k = 1; k < 8; ++k) EXPECT_EQ(Slice(ring, k * kBlockBytes, kBlockBytes), blocks[k]);
}

TEST_F(RingTest, WaitsForFourBlocksOfRoom) {
    struct Case {
        DWORD room;
        bool writes;
    };
    for (const Case& c : {Case{4 * kBlockBytes - 4, false}, Case{4 * kBlockBytes, true}}) {
        SCOPED_TRACE(c.room);
        MoveCursorTo((writePosition + c.room) % kRingBytes);
        const Bytes before = Ring();
        const Bytes block = Pattern(kBlockBytes, 3);
        const DWORD start = writePosition;
        WriteBlock(block.data(), kBlockBytes);
        EXPECT_EQ(Slice(Ring(), start, kBlockBytes),
                  c.writes ? block : Slice(before, start, kBlockBytes));
        EXPECT_EQ(writePosition, c.writes ? start + kBlockBytes : start);
    }
}

TEST_F(RingTest, ABlockOverTheEndIsCopiedIntoTwoRegions) {
    writePosition = kRingBytes - 5000;
    MoveCursorTo(writePosition);
    const Bytes block = Pattern(kBlockBytes, 5);
    WriteBlock(block.data(), kBlockBytes);
    const Bytes ring = Ring();
    EXPECT_EQ(Slice(ring, kRingBytes - 5000, 5000), Slice(block, 0, 5000));
    EXPECT_EQ(Slice(ring, 0, kBlockBytes - 5000), Slice(block, 5000, kBlockBytes - 5000));
    EXPECT_EQ(Slice(ring, kBlockBytes - 5000, 100), Bytes(100, 0));
    EXPECT_EQ(writePosition, kBlockBytes - 5000);
}

TEST_F(RingTest, ALostBufferIsRestoredAndTheBlockLands) {
    for (bool deviceBack : {true, false}) {
        SCOPED_TRACE(deviceBack);
        const DWORD start = writePosition;
        MoveCursorTo(start);
        const Bytes before = Ring();
        sink_->SetPresent(false);
        DWORD play = 0;
        EXPECT_EQ(streamBuffer->GetCurrentPosition(&play, nullptr), DSERR_BUFFERLOST);
        if (deviceBack) sink_->SetPresent(true);

        const Bytes block = Pattern(kBlockBytes, deviceBack ? 1 : 2);
        WriteBlock(block.data(), kBlockBytes);
        // Skipped or not, the write position moves on.
        EXPECT_EQ(writePosition, start + kBlockBytes);

        sink_->SetPresent(true);
        DWORD status = 0;
        ASSERT_EQ(streamBuffer->GetStatus(&status), DS_OK);
        EXPECT_EQ(status & DSBSTATUS_BUFFERLOST, deviceBack ? 0u : DSBSTATUS_BUFFERLOST);
        ASSERT_EQ(streamBuffer->Restore(), DS_OK);
        ASSERT_EQ(streamBuffer->GetStatus(&status), DS_OK);
        EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
        EXPECT_EQ(Slice(Ring(), start, kBlockBytes),
                  deviceBack ? block : Slice(before, start, kBlockBytes));
    }
}

TEST_F(RingTest, LockHandsOutOneOrTwoRegions) {
    struct Case {
        DWORD offset, bytes, flags;
        HRESULT result;
        DWORD first, second;
    };
    const Case cases[] = {
        {0, 0, DSBLOCK_ENTIREBUFFER, DS_OK, kRingBytes, 0},
        {100, 50, 0, DS_OK, 50, 0},
        {kRingBytes - 4, 4, 0, DS_OK, 4, 0},
        {kRingBytes - 4, 12, 0, DS_OK, 4, 8},
        {kRingBytes, 4, 0, DSERR_INVALIDPARAM, 0, 0},
        {0, kRingBytes + 4, 0, DSERR_INVALIDPARAM, 0, 0},
        {0, 0, 0, DSERR_INVALIDPARAM, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " " << c.bytes);
        LPVOID p1 = nullptr;
        LPVOID p2 = nullptr;
        DWORD n1 = 0;
        DWORD n2 = 0;
        ASSERT_EQ(streamBuffer->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2, c.flags), c.result);
        if (FAILED(c.result)) continue;
        EXPECT_EQ(n1, c.first);
        EXPECT_EQ(n2, c.second);
        EXPECT_EQ(p2 != nullptr, c.second != 0);
        std::memset(p1, 0xA1, n1);
        if (p2) std::memset(p2, 0xB2, n2);
        ASSERT_EQ(streamBuffer->Unlock(p1, n1, p2, n2), DS_OK);
        const Bytes ring = Ring();
        EXPECT_EQ(Slice(ring, c.offset, n1), Bytes(n1, 0xA1));
        EXPECT_EQ(Slice(ring, 0, n2), Bytes(n2, 0xB2));
        // Leave the ring silent for the next case.
        ASSERT_EQ(streamBuffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
        std::memset(p1, 0, n1);
        streamBuffer->Unlock(p1, n1, p2, n2);
    }
    BYTE foreign[16];
    EXPECT_EQ(streamBuffer->Unlock(foreign, sizeof foreign, nullptr, 0), DSERR_INVALIDPARAM);
}

TEST_F(RingTest, BufferDescriptionsAreCheckedAsDirectSoundDoes) {
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    WAVEFORMATEX odd = format;
    odd.nBlockAlign = 3;
    struct Case {
        const char* name;
        DWORD size, flags, bytes;
        WAVEFORMATEX* format;
        HRESULT result;
    };
    const Case cases[] = {
        {"sizeof", sizeof(DSBUFFERDESC), DSBCAPS_STATIC, kRingBytes, &format, DS_OK},
        {"without guid3DAlgorithm", offsetof(DSBUFFERDESC, guid3DAlgorithm), 0, 4096, &format,
         DS_OK},
        {"size of a 32-bit build", 36, 0, 4096, &format, DSERR_INVALIDPARAM},
        {"no format", sizeof(DSBUFFERDESC), 0, 4096, nullptr, DSERR_INVALIDPARAM},
        {"bad block align", sizeof(DSBUFFERDESC), 0, 4096, &odd, DSERR_BADFORMAT},
        {"empty", sizeof(DSBUFFERDESC), 0, 0, &format, DSERR_INVALIDPARAM},
        {"part of a frame", sizeof(DSBUFFERDESC), 0, 4098, &format, DSERR_INVALIDPARAM},
        {"primary", sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, nullptr, DSERR_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DSBUFFERDESC desc{c.size, c.flags, c.bytes, 0, c.format, GUID_NULL};
        LPDIRECTSOUNDBUFFER buffer = reinterpret_cast<LPDIRECTSOUNDBUFFER>(&desc);
        EXPECT_EQ(soundDevice->CreateSoundBuffer(&desc, &buffer, nullptr), c.result);
        EXPECT_EQ(buffer != nullptr, SUCCEEDED(c.result));
        if (buffer) buffer->Release();
    }
}

// Real devices come from SDL: an audio driver that starts lists the primary driver and then its
// outputs (one default output when it names none); one that does not start lists nothing, and
// SoundInit finds no device.
TEST(SoundInitTest, CountsTheOutputsOfADriverThatStarts) {
    struct Case {
        const char* driver;
        int result;
    };
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    const std::string savedDriver = saved ? saved : "";
    for (const Case& c : {Case{"dummy", 1}, Case{"no-such-driver", -1}}) {
        SCOPED_TRACE(c.driver);
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        std::vector<bool> guids;
        DirectSoundEnumerateA(
            [](LPGUID guid, LPCSTR, LPCSTR, LPVOID list) {
                static_cast<std::vector<bool>*>(list)->push_back(guid != nullptr);
                return TRUE;
            },
            &guids);
        // The primary driver (no GUID) first, then the one device.
        const std::vector<bool> expected =
            c.result == 1 ? std::vector<bool>{false, true} : std::vector<bool>{};
        EXPECT_EQ(guids, expected);
        EXPECT_EQ(SoundInit(testsupport::ProgramWindow()), c.result);
        EXPECT_EQ(soundDevice != nullptr, c.result == 1);
        SoundShutdown();
    }
    setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);

    // An installed virtual device that has been unplugged is no device either.
    auto sink = std::make_shared<dsound::VirtualSink>(
        dsound::VirtualSink::Options{[] { return std::uint64_t{0}; }, nullptr, false, 0});
    sink->SetPresent(false);
    dsoundext::InstallSink(sink);
    EXPECT_EQ(SoundInit(testsupport::ProgramWindow()), -1);
    // A window it cannot cooperate with is a failure too, but the device is kept and still
    // makes the music's buffer.
    sink->SetPresent(true);
    for (HWND window : {HWND{}, reinterpret_cast<HWND>(&sink)}) {
        EXPECT_EQ(SoundInit(window), -1);
        ASSERT_NE(soundDevice, nullptr);
        CreateStreamBuffer(kRingFrames);
        EXPECT_NE(streamBuffer, nullptr);
        if (streamBuffer) streamBuffer->Release();
        streamBuffer = nullptr;
        SoundShutdown();
    }
    EXPECT_EQ(SoundInit(testsupport::ProgramWindow()), 1);
    SoundShutdown();
    dsoundext::InstallSink(nullptr);
}

// SoundInit opens a device and does nothing else: one opened before is neither released nor
// touched (the caller ends it with SoundShutdown), and a failed open leaves soundDevice as it was.
TEST(SoundInitTest, LeavesAnEarlierDeviceAlone) {
    auto sink = std::make_shared<dsound::VirtualSink>(
        dsound::VirtualSink::Options{[] { return std::uint64_t{0}; }, nullptr, false, 0});
    dsoundext::InstallSink(sink);
    ASSERT_EQ(SoundInit(testsupport::ProgramWindow()), 1);
    LPDIRECTSOUND8 earlier = soundDevice;
    ASSERT_NE(earlier, nullptr);
    earlier->AddRef();  // ours, held across the second open

    ASSERT_EQ(SoundInit(testsupport::ProgramWindow()), 1);
    EXPECT_NE(soundDevice, earlier);
    // The open's own reference, ours, and this one: the second open released nothing.
    EXPECT_EQ(earlier->AddRef(), 3u);
    earlier->Release();
    LPDIRECTSOUND8 later = soundDevice;

    sink->SetPresent(false);
    EXPECT_EQ(SoundInit(testsupport::ProgramWindow()), -1);
    EXPECT_EQ(soundDevice, later);

    // The first open's reference, which nothing released, and ours.
    earlier->Release();
    earlier->Release();
    SoundShutdown();
    dsoundext::InstallSink(nullptr);
}

}  // namespace
