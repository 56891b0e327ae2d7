// The reading of the real program's recordings (tests/support/track_following.h): which
// departures from the track a recording shows, and whose they are.
#include "tests/support/track_following.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using testsupport::FollowTrack;
using testsupport::Pcm;
using testsupport::TrackFollowing;

// This silent lead lets a test check that silence belonging to the track is told apart from what
// was really heard. `Track` leaves these frames at zero, and the last test takes them off the
// expected `heard`.
constexpr long kLeadFrames = 1000;    // the track opens with silence, as the show's does
// Two laps are 56448 frames. A lap repeated from frame 30000 ends at 58224, so 11776 frames of the
// track still follow it.
constexpr long kTrackFrames = 70000;  // longer than two laps of the player's ring
// The sizes nest: a ring is eight blocks of 3528 frames, and a block is eight periods of 441.
constexpr long kRingFrames = 28224;
constexpr long kBlockFrames = 3528;
constexpr long kPeriod = 441;

using Frames = std::vector<std::int16_t>;  // interleaved stereo

// After the lead the track is noise from a linear congruential generator with a fixed seed, so
// each run gets the same samples. Noise doesn't repeat itself as a tone would, so a stretch of
// recording points to one place in the track.
Frames Track() {
    Frames frames(static_cast<std::size_t>(kTrackFrames) * 2, 0);
    std::uint32_t state = 12345;
    for (std::size_t k = static_cast<std::size_t>(kLeadFrames) * 2; k < frames.size(); ++k) {
        state = state * 1664525u + 1013904223u;
        // The shift keeps the top 15 bits, 0 to 32767, and the subtraction centres them on -16384
        // to 16383, which fits in 16 bits.
        frames[k] = static_cast<std::int16_t>(static_cast<int>(state >> 17) - 16384);
    }
    return frames;
}

// Frames [from, to) of `source`.
Frames Part(const Frames& source, long from, long to) {
    // A frame is two samples, hence the doubling. Nothing is checked here: the caller must keep 0
    // <= from <= to <= the frames in `source`.
    return Frames(source.begin() + from * 2, source.begin() + to * 2);
}

Frames Joined(const std::vector<Frames>& parts) {
    Frames all;
    for (const Frames& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Frames Silence(long frames) {
    return Frames(static_cast<std::size_t>(frames) * 2, 0);
}

Pcm Bytes(const Frames& frames) {
    Pcm pcm;
    for (const std::int16_t sample : frames) {
        // Going through the unsigned type keeps the sign out of the shift. The low byte goes
        // first: -2 is 0xFFFE and becomes FE, FF.
        const auto bits = static_cast<std::uint16_t>(sample);
        pcm.push_back(static_cast<std::uint8_t>(bits & 0xFF));
        pcm.push_back(static_cast<std::uint8_t>(bits >> 8));
    }
    return pcm;
}

// One doctored recording and the counts expected from it. The cases are filled by position, so the
// six numbers ending each one are tolerance, gaps, slips, skipped, repeated and foreign, in that
// order.
struct Case {
    const char* name;
    std::function<Frames(const Frames&)> record;  // what the recording holds of the track
    int tolerance;
    long gaps, slips;                 // the host's departures
    long skipped, repeated, foreign;  // the player's, in frames
};

// Each case cuts, repeats or alters the track near frame 30000 and states who is to blame. Small
// losses, with or without silence, are slips of the host, while a whole missing block counts
// against the player in frames.
TEST(TrackFollowingTest, TellsTheHostsDeparturesFromThePlayers) {
    const Frames track = Track();
    const long at = 30000;
    const Case cases[] = {
        {"the track as it is, after the recorder's own silence",
         [](const Frames& t) {
             return Joined({Silence(5000), t});
         },
         0, 0, 0, 0, 0, 0},
        {"silence a waiting server played",
         [&](const Frames& t) {
             // All of the track is still there, only later, so this is a gap and nothing is
             // skipped.
             return Joined({Part(t, 0, at), Silence(777), Part(t, at, kTrackFrames)});
         },
         0, 1, 0, 0, 0, 0},
        {"a part of a mixer's period lost at a wait",
         [&](const Frames& t) {
             // Here 220 silent frames stand where 150 frames of the track were lost. The loss is
             // under one 441-frame period, so one slip is expected, with no gap and no skipped
             // frames.
             return Joined({Part(t, 0, at), Silence(220), Part(t, at + 150, kTrackFrames)});
         },
         0, 0, 1, 0, 0, 0},
        {"a few frames the mixer lost with no wait",
         [&](const Frames& t) {
             return Joined({Part(t, 0, at), Part(t, at + 5, kTrackFrames)});
         },
         0, 0, 1, 0, 0, 0},
        {"a block skipped",
         [&](const Frames& t) {
             // The cut is as clean as in the case before, but 3528 frames long instead of 5, which
             // makes it the player's skip and not a slip.
             return Joined({Part(t, 0, at), Part(t, at + kBlockFrames, kTrackFrames)});
         },
         0, 0, 0, kBlockFrames, 0, 0},
        {"a lap of the ring played again",
         [&](const Frames& t) {
             return Joined({Part(t, 0, at + kRingFrames), Part(t, at, kTrackFrames)});
         },
         0, 0, 0, 0, kRingFrames, 0},
        {"two blocks swapped",
         [&](const Frames& t) {
             // Played in the order first, third, second, fourth part. The jump from 30000 to 33528
             // skips a block, the return from 37056 to 30000 repeats two, and the jump from 33528
             // to 37056 skips another: two blocks each way.
             return Joined({Part(t, 0, at), Part(t, at + kBlockFrames, at + 2 * kBlockFrames),
                            Part(t, at, at + kBlockFrames),
                            Part(t, at + 2 * kBlockFrames, kTrackFrames)});
         },
         0, 0, 0, 2 * kBlockFrames, 2 * kBlockFrames, 0},
        {"a stretch that is not the track",
         [&](const Frames& t) {
             // Inverting all bits turns x into -x - 1, which never equals x. The length stays the
             // same, so the track goes on in step after the 300 frames.
             Frames changed = t;
             for (long k = at * 2; k < (at + 300) * 2; ++k) {
                 changed[static_cast<std::size_t>(k)] =
                     static_cast<std::int16_t>(~changed[static_cast<std::size_t>(k)]);
             }
             return changed;
         },
         0, 0, 0, 0, 0, 300},
        {"samples one step off, within the tolerance",
         [](const Frames& t) {
             Frames off = t;
             for (std::int16_t& sample : off) {
                 // Only positive samples move, so the silent lead stays at zero and no sample is
                 // more than 1 away from the track.
                 if (sample > 0) --sample;
             }
             return off;
         },
         1, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrackFollowing following =
            FollowTrack(Bytes(c.record(track)), Bytes(track), c.tolerance, kPeriod);
        EXPECT_EQ(following.gaps, c.gaps) << following.Describe();
        EXPECT_EQ(following.slips, c.slips) << following.Describe();
        EXPECT_EQ(following.skippedFrames, c.skipped) << following.Describe();
        EXPECT_EQ(following.repeatedFrames, c.repeated) << following.Describe();
        // A stretch not found is counted in whole probes of the recording.
        if (c.foreign == 0) {
            EXPECT_EQ(following.foreignFrames, 0) << following.Describe();
        } else {
            EXPECT_GE(following.foreignFrames, c.foreign) << following.Describe();
        }
        // Every recording above ends with the track's last frame, so this shows that the track was
        // found again after the departure.
        EXPECT_EQ(following.trackEnd, kTrackFrames) << following.Describe();
    }
}

// A clean recording gives 0 and one whole lap again gives 1. A whole lap with a block skipped as
// well gives 0, and so does a repeat of only 24696 frames, seven of the ring's eight blocks.
TEST(TrackFollowingTest, CountsLapsOfTheRingPlayedAgainOnlyWhenNothingElseWentWrong) {
    const Frames track = Track();
    const long at = 30000;
    auto laps = [&](const Frames& recorded) {
        return FollowTrack(Bytes(recorded), Bytes(track), 0, kPeriod).LapsPlayedAgain(kRingFrames);
    };
    EXPECT_EQ(laps(track), 0);
    EXPECT_EQ(laps(Joined({Part(track, 0, at + kRingFrames), Part(track, at, kTrackFrames)})), 1);
    // A lap and a block skipped besides: not the sign of a player kept waiting alone.
    EXPECT_EQ(laps(Joined({Part(track, 0, at + kRingFrames), Part(track, at, at + 1000),
                           Part(track, at + 1000 + kBlockFrames, kTrackFrames)})),
              0);
    // Part of a lap again.
    EXPECT_EQ(laps(Joined({Part(track, 0, at + kRingFrames),
                           Part(track, at + kBlockFrames, kTrackFrames)})),
              0);
}

TEST(TrackFollowingTest, PlacesTheTrackAndItsEndInTheRecording) {
    const Frames track = Track();
    // The show ended before the track did; the recorder went on in silence.
    const TrackFollowing following =
        FollowTrack(Bytes(Joined({Silence(4000), Part(track, 0, 50000), Silence(9000)})),
                    Bytes(track), 0, kPeriod);
    // The track's own silent lead follows the recorder's silence, so sound begins only at frame
    // 5000. The position expected is still that of the track's frame 0.
    EXPECT_EQ(following.firstFrame, 4000);
    // One past the last frame: 4000 of silence plus 50000 of the track. The 9000 silent frames
    // after it are not counted as the player's departure.
    EXPECT_EQ(following.lastFrame, 54000);
    EXPECT_EQ(following.trackEnd, 50000);
    EXPECT_EQ(following.heard, 50000 - kLeadFrames);
    EXPECT_EQ(following.Ours(), 0);

    const TrackFollowing silent = FollowTrack(Bytes(Silence(9000)), Bytes(track), 0, kPeriod);
    // With nothing of the track found, -1 stands for no position, since 0 would be a valid one.
    EXPECT_EQ(silent.firstFrame, -1);
    EXPECT_EQ(silent.heard, 0);
}

}  // namespace
