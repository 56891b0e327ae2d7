// The Ogg Vorbis source: blocks against oggdec, the end of the track, looping, refusals.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "audio/music.h"
#include "audio/sound.h"
#include "tests/audio/child_run.h"
#include "tests/support/errors_seen.h"
#include "tests/support/tracks.h"
#include "tests/support/window_test.h"

using audiotest::Bytes;

namespace {

constexpr int kOddFrames = 3 * kBlockFrames + 1234;

using testsupport::ErrorsSeen;

std::string StoppedLine(const std::string& path, const std::string& why) {
    return "Orvanthe: " + path + ": the music stopped (" + why + "); the show goes on\n";
}

class SourceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new audiotest::TempDir;
        audiotest::MakeTrack(Track("short"), 1000);
        audiotest::MakeTrack(Track("odd"), kOddFrames);
        audiotest::MakeTrack(Track("exact"), 2 * kBlockFrames);
        audiotest::MakeTrack(Track("empty"), 0);
        audiotest::MakeTrack(Track("long"), 20 * kBlockFrames, 44100, 2, true);
        audiotest::MakeTrack(Track("mono"), 5000, 44100, 1);
        audiotest::MakeTrack(Track("slow"), 5000, 22050, 2);
        Bytes chained = audiotest::ReadBytes(Track("long"));
        const Bytes slow = audiotest::ReadBytes(Track("slow"));
        chained.insert(chained.end(), slow.begin(), slow.end());
        audiotest::WriteBytes(Track("chained"), chained);
        audiotest::WriteBytes(Track("text"), Bytes(5000, 'x'));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void TearDown() override { MusicStop(); }

    static std::string Track(const std::string& name) { return dir->File(name + ".ogg"); }

    static Bytes Decode(int blocks) {
        Bytes out;
        for (int i = 0; i < blocks; ++i) {
            const BYTE* block = DecodeBlock(kBlockFrames);
            out.insert(out.end(), block, block + kBlockBytes);
        }
        return out;
    }

    // `head` followed by silence, `blocks` blocks long.
    static Bytes Padded(Bytes head, int blocks) {
        head.resize(static_cast<std::size_t>(blocks) * kBlockBytes, 0);
        return head;
    }

    static int BlocksFor(const Bytes& pcm) {
        return static_cast<int>((pcm.size() + kBlockBytes - 1) / kBlockBytes);
    }

    static audiotest::TempDir* dir;
};

audiotest::TempDir* SourceTest::dir = nullptr;

TEST_F(SourceTest, BlocksMatchOggdecThenPadWithSilence) {
    struct Case {
        const char* track;
        std::size_t frames;
    };
    for (const Case& c :
         {Case{"short", 1000}, Case{"odd", kOddFrames}, Case{"exact", 2 * kBlockFrames}}) {
        SCOPED_TRACE(c.track);
        const Bytes reference = audiotest::Oggdec(Track(c.track));
        ASSERT_EQ(reference.size(), c.frames * 4);
        ASSERT_EQ(MusicOpen(Track(c.track).c_str(), 0), nullptr);
        const int blocks = BlocksFor(reference) + 3;
        EXPECT_EQ(Decode(blocks), Padded(reference, blocks));
        MusicStop();
    }
}

TEST_F(SourceTest, OnlyLoopRequestOneLoopsAndJoinsEndToStart) {
    const Bytes reference = audiotest::Oggdec(Track("odd"));
    const int blocks = 3 * BlocksFor(reference) + 1;
    Bytes looped;
    while (looped.size() < static_cast<std::size_t>(blocks) * kBlockBytes) {
        looped.insert(looped.end(), reference.begin(), reference.end());
    }
    looped.resize(static_cast<std::size_t>(blocks) * kBlockBytes);

    for (int loop : {1, 0, 2, -1}) {
        SCOPED_TRACE(loop);
        ASSERT_EQ(MusicOpen(Track("odd").c_str(), loop), nullptr);
        EXPECT_EQ(Decode(blocks), loop == 1 ? looped : Padded(reference, blocks));
        MusicStop();
    }
}

TEST_F(SourceTest, RefusalsLeaveNothingOpen) {
    struct Case {
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {dir->File("missing.ogg"), kMessageNoFile},
        {dir->Path(), kMessageNoFile},
        {Track("text"), kMessageNotVorbis},
        {Track("mono"), kMessageFormat},
        {Track("slow"), kMessageFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(MusicOpen(c.path.c_str(), 0), c.message);
        EXPECT_EQ(MusicOpen(Track("short").c_str(), 0), nullptr);
        MusicStop();
    }
    EXPECT_STREQ(MusicOpen(nullptr, 0), kMessageNoFile);
}

// Whatever stands in the track's place is refused at once, with the reason; nothing waits for a
// FIFO's writer or a device. Each case runs in a child that is killed if it does not finish.
TEST_F(SourceTest, OnlyARegularReadableFileIsOpenedAndNothingBlocks) {
    const std::string fifo = dir->File("fifo.ogg");
    const std::string socketPath = dir->File("socket.ogg");
    const std::string locked = dir->File("locked.ogg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::filesystem::copy_file(Track("short"), locked);
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    ASSERT_EQ(chmod(dir->Path().c_str(), 0755), 0);  // so that nobody may look inside

    struct Case {
        std::string path;
        bool asNobody;
        const char* message;
        const char* reason;
    };
    const Case cases[] = {
        {dir->File("missing.ogg"), false, kMessageNoFile, "no such file"},
        {fifo, false, kMessageNoFile, "not a regular file"},
        {socketPath, false, kMessageNoFile, "not a regular file"},
        {"/dev/zero", false, kMessageNoFile, "not a regular file"},
        {dir->Path(), false, kMessageNoFile, "a directory, not a file"},
        {locked, true, kMessageNoFile, "permission denied"},
        {Track("short"), true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const audiotest::ChildRun run = audiotest::RunInChild(
            [&c] {
                const char* message = MusicOpen(c.path.c_str(), 0);
                std::fprintf(stderr, "%s|%s", message ? message : "", MusicFileReason());
            },
            c.asNobody, std::chrono::seconds(5));
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.errors, std::string(c.message) + "|" + c.reason);
    }
    close(listener);
}

TEST_F(SourceTest, SecondStartIsRefusedEvenForAMissingFile) {
    ASSERT_EQ(MusicOpen(Track("short").c_str(), 0), nullptr);
    EXPECT_STREQ(MusicOpen(Track("short").c_str(), 0), kMessagePlayerOpen);
    EXPECT_STREQ(MusicOpen(dir->File("missing.ogg").c_str(), 0), kMessagePlayerOpen);
    EXPECT_STREQ(MusicPlay(Track("short").c_str(), 0), kMessagePlayerOpen);
    // Refusing did not disturb the open track.
    const Bytes reference = audiotest::Oggdec(Track("short"));
    EXPECT_EQ(Decode(1), Padded(reference, 1));
}

TEST_F(SourceTest, PathsLongerThanTheSavedPathAreRefused) {
    // Directories that bring a path to 1023 characters, the longest that fits with its end.
    std::string base = dir->Path();
    while (1023 - base.size() > 200) {
        base += "/" + std::string(150, 'd');
        std::filesystem::create_directory(base);
    }
    const std::string fits = base + "/" + std::string(1023 - base.size() - 1, 'f');
    const std::string tooLong = fits + "g";
    ASSERT_EQ(fits.size(), 1023u);
    std::filesystem::copy_file(Track("short"), fits);
    std::filesystem::copy_file(Track("short"), tooLong);

    EXPECT_STREQ(MusicOpen(tooLong.c_str(), 1), kMessagePathTooLong);
    ASSERT_EQ(MusicOpen(fits.c_str(), 1), nullptr);
    // Looping reopens by the saved path: one block holds the short track three and a half times.
    const Bytes reference = audiotest::Oggdec(Track("short"));
    Bytes looped;
    while (looped.size() < kBlockBytes)
        looped.insert(looped.end(), reference.begin(), reference.end());
    looped.resize(kBlockBytes);
    EXPECT_EQ(Decode(1), looped);
}

TEST_F(SourceTest, PlayWithoutSoundDeviceStartsNothing) {
    EXPECT_STREQ(MusicPlay(Track("short").c_str(), 0), kMessageNoSound);
    EXPECT_EQ(MusicOpen(Track("short").c_str(), 0), nullptr);
}

TEST_F(SourceTest, MusicEndsCleanlyWhenTheTrackCannotGoOn) {
    const Bytes odd = audiotest::Oggdec(Track("odd"));
    const std::string copy = dir->File("copy.ogg");
    struct Case {
        const char* name;
        std::string path;
        int loop;
        void (*change)(const std::string& copyPath, const std::string& dirPath);
        Bytes expected;
        const char* why;
    };
    const int blocks = BlocksFor(odd) + 3;
    const int longBlocks = 20 + 3;
    const Case cases[] = {
        {"loop, file gone", copy, 1,
         [](const std::string& p, const std::string&) { std::filesystem::remove(p); },
         Padded(odd, blocks), "the track to loop again is gone or changed"},
        {"loop, file became mono", copy, 1,
         [](const std::string& p, const std::string& d) {
             std::filesystem::copy_file(d + "/mono.ogg", p,
                                        std::filesystem::copy_options::overwrite_existing);
         },
         Padded(odd, blocks), "the track to loop again is gone or changed"},
        {"loop, track without samples", Track("empty"), 1, nullptr, Padded({}, blocks),
         "the track holds no sound to loop"},
        {"chain goes on at 22.05 kHz", Track("chained"), 0, nullptr,
         Padded(audiotest::Oggdec(Track("long")), longBlocks),
         "the track goes on at 22050 Hz with 2 channels"},
        {"whole track, no loop", Track("odd"), 0, nullptr, Padded(odd, blocks), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::copy_file(Track("odd"), copy,
                                   std::filesystem::copy_options::overwrite_existing);
        ErrorsSeen errors;
        ASSERT_EQ(MusicOpen(c.path.c_str(), c.loop), nullptr);
        Bytes out = Decode(1);
        if (c.change) c.change(copy, dir->Path());
        const Bytes rest = Decode(static_cast<int>(c.expected.size() / kBlockBytes) - 1);
        out.insert(out.end(), rest.begin(), rest.end());
        EXPECT_EQ(out, c.expected);
        MusicStop();
        // One line when the music ended before its track did, none at the track's own end.
        EXPECT_EQ(errors.Text(), c.why ? StoppedLine(c.path, c.why) : "");
    }
}

TEST_F(SourceTest, CorruptTracksEndInSilence) {
    const Bytes good = audiotest::ReadBytes(Track("long"));
    const Bytes reference = audiotest::Oggdec(Track("long"));
    const std::size_t damageAt = good.size() * 3 / 4;  // well past the headers
    Bytes truncated(good.begin(), good.begin() + static_cast<long>(damageAt));
    Bytes scrambled = good;
    for (std::size_t i = damageAt; i < good.size(); i += 7) scrambled[i] ^= 0x5A;
    Bytes garbageTail = truncated;
    for (int i = 0; i < 30000; ++i) garbageTail.push_back(static_cast<BYTE>(i * 131 + 7));
    Bytes headersOnly(good.begin(), good.begin() + 3000);

    struct Case {
        const char* name;
        Bytes file;
        const char* openMessage;
    };
    const std::string path = dir->File("corrupt.ogg");
    for (const Case& c :
         {Case{"truncated", truncated, nullptr}, Case{"scrambled", scrambled, nullptr},
          Case{"garbage tail", garbageTail, nullptr},
          Case{"cut inside the headers", headersOnly, kMessageNotVorbis}}) {
        SCOPED_TRACE(c.name);
        audiotest::WriteBytes(path, c.file);
        ErrorsSeen errors;
        const char* message = MusicOpen(path.c_str(), 0);
        EXPECT_STREQ(message, c.openMessage);
        if (message) continue;
        // The undamaged start decodes as it should.
        EXPECT_EQ(Decode(1), Bytes(reference.begin(), reference.begin() + kBlockBytes));
        // Within the track's length the music has ended for good, and one line said so.
        Decode(BlocksFor(reference));
        EXPECT_EQ(Decode(3), Padded({}, 3));
        MusicStop();
        EXPECT_EQ(errors.Text(), StoppedLine(path, "the track ends before its last page"));
    }
}

// A page lost in the middle is a gap, not the end: the blocks go on with the rest of the track,
// one after another as oggdec reads past the same gap.
TEST_F(SourceTest, ADamagedPageIsAGapAndTheMusicGoesOn) {
    Bytes file = audiotest::ReadBytes(Track("long"));
    for (std::size_t i = file.size() / 2; i < file.size() / 2 + 256; ++i) file[i] ^= 0xFF;
    const std::string path = dir->File("damaged.ogg");
    audiotest::WriteBytes(path, file);
    const Bytes whole = audiotest::Oggdec(Track("long"));
    const Bytes heard = audiotest::Oggdec(path);
    // Something was lost, and the end of the track is there.
    ASSERT_LT(heard.size(), whole.size());
    const std::size_t tail = whole.size() / 4;
    ASSERT_GT(heard.size(), tail);
    ASSERT_TRUE(std::equal(whole.end() - static_cast<long>(tail), whole.end(),
                           heard.end() - static_cast<long>(tail)));

    ASSERT_EQ(MusicOpen(path.c_str(), 0), nullptr);
    EXPECT_EQ(Decode(BlocksFor(heard) + 2), Padded(heard, BlocksFor(heard) + 2));
}

// Whatever lies past the music is never looked at before it is reached: a track followed by
// 20 GB of a sparse file (a file pre-allocated and only partly written) opens at once and plays
// as the track alone. Opening it scanned back from the end before the first sample.
TEST_F(SourceTest, WhatFollowsTheTrackIsNotReadToStart) {
    const std::string padded = dir->File("padded.ogg");
    std::filesystem::copy_file(Track("long"), padded);
    std::filesystem::resize_file(padded, std::filesystem::file_size(padded) + (20ull << 30));
    const Bytes reference = audiotest::Oggdec(Track("long"));
    const int blocks = BlocksFor(reference) - 1;
    const audiotest::ChildRun run = audiotest::RunInChild(
        [&] {
            if (MusicOpen(padded.c_str(), 0) != nullptr) std::_Exit(1);
            const long head = static_cast<long>(blocks) * static_cast<long>(kBlockBytes);
            const bool same = Decode(blocks) == Bytes(reference.begin(), reference.begin() + head);
            MusicStop();
            std::fprintf(stderr, "%s", same ? "same" : "different");
        },
        false, std::chrono::seconds(20));
    EXPECT_TRUE(run.finished) << "the open did not finish";
    EXPECT_EQ(run.errors, "same");
    std::filesystem::remove(padded);
}

// A stop cuts short a read that would go on for long: MusicStop never waits for it. Past the
// track's last page the decoder reads on for a chained stream that may follow; here 20 GB of a
// sparse file follow, and the player thread is reading them for its first block when the stop
// comes.
TEST_F(SourceTest, StopDoesNotWaitForAReadPastTheMusic) {
    const std::string padded = dir->File("padded-stop.ogg");
    std::filesystem::copy_file(Track("short"), padded);
    std::filesystem::resize_file(padded, std::filesystem::file_size(padded) + (20ull << 30));
    const audiotest::ChildRun run = audiotest::RunInChild(
        [&] {
            if (SoundInit(testsupport::ProgramWindow()) != 1) std::_Exit(1);
            if (MusicPlay(padded.c_str(), 0) != nullptr) std::_Exit(2);
            MusicStop();
            SoundShutdown();
        },
        false, std::chrono::seconds(10));
    EXPECT_TRUE(run.finished) << run.errors;
    EXPECT_EQ(run.errors, "");
    std::filesystem::remove(padded);
}

TEST(ApplyVolumeTest, ScalesByTruncationWithoutClamping) {
    struct Case {
        float volume;
        std::int16_t in;
        std::int16_t out;
    };
    const Case cases[] = {
        {1.0f, -32768, -32768},
        {1.0f, 32767, 32767},
        {1.0f, -1, -1},
        {0.5f, 3, 1},
        {0.5f, -3, -1},
        {0.5f, -32768, -16384},
        {2.0f, 30000, -5536},  // 60000 kept to 16
                               // bits
        {0.0f, 1234, 0},
    };
    BYTE* const saved = pcmBlock;
    const float savedVolume = musicVolume;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " x " << c.in);
        BYTE block[8];
        const std::int16_t samples[4] = {c.in, c.in, 77, 77};
        std::memcpy(block, samples, sizeof block);
        pcmBlock = block;
        musicVolume = c.volume;
        ApplyVolume(1);  // one frame: two samples; the next frame stays as it was
        std::int16_t result[4];
        std::memcpy(result, block, sizeof block);
        EXPECT_EQ(result[0], c.out);
        EXPECT_EQ(result[1], c.out);
        EXPECT_EQ(result[2], 77);
        EXPECT_EQ(result[3], 77);
    }
    pcmBlock = saved;
    musicVolume = savedVolume;
}

}  // namespace
