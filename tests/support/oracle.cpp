/*
 * Sets zlib and libpng beside the project's own inflate and PNG readers, so tests can give both
 * the same bytes and compare. Raw pixels can go through FilterRows, ZlibCompress, Chunk and
 * PngFile to make a file by hand, or through EncodeLibpng to make one in a single call. DecodeOurs
 * and DecodeLibpng both return a Decoded with one byte per grey pixel or four per colour pixel.
 * Two globals, inflateExpectedSize and oracleBlockLimit, are set just before the calls that depend
 * on them, so those calls must not overlap.
 */
#include "tests/support/oracle.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "image/inflate.h"
#include "image/png.h"

Bytes ZlibCompress(const Bytes& raw, const ZlibOptions& o) {
    z_stream z{};
    if (deflateInit2(&z, o.level, Z_DEFLATED, o.windowBits, o.memLevel, o.strategy) != Z_OK) {
        return {};
    }
    // deflateBound assumes one uninterrupted run, and each flush adds bytes of its own, so there
    // is extra room for each piece. With 1000 bytes and flushEvery 300 that is 64 + (3 + 1) * 16 =
    // 128. The loop relies on this, as it never supplies more output space.
    Bytes out(deflateBound(&z, raw.size()) + 64 +
              (o.flushEvery ? (raw.size() / o.flushEvery + 1) * 16 : 0));
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    std::size_t pos = 0;
    for (;;) {
        std::size_t piece = raw.size() - pos;
        // 1000 bytes with flushEvery 300 go in as 300, 300, 300 and 100, the last with Z_FINISH.
        // Empty input, or flushEvery 0, goes straight to Z_FINISH with a single piece.
        if (o.flushEvery && piece > o.flushEvery) piece = o.flushEvery;
        z.next_in = const_cast<Bytef*>(raw.data()) + pos;
        z.avail_in = static_cast<uInt>(piece);
        pos += piece;
        bool last = pos == raw.size();
        int rc = deflate(&z, last ? Z_FINISH : o.flushMode);
        if (last) {
            if (rc != Z_STREAM_END) out.clear();
            break;
        }
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

static bool ZlibInflate(const Bytes& stream, Bytes* out, std::size_t limit, int windowBits) {
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK) return false;
    out->clear();
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    int rc = Z_OK;
    std::uint8_t piece[65536];
    while (rc == Z_OK) {
        z.next_out = piece;
        z.avail_out = sizeof piece;
        rc = inflate(&z, Z_NO_FLUSH);
        out->insert(out->end(), piece, piece + (sizeof piece - z.avail_out));
        // Checked after the piece is appended, so out can pass the limit by up to one piece of
        // 65536 bytes. This bounds the memory a small stream can expand into.
        if (out->size() > limit) break;
        // No progress with all input used means the stream is cut short. The result is false,
        // though out keeps what was decoded up to there.
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
        if (rc == Z_BUF_ERROR) rc = Z_OK;
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

bool ZlibDecompress(const Bytes& stream, Bytes* out, std::size_t limit) {
    // 15 selects the zlib wrapper with its header and checksum, and a window of up to 32 KB.
    return ZlibInflate(stream, out, limit, 15);
}

bool ZlibInflateRaw(const Bytes& deflate, Bytes* out, std::size_t limit) {
    // A negative window size tells zlib to expect bare Deflate data, with no header or checksum.
    return ZlibInflate(deflate, out, limit, -15);
}

std::uint32_t OurInflateZlib(const Bytes& stream, std::uint32_t expected, Bytes* out) {
    // Exactly sized heap copies let a memory checker notice a read or write just past either end.
    std::unique_ptr<std::uint8_t[]> in(new std::uint8_t[stream.size() ? stream.size() : 1]);
    if (!stream.empty()) std::memcpy(in.get(), stream.data(), stream.size());
    std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[expected ? expected : 1]);
    // Bytes the inflater leaves unwritten show up in out as 0xCD instead of holding indeterminate
    // values.
    std::memset(buf.get(), 0xCD, expected);
    // The inflater gets no output size as an argument; this global carries it and must be set
    // before the call.
    inflateExpectedSize = expected;
    std::uint32_t end =
        InflateZlib(in.get(), static_cast<std::uint32_t>(stream.size()), buf.get(), 0);
    // The returned end may exceed the buffer, so the copy stops at expected: with expected 100 and
    // end 120, out gets 100 bytes while the caller still sees 120.
    out->assign(buf.get(), buf.get() + (end <= expected ? end : expected));
    return end;
}

static void PutBe32(Bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

Bytes Chunk(const char* type, const Bytes& data, bool goodCrc) {
    Bytes c;
    c.reserve(12 + data.size());
    PutBe32(c, static_cast<std::uint32_t>(data.size()));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    // The checksum covers type and data but not the length, hence the start at offset 4. Flipping
    // its lowest bit is certain to make it wrong.
    uLong crc = crc32(0, c.data() + 4, static_cast<uInt>(c.size() - 4));
    PutBe32(c, static_cast<std::uint32_t>(goodCrc ? crc : crc ^ 1));
    return c;
}

Bytes IhdrData(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
               std::uint8_t colourType, std::uint8_t interlace) {
    Bytes d;
    PutBe32(d, width);
    PutBe32(d, height);
    // Completes the 13 bytes of IHDR; the two zeros are the compression and filter methods, the
    // only values PNG defines.
    d.insert(d.end(), {depth, colourType, 0, 0, interlace});
    return d;
}

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Adds just the signature. Order and completeness of the chunks are left to the caller, so
// malformed files can be built too.
Bytes PngFile(const std::vector<Bytes>& chunks) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

static int PaethPredictor(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // Ties go to a, then b, then c, an order the decoder has to share. For a = 10, b = 20, c = 12,
    // p is 18, the distances are 8, 2 and 6, and b wins.
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

Bytes FilterRows(const Bytes& raw, std::uint32_t width, std::uint32_t height, std::uint32_t bpp,
                 const std::vector<std::uint8_t>& filters) {
    std::size_t n = std::size_t{width} * bpp;
    Bytes out;
    out.reserve((n + 1) * height);
    for (std::uint32_t y = 0; y < height; y++) {
        // The filter list is repeated down the rows, so {0, 4} alternates between no filter and
        // Paeth. It must not be empty.
        std::uint8_t f = filters[y % filters.size()];
        out.push_back(f);
        const std::uint8_t* row = raw.data() + y * n;
        const std::uint8_t* up = y ? row - n : nullptr;
        for (std::size_t x = 0; x < n; x++) {
            // Neighbours are taken from the unfiltered rows, and those outside the picture count
            // as 0. The left one is bpp bytes back, which is the same channel of the previous
            // pixel.
            int a = x >= bpp ? row[x - bpp] : 0;
            int b = up ? up[x] : 0;
            int c = (up && x >= bpp) ? up[x - bpp] : 0;
            int pred = 0;
            switch (f) {
                case 0:
                    pred = 0;
                    break;
                case 1:
                    pred = a;
                    break;
                case 2:
                    pred = b;
                    break;
                case 3:
                    pred = (a + b) / 2;
                    break;
                // Filter 4, and any larger number, is predicted with Paeth while the row still
                // carries the number given, so rows with an undefined filter type can be made.
                default:
                    pred = PaethPredictor(a, b, c);
                    break;
            }
            // The difference wraps modulo 256: 5 - 10 is stored as 251.
            out.push_back(static_cast<std::uint8_t>(row[x] - pred));
        }
    }
    return out;
}

Bytes TestPicture(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                  std::uint32_t seed) {
    Bytes px(std::size_t{width} * height * channels);
    std::uint32_t state = seed * 2654435761u + 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after short cycles.
        // The same seed and size give the same picture on each run.
        return state >> 24;
    };
    for (std::uint32_t y = 0; y < height; y++) {
        for (std::uint32_t x = 0; x < width; x++) {
            std::uint8_t* p = &px[(std::size_t{y} * width + x) * channels];
            bool flat = ((x / 13 + y / 11 + seed) % 5) == 0;
            bool noisy = ((x / 29 + y / 7 + seed) % 7) == 3;
            for (std::uint32_t c = 0; c < channels; c++) {
                // Mixes gradients, flat patches and noise, so the data has both repetitive and
                // hard-to-compress areas; noise wins where patches overlap. With seed 0 the pixel
                // at (0, 0) is flat, with channels 0, 90 and 180.
                std::uint32_t v = (x * (3 + c) + y * (5 + 2 * c) + seed * 17) & 0xFF;
                if (flat) v = (seed * 40 + c * 90) & 0xFF;
                if (noisy) v = next();
                p[c] = static_cast<std::uint8_t>(v);
            }
        }
    }
    return px;
}

Bytes TestPalette() {
    Bytes pal(768);
    for (std::size_t i = 0; i < 256; i++) {
        // Red equals the index, so no two entries are alike and a wrong lookup shows. Entry 100 is
        // 100, 155, 188, as 700 wraps to 188.
        pal[3 * i] = static_cast<std::uint8_t>(i);
        pal[3 * i + 1] = static_cast<std::uint8_t>(255 - i);
        pal[3 * i + 2] = static_cast<std::uint8_t>(i * 7);
    }
    return pal;
}

namespace {

// Takes the picture's pixels over and frees them.
Decoded TakeDecoded(Image& image) {
    Decoded d;
    // Null pixels are taken as a failed decode.
    if (image.pixels == nullptr) return d;
    d.ok = true;
    d.width = image.width;
    d.height = image.height;
    d.hasAlpha = image.hasAlpha;
    d.isGreyscale = image.isGreyscale;
    std::size_t n = std::size_t{image.width} * image.height * (image.isGreyscale ? 1 : 4);
    d.pixels.assign(image.pixels, image.pixels + n);
    std::free(image.pixels);
    image.pixels = nullptr;
    return d;
}

}  // namespace

Decoded DecodeOurs(const Bytes& file, int alphaMode) {
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[file.size() ? file.size() : 1]);
    if (!file.empty()) std::memcpy(copy.get(), file.data(), file.size());
    // Zeroed first, so pixels is null unless the loader sets it, which is what TakeDecoded tests.
    Image image{};
    LoadPngFromMemory(copy.get(), file.size(), &image, alphaMode);
    return TakeDecoded(image);
}

Decoded DecodeOursFromFile(const std::string& path, int alphaMode) {
    Image image{};
    LoadPng(path.c_str(), &image, alphaMode);
    return TakeDecoded(image);
}

namespace {

struct ReadCursor {
    const Bytes* data;
    std::size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
    auto* cur = static_cast<ReadCursor*>(png_get_io_ptr(png));
    // png_error does not return; it jumps to the setjmp branch of DecodeLibpng, so a truncated
    // file never reaches the copy.
    if (cur->data->size() - cur->pos < n) png_error(png, "read past end");
    std::memcpy(out, cur->data->data() + cur->pos, n);
    cur->pos += n;
}

// Silences warnings alone. Errors keep libpng's default handler, which prints a message and jumps.
void Quiet(png_structp, png_const_charp) {}

void WriteToMemory(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

void FlushNothing(png_structp) {}

// No block a file can fill takes more than Deflate's 1032:1 of the file; libpng would take what
// a damaged length asks for (gigabytes for a 189-byte file), and a fuzzer run out of memory in
// the oracle rather than in our reader. A refused block ends libpng's decode as a failure.
std::size_t oracleBlockLimit = 0;

png_voidp BoundedMalloc(png_structp, png_alloc_size_t size) {
    return size <= oracleBlockLimit ? std::malloc(size) : nullptr;
}

void PlainFree(png_structp, png_voidp block) {
    std::free(block);
}

}  // namespace

Decoded DecodeLibpng(const Bytes& file) {
    Decoded d;
    // Set before the read struct is created, since that allocation passes through BoundedMalloc
    // too. The limit applies to each block, not to their sum; 189 bytes allow 195048 + 1048576 =
    // 1243624.
    oracleBlockLimit = file.size() * 1032 + (1u << 20);
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Quiet,
                                               nullptr, BoundedMalloc, PlainFree);
    png_infop info = png_create_info_struct(png);
    ReadCursor cur{&file, 0};
    // Declared ahead of setjmp, so a jump back does not skip their destructors and the early
    // return frees the rows.
    std::vector<Bytes> rows;
    std::vector<png_bytep> rowPointers;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Decoded{};
    }
    png_set_read_fn(png, &cur, ReadFromMemory);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    int depth = png_get_bit_depth(png, info);
    int type = png_get_color_type(png, info);
    // Accepts 8-bit, non-interlaced grey, RGB, palette and RGBA. Anything else, such as grey with
    // alpha, is reported as not decoded even if libpng could read it.
    if (depth != 8 || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE ||
        (type != 0 && type != 2 && type != 3 && type != 6)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return d;
    }
    std::size_t rowBytes = png_get_rowbytes(png, info);
    rows.assign(height, Bytes(rowBytes));
    for (Bytes& r : rows) rowPointers.push_back(r.data());
    png_read_image(png, rowPointers.data());
    // Reads on to the end of the file, so an error raised after the image data also fails the
    // decode.
    png_read_end(png, nullptr);

    // Has all 256 entries, zeroed, so an index beyond a short PLTE gives black and stays in
    // bounds. The colours are copied because libpng's table goes away with the info struct.
    Bytes palette(768, 0);
    if (type == 3) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count)) {
            for (std::size_t i = 0; i < static_cast<std::size_t>(count); i++) {
                palette[3 * i] = entries[i].red;
                palette[3 * i + 1] = entries[i].green;
                palette[3 * i + 2] = entries[i].blue;
            }
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);

    d.ok = true;
    d.width = width;
    d.height = height;
    d.hasAlpha = type == 6;
    d.isGreyscale = type == 0;
    // Colour pixels are widened to four bytes with alpha 255 where the file has no alpha channel.
    // Transparency given in a tRNS chunk is not applied.
    for (png_uint_32 y = 0; y < height; y++) {
        const std::uint8_t* r = rows[y].data();
        for (png_uint_32 x = 0; x < width; x++) {
            switch (type) {
                case 0:
                    d.pixels.push_back(r[x]);
                    break;
                case 2:
                    d.pixels.insert(d.pixels.end(), {r[3 * x], r[3 * x + 1], r[3 * x + 2], 255});
                    break;
                case 3: {
                    const std::uint8_t* c = &palette[3 * r[x]];
                    d.pixels.insert(d.pixels.end(), {c[0], c[1], c[2], 255});
                    break;
                }
                default:
                    d.pixels.insert(d.pixels.end(), r + 4 * x, r + 4 * x + 4);
                    break;
            }
        }
    }
    return d;
}

Bytes EncodeLibpng(const Bytes& pixels, std::uint32_t width, std::uint32_t height, int colourType,
                   const Bytes& palette, const PngWriteOptions& o) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Quiet);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, WriteToMemory, FlushNothing);
    png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> entries;
    if (colourType == 3) {
        // An incomplete triple at the end is dropped: 7 bytes give 2 entries.
        for (std::size_t i = 0; i + 2 < palette.size(); i += 3) {
            entries.push_back(png_color{palette[i], palette[i + 1], palette[i + 2]});
        }
        png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
    }
    png_set_compression_level(png, o.level);
    png_set_compression_strategy(png, o.strategy);
    // A negative filters value, or an idatSize of 0, leaves libpng's default. The buffer size also
    // sets how large an IDAT chunk can grow.
    if (o.filters >= 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, o.filters);
    if (o.idatSize) png_set_compression_buffer_size(png, o.idatSize);
    png_write_info(png, info);
    std::uint32_t channels = colourType == 2 ? 3 : colourType == 6 ? 4 : 1;
    for (std::uint32_t y = 0; y < height; y++) {
        // Rows are read without padding, in the channel count of the colour type, with one index
        // per pixel for palettes.
        png_write_row(png, pixels.data() + std::size_t{y} * width * channels);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool RunCommand(const std::string& command) {
    // The braces make the redirection cover the whole command, even one such as "a && b". The
    // result is true just for exit status 0.
    return std::system(("{ " + command + "; } >/dev/null 2>&1").c_str()) == 0;
}
