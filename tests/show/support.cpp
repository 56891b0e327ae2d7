/*
 * Runs programs as child processes and measures what they leave behind. Start forks and redirects,
 * Wait turns the ending into one number, and the capture functions chain the two before reading
 * the frame count from the tool's error text. The picture helpers turn a scheduled Quad into the
 * Box it should cover, find the Box a frame really shows and compare colours cell by cell, while
 * the sound helpers reduce Ogg and WAV files to bytes that can be lined up. FrameTimes replaces
 * the shared performance counter while it runs, so nothing else may use the clock then.
 */
#include "tests/show/support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <vorbis/vorbisfile.h>

#include "app/clock.h"
#include "app/media.h"
#include "platform/win32/performance_counter.h"

namespace showtest {

void CopyMedia(const std::string& dir) {
    std::filesystem::create_directories(dir + "/" + show_media::kDirectory);
    for (const char* path : show_media::AllFiles()) {
        std::filesystem::copy_file(path, dir + "/" + path,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

pid_t Start(const std::vector<std::string>& args, const std::string& cwd,
            const std::string& outPath, const std::string& errPath,
            const std::vector<std::string>& env) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Both files are opened before chdir, so relative outPath and errPath are resolved against the
    // caller's directory, where FinishCapture later reads them.
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(cwd.c_str()) != 0) {
        // Leaves with _exit, so the child neither flushes stdio buffers copied from the parent nor
        // runs its exit handlers. Status 126 marks failed set-up and 127 a failed exec.
        _exit(126);
    }
    for (const std::string& entry : env) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos) {
            unsetenv(entry.c_str());
        } else {
            setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
    }
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    // execvp finds the end of the arguments by this null pointer. The char pointers borrow from
    // args, which must therefore hold at least the program name.
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

int Wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal handled by the parent can interrupt the wait, which is then repeated; other
        // failures give -1.
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Without WUNTRACED, waitpid reports just ended children, so one that did not exit was killed
    // by a signal: signal 9 gives 137.
    return 128 + WTERMSIG(status);
}

std::string CaptureTool() {
    return ORVANTHE_CAPTURE_TOOL;
}

pid_t StartCapture(const std::vector<std::string>& args, const std::string& cwd,
                   const std::string& errPath) {
    std::vector<std::string> all{CaptureTool()};
    all.insert(all.end(), args.begin(), args.end());
    return Start(all, cwd, "/dev/null", errPath);
}

CaptureResult FinishCapture(pid_t pid, const std::string& errPath) {
    // Braced initializers run from left to right, so the child has ended and its error file is
    // complete before ReadText opens it.
    CaptureResult result{Wait(pid), ReadText(errPath), -1};
    // Its last words: "orvanthe-capture: N frames of WxH at F fps".
    const std::string summary = "orvanthe-capture: ";
    // Searching from the end skips earlier messages with the same prefix. "orvanthe-capture: 2285
    // frames of 1920x1080 at 60 fps" gives 2285, while a message with no number, or with other
    // words after it, leaves frames at -1.
    const std::size_t at = result.errors.rfind(summary);
    if (at != std::string::npos) {
        const char* number = result.errors.c_str() + at + summary.size();
        char* end = nullptr;
        const long frames = std::strtol(number, &end, 10);
        if (end != number && std::strncmp(end, " frames of", 10) == 0) {
            result.frames = static_cast<int>(frames);
        }
    }
    return result;
}

CaptureResult Capture(const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& errPath) {
    return FinishCapture(StartCapture(args, cwd, errPath), errPath);
}

std::vector<float> FrameTimes(int fps, int count) {
    // The capture tool's clock: one frame of show time per reading of the counter.
    platform::SteppingCounter counter(fps * 1000, 1000);
    // Installed before ClockStart, so the clock's start and its later readings come from the same
    // counter. At 60 fps it has 60000 ticks per second and steps by 1000, which is 1/60 s.
    platform::SetPerformanceCounter(&counter);
    ClockStart();
    std::vector<float> times;
    double elapsed = 0.0;
    for (int k = 0; k < count; ++k) {
        // The sum is kept in double and narrowed just for storing, so float rounding does not
        // build up over thousands of frames. The first time is 0.
        times.push_back(static_cast<float>(elapsed));
        elapsed += ClockElapsed();
    }
    // The counter is a local object, so the pointer to it must be withdrawn before this function
    // returns.
    platform::SetPerformanceCounter(nullptr);
    return times;
}

float Phase(float t) {
    // Subtracts the whole periods already passed: 470 / 224 truncates to 2, so the phase is 470 -
    // 448 = 22. Times from 0 up give a phase from 0 to below 224.
    return static_cast<float>(t - kShowPeriod * std::trunc(t / static_cast<double>(kShowPeriod)));
}

std::string Describe(const Box& box) {
    std::ostringstream text;
    text << "[" << box.x0 << ", " << box.x1 << ") x [" << box.y0 << ", " << box.y1 << ")";
    return text.str();
}

Quad Centred(double width, double height, int viewWidth, int viewHeight) {
    // The view is halved in integers. A 900 x 250 quad in 1920 x 1080 starts at x = 960 - 450 =
    // 510 and y = 540 - 125 = 415.
    return Quad{viewWidth / 2 - width / 2, viewHeight / 2 - height / 2, width, height};
}

Box Covered(const Quad& quad) {
    // Rounds each edge rather than the size. From x = 510.4 with width 899.2 the edges become 510
    // and 1410, whereas a rounded width would end at 1409.
    return Box{static_cast<int>(std::lround(quad.x)), static_cast<int>(std::lround(quad.y)),
               static_cast<int>(std::lround(quad.x + quad.width)),
               static_cast<int>(std::lround(quad.y + quad.height))};
}

bool Near(const Box& a, const Box& b, int slack) {
    return std::abs(a.x0 - b.x0) <= slack && std::abs(a.x1 - b.x1) <= slack &&
           std::abs(a.y0 - b.y0) <= slack && std::abs(a.y1 - b.y1) <= slack;
}

Box DifferingBox(const Picture& frame, Rgb background, int tolerance) {
    // Starts inside out, so the first differing pixel sets all four sides, and a frame with none
    // returns a box for which Empty() is true.
    Box box{frame.width, frame.height, 0, 0};
    const double reference[3] = {background.r, background.g, background.b};
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const std::uint8_t* p = frame.At(x, y);
            bool differs = false;
            for (int c = 0; c < 3; ++c)
                differs = differs || std::abs(p[c] - reference[c]) > tolerance;
            if (!differs) continue;
            box.x0 = std::min(box.x0, x);
            box.y0 = std::min(box.y0, y);
            // The right and bottom sides are exclusive, hence the + 1: a single pixel at x = 7
            // gives [7, 8).
            box.x1 = std::max(box.x1, x + 1);
            box.y1 = std::max(box.y1, y + 1);
        }
    }
    return box;
}

namespace {

// Mean colour of the picture over [u0, u1) x [v0, v1) of its own pixels, blended over the
// background.
void PictureMean(const Picture& picture, Rgb background, double u0, double u1, double v0, double v1,
                 double out[3]) {
    const int x0 = std::clamp(static_cast<int>(std::lround(u0)), 0, picture.width - 1);
    // Keeps at least one pixel in the range, so the count below cannot be zero. Bounds 2.2 and 2.4
    // both round to 2 and become [2, 3). The picture itself must not be empty.
    const int x1 = std::clamp(static_cast<int>(std::lround(u1)), x0 + 1, picture.width);
    const int y0 = std::clamp(static_cast<int>(std::lround(v0)), 0, picture.height - 1);
    const int y1 = std::clamp(static_cast<int>(std::lround(v1)), y0 + 1, picture.height);
    const double under[3] = {background.r, background.g, background.b};
    double sum[3] = {0, 0, 0};
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = picture.At(x, y);
            const double alpha = p[3] / 255.0;
            // Straight alpha: a value of 200 with alpha 51 over white gives 200 * 0.2 + 255 * 0.8
            // = 244.
            for (int c = 0; c < 3; ++c) sum[c] += p[c] * alpha + under[c] * (1.0 - alpha);
        }
    }
    const double count = static_cast<double>(x1 - x0) * (y1 - y0);
    for (int c = 0; c < 3; ++c) out[c] = sum[c] / count;
}

}  // namespace

double WorstCellDifference(const Picture& frame, const Quad& quad, const Picture& picture,
                           Rgb background, int columns, int rows) {
    // A pixel's centre lies at its integer coordinate; the outermost pixels are left out, as
    // edge coverage is the rasterizer's business, not the picture's.
    const int left = static_cast<int>(std::ceil(quad.x)) + 1;
    const int right = static_cast<int>(std::floor(quad.x + quad.width)) - 1;
    const int top = static_cast<int>(std::ceil(quad.y)) + 1;
    const int bottom = static_cast<int>(std::floor(quad.y + quad.height)) - 1;
    double worst = 0.0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Multiplying before dividing makes neighbouring cells share their border and the last
            // one end exactly at right. With left 61, right 1859 and 24 columns, the first cell is
            // [61, 135). The inner area needs at least one pixel per column and row, and must lie
            // inside the frame.
            const int x0 = left + (right - left) * column / columns;
            const int x1 = left + (right - left) * (column + 1) / columns;
            const int y0 = top + (bottom - top) * row / rows;
            const int y1 = top + (bottom - top) * (row + 1) / rows;
            double seen[3] = {0, 0, 0};
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const std::uint8_t* p = frame.At(x, y);
                    for (int c = 0; c < 3; ++c) seen[c] += p[c];
                }
            }
            const double count = static_cast<double>(x1 - x0) * (y1 - y0);
            double expected[3];
            // Scales from screen to picture pixels: a 500-pixel picture on a 1000-pixel quad has
            // sx = 0.5, so 100 pixels into the quad is 50 into the picture.
            const double sx = picture.width / quad.width, sy = picture.height / quad.height;
            PictureMean(picture, background, (x0 - quad.x) * sx, (x1 - quad.x) * sx,
                        (y0 - quad.y) * sy, (y1 - quad.y) * sy, expected);
            for (int c = 0; c < 3; ++c) {
                worst = std::max(worst, std::abs(seen[c] / count - expected[c]));
            }
        }
    }
    return worst;
}

Bytes DecodeTrack(const std::string& oggPath) {
    Bytes pcm;
    OggVorbis_File file;
    if (ov_fopen(oggPath.c_str(), &file) != 0) return pcm;
    char chunk[16384];
    int section = 0;
    long got = 0;
    // Asks for little-endian, two-byte, signed samples, the layout of WAV data. A call may return
    // fewer bytes than the chunk holds; zero is the end and a negative value an error, which also
    // stops the loop and keeps what was decoded.
    while ((got = ov_read(&file, chunk, sizeof chunk, 0, 2, 1, &section)) > 0) {
        pcm.insert(pcm.end(), chunk, chunk + got);
    }
    ov_clear(&file);
    return pcm;
}

Bytes ReadWav(const std::string& path, int& rate, int& channels) {
    const Bytes file = ReadBytes(path);
    // Does no bounds check, so callers make sure four bytes exist at the offset. Widening each
    // byte first keeps the shift by 24 out of signed int.
    auto le32 = [&](std::size_t at) {
        return std::uint32_t{file[at]} | std::uint32_t{file[at + 1]} << 8 |
               std::uint32_t{file[at + 2]} << 16 | std::uint32_t{file[at + 3]} << 24;
    };
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
        return {};
    }
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::uint32_t size = le32(at + 4);
        // Channels lie 2 and the rate 4 bytes into the chunk's body, which starts at + 8. Both
        // outputs keep the caller's values if no such chunk comes before the data.
        if (std::memcmp(file.data() + at, "fmt ", 4) == 0 && at + 24 <= file.size()) {
            channels = file[at + 10] | file[at + 11] << 8;
            rate = static_cast<int>(le32(at + 12));
        } else if (std::memcmp(file.data() + at, "data", 4) == 0) {
            // A data size larger than the file is cut to the bytes present.
            const std::size_t end = std::min<std::size_t>(file.size(), at + 8 + size);
            return Bytes(file.begin() + static_cast<long>(at + 8),
                         file.begin() + static_cast<long>(end));
        }
        // Chunks are padded to an even length: a body of 5 bytes takes 8 + 5 + 1 = 14. A 16-byte
        // format chunk at 12 puts the next one at 36.
        at += 8 + size + (size & 1);
    }
    return {};
}

long TrackOffset(const Bytes& captured, const Bytes& track) {
    auto sound = [](const Bytes& pcm) {
        return std::find_if(pcm.begin(), pcm.end(), [](std::uint8_t b) { return b != 0; }) -
               pcm.begin();
    };
    const long first = sound(captured);
    if (first == static_cast<long>(captured.size())) return -1;
    // Whole stereo frames.
    return (first - sound(track)) / 4 * 4;
}

}  // namespace showtest

namespace showtest {

PixelDifference ComparePixels(const Picture& a, const Picture& b) {
    PixelDifference result;
    // Pictures of different sizes come back with total 0 and no differences, so a caller has to
    // look at total as well as differing.
    if (a.width != b.width || a.height != b.height) return result;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            bool differs = false;
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(a.At(x, y)[c] - b.At(x, y)[c]);
                result.largest[c] = std::max(result.largest[c], d);
                differs = differs || d != 0;
            }
            result.differing += differs;
        }
    }
    result.total = static_cast<long>(a.width) * a.height;
    return result;
}

}  // namespace showtest
