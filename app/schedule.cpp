// The show is cut into periods of 224 units and beats of 28: the pulse grows from nothing to
// full size once a beat. Exact phase boundaries draw nothing, which is why a frame at phase 0,
// 28 (in the break) or 84 is empty.
#include "app/schedule.h"

#include <cmath>

namespace {

constexpr double period = 224.0;
constexpr double beat = 28.0;

enum class Slot { pulse = 1, banner = 2, block = 3, logo = 4, backdrop = 1024 };

// A centred quad, its size formed in double and every value rounded once to float.
ScheduledQuad Centred(Slot slot, double width, double height, int viewWidth, int viewHeight) {
    const int halfWidth = viewWidth / 2, halfHeight = viewHeight / 2;
    return ScheduledQuad{static_cast<int>(slot),
                         static_cast<float>(halfWidth - width / 2.0),
                         static_cast<float>(halfHeight - height / 2.0),
                         static_cast<float>(width),
                         static_cast<float>(height),
                         true};
}

// Opening and reprise draw the pulse, then the banner; the break puts the block first.
int PeriodQuad(float phase, bool isBreak, double scale, int viewWidth, int viewHeight,
               ScheduledQuad out[2]) {
    const float beats = static_cast<float>(phase / beat);
    const float pulse = static_cast<float>(beats - std::trunc(beats));
    const double pulseStart = isBreak ? beat : 0.0;
    if (isBreak && phase > 0.0f && phase < beat) {
        out[0] = Centred(Slot::block, 1000.0 * scale, 1000.0 * scale, viewWidth, viewHeight);
        return 1;
    }
    if (phase > pulseStart && phase < 3 * beat) {
        out[0] = Centred(Slot::pulse, 900.0 * scale * pulse, 250.0 * scale * pulse, viewWidth,
                         viewHeight);
        return 1;
    }
    if (phase > 3 * beat && phase < period) {
        out[0] = Centred(Slot::banner, 1800.0 * scale, 300.0 * scale, viewWidth, viewHeight);
        return 1;
    }
    return 0;
}

}  // namespace

int ScheduleFrame(float t, int viewWidth, int viewHeight, float screenScale, ScheduledQuad out[2]) {
    const double scale = screenScale;
    const double periods = std::trunc(static_cast<double>(t) / period);
    const float phase = static_cast<float>(t - period * periods);

    const bool finale = t >= 2016.0f || t == 1344.0f || t == 1792.0f;
    if (finale) {
        out[0] = ScheduledQuad{
            static_cast<int>(Slot::backdrop), 0.0f, 0.0f, static_cast<float>(viewWidth),
            static_cast<float>(viewHeight),   false};
        out[1] = Centred(Slot::logo, 500.0 * scale, 500.0 * scale, viewWidth, viewHeight);
        return 2;
    }
    const bool opening = t >= 0.0f && t < 1344.0f;
    const bool isBreak = t > 1344.0f && t < 1792.0f;
    const bool reprise = t > 1792.0f && t < 2016.0f;
    if (!opening && !isBreak && !reprise) return 0;
    return PeriodQuad(phase, isBreak, scale, viewWidth, viewHeight, out);
}
