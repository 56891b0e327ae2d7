// Reading and pairing the sync probe's records.
#include "tests/sync/beat_offsets.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace synctest {

namespace {

// A pulse that shrinks by more than this from one frame to the next has begun again.
constexpr double kRestartDrop = 0.25;
constexpr long long kClockWindowNs = 250'000'000;

}  // namespace

std::vector<Frame> ReadFrames(const std::string& path) {
    std::vector<Frame> frames;
    std::ifstream in(path);
    std::string word;
    Frame f;
    while (in >> word >> f.presented >> f.lag >> f.pulse) {
        if (word == "frame") frames.push_back(f);
    }
    return frames;
}

std::vector<long long> ReadClicks(const std::string& path) {
    std::vector<long long> clicks;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        long long ns = 0;
        if (words >> word >> ns && word == "click") clicks.push_back(ns);
    }
    return clicks;
}

std::vector<Chunk> ReadChunks(const std::string& path) {
    std::vector<Chunk> chunks;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        Chunk c;
        if (words >> word >> c.frame >> c.heard && word == "chunk") chunks.push_back(c);
    }
    return chunks;
}

namespace {

// The recording's clock around `at` ns: the median, over the chunks heard within a quarter of a
// second of it, of each chunk's time less its frames. Chunks read in one go share a stamp, so a
// single one is off by up to its own length; the median is not.
double ClockAround(const std::vector<Chunk>& chunks, long long at, long long rate) {
    std::vector<double> residuals;
    for (const Chunk& c : chunks) {
        if (std::llabs(c.heard - at) < kClockWindowNs) {
            residuals.push_back(static_cast<double>(c.heard - c.frame * 1'000'000'000 / rate) /
                                1e6);
        }
    }
    return SpreadOf(residuals).median;
}

}  // namespace

namespace {

std::vector<double> ClockAtClicks(const std::vector<Chunk>& chunks,
                                  const std::vector<long long>& clicks, long long rate) {
    std::vector<double> clock;
    for (long long click : clicks) clock.push_back(ClockAround(chunks, click, rate));
    return clock;
}

// The median, from one click to the next, of how fast the clock ran off: the steady rate, which
// a step between two clicks does not move.
double MedianRate(const std::vector<double>& clock, const std::vector<long long>& clicks) {
    std::vector<double> rates;
    for (std::size_t i = 1; i < clicks.size(); ++i) {
        if (clicks[i] > clicks[i - 1]) {
            rates.push_back((clock[i] - clock[i - 1]) * 1e6 /
                            static_cast<double>(clicks[i] - clicks[i - 1]));
        }
    }
    return SpreadOf(rates).median;
}

}  // namespace

double ClockDrift(const std::vector<Chunk>& chunks, const std::vector<long long>& clicks,
                  long long rate) {
    if (clicks.empty() || chunks.empty()) return 0.0;
    return MedianRate(ClockAtClicks(chunks, clicks, rate), clicks);
}

std::vector<double> ClockSteps(const std::vector<Chunk>& chunks,
                               const std::vector<long long>& clicks, long long rate) {
    std::vector<double> steps;
    if (clicks.empty() || chunks.empty()) return steps;
    // Where it stood at the show's first click, once the program's stream had set the sink's
    // period (the server may step the monitor's clock then): a stall that shifts the rest of the
    // run leaves the clicks after it off by the step. The steady drift is taken out, so that what
    // is left is the steps alone.
    const std::vector<double> clock = ClockAtClicks(chunks, clicks, rate);
    const double drift = MedianRate(clock, clicks);
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        steps.push_back(clock[i] - clock.front() -
                        drift * static_cast<double>(clicks[i] - clicks.front()) / 1e6);
    }
    return steps;
}

std::vector<long long> SeenBeats(const std::vector<Frame>& frames, long long beatNs, int* stalled) {
    const auto lags = Lags(frames);
    const auto usual = static_cast<long long>(SpreadOf(lags).median * 1e6);
    int held = 0;
    std::vector<long long> seen;
    double previous = -1.0;
    for (const Frame& f : frames) {
        if (f.pulse >= 0.0 && (previous < 0.0 || f.pulse < previous - kRestartDrop)) {
            long long shown = f.presented;
            if (!lags.empty() && f.lag > 2 * usual) {
                shown = f.presented - f.lag + usual;
                ++held;
            }
            seen.push_back(shown - static_cast<long long>(f.pulse * static_cast<double>(beatNs)));
        }
        previous = f.pulse;
    }
    if (stalled) *stalled = held;
    return seen;
}

std::vector<Offset> Pair(const std::vector<long long>& seen, const std::vector<long long>& heard,
                         long long beatNs) {
    std::vector<Offset> offsets;
    for (long long click : heard) {
        const auto nearest =
            std::min_element(seen.begin(), seen.end(), [&](long long a, long long b) {
                return std::llabs(a - click) < std::llabs(b - click);
            });
        if (nearest != seen.end() && 2 * std::llabs(*nearest - click) < beatNs) {
            offsets.push_back({*nearest, click});
        }
    }
    return offsets;
}

Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    return {median, values.front(), values.back()};
}

std::vector<double> Milliseconds(const std::vector<Offset>& offsets) {
    std::vector<double> ms;
    for (const Offset& o : offsets) ms.push_back(o.ms());
    return ms;
}

std::vector<double> Lags(const std::vector<Frame>& frames) {
    std::vector<double> ms;
    for (const Frame& f : frames) {
        if (f.lag >= 0) ms.push_back(static_cast<double>(f.lag) / 1e6);
    }
    return ms;
}

}  // namespace synctest
