// What the Windows build promises in platform/host.h, on the system's own files: media files
// open only when they are files on disk, and anything else is refused at once with a reason; a
// frame loop whose presents do not wait is held apart by most of a refresh.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host.h"
#include "platform/win32.h"

namespace {

TEST(OpenMediaFileTest, ReadsARegularFileInBinary) {
    const char* path = "host-test-media.bin";
    std::FILE* out = std::fopen(path, "wb");
    ASSERT_NE(out, nullptr);
    const char bytes[] =
        "a\r\nb\x1a"
        "c";  // a text-mode read would change or stop at these
    std::fwrite(bytes, 1, sizeof bytes, out);
    std::fclose(out);

    const char* reason = "unset";
    std::FILE* in = platform::OpenMediaFile(path, &reason);
    ASSERT_NE(in, nullptr) << reason;
    char back[sizeof bytes] = {};
    EXPECT_EQ(std::fread(back, 1, sizeof back, in), sizeof bytes);
    EXPECT_EQ(std::memcmp(back, bytes, sizeof bytes), 0);
    std::fclose(in);
    std::remove(path);
}

TEST(OpenMediaFileTest, RefusesWhatIsNotAFileOnDisk) {
    struct Case {
        const char* path;
        const char* reason;
    } cases[] = {
        {"no-such-file.png", "no such file"},
        {"no-such-folder/file.png", "no such file"},
        {".", "a directory, not a file"},
        {"NUL", "not a regular file"},  // a device
        {"CONIN$", nullptr},            // the console, or no console: refused either way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const char* reason = nullptr;
        std::FILE* file = platform::OpenMediaFile(c.path, &reason);
        EXPECT_EQ(file, nullptr);
        if (file) std::fclose(file);
        ASSERT_NE(reason, nullptr);
        if (c.reason) {
            EXPECT_STREQ(reason, c.reason);
        }
    }
    const char* reason = nullptr;
    EXPECT_EQ(platform::OpenMediaFile(nullptr, &reason), nullptr);
    EXPECT_STREQ(reason, "no file name");
}

double Seconds() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

TEST(PaceFrameTest, HoldsPresentsThatDoNotWaitToThreeQuartersOfARefresh) {
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    const DWORD hertz =
        EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) ? mode.dmDisplayFrequency : 0;
    const double refresh = 1.0 / (hertz > 1 ? static_cast<double>(hertz) : 60.0);
    // Each wait is a whole number of milliseconds, so a gap may fall short of its three
    // quarters by under one. Only the lower bound is checked: a busy machine makes gaps longer.
    constexpr int kGaps = 20;
    platform::PaceFrame();
    const double start = Seconds();
    for (int i = 0; i < kGaps; ++i) platform::PaceFrame();
    EXPECT_GE(Seconds() - start, kGaps * (0.75 * refresh - 0.001)) << hertz << " Hz";
}

}  // namespace
