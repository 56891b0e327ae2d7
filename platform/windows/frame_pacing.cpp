// Frames held apart by most of a refresh when Present did not wait for one. The shortest gap is
// three quarters of the display's refresh period: a device that waits for the vertical blank
// leaves a whole period between its returns and is never held, even when the mode reports its
// rate rounded (59 for 59.94 Hz), and one that does not wait is held to about 80 frames a second
// at 60 Hz instead of running as fast as the processors let it.
#include "platform/host.h"
#include "platform/win32.h"

namespace platform {

namespace {

constexpr double kShortestGap = 0.75;

double RefreshSeconds() {
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    DWORD hertz = 0;
    if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode))
        hertz = mode.dmDisplayFrequency;
    // 0 and 1 stand for the hardware's default rate.
    return 1.0 / (hertz > 1 ? static_cast<double>(hertz) : 60.0);
}

double Seconds() {
    static const double countsPerSecond = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / countsPerSecond;
}

}  // namespace

void PaceFrame() {
    static const double shortest = kShortestGap * RefreshSeconds();
    static double last = -1.0;
    if (last >= 0.0) {
        const double early = shortest - (Seconds() - last);
        if (early >= 0.001) Sleep(static_cast<DWORD>(early * 1000.0));
    }
    last = Seconds();
}

}  // namespace platform
