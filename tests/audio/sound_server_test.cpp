// The real program through a real sound server (a private PulseAudio with a null sink, its
// monitor recorded by parec): the recording holds the track bit-exact from its first sample up to
// the show's end, less what the server still held when the program exited, and nothing after.
// Once on a quiet machine and once with every other core kept busy.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/tracks.h"

extern char** environ;

namespace {

using audiotest::Bytes;

constexpr double kBytesPerSecond = 44100.0 * 4;
// What may still be on its way to the sink when the program exits: the server's buffer (a
// quarter of a second), one of SDL's periods, and the recorder's own lag behind the sink.
constexpr double kMaxHeldSeconds = 0.5;

int RunProcess(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::size_t FirstSound(const Bytes& pcm) {
    return static_cast<std::size_t>(
        std::find_if(pcm.begin(), pcm.end(), [](std::uint8_t b) { return b != 0; }) - pcm.begin());
}

class SoundServerTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SoundServerTest, RecordingHoldsTheTrackUpToTheShowsEnd) {
    audiotest::TempDir dir;
    const std::string load = GetParam();
    ASSERT_EQ(
        RunProcess({"bash", std::string(ORVANTHE_SOURCE_DIR) + "/tests/audio/sound_server_run.sh",
                    ORVANTHE_PROGRAM, dir.Path(), load}),
        0);
    EXPECT_EQ(testsupport::ReadText(dir.File("status")), "0\n");
    // The show said nothing: its music played.
    EXPECT_EQ(testsupport::ReadText(dir.File("errors.txt")).find("Orvanthe:"), std::string::npos)
        << testsupport::ReadText(dir.File("errors.txt"));

    const Bytes track = audiotest::Oggdec("data/fuck.ogg");
    const Bytes recording = audiotest::ReadBytes(dir.File("recording.raw"));
    const std::size_t exitBytes = std::stoul(testsupport::ReadText(dir.File("exit_bytes")));
    ASSERT_LT(FirstSound(track), track.size());
    ASSERT_LT(FirstSound(recording), recording.size());
    ASSERT_GE(FirstSound(recording), FirstSound(track));
    const std::size_t start = FirstSound(recording) - FirstSound(track);
    ASSERT_EQ(start % 4, 0u);
    ASSERT_LT(start, exitBytes);

    // As much of the track as the recording holds unchanged from its start, then only silence:
    // a gap, a skip or a repeat anywhere would leave music after the first difference.
    const std::size_t room = std::min(track.size(), recording.size() - start);
    const auto differ = std::mismatch(track.begin(), track.begin() + static_cast<long>(room),
                                      recording.begin() + static_cast<long>(start));
    const std::size_t heard = static_cast<std::size_t>(differ.first - track.begin());
    const auto after = recording.begin() + static_cast<long>(start + heard);
    EXPECT_EQ(std::count(after, recording.end(), 0), recording.end() - after)
        << "music again after " << heard / kBytesPerSecond << " s of the track";

    // Up to the show's end: what the clock says had played when the program exited, less what
    // the server still held then.
    const std::size_t due = std::min(track.size(), exitBytes - start);
    const double missing =
        (static_cast<double>(due) - static_cast<double>(heard)) / kBytesPerSecond;
    const double held = std::stod(testsupport::ReadText(dir.File("held_usec"))) / 1e6;
    std::printf(
        "%s machine: %.3f s of the track bit-exact, %.3f s short of the show's end; the "
        "server held %.3f s of the stream before the exit\n",
        load.empty() ? "quiet" : "busy", heard / kBytesPerSecond, missing, held);
    RecordProperty("heard_seconds", std::to_string(heard / kBytesPerSecond));
    RecordProperty("server_held_seconds", std::to_string(held));
    EXPECT_LE(missing, kMaxHeldSeconds);
}

INSTANTIATE_TEST_SUITE_P(Load, SoundServerTest, ::testing::Values("", "busy"),
                         [](const auto& run) { return *run.param ? "Busy" : "Quiet"; });

}  // namespace
