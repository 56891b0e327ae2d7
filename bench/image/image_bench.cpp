// The reader beside its peers, each decoding from memory into one malloc'd buffer of red,
// green, blue, alpha bytes: the show's four pictures against stb_image, and a photo-like
// 4000 x 3000 truecolour file against libpng. Prints each pair's speed ratio at the end.
#include <benchmark/benchmark.h>
#include <png.h>
#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/media.h"
#include "image/png.h"
#include "tests/support/oracle.h"

namespace {

// The files are read from disk on the first call and kept in a function-local static, so later
// calls, from either decoder's benchmark, return the same bytes. The reference stays valid until
// the program exits.
const std::vector<Bytes>& ShowFiles() {
    static const std::vector<Bytes> files = [] {
        std::vector<Bytes> all;
        for (const show_media::Picture& picture : show_media::kPictures) {
            all.push_back(testsupport::ReadBytes(std::string(ORVANTHE_DATA_DIR "/") +
                                                 show_media::FileName(picture.path)));
        }
        return all;
    }();
    return files;
}

// Sums the decoded size of the pictures without decoding them. A PNG has an 8-byte signature, then
// the 4-byte length and 4-byte type of IHDR, so width and height sit at offsets 16 and 20, high
// byte first. A 1920 x 1080 picture counts as 1920 * 1080 * 4 = 8,294,400 bytes.
std::int64_t ShowPixelBytes() {
    std::int64_t total = 0;
    for (const Bytes& f : ShowFiles()) {
        // Too short to hold both dimensions, which end at byte 24; such a file adds nothing to the
        // total.
        if (f.size() < 24) continue;
        const std::uint8_t* p = f.data() + 16;
        total += std::int64_t{4} * (p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]) *
                 (p[4] << 24 | p[5] << 16 | p[6] << 8 | p[7]);
    }
    return total;
}

constexpr std::uint32_t kPhotoWidth = 4000;
constexpr std::uint32_t kPhotoHeight = 3000;

// Smooth gradients as a photograph's sky and shading, with sensor noise on every sample, so
// the encoder finds short matches and many literals. libpng at its own defaults (level 6,
// adaptive filters, the filtered strategy, 8 KiB IDAT chunks).
const Bytes& PhotoFile() {
    // Built once and shared by both photo benchmarks, so they decode identical bytes; the fixed
    // seed gives the same samples on every run.
    static const Bytes file = [] {
        Bytes px(std::size_t{kPhotoWidth} * kPhotoHeight * 3);
        std::uint32_t state = 12345;
        for (std::uint32_t y = 0; y < kPhotoHeight; y++) {
            for (std::uint32_t x = 0; x < kPhotoWidth; x++) {
                std::uint8_t* p = &px[(std::size_t{y} * kPhotoWidth + x) * 3];
                const int base[3] = {static_cast<int>(40 + x * 150 / kPhotoWidth),
                                     static_cast<int>(60 + y * 120 / kPhotoHeight),
                                     static_cast<int>(200 - (x + y) * 100 / 7000)};
                for (int c = 0; c < 3; c++) {
                    // Unsigned arithmetic wraps, which the generator relies on. The top three bits
                    // give 0 to 7, so after subtracting 4 the noise runs from -4 to 3: a base of
                    // 40 becomes 36 to 43.
                    state = state * 1664525u + 1013904223u;
                    int v = base[c] + static_cast<int>(state >> 29) - 4;
                    p[c] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
                }
            }
        }
        PngWriteOptions defaults;
        defaults.strategy = 1;  // Z_FILTERED, libpng's default for filtered rows
        return EncodeLibpng(px, kPhotoWidth, kPhotoHeight, 2, {}, defaults);
    }();
    return file;
}

// One iteration decodes the whole set, so the reported time is for all the pictures together, and
// the byte rate counts decoded output, not compressed input.
void ShowOrvanthe(benchmark::State& state) {
    for (auto _ : state) {
        for (const Bytes& f : ShowFiles()) {
            Image image{};
            LoadPngFromMemory(f.data(), f.size(), &image, 0);
            if (image.pixels == nullptr) state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(image.pixels);
            // Freed in every iteration, so the cost of allocation is part of the measurement.
            // After a failed decode the pointer is null and free does nothing.
            std::free(image.pixels);
        }
    }
    state.SetBytesProcessed(state.iterations() * ShowPixelBytes());
}

void ShowStbImage(benchmark::State& state) {
    for (auto _ : state) {
        for (const Bytes& f : ShowFiles()) {
            int w = 0, h = 0, channels = 0;
            // The final 4 asks for four channels whatever the file holds, to match the other
            // reader's output; `channels` receives the file's own count and is not used.
            stbi_uc* pixels =
                stbi_load_from_memory(f.data(), static_cast<int>(f.size()), &w, &h, &channels, 4);
            if (pixels == nullptr) state.SkipWithError("stb_image failed");
            benchmark::DoNotOptimize(pixels);
            stbi_image_free(pixels);
        }
    }
    state.SetBytesProcessed(state.iterations() * ShowPixelBytes());
}

void PhotoOrvanthe(benchmark::State& state) {
    // Fetched before the loop so that generating and encoding the photo is not timed.
    const Bytes& f = PhotoFile();
    for (auto _ : state) {
        Image image{};
        LoadPngFromMemory(f.data(), f.size(), &image, 0);
        if (image.pixels == nullptr) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.pixels);
        std::free(image.pixels);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{4} * kPhotoWidth * kPhotoHeight);
}

// Reading position in a borrowed buffer; `pos` never exceeds the buffer's size.
struct Cursor {
    const Bytes* data;
    std::size_t pos;
};

void ReadMemory(png_structp png, png_bytep out, png_size_t n) {
    auto* c = static_cast<Cursor*>(png_get_io_ptr(png));
    // Comparing with what is left, rather than adding n to pos, cannot overflow. png_error does
    // not return: it jumps to the setjmp in PhotoLibpng.
    if (n > c->data->size() - c->pos) png_error(png, "read past the end");
    std::memcpy(out, c->data->data() + c->pos, n);
    c->pos += n;
}

// libpng's ordinary whole-image path, a filler byte making the same four bytes a pixel.
void PhotoLibpng(benchmark::State& state) {
    const Bytes& f = PhotoFile();
    for (auto _ : state) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        auto* pixels =
            static_cast<std::uint8_t*>(std::malloc(std::size_t{kPhotoWidth} * kPhotoHeight * 4));
        std::vector<png_bytep> rows(kPhotoHeight);
        for (std::uint32_t y = 0; y < kPhotoHeight; y++) {
            // Rows lie back to back, 4000 * 4 = 16,000 bytes apart, so libpng writes straight into
            // one buffer laid out as the other reader's.
            rows[y] = pixels + std::size_t{y} * kPhotoWidth * 4;
        }
        Cursor c{&f, 0};
        // An error in any of the calls below lands here with a nonzero value. The structs, buffer
        // and row list are all set up before this point and not reassigned after it, so the shared
        // clean-up below is valid on both paths.
        if (setjmp(png_jmpbuf(png))) {
            state.SkipWithError("libpng failed");
        } else {
            png_set_read_fn(png, &c, ReadMemory);
            png_read_info(png, info);
            // Must come after the header is read and before the rows are: it widens each pixel
            // from three bytes to four, with 255 in the alpha place.
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
            png_read_image(png, rows.data());
            png_read_end(png, nullptr);
        }
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{4} * kPhotoWidth * kPhotoHeight);
}

// Keeps each run's time so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        // Keyed by full benchmark name; a later run of the same name replaces the earlier time.
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("ShowPictures/Orvanthe", ShowOrvanthe)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ShowPictures/StbImage", ShowStbImage)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Photo4000x3000/Orvanthe", PhotoOrvanthe)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Photo4000x3000/Libpng", PhotoLibpng)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These strings must match the registered names exactly, or the pair is silently left out.
    const std::pair<const char*, const char*> pairs[] = {
        {"ShowPictures/Orvanthe", "ShowPictures/StbImage"},
        {"Photo4000x3000/Orvanthe", "Photo4000x3000/Libpng"}};
    for (const auto& [ours, peer] : pairs) {
        // A command-line filter can leave out either side; testing first also keeps operator[]
        // from inserting a zero time.
        if (reporter.times.count(ours) && reporter.times.count(peer)) {
            std::printf("%s: %.2fx the speed of %s\n", ours,
                        reporter.times[peer] / reporter.times[ours], peer);
        }
    }
    benchmark::Shutdown();
    return 0;
}
