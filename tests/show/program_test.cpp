// The real program on a virtual 1920 x 1080 X screen: its one window covers the screen without
// a border, F12 and Escape do not end it, it runs to its own end and exits 0, its screen shows
// the schedule's picture at chosen moments, and the sound it plays holds the track from 0.64 s
// on. The same checks run on the Linux program with SDL's disk audio driver and on the Windows
// program under Wine, whose sound a PulseAudio server records (ORVANTHE_PROGRAM_RUN names the
// script that runs the program; see program_run.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>

#include "tests/show/support.h"
#include "tests/support/track_following.h"

namespace showtest {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kColourTolerance = 10.0;
constexpr double kFramesPerSecond = 44100, kBytesPerSecond = 176400;
// Wine's DirectSound mixes in periods of 10 ms; one that falls behind loses or holds a part of
// one (up to 218 frames seen on a loaded machine).
constexpr long kWinePeriodFrames = 441;
// What the host may take of the show in silence, waiting for Wine's mixer: a few tenths of a
// second are usual on a busy machine, and more is waited out by recording the show once more.
// Beyond it the sound would be mostly waits, which is also what a player that kept the
// processors from the mixer would make.
constexpr double kHostSilenceAtMost = 3.0;

// When each screenshot is taken: seconds after the first frame was seen, which on a busy machine
// may be some tenths of a second after the clock started. The pulse grows once a beat (0.47 s)
// and the block of the break is shown for only 0.48 s: each is shot in a burst, so that some shot
// catches it whichever way the moment of the first frame was misjudged. Every other moment lies
// inside a stretch of over two seconds in which the screen does not change.
const std::vector<std::string> kMoments = {"4.25", "4.35",  "4.45", "4.55",  "4.65", "6.6", "26.35",
                                           "26.5", "26.65", "26.8", "26.95", "27.1", "36.6"};

// The moments of a burst: those from `from` to `to` seconds.
std::vector<std::string> Burst(double from, double to) {
    std::vector<std::string> burst;
    for (const std::string& moment : kMoments) {
        const double t = std::stod(moment);
        if (t >= from && t <= to) burst.push_back(moment);
    }
    return burst;
}

double ReadNumber(const std::string& path) {
    return std::strtod(ReadText(path).c_str(), nullptr);
}

// The recording against the track: through Wine, whose DirectSound mixes in floating point (now
// and then a sample comes out one step off) and in periods of its own; from the device's own
// stream, exact.
testsupport::TrackFollowing FollowRecording(const std::string& path) {
    return ORVANTHE_SOUND_SERVER
               ? testsupport::FollowTrack(ReadBytes(path), DecodeTrack("data/fuck.ogg"), 1,
                                          kWinePeriodFrames)
               : testsupport::FollowTrack(ReadBytes(path), DecodeTrack("data/fuck.ogg"), 0, 0);
}

// Why the recording is to be made once more, or empty: a host that kept the mixer waiting longer
// than kHostSilenceAtMost, or one that kept the player's threads from running for longer than
// its lead of half a ring, so that the device played the ring's last lap again (whole laps and
// nothing else), can only be waited out.
std::string HostsFault(const testsupport::TrackFollowing& following) {
    const long laps = following.LapsPlayedAgain(static_cast<long>(kRingBytes / 4));
    char text[160];
    if (static_cast<double>(following.gapFrames) > kHostSilenceAtMost * kFramesPerSecond) {
        std::snprintf(text, sizeof text, "the host kept the mixer waiting for %.2f s of the show",
                      static_cast<double>(following.gapFrames) / kFramesPerSecond);
        return text;
    }
    if (laps > 0) {
        std::snprintf(text, sizeof text,
                      "the host kept the player from running for over half a ring: %ld laps "
                      "of the ring played again",
                      laps);
        return text;
    }
    return "";
}

class ProgramTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        runStatus = Run();
        if (runStatus != 0) return;
        const testsupport::TrackFollowing first = FollowRecording(dir->File("audio.raw"));
        const std::string fault = HostsFault(first);
        if (!fault.empty()) {
            std::printf("%s: recording it once more\n%s\n", fault.c_str(),
                        first.Describe().c_str());
            delete dir;
            dir = new TempDir;
            runStatus = Run();
        }
    }
    static int Run() {
        std::vector<std::string> args = {
            std::string(ORVANTHE_SOURCE_DIR) + "/tests/support/xvfb.sh", "1920x1080x24", "bash",
            ORVANTHE_PROGRAM_RUN};
        const std::vector<std::string> runArgs = {ORVANTHE_PROGRAM_RUN_ARGS};
        args.insert(args.end(), runArgs.begin(), runArgs.end());
        args.push_back(ORVANTHE_PROGRAM_UNDER_TEST);
        args.push_back(dir->Path());
        args.insert(args.end(), kMoments.begin(), kMoments.end());
        return Wait(Start(args, ".", dir->File("run.out"), dir->File("run.err")));
    }
    static void TearDownTestSuite() { delete dir; }

    static Picture Shot(const std::string& moment) {
        Picture shot;
        EXPECT_TRUE(LoadPicture(dir->File("shot-" + moment + ".png"), shot))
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
    // F12 and Escape were sent as the first frame appeared; the show still ends by itself once
    // its time is up, and not long after.
    const double ran = ReadNumber(dir->File("ended")) - ReadNumber(dir->File("launched"));
    const double shown = ReadNumber(dir->File("ended")) - ReadNumber(dir->File("started"));
    EXPECT_GE(ran, kShowSeconds);
    EXPECT_LE(shown, kShowSeconds + 1.5);
}

// One of xwininfo's "Name: value" lines.
std::string Field(const std::string& text, const std::string& name) {
    const std::size_t at = text.find(name + ":");
    if (at == std::string::npos) return "?";
    std::istringstream rest(text.substr(at + name.size() + 1));
    std::string value;
    rest >> value;
    return value;
}

TEST_F(ProgramTest, OneBorderlessWindowCoversTheScreen) {
    const std::string window = ReadText(dir->File("window.txt"));
    const std::string root = ReadText(dir->File("root.txt"));
    ASSERT_FALSE(window.empty()) << "no window named Orvanthe appeared";
    EXPECT_EQ(Field(window, "Absolute upper-left X"), "0");
    EXPECT_EQ(Field(window, "Absolute upper-left Y"), "0");
    EXPECT_EQ(Field(window, "Width"), Field(root, "Width"));
    EXPECT_EQ(Field(window, "Height"), Field(root, "Height"));
    EXPECT_EQ(Field(window, "Map State"), "IsViewable");
    // Motif hints: flags, functions, decorations, ...; with the decorations flag (2) set, no
    // decorations. (SDL sets no hints on a screen without a window manager, where nothing
    // would draw a border.)
    std::smatch hints;
    if (std::regex_search(
            window, hints,
            std::regex(R"(_MOTIF_WM_HINTS\S* = (0x[0-9a-f]+), \S+, (0x[0-9a-f]+))"))) {
        EXPECT_NE(std::stoul(hints[1].str(), nullptr, 16) & 2, 0u) << hints[0];
        EXPECT_EQ(std::stoul(hints[2].str(), nullptr, 16), 0u) << hints[0];
    }
}

// The shot shows `picture` over `background` filling `quad`.
void ExpectPicture(const Picture& shot, const Quad& quad, const Picture& picture, Rgb background,
                   int columns, int rows) {
    const Box seen = DifferingBox(shot, background, 0);
    EXPECT_TRUE(Near(seen, Covered(quad), 1))
        << "saw " << Describe(seen) << ", expected " << Describe(Covered(quad));
    EXPECT_LE(WorstCellDifference(shot, quad, picture, background, columns, rows),
              kColourTolerance);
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
        ExpectPicture(shot, Centred(c.width, c.height, kWidth, kHeight), Media(c.picture),
                      c.background, c.columns, c.rows);
    }
}

TEST_F(ProgramTest, OpeningPulseIsThePictureGrowingFromTheMiddle) {
    // Shrunk to under half its size, the picture's filtering alone moves a cell's mean by several
    // levels: its colours are compared only above that.
    constexpr double kComparedWidth = 450;
    const Box banner = Covered(Centred(1800, 300, kWidth, kHeight));
    int compared = 0;
    for (const std::string& moment : Burst(4, 5)) {
        SCOPED_TRACE(moment);
        const Picture shot = Shot(moment);
        ASSERT_EQ(shot.width, kWidth);
        const Box seen = DifferingBox(shot, kBlack, 0);
        // A beat's boundary draws nothing; the banner follows the pulse.
        if (seen.Empty() || Near(seen, banner, 1)) continue;
        // Some size of the growing 900 x 250 quad, centred.
        const double width = seen.x1 - seen.x0, height = seen.y1 - seen.y0;
        EXPECT_LE(width, 902);
        EXPECT_NEAR(width / 900 * 250, height, 3);
        const Quad quad = Centred(width, width / 900 * 250, kWidth, kHeight);
        EXPECT_TRUE(Near(seen, Covered(quad), 2))
            << "saw " << Describe(seen) << ", expected " << Describe(Covered(quad));
        if (width >= kComparedWidth) {
            EXPECT_LE(WorstCellDifference(shot, quad, Media("fuck.png"), kBlack, 8, 2),
                      kColourTolerance);
            ++compared;
        }
    }
    EXPECT_GE(compared, 1) << "no shot of the burst caught the pulse above half its size";
}

TEST_F(ProgramTest, BreakOpensWithTheBlock) {
    // The burst spans the block's 0.48 s and some of the pulse after it, whichever way the
    // moment of the first frame was misjudged; at least one shot holds the block.
    const Quad block = Centred(1000, 1000, kWidth, kHeight);
    int blocks = 0;
    for (const std::string& moment : Burst(26, 28)) {
        const Picture shot = Shot(moment);
        ASSERT_EQ(shot.width, kWidth);
        if (!Near(DifferingBox(shot, kBlack, 0), Covered(block), 1)) continue;
        SCOPED_TRACE(moment);
        ExpectPicture(shot, block, Media("banhammer.png"), kBlack, 10, 10);
        ++blocks;
    }
    EXPECT_GE(blocks, 1) << "no shot of the burst shows the block";
}

TEST_F(ProgramTest, FramesMatchOurDeviceCapture) {
    // Frames that stay unchanged for a while, as the capture tool draws them through our own
    // device on its 60 fps clock: the banner, the block of the break (from whichever shot of
    // the burst holds it) and the finale.
    std::vector<std::pair<std::string, int>> frames = {{"6.6", 396}, {"36.6", 2196}};
    const Quad block = Centred(1000, 1000, kWidth, kHeight);
    for (const std::string& moment : Burst(26, 28)) {
        Picture shot;
        if (LoadPicture(dir->File("shot-" + moment + ".png"), shot) &&
            Near(DifferingBox(shot, kBlack, 0), Covered(block), 1)) {
            frames.push_back({moment, 1614});
            break;
        }
    }
    std::ostringstream list;
    for (const auto& [moment, frame] : frames) list << (list.tellp() > 0 ? "," : "") << frame;
    TempDir captured;
    const CaptureResult result = Capture(
        {"--size", "1920x1080", "--fps", "60", "--png", captured.Path(), "--frames", list.str()},
        ".", captured.File("errors.txt"));
    ASSERT_EQ(result.status, 0) << result.errors;
    for (const auto& [moment, frame] : frames) {
        SCOPED_TRACE(moment);
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05d.png", frame);
        Picture ours;
        ASSERT_TRUE(LoadPicture(captured.File(name), ours));
        const PixelDifference difference = ComparePixels(Shot(moment), ours);
        ASSERT_EQ(difference.total, static_cast<long>(kWidth) * kHeight);
        std::ostringstream text;
        text << "largest difference " << difference.largest[0] << "/" << difference.largest[1]
             << "/" << difference.largest[2] << ", " << difference.differing << " of "
             << difference.total << " pixels differ";
        const std::string summary = text.str();
        RecordProperty("frame-" + moment, summary);
        std::printf("shot at %s s against our frame %d: %s\n", moment.c_str(), frame,
                    summary.c_str());
        // Linear filtering may round a texel blend either way: a level or two, on few pixels.
        for (int c = 0; c < 3; ++c) EXPECT_LE(difference.largest[c], 2) << summary;
        EXPECT_LE(difference.differing, difference.total / 50) << summary;
    }
}

TEST_F(ProgramTest, DeviceReceivesTheTrackFromOneRingOn) {
    if (ORVANTHE_SOUND_SERVER) GTEST_SKIP() << "the sound is recorded from a sound server";
    const Bytes played = ReadBytes(dir->File("audio.raw"));
    const Bytes track = DecodeTrack("data/fuck.ogg");
    ASSERT_GT(track.size(), kRingBytes);
    const long offset = TrackOffset(played, track);
    // The track follows the ring's silence. SDL pulls periods of its own silence (1024 frames,
    // one every 23 ms) from the device's opening until the buffer plays, and a busy machine
    // makes that a few periods more; a first block put in a lap late would leave a second
    // ring of silence before the track.
    EXPECT_GE(offset, static_cast<long>(kRingBytes));
    EXPECT_LT(offset, static_cast<long>(2 * kRingBytes));
    ASSERT_GT(offset, 0);
    // The track in order up to the process's end, shortly before the track's: SDL's disk
    // output waits for nothing, so every departure from the track is the player's.
    const testsupport::TrackFollowing following = FollowRecording(dir->File("audio.raw"));
    std::printf("device stream: %s\n", following.Describe().c_str());
    EXPECT_EQ(following.firstFrame * 4, offset);
    EXPECT_GT(following.trackEnd, static_cast<long>(track.size() / 4) * 9 / 10);
    // Held to none, also when the recording was made once more (see HostsFault).
    EXPECT_EQ(following.Ours(), 0) << following.Describe();
    EXPECT_EQ(following.gapFrames, 0) << following.Describe();
}

TEST_F(ProgramTest, SoundServerPlaysTheTrackInOrder) {
    if (!ORVANTHE_SOUND_SERVER) GTEST_SKIP() << "the sound is the device's own stream";
    const Bytes track = DecodeTrack("data/fuck.ogg");
    const testsupport::TrackFollowing following = FollowRecording(dir->File("audio.raw"));
    ASSERT_GE(following.firstFrame, 0)
        << "the recording is silent\n"
        << ReadText(dir->File("run.err")) << ReadText(dir->File("errors.txt"))
        << ReadText(dir->File("recorder.txt"));
    std::printf("recording: %s\n", following.Describe().c_str());
    // The recording ran from before the launch: the track follows the ring's silence from 0.64 s
    // after the clock started, which was after the launch and before the first frame was seen;
    // Wine's mixer and the server hold the sound a little longer.
    constexpr double kHeldAtMost = 0.5;
    const double ringSeconds = kRingBytes / kBytesPerSecond;
    const double trackStart = ReadNumber(dir->File("recording-started")) +
                              static_cast<double>(following.firstFrame) / kFramesPerSecond;
    EXPECT_GE(trackStart, ReadNumber(dir->File("launched")) + ringSeconds);
    EXPECT_LE(trackStart, ReadNumber(dir->File("started")) + ringSeconds + kHeldAtMost);
    std::printf("the track began %.3f s after the launch, %.3f s after the first frame was seen\n",
                trackStart - ReadNumber(dir->File("launched")),
                trackStart - ReadNumber(dir->File("started")));
    // The track in order up to the show's end, where the process stops it: nothing of it lost,
    // repeated or out of place by the player. Where the server or Wine's mixer fell behind, it
    // played silence or slipped within a period of its own and went on.
    const long trackFrames = static_cast<long>(track.size() / 4);
    EXPECT_GT(following.lastFrame - following.firstFrame, trackFrames * 9 / 10)
        << following.Describe();
    EXPECT_EQ(following.Ours(), 0) << following.Describe();
    EXPECT_LE(static_cast<double>(following.gapFrames), kHostSilenceAtMost * kFramesPerSecond)
        << "the host kept the sound waiting twice over\n"
        << following.Describe();
}

}  // namespace
}  // namespace showtest
