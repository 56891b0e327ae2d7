/*
 * Turns the command line into an Options value and decides from it which frames are kept.
 * ParseOptions walks the arguments once, hands each value to a strict parser and stops at the
 * first bad one, leaving the fields set before it changed. Keeps relies on what parsing
 * guarantees: a sorted frame list and a step of at least 1.
 */
#include "tools/capture/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace capture {
namespace {

// Accepts the text only if all of it is one decimal number within low..high, both included; `out`
// is left alone on failure.
bool ParseInt(const char* text, int low, int high, int& out) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // `end == text` catches text with no digits, `*end` catches a tail as in "60fps", and errno
    // catches numbers too big for long. The range check comes before the narrowing to int.
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

// "1280x720" splits at the first x into "1280" and "720". In "1280x720x2" the second part is
// "720x2", which ParseInt refuses.
bool ParseSize(const char* text, Options& options) {
    const char* x = std::strchr(text, 'x');
    if (x == nullptr) return false;
    const std::string width(text, x);
    // The rasterizer and the textures work in 16-bit-safe sizes; more is no frame anyone wants.
    return ParseInt(width.c_str(), 1, 16384, options.width) &&
           ParseInt(x + 1, 1, 16384, options.height);
}

bool ParseFrames(const char* text, std::vector<int>& frames) {
    std::string list(text);
    std::size_t start = 0;
    // With <=, a trailing comma still yields a last empty piece, which ParseInt refuses. For
    // "3,10" the start goes 0, 2, then 5, past the size of 4, and the loop ends.
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        int frame = 0;
        if (!ParseInt(list.substr(start, comma - start).c_str(), 0, 1 << 30, frame)) return false;
        frames.push_back(frame);
        start = comma + 1;
    }
    // Keeps searches this list by halves, so it must be sorted. A second --frames adds to the
    // first, and the sort covers both.
    std::sort(frames.begin(), frames.end());
    return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // An unknown name counts as taking a value, so as the last argument it is reported as
        // needing one and not as unknown.
        const bool takesValue = name != "--raw" && name != "--help" && name != "-h";
        if (takesValue && i + 1 >= argc) {
            error = name + " needs a value";
            return false;
        }
        const char* value = takesValue ? argv[++i] : "";
        bool ok = true;
        if (name == "--size") {
            ok = ParseSize(value, options);
        } else if (name == "--fps") {
            ok = ParseInt(value, 1, 1000, options.fps);
        } else if (name == "--every") {
            ok = ParseInt(value, 1, 1 << 30, options.every);
        } else if (name == "--frames") {
            ok = ParseFrames(value, options.frames);
        } else if (name == "--png") {
            options.pngDir = value;
            ok = !options.pngDir.empty();
        } else if (name == "--wav") {
            options.wavPath = value;
            ok = !options.wavPath.empty();
        } else if (name == "--seconds") {
            char* end = nullptr;
            options.seconds = std::strtod(value, &end);
            // The comparisons also refuse "nan", which strtod accepts, since every comparison with
            // it is false.
            ok = end != value && *end == '\0' && options.seconds > 0.0 && options.seconds < 1e6;
        } else if (name == "--raw") {
            options.raw = true;
        } else if (name == "--help" || name == "-h") {
            options.help = true;
        } else {
            error = "unknown option " + name;
            return false;
        }
        if (!ok) {
            error = "bad value for " + name + ": " + value;
            return false;
        }
    }
    return true;
}

// A frame list overrides `every`. Without one, a step of 3 keeps frames 0, 3, 6 and so on; a step
// of 0 would divide by zero, but the parser lets none through.
bool Keeps(const Options& options, int index) {
    if (!options.frames.empty()) {
        return std::binary_search(options.frames.begin(), options.frames.end(), index);
    }
    return index % options.every == 0;
}

}  // namespace capture
