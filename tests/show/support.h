// Running the show from the outside and looking at what it made: the capture tool and the real
// program as child processes, their frames as pictures, their sound as PCM.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/picture.h"

namespace showtest {

using Bytes = std::vector<std::uint8_t>;

inline constexpr double kShowSeconds = 38.08;
inline constexpr std::size_t kRingBytes = 112896;  // the music's first 640 ms are silence
inline constexpr int kShowPeriod = 224;            // clock units
inline constexpr int kBeat = 28;

using testsupport::LoadPicture;
using testsupport::Picture;
using testsupport::ReadBytes;
using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WriteBytes;

// A copy of the show's media in `dir`/data.
void CopyMedia(const std::string& dir);

// A child process in `cwd` with stdout and stderr sent to files; `env` entries NAME=value are
// set, and entries NAME alone removed.
pid_t Start(const std::vector<std::string>& args, const std::string& cwd,
            const std::string& outPath, const std::string& errPath,
            const std::vector<std::string>& env = {});
// Exit status, or 128 + the signal that ended it.
int Wait(pid_t pid);

// The capture tool (built beside the tests) on the media in `cwd`.
struct CaptureResult {
    int status;
    std::string errors;  // its standard error
    int frames;          // frames it reported, -1 when it did not say
};
pid_t StartCapture(const std::vector<std::string>& args, const std::string& cwd,
                   const std::string& errPath);
CaptureResult FinishCapture(pid_t pid, const std::string& errPath);
CaptureResult Capture(const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& errPath);
std::string CaptureTool();

// Show time (clock units) of each frame of a capture at `fps`.
std::vector<float> FrameTimes(int fps, int count);
float Phase(float t);
// The first frame whose time satisfies `wanted`; -1 when none does.
template <typename Predicate>
int FirstFrame(const std::vector<float>& times, Predicate wanted) {
    for (std::size_t k = 0; k < times.size(); ++k) {
        if (wanted(times[k])) return static_cast<int>(k);
    }
    return -1;
}

struct Rgb {
    double r, g, b;
};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};

// Pixels x0 <= x < x1, y0 <= y < y1.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
};
std::string Describe(const Box& box);

// A quad in screen pixels, as the show gives it to the renderer.
struct Quad {
    double x, y, width, height;
};
Quad Centred(double width, double height, int viewWidth, int viewHeight);
Box Covered(const Quad& quad);
// Within `slack` pixels on every side.
bool Near(const Box& a, const Box& b, int slack);

// The smallest box holding every pixel that differs from `background` by more than `tolerance`
// in some channel.
Box DifferingBox(const Picture& frame, Rgb background, int tolerance);

// The frame inside `quad` against `picture` stretched over it and blended over `background` by
// its alpha: both are averaged over a grid of cells, and the worst difference of a cell's mean
// in any channel is returned (0 to 255).
double WorstCellDifference(const Picture& frame, const Quad& quad, const Picture& picture,
                           Rgb background, int columns, int rows);

// Interleaved 16-bit stereo PCM.
Bytes DecodeTrack(const std::string& oggPath);
// The data of a PCM WAV file, with its rate and channels; empty when it is not one.
Bytes ReadWav(const std::string& path, int& rate, int& channels);
// Where in `captured` the track's first sound lies, less where it lies in `track`; so the offset
// at which `track` would start. -1 when `captured` is all silence.
long TrackOffset(const Bytes& captured, const Bytes& track);

// Pixel by pixel over red, green and blue: the largest difference in each channel and how many
// pixels differ at all. The pictures must be of one size.
struct PixelDifference {
    int largest[3] = {0, 0, 0};
    long differing = 0;
    long total = 0;
};
PixelDifference ComparePixels(const Picture& a, const Picture& b);

}  // namespace showtest
