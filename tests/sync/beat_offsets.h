// The sync probe's two records put side by side: the beats seen (sync_hook.cpp's frames) and the
// clicks heard (monitor_recorder.cpp), each click against the pulse it marks.
#pragma once

#include <string>
#include <vector>

namespace synctest {

struct Frame {
    long long presented = 0;  // monotonic ns
    long long lag = -1;       // ns after the time it was drawn for; -1 when unknown
    double pulse = -1.0;      // 0 to 1; -1 without a pulse
};

struct Offset {
    long long seen = 0;  // monotonic ns
    long long heard = 0;
    double ms() const { return static_cast<double>(heard - seen) / 1e6; }
};

struct Spread {
    double median = 0, min = 0, max = 0;
};

// Where the recording's own clock stood: the frame a chunk starts at and when it was heard.
struct Chunk {
    long long frame = 0;
    long long heard = 0;  // monotonic ns
};

std::vector<Frame> ReadFrames(const std::string& path);
std::vector<long long> ReadClicks(const std::string& path);
std::vector<Chunk> ReadChunks(const std::string& path);

// For each click, how far the recording's clock stood there from where it stood at the first click
// (its median over the chunks around it), in ms: the chunk's time less its frames at `rate`, with
// the steady drift of the server's clock taken out. A recording that runs on the server's sample
// clock keeps this within the recorder's jitter; a server or recorder held up by the host shows
// as a step.
std::vector<double> ClockSteps(const std::vector<Chunk>& chunks,
                               const std::vector<long long>& clicks, long long rate);

// How much faster the recording's clock runs than the system's (ns a ns; negative when the
// sink plays more than `rate` frames a second), steadily from click to click. The program's
// music is played by that clock: a sink that runs fast plays every click that much earlier.
double ClockDrift(const std::vector<Chunk>& chunks, const std::vector<long long>& clicks,
                  long long rate);

// When each pulse was seen to begin: the first frame of each pulse, less how far it has grown
// by then at `beatNs` a whole pulse. A frame that reached the window more than twice the run's
// median lag after its time was held up by the host, not by the program's schedule: for it, the
// time it was drawn for plus the median lag stands in, and `stalled` counts such beats.
std::vector<long long> SeenBeats(const std::vector<Frame>& frames, long long beatNs,
                                 int* stalled = nullptr);

// Each click against the beat seen nearest to it, when that is within half a beat.
std::vector<Offset> Pair(const std::vector<long long>& seen, const std::vector<long long>& heard,
                         long long beatNs);

Spread SpreadOf(std::vector<double> values);
std::vector<double> Milliseconds(const std::vector<Offset>& offsets);
// The frames' lags in ms, where known.
std::vector<double> Lags(const std::vector<Frame>& frames);

}  // namespace synctest
