// Decodes one 4096 x 4096 truecolour-with-alpha PNG with the reader and with libpng, and
// inflates its image data with the decoder and with zlib, then prints throughput ratios.
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "image/inflate.h"
#include "image/png.h"
#include "tests/support/oracle.h"

namespace {

constexpr std::uint32_t kSide = 4096;

// Two kinds of picture: demo artwork (gradients, flat shapes, soft edges, a little grain) and
// a photograph-like one whose every pixel carries noise, which leaves few matches to find.
Bytes Picture(bool grainy) {
    Bytes px(std::size_t{kSide} * kSide * 4);
    std::uint32_t state = 7;
    for (std::uint32_t y = 0; y < kSide; y++) {
        for (std::uint32_t x = 0; x < kSide; x++) {
            state = state * 1664525u + 1013904223u;
            int grain =
                grainy ? static_cast<int>(state >> 27) - 16 : static_cast<int>(state >> 30) - 2;
            float dx = static_cast<float>(x) - 1800.0f, dy = static_cast<float>(y) - 2300.0f;
            float r = std::sqrt(dx * dx + dy * dy);
            int red = static_cast<int>(x / 16), green = static_cast<int>(y / 16);
            int blue = static_cast<int>(128 + 127 * std::sin(r / 90.0f));
            int alpha = 255;
            if (((x / 512) + (y / 512)) % 3 == 0) {  // flat tiles
                red = 200;
                green = 40;
                blue = 90;
            }
            if (r < 700) alpha = static_cast<int>(r * 255 / 700);
            auto clamp = [](int v) {
                return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            };
            std::uint8_t* p = &px[(std::size_t{y} * kSide + x) * 4];
            p[0] = clamp(red + grain);
            p[1] = clamp(green + grain);
            p[2] = clamp(blue + grain);
            p[3] = clamp(alpha);
        }
    }
    return px;
}

struct Sample {
    Bytes file;
    Bytes stream;  // the joined IDAT data
};

Sample& GetSample(bool grainy) {
    static std::map<bool, Sample> samples;
    auto it = samples.find(grainy);
    if (it != samples.end()) return it->second;
    Sample s;
    s.file = EncodeLibpng(Picture(grainy), kSide, kSide, 6, {}, PngWriteOptions{});
    for (std::size_t pos = 8; pos + 12 <= s.file.size();) {
        std::uint32_t len = std::uint32_t{s.file[pos]} << 24 | s.file[pos + 1] << 16 |
                            s.file[pos + 2] << 8 | s.file[pos + 3];
        if (std::memcmp(&s.file[pos + 4], "IDAT", 4) == 0) {
            s.stream.insert(s.stream.end(), s.file.begin() + pos + 8,
                            s.file.begin() + pos + 8 + len);
        }
        pos += 12 + len;
    }
    return samples.emplace(grainy, std::move(s)).first->second;
}

struct Cursor {
    const Bytes* data;
    std::size_t pos;
};

void ReadMemory(png_structp png, png_bytep out, png_size_t n) {
    auto* c = static_cast<Cursor*>(png_get_io_ptr(png));
    std::memcpy(out, c->data->data() + c->pos, n);
    c->pos += n;
}

void PngOurs(benchmark::State& state, bool grainy) {
    const Sample& s = GetSample(grainy);
    for (auto _ : state) {
        Image image{};
        LoadPngFromMemory(s.file.data(), s.file.size(), &image, 0);
        if (image.pixels == nullptr) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.pixels);
        std::free(image.pixels);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{kSide} * kSide * 4);
}

// libpng's ordinary whole-image path into one malloc'd RGBA buffer, as the reader delivers.
void PngLibpng(benchmark::State& state, bool grainy) {
    const Sample& s = GetSample(grainy);
    for (auto _ : state) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        auto* pixels = static_cast<std::uint8_t*>(std::malloc(std::size_t{kSide} * kSide * 4));
        std::vector<png_bytep> rows(kSide);
        for (std::uint32_t y = 0; y < kSide; y++) rows[y] = pixels + std::size_t{y} * kSide * 4;
        Cursor c{&s.file, 0};
        if (setjmp(png_jmpbuf(png))) {
            state.SkipWithError("libpng failed");
        } else {
            png_set_read_fn(png, &c, ReadMemory);
            png_read_info(png, info);
            png_read_image(png, rows.data());
            png_read_end(png, nullptr);
        }
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{kSide} * kSide * 4);
}

std::uint32_t InflatedSize() {
    return (kSide * 4 + 1) * kSide;
}

void InflateOurs(benchmark::State& state, bool grainy) {
    const Sample& s = GetSample(grainy);
    Bytes out(InflatedSize());
    for (auto _ : state) {
        inflateExpectedSize = InflatedSize();
        std::uint32_t end = InflateZlib(s.stream.data(),
                                        static_cast<std::uint32_t>(s.stream.size()), out.data(), 0);
        if (end != InflatedSize()) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{InflatedSize()});
}

void InflateZlibRef(benchmark::State& state, bool grainy) {
    const Sample& s = GetSample(grainy);
    Bytes out(InflatedSize());
    for (auto _ : state) {
        uLongf n = InflatedSize();
        if (uncompress(out.data(), &n, s.stream.data(), static_cast<uLong>(s.stream.size())) !=
            Z_OK) {
            state.SkipWithError("zlib failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{InflatedSize()});
}

// Keeps each run's time so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    for (bool grainy : {false, true}) {
        std::string kind = grainy ? "grainy" : "artwork";
        benchmark::RegisterBenchmark(("png/ours/" + kind).c_str(), PngOurs, grainy)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("png/libpng/" + kind).c_str(), PngLibpng, grainy)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("inflate/ours/" + kind).c_str(), InflateOurs, grainy)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("inflate/zlib/" + kind).c_str(), InflateZlibRef, grainy)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* kind : {"artwork", "grainy"}) {
        const Sample& s = GetSample(std::string(kind) == "grainy");
        std::printf("%s: PNG file %zu bytes\n", kind, s.file.size());
        for (const char* what : {"png", "inflate"}) {
            std::string ours = std::string(what) + "/ours/" + kind;
            std::string ref =
                std::string(what) + (std::string(what) == "png" ? "/libpng/" : "/zlib/") + kind;
            if (reporter.times.count(ours) && reporter.times.count(ref)) {
                std::printf("  %-8s throughput, ours / %s: %.2fx\n", what,
                            std::string(what) == "png" ? "libpng" : "zlib",
                            reporter.times[ref] / reporter.times[ours]);
            }
        }
    }
    benchmark::Shutdown();
    return 0;
}
