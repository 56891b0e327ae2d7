// How a recording of the real program's sound follows the track it plays (both interleaved
// 16-bit stereo), told apart by who made each departure from it. A sound server or Wine's mixer
// that falls behind plays silence and then goes on where the track stopped, or slips by a part
// of one of its own periods: the host's doing, to be waited out. The player writes whole blocks
// of 3528 frames in order into fixed places of its ring, so what it gets wrong moves the track by
// a block or more (a lap of the ring played again, a block in the wrong place) or changes it:
// the track's content skipped or repeated by more than a mixer's period, or not found at all, is
// the player's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using Pcm = std::vector<std::uint8_t>;

struct TrackDeparture {
    enum Kind { kGap, kSkip, kRepeat, kForeign };
    Kind kind;
    long at;      // frame of the recording where the sound went on (or was not the track)
    long track;   // frame of the track it went on from
    long silent;  // frames of silence before it that did not advance the track
    long shift;   // frames of the track skipped (> 0) or played again (< 0); kForeign: frames
    bool ours;    // the player's doing rather than the host's
};

struct TrackFollowing {
    long firstFrame = -1;  // frame of the recording at which the track (its silence too) begins
    long lastFrame = -1;   // frame of the recording after the last one of the track heard
    long heard = 0;        // frames of the track heard in order
    long trackEnd = 0;     // the frame of the track after the last one heard
    // The host's: silence after which the track went on where it stopped, and slips of the
    // track by a mixer's period at most (frames skipped and repeated, in all).
    long gaps = 0, gapFrames = 0, slips = 0, slipFrames = 0;
    // The player's: the track skipped or repeated by more than that, or not found.
    long skippedFrames = 0, repeatedFrames = 0, foreignFrames = 0;
    std::vector<TrackDeparture> departures;

    long Ours() const { return skippedFrames + repeatedFrames + foreignFrames; }
    // When the player's only departures are whole laps of a ring of `ringFrames` played again
    // (what a device does when the player's threads are kept from running for longer than
    // their lead), how many; otherwise 0.
    long LapsPlayedAgain(long ringFrames) const;
    std::string Describe() const;  // the counts and the first departures, on a few lines
};

// Follows `recorded` against `track` frame by frame, each sample within `tolerance`; the track
// moved by up to `mixerPeriod` frames is the host's.
TrackFollowing FollowTrack(const Pcm& recorded, const Pcm& track, int tolerance, long mixerPeriod);

}  // namespace testsupport
