// The real program through a real sound server (a private PulseAudio with a null sink, its
// monitor recorded by parec): the recording holds the track bit-exact and in order from its
// first sample up to the show's end, less what the server still held when the program exited,
// and nothing after. Where the server ran dry it played silence and went on: that is the host's
// doing, and only told. Once on a quiet machine and once with every other core kept busy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/timeline.h"
#include "audio/sound.h"
#include "tests/support/run_process.h"
#include "tests/support/track_following.h"
#include "tests/support/tracks.h"

namespace {

using testsupport::RunProcess;

using audiotest::Bytes;

constexpr double kBytesPerSecond = 44100.0 * 4;
// What of the track may still be on its way to the sink when the show ends, and goes with the
// process: the server's buffer (a quarter of a second) and one of SDL's periods.
constexpr double kMaxHeldSeconds = 0.5;
// A server that ran dry may lose a little of the stream as it comes back (631 frames seen after
// half a second of silence on a loaded machine, as it rewinds its sink): less than one of SDL's
// periods (1024 frames). The device hands SDL whole periods, and the player whole blocks, so
// what they lose would be a whole one or more.
constexpr long kServerSlipFrames = 1023;
// Silence the server may play while the machine keeps SDL's thread from it, in all; more is
// waited out by recording the show once more.
constexpr double kHostSilenceAtMost = 3.0;

int RunShow(const audiotest::TempDir& dir, const std::string& load) {
    return RunProcess({"bash",
                       std::string(ORVANTHE_SOURCE_DIR) + "/tests/audio/sound_server_run.sh",
                       ORVANTHE_PROGRAM, dir.Path(), load});
}

testsupport::TrackFollowing Follow(const audiotest::TempDir& dir, const Bytes& track) {
    return testsupport::FollowTrack(audiotest::ReadBytes(dir.File("recording.raw")), track, 0,
                                    kServerSlipFrames);
}

double Seconds(long frames) {
    return static_cast<double>(frames) / (kBytesPerSecond / 4);
}

class SoundServerTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SoundServerTest, RecordingHoldsTheTrackUpToTheShowsEnd) {
    const std::string load = GetParam();
    const Bytes track = audiotest::Oggdec("data/fuck.ogg");
    auto dir = std::make_unique<audiotest::TempDir>();
    ASSERT_EQ(RunShow(*dir, load), 0);
    testsupport::TrackFollowing following = Follow(*dir, track);
    // A host that kept the server waiting that long, or the player's threads from running for
    // longer than their lead of half a ring (the device then plays the ring's last lap again,
    // and nothing else goes wrong), can only be waited out.
    const long laps = following.LapsPlayedAgain(static_cast<long>(kRingFrames));
    if (Seconds(following.gapFrames) > kHostSilenceAtMost || laps > 0) {
        std::printf(
            "the host kept the server waiting for %.2f s of the show and the player from "
            "running while %ld laps of the ring played again: recording it once more\n%s\n",
            Seconds(following.gapFrames), laps, following.Describe().c_str());
        dir = std::make_unique<audiotest::TempDir>();
        ASSERT_EQ(RunShow(*dir, load), 0);
        following = Follow(*dir, track);
    }
    EXPECT_EQ(testsupport::ReadText(dir->File("status")), "0\n");
    // The show said nothing: its music played.
    EXPECT_EQ(testsupport::ReadText(dir->File("errors.txt")).find("Orvanthe:"), std::string::npos)
        << testsupport::ReadText(dir->File("errors.txt"));

    const Bytes recording = audiotest::ReadBytes(dir->File("recording.raw"));
    const long exitFrames = std::stol(testsupport::ReadText(dir->File("exit_bytes"))) / 4;
    ASSERT_GE(following.firstFrame, 0) << "the recording is silent";
    ASSERT_LT(following.firstFrame, exitFrames);
    // What the recording went on with after the last of the track heard, to the exit.
    const double beforeExit = Seconds(exitFrames - following.lastFrame);
    // The track bit-exact and in order, also when the show was recorded once more; then only
    // silence.
    EXPECT_EQ(following.Ours(), 0) << following.Describe();
    const auto after = recording.begin() + following.lastFrame * 4;
    EXPECT_EQ(std::count(after, recording.end(), 0), recording.end() - after)
        << "music again after " << Seconds(following.trackEnd) << " s of the track";
    EXPECT_LE(Seconds(following.gapFrames), kHostSilenceAtMost)
        << "the host kept the server waiting twice over\n"
        << following.Describe();

    // Up to the show's end: the track is due from its start for the show's length less the
    // ring's silence it opens with, and all of it is heard but what the server still held at
    // the end (its waits come on top, as the show's clock does not wait for them). Measured on
    // the track, not against the moment the process was seen to exit, which a busy machine
    // puts some tenths later.
    const double due = std::min(Seconds(static_cast<long>(track.size() / 4)),
                                timelineEnd * 0.017 - Seconds(kRingFrames));
    const double missing = due - Seconds(following.trackEnd) - Seconds(following.gapFrames);
    const double held = std::stod(testsupport::ReadText(dir->File("held_usec"))) / 1e6;
    std::printf(
        "%s machine: %.3f s of the track bit-exact, %.3f s short of the show's end; the "
        "server held %.3f s of the stream before the exit, which came %.3f s after the track's "
        "last frame was recorded\n%s\n",
        load.empty() ? "quiet" : "busy", Seconds(following.trackEnd), missing, held, beforeExit,
        following.Describe().c_str());
    RecordProperty("heard_seconds", std::to_string(Seconds(following.trackEnd)));
    RecordProperty("server_held_seconds", std::to_string(held));
    EXPECT_LE(missing, kMaxHeldSeconds);
}

INSTANTIATE_TEST_SUITE_P(Load, SoundServerTest, ::testing::Values("", "busy"),
                         [](const auto& run) { return *run.param ? "Busy" : "Quiet"; });

}  // namespace
