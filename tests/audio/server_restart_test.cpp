// The real program through a private PulseAudio server that is killed mid-show and started again
// 2 s or 10 s later: the program says once that the sound device failed and once that it is
// back, the music is heard again (a stretch of the track, unchanged), and the show ends as it
// should.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/tracks.h"

namespace {

using testsupport::RunProcess;

using audiotest::Bytes;

constexpr std::size_t kBytesPerSecond = 44100 * 4;
constexpr std::size_t kWindow = kBytesPerSecond / 100;
// The player's longest wait between tries of a device that is gone (3.2 s), with time to connect
// and start the stream.
constexpr std::size_t kBackWithin = 5 * kBytesPerSecond;

int Count(const std::string& text, const std::string& line) {
    int count = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}

class ServerRestartTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ServerRestartTest, TheMusicIsHeardAgainOnceTheServerIsBack) {
    audiotest::TempDir dir;
    ASSERT_EQ(
        RunProcess({"bash", std::string(ORVANTHE_SOURCE_DIR) + "/tests/audio/server_restart_run.sh",
                    ORVANTHE_PROGRAM, dir.Path(), GetParam()}),
        0);
    EXPECT_EQ(testsupport::ReadText(dir.File("status")), "0\n");
    const std::string errors = testsupport::ReadText(dir.File("errors.txt"));
    EXPECT_EQ(Count(errors, "Orvanthe: the sound device failed; the show goes on silent\n"), 1)
        << errors;
    EXPECT_EQ(Count(errors, "Orvanthe: the sound device is back; the music plays on\n"), 1)
        << errors;

    // The recording starts once the server is back: the player tries the device again within
    // its longest wait, and the music is heard soon after.
    const Bytes track = audiotest::Oggdec("data/fuck.ogg");
    const Bytes recording = audiotest::ReadBytes(dir.File("recording.raw"));
    const auto sound = std::find_if(recording.begin(), recording.end(), [](auto b) { return b; });
    const auto back = static_cast<std::size_t>(sound - recording.begin()) / 4 * 4;
    ASSERT_LE(back, kBackWithin) << "no music within " << kBackWithin / kBytesPerSecond
                                 << " s of the restart (" << recording.size() / kBytesPerSecond
                                 << " s recorded)";
    // From then on it plays on to the end: a stream that ran dry and was never fed again would
    // leave the rest silent. What the server fills when it falls behind is short.
    const auto last = static_cast<std::size_t>(
        std::find_if(recording.rbegin(), recording.rend(), [](auto b) { return b; }).base() -
        recording.begin());
    std::size_t silent = 0;
    for (std::size_t at = back; at + kWindow <= last; at += kWindow) {
        if (std::all_of(recording.begin() + static_cast<long>(at),
                        recording.begin() + static_cast<long>(at + kWindow),
                        [](auto b) { return b == 0; })) {
            silent += kWindow;
        }
    }
    EXPECT_LE(silent, kBytesPerSecond) << silent / kWindow << " silent windows of 10 ms";
    // Half a second a second after its return, and half a second midway to its end, are found
    // unchanged in the track.
    for (const std::size_t from : {back + kBytesPerSecond, (back + last) / 2 / 4 * 4}) {
        ASSERT_LE(from + kBytesPerSecond / 2, recording.size()) << "no music after the restart";
        const auto stretch = recording.begin() + static_cast<long>(from);
        EXPECT_NE(std::search(track.begin(), track.end(), stretch,
                              stretch + static_cast<long>(kBytesPerSecond / 2)),
                  track.end())
            << "at " << from / kBytesPerSecond << " s of the recording";
    }
}

INSTANTIATE_TEST_SUITE_P(Away, ServerRestartTest, ::testing::Values("2", "10"),
                         [](const auto& run) { return std::string("Seconds") + run.param; });

}  // namespace
