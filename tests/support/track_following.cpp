#include "tests/support/track_following.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace testsupport {
namespace {

// Frames compared to find where the sound went on after a departure: enough to tell one place
// of the music from another, short enough to fit between two gaps of a struggling server.
constexpr long kProbeFrames = 256;
// How far from where the track should go on it is looked for: past one ring of the player's
// buffer (28224 frames) either way, so that a lap of old contents is recognised as a repeat.
constexpr long kSearchFrames = 40000;
constexpr std::size_t kListed = 8;

struct Frames {
    const Pcm& pcm;
    long count() const { return static_cast<long>(pcm.size() / 4); }
    int Sample(long frame, int channel) const {
        const std::size_t at =
            static_cast<std::size_t>(frame) * 4 + static_cast<std::size_t>(channel) * 2;
        return static_cast<std::int16_t>(pcm[at] | pcm[at + 1] << 8);
    }
    bool Zero(long frame) const { return Sample(frame, 0) == 0 && Sample(frame, 1) == 0; }
};

bool Close(const Frames& a, long i, const Frames& b, long j, int tolerance) {
    return std::abs(a.Sample(i, 0) - b.Sample(j, 0)) <= tolerance &&
           std::abs(a.Sample(i, 1) - b.Sample(j, 1)) <= tolerance;
}

bool BlockClose(const Frames& a, long i, const Frames& b, long j, long length, int tolerance) {
    for (long k = 0; k < length; ++k) {
        if (!Close(a, i + k, b, j + k, tolerance)) return false;
    }
    return true;
}

// Frames of the recording from `at` up to its next silent frame, at most kProbeFrames: sound
// between two gaps may be shorter than a probe.
long SoundFrom(const Frames& recorded, long at) {
    long length = 0;
    while (length < kProbeFrames && at + length < recorded.count() && !recorded.Zero(at + length)) {
        ++length;
    }
    return length;
}

// Where near `expected` the recording's `length` frames from `at` lie in the track, nearest
// first; -1 when nowhere.
long FindNear(const Frames& recorded, long at, long length, const Frames& track, long expected,
              int tolerance) {
    for (long shift = 0; shift <= kSearchFrames; ++shift) {
        for (const long candidate : {expected + shift, expected - shift}) {
            if (candidate >= 0 && candidate + length <= track.count() &&
                BlockClose(recorded, at, track, candidate, length, tolerance)) {
                return candidate;
            }
            if (shift == 0) break;
        }
    }
    return -1;
}

long FirstSound(const Frames& pcm) {
    for (long frame = 0; frame < pcm.count(); ++frame) {
        if (!pcm.Zero(frame)) return frame;
    }
    return -1;
}

const char* Name(TrackDeparture::Kind kind) {
    switch (kind) {
        case TrackDeparture::kGap:
            return "gap";
        case TrackDeparture::kSkip:
            return "skip";
        case TrackDeparture::kRepeat:
            return "repeat";
        default:
            return "not the track";
    }
}

}  // namespace

TrackFollowing FollowTrack(const Pcm& recordedPcm, const Pcm& trackPcm, int tolerance,
                           long mixerPeriod) {
    const Frames recorded{recordedPcm}, track{trackPcm};
    TrackFollowing result;
    const long recordedStart = FirstSound(recorded), trackStart = FirstSound(track);
    if (recordedStart < 0 || trackStart < 0) return result;
    result.firstFrame = recordedStart - trackStart;
    long r = recordedStart, p = trackStart;
    long settled = r;  // frames of the recording before this one are accounted for
    auto depart = [&](TrackDeparture::Kind kind, long at, long silent, long shift, bool ours) {
        result.departures.push_back({kind, at, p, silent, shift, ours});
    };
    while (r < recorded.count() && p < track.count()) {
        while (r < recorded.count() && p < track.count() &&
               Close(recorded, r, track, p, tolerance)) {
            ++r, ++p, ++result.heard;
        }
        result.trackEnd = p;
        result.lastFrame = r;
        if (r >= recorded.count() || p >= track.count()) break;
        // Zeros just before the difference may have passed for quiet samples of the track.
        long before = 0;
        while (r - before > settled && recorded.Zero(r - before - 1)) ++before;
        long next = r;
        while (next < recorded.count() && recorded.Zero(next)) ++next;
        if (next >= recorded.count()) break;  // silence to the end: the show was over
        const long length = SoundFrom(recorded, next);
        const long found = FindNear(recorded, next, length, track, p, tolerance);
        const long silent = next - r + before;
        if (found < 0) {
            // Not the track near its place: taken as having replaced it there.
            depart(TrackDeparture::kForeign, next, silent, length, true);
            result.foreignFrames += length;
            r = next + length;
            p += length;
            settled = r;
            continue;
        }
        // Where the track would have gone on had the zeros before the difference been silence.
        const long resumed = std::clamp(found, p - before, p);
        const long shift = found - resumed;
        if (shift == 0) {
            depart(TrackDeparture::kGap, next, silent, 0, false);
            ++result.gaps;
            result.gapFrames += silent - (p - found);
        } else {
            const bool ours = std::abs(shift) > mixerPeriod;
            depart(shift > 0 ? TrackDeparture::kSkip : TrackDeparture::kRepeat, next, silent, shift,
                   ours);
            if (!ours) {
                ++result.slips;
                result.slipFrames += std::abs(shift);
                result.gapFrames += silent;
            } else if (shift > 0) {
                result.skippedFrames += shift;
            } else {
                result.repeatedFrames -= shift;
            }
        }
        r = next;
        p = found;
        settled = r;
    }
    return result;
}

long TrackFollowing::LapsPlayedAgain(long ringFrames) const {
    if (Ours() == 0 || Ours() != repeatedFrames) return 0;
    for (const TrackDeparture& d : departures) {
        if (d.ours && d.shift % ringFrames != 0) return 0;
    }
    return repeatedFrames / ringFrames;
}

std::string TrackFollowing::Describe() const {
    std::ostringstream text;
    text << heard << " frames of the track heard in order; the host's: " << gaps << " gaps, "
         << gapFrames << " frames of silence in all, " << slips << " slips of " << slipFrames
         << " frames; the player's: " << skippedFrames << " frames skipped, " << repeatedFrames
         << " repeated, " << foreignFrames << " not the track";
    // The player's departures first: they are what fails a check.
    std::vector<TrackDeparture> listed = departures;
    std::stable_partition(listed.begin(), listed.end(),
                          [](const TrackDeparture& d) { return d.ours; });
    for (std::size_t k = 0; k < listed.size() && k < kListed; ++k) {
        const TrackDeparture& d = listed[k];
        text << "\n  " << (d.ours ? "player's " : "host's ") << Name(d.kind) << " at frame " << d.at
             << " of the recording (track frame " << d.track << "): " << d.silent
             << " frames of silence, shift " << d.shift;
    }
    if (listed.size() > kListed) text << "\n  ... " << listed.size() - kListed << " more";
    return text.str();
}

}  // namespace testsupport
