#include "tests/support/tracks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace audiotest {

namespace {

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

void MakeTrack(const std::string& path, int frames, int rate, int channels, bool noisy) {
    std::uint32_t noise = 12345;
    Bytes raw;
    raw.reserve(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels) * 2);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double pitch = c == 0 ? 440.0 : 660.0;
            const double t = static_cast<double>(i) / rate;
            // Starts away from zero so the first frames carry sound.
            double value = 12000.0 * std::cos(2 * M_PI * pitch * t);
            if (noisy) {
                noise = noise * 1664525u + 1013904223u;
                value = 0.6 * value + static_cast<double>(noise >> 20) * 3.0 - 6000.0;
            }
            const auto sample = static_cast<std::int16_t>(value);
            raw.push_back(static_cast<std::uint8_t>(sample & 0xFF));
            raw.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xFF));
        }
    }
    const std::string rawPath = path + ".raw";
    WriteBytes(rawPath, raw);
    // Distinct serial numbers, so that tracks joined end to end form a valid chain.
    static int serial = 1000;
    Run("oggenc -Q -s " + std::to_string(++serial) + " -r -B 16 -C " + std::to_string(channels) +
        " -R " + std::to_string(rate) + " --raw-endianness 0 -q 3 -o '" + path + "' '" + rawPath +
        "'");
    std::filesystem::remove(rawPath);
}

Bytes Oggdec(const std::string& path) {
    // Beside the track, two runs decoding the same file at once would read each other's output.
    TempDir dir;
    const std::string out = dir.File("track.pcm");
    Run("oggdec -Q -R -e 0 -b 16 -s 1 -o '" + out + "' '" + path + "'");
    return ReadBytes(out);
}

}  // namespace audiotest
