// The click-track show: clicks at the pulses, flat pictures.
#include "clicks.h"

#include <cmath>

#include "app/media.h"
#include "track.h"

namespace media {

namespace {

constexpr double kClickSeconds = 0.020;
constexpr double kClickHz = 1000.0;
constexpr float kClickLevel = 0.6f;
constexpr int kPictureSide = 64;

// The result holds 64 * 64 * 4 = 16384 bytes, row order being irrelevant as each pixel is the
// same.
Picture Flat(const char* file, uint8_t r, uint8_t g, uint8_t b) {
    Picture picture{file, kPictureSide, kPictureSide, {}};
    for (int i = 0; i < kPictureSide * kPictureSide; ++i) {
        picture.rgba.insert(picture.rgba.end(), {r, g, b, 255});
    }
    return picture;
}

}  // namespace

// Beats are counted in eights from beat 0 and come out in rising order. Those whose BeatTime is
// negative are dropped, as they have no sample in the track.
std::vector<int> PulseBeats() {
    std::vector<int> beats;
    for (int k = 0; k < kFinaleBeat; ++k) {
        const int step = k % 8;
        const bool isBreak = k >= kBreakBeat && k < kRepriseBeat;
        // Outside the break, the eight starting at beat 8 gives 8, 9 and 10; inside it, an eight
        // gives only its second and third beats.
        const bool pulse = isBreak ? step == 1 || step == 2 : step <= 2;
        if (pulse && BeatTime(k) >= 0.0) beats.push_back(k);
    }
    return beats;
}

Stereo ComposeClicks() {
    Stereo track(static_cast<size_t>(kTrackSeconds * kRate));
    const auto length = static_cast<size_t>(kClickSeconds * kRate);
    for (int k : PulseBeats()) {
        // The click starts on the sample at or after the beat, at full level at once.
        const auto first = static_cast<size_t>(std::ceil(BeatTime(k) * kRate));
        // The second bound cuts off a click that would run past the end of the track.
        for (size_t i = 0; i < length && first + i < track.frames(); ++i) {
            // The phase restarts at 0 for each click, so the cosine begins at its peak of 0.6 and
            // the onset is sharp. A click holds 0.020 * 1000 = 20 full waves.
            const double phase = 2.0 * kPi * kClickHz * static_cast<double>(i) / kRate;
            const auto value = static_cast<float>(kClickLevel * std::cos(phase));
            track.left[first + i] = value;
            track.right[first + i] = value;
        }
    }
    return track;
}

std::vector<Picture> FlatPictures() {
    using show_media::FileName;
    // Only the pulse may be red: a probe that counts red pixels then measures its width without
    // the other pictures adding to it.
    return {Flat(FileName(show_media::kPulse.path), 255, 0, 0),
            Flat(FileName(show_media::kBanner.path), 0, 0, 255),
            Flat(FileName(show_media::kBlock.path), 0, 0, 255),
            Flat(FileName(show_media::kLogo.path), 0, 0, 255)};
}

}  // namespace media
