// The capture tool's command line.
#pragma once

#include <string>
#include <vector>

namespace capture {

struct Options {
    int width = 1920;
    int height = 1080;
    int fps = 60;
    int every = 1;            // keep every n-th frame
    std::vector<int> frames;  // only these frames (sorted); empty keeps every n-th
    std::string pngDir;       // frames as PNG files there
    bool raw = false;         // frames as raw RGB24 on standard output
    std::string wavPath;      // the music as a WAV file
    double seconds = 0.0;     // stop after this much show time; 0 runs the whole show
    bool help = false;        // print the usage and stop
};

inline constexpr char kUsage[] =
    "usage: orvanthe-capture [options]   (run where data/ is)\n"
    "  --size WxH        frame size, default 1920x1080\n"
    "  --fps N           frames per second of show time, default 60\n"
    "  --png DIR         write frames as DIR/frame-NNNNN.png (0 is the first frame)\n"
    "  --raw             write frames as raw RGB24 on standard output\n"
    "  --every N         keep only every N-th frame\n"
    "  --frames A,B,...  keep only these frames\n"
    "  --wav FILE        write the music as a 44.1 kHz stereo 16-bit WAV aligned with the\n"
    "                    frames (the capture then runs at about the music's own pace)\n"
    "  --seconds S       end the show after S seconds of show time\n"
    "  --help            print this and exit\n";

// Fills `options` from the arguments; false with a one-line reason in `error` otherwise.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

// True when frame `index` is to be written.
bool Keeps(const Options& options, int index);

}  // namespace capture
