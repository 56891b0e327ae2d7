// PNG reader, stage by stage: the header, the chunks (joining the IDAT data as they come),
// inflating into the picture's own buffer, and reconstructing the rows in place or widening
// them to red, green, blue, alpha.
#include "image/png.h"

#include <sys/stat.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/inflate.h"
#include "image/png_rows.h"
#include "platform/host.h"

namespace {

// A Deflate symbol takes at least one bit and yields at most 258 bytes through a match of at
// least two bits, so no stream expands by more than this. A picture larger than this many times
// its whole file cannot be what the file describes, however damaged: it is refused before
// anything is allocated, rather than handed out blank.
constexpr std::uint64_t kMaxExpansion = 1032;

// No encoder spends this much more than the rows themselves (stored blocks add 5 bytes in
// 65535); image data beyond it is refused rather than held.
std::uint64_t IdatLimit(std::uint64_t inflated) {
    return inflated + inflated / 8 + (std::uint64_t{1} << 20);
}

const char* failure = "";

void Fail(const char* why) {
    failure = why;
}

// The chunk CRC of the PNG standard, eight bytes per step: crcTable[0] is the classic byte
// table, crcTable[k] advances a byte's contribution by k more bytes.
std::uint32_t crcTable[8][256];
bool crcTableBuilt = false;

void BuildCrcTable() {
    for (std::uint32_t i = 0; i < 256; i++) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crcTable[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; i++) {
        for (int k = 1; k < 8; k++) {
            std::uint32_t prev = crcTable[k - 1][i];
            crcTable[k][i] = (prev >> 8) ^ crcTable[0][prev & 0xFF];
        }
    }
    crcTableBuilt = true;
}

// Continues a CRC: start with Crc32(0, ...), pass the result on for the next piece.
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    if (!crcTableBuilt) BuildCrcTable();
    std::uint32_t c = ~crc;
    for (; n >= 8; n -= 8, p += 8) {
        std::uint32_t lo = c ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
        std::uint32_t hi = std::uint32_t{p[4]} | std::uint32_t{p[5]} << 8 |
                           std::uint32_t{p[6]} << 16 | std::uint32_t{p[7]} << 24;
        c = crcTable[7][lo & 0xFF] ^ crcTable[6][(lo >> 8) & 0xFF] ^
            crcTable[5][(lo >> 16) & 0xFF] ^ crcTable[4][lo >> 24] ^ crcTable[3][hi & 0xFF] ^
            crcTable[2][(hi >> 8) & 0xFF] ^ crcTable[1][(hi >> 16) & 0xFF] ^ crcTable[0][hi >> 24];
    }
    for (; n > 0; n--, p++) c = crcTable[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return ~c;
}

std::uint32_t Be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

bool IsType(const std::uint8_t* type, const char* name) {
    return std::memcmp(type, name, 4) == 0;
}

// Owns a malloc'd block until released to the caller.
struct Block {
    std::uint8_t* p = nullptr;
    Block() = default;
    explicit Block(std::size_t n) : p(static_cast<std::uint8_t*>(std::malloc(n ? n : 1))) {}
    ~Block() { std::free(p); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    std::uint8_t* Release() {
        std::uint8_t* r = p;
        p = nullptr;
        return r;
    }
};

// Where the file's bytes come from: all of it in memory, or a stream read as it goes, so that
// chunks the reader skips are never held.
class Source {
  public:
    virtual ~Source() = default;
    // Exactly n bytes, or false.
    virtual bool Read(std::uint8_t* out, std::size_t n) = 0;
    virtual bool Skip(std::uint32_t n) = 0;
    // The whole file's size in bytes.
    virtual std::uint64_t Size() const = 0;
};

class MemorySource final : public Source {
  public:
    MemorySource(const std::uint8_t* data, std::size_t size)
        : data_(data), left_(size), size_(size) {}
    bool Read(std::uint8_t* out, std::size_t n) override {
        if (n > left_) return false;
        std::memcpy(out, data_, n);
        data_ += n;
        left_ -= n;
        return true;
    }
    bool Skip(std::uint32_t n) override {
        if (n > left_) return false;
        data_ += n;
        left_ -= n;
        return true;
    }
    std::uint64_t Size() const override { return size_; }

  private:
    const std::uint8_t* data_;
    std::size_t left_;
    std::size_t size_;
};

class StreamSource final : public Source {
  public:
    explicit StreamSource(std::FILE* file) : file_(file) {}
    std::uint64_t Size() const override {
        struct stat info = {};
        return fstat(fileno(file_), &info) == 0 && info.st_size > 0
                   ? static_cast<std::uint64_t>(info.st_size)
                   : 0;
    }
    bool Read(std::uint8_t* out, std::size_t n) override {
        return std::fread(out, 1, n, file_) == n;
    }
    // A skip past the end succeeds; the read after it then fails. Chunk lengths above 2^31 - 1
    // are not PNG.
    bool Skip(std::uint32_t n) override {
        return n <= 0x7FFFFFFFu && std::fseek(file_, static_cast<long>(n), SEEK_CUR) == 0;
    }

  private:
    std::FILE* file_;
};

// What IHDR says, and the sizes that follow from it.
struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t colourType = 0;
    std::uint32_t bpp = 0;        // bytes per pixel in the file
    std::uint32_t stride = 0;     // a filtered row: its filter-type byte and bpp * width bytes
    std::size_t inflated = 0;     // stride * height
    std::size_t pixelBytes = 0;   // what the caller receives
    std::size_t bufferBytes = 0;  // room for both the inflated rows and the pixels
};

// Stage 1: the signature, IHDR and its CRC, and the limit. The signature and the first chunk's
// length and type are not looked at. A wrong IHDR CRC still gives the picture its size when the
// header describes one the reader takes (its data is then not read: the picture is left blank);
// otherwise the file is taken for something that is not PNG.
enum class HeaderRead { good, wrongCrc, refused };

HeaderRead ReadHeader(Source& in, Header* h) {
    std::uint8_t head[33];
    if (!in.Read(head, sizeof head)) {
        Fail("not a PNG picture");
        return HeaderRead::refused;
    }
    const bool crcRight = Crc32(0, head + 12, 17) == Be32(head + 29);
    const std::uint8_t* ihdr = head + 16;
    h->width = Be32(ihdr);
    h->height = Be32(ihdr + 4);
    h->colourType = ihdr[9];
    switch (h->colourType) {
        case 0:
        case 3:
            h->bpp = 1;
            break;
        case 2:
            h->bpp = 3;
            break;
        case 6:
            h->bpp = 4;
            break;
        default:
            h->bpp = 0;
            break;
    }
    if (ihdr[8] != 8 || ihdr[12] != 0 || h->bpp == 0 || h->width == 0 || h->height == 0) {
        Fail(crcRight ? "a form of PNG the reader does not take" : "not a PNG picture");
        return HeaderRead::refused;
    }
    // The byte cap alone bounds the sides: under it a row and the whole inflated picture stay
    // well inside 32 bits, which the inflater counts in.
    const std::uint64_t pixelBytes =
        std::uint64_t{h->width} * h->height * (h->colourType == 0 ? 1 : 4);
    if (pixelBytes > kPngMaxPixelBytes) {
        Fail("larger than 256 MiB of pixels");
        return HeaderRead::refused;
    }
    h->stride = h->bpp * h->width + 1;
    h->inflated = std::size_t{h->stride} * h->height;
    h->pixelBytes = static_cast<std::size_t>(pixelBytes);
    h->bufferBytes = h->inflated > h->pixelBytes ? h->inflated : h->pixelBytes;
    return crcRight ? HeaderRead::good : HeaderRead::wrongCrc;
}

// The joined data of the IDAT chunks whose CRC is right.
struct Stream {
    Block data;
    std::size_t size = 0;
    std::size_t capacity = 0;

    std::uint8_t* Room(std::size_t n) {
        if (capacity - size < n) {
            std::size_t grown = capacity ? capacity : 65536;
            while (grown - size < n) grown *= 2;
            auto* p = static_cast<std::uint8_t*>(std::realloc(data.p, grown));
            if (p == nullptr) return nullptr;
            data.p = p;
            capacity = grown;
        }
        return data.p + size;
    }
};

struct Chunks {
    std::uint8_t palette[768] = {};
    bool havePalette = false;
    Stream idat;
};

// Appends one IDAT chunk's data to the stream, a piece at a time so that a length the file
// does not hold costs no more memory than the file does. A chunk with a wrong CRC is left out
// again; the stream then usually comes up short, and the rows it does not reach stay blank.
bool ReadIdat(Source& in, const std::uint8_t* type, std::uint32_t length, std::uint64_t idatLimit,
              Stream* stream) {
    constexpr std::uint32_t kPiece = 1 << 20;
    if (stream->size + std::uint64_t{length} > idatLimit) return false;
    const std::size_t start = stream->size;
    std::uint32_t crc = Crc32(0, type, 4);
    for (std::uint32_t left = length; left > 0;) {
        const std::uint32_t n = left < kPiece ? left : kPiece;
        std::uint8_t* data = stream->Room(n);
        if (data == nullptr || !in.Read(data, n)) return false;
        crc = Crc32(crc, data, n);
        stream->size += n;
        left -= n;
    }
    std::uint8_t stored[4];
    if (!in.Read(stored, 4)) return false;
    if (crc != Be32(stored)) stream->size = start;
    return true;
}

// Stage 2, with the joining: reads the chunks after IHDR up to IEND. IDAT data goes straight
// onto the joined stream and comes off again when its CRC is wrong; PLTE fills the palette;
// every other chunk is skipped unread. False when the file ends before IEND or holds more than
// the reader takes; what was joined until then stays.
bool ReadChunks(Source& in, std::uint64_t idatLimit, Chunks* out) {
    for (;;) {
        std::uint8_t head[8];
        std::uint8_t crc[4];
        if (!in.Read(head, 8)) return false;
        const std::uint32_t length = Be32(head);
        const std::uint8_t* type = head + 4;
        if (IsType(type, "IDAT")) {
            if (!ReadIdat(in, type, length, idatLimit, &out->idat)) return false;
            continue;
        }
        if (IsType(type, "PLTE")) {
            // Read aside: a file that ends inside the chunk leaves the palette as it was, from
            // memory and from a stream alike (a stream hands over the bytes it did have).
            std::uint8_t palette[sizeof out->palette];
            if (length > sizeof palette || !in.Read(palette, length)) return false;
            std::memcpy(out->palette, palette, length);
            out->havePalette = true;
        } else if (!in.Skip(length)) {
            return false;
        }
        if (!in.Read(crc, 4)) return false;
        if (IsType(type, "IEND")) return true;
    }
}

// Stage 3: inflates the rows into the buffer, ending at its end. Types 2 and 3 widen their
// pixels, so their rows sit at the tail, where widening from the front never overtakes them.
// What the stream does not reach (all of it for an empty stream, which is not inflated) is
// zeros: rows of filter type None and value 0. False when the rows are not all there.
bool InflateRows(const Header& h, const Stream& stream, std::uint8_t* buffer) {
    assert(h.bufferBytes >= h.inflated && h.bufferBytes >= h.pixelBytes);
    const std::size_t start = h.bufferBytes - h.inflated;
    std::size_t end = start;
    if (stream.size > 0) {
        inflateExpectedSize = static_cast<std::uint32_t>(h.bufferBytes);
        end = InflateZlib(stream.data.p, static_cast<std::uint32_t>(stream.size), buffer,
                          static_cast<std::uint32_t>(start));
    }
    std::memset(buffer + end, 0, h.bufferBytes - end);
    return end == h.bufferBytes;
}

// Stage 4 for greyscale and truecolour with alpha, whose file layout is the picture's: each
// row is reconstructed in place and moved back over the filter-type bytes before it, so the
// row written never reaches bytes still to be read. Runs of Paeth rows are taken four or two
// together; all but the first go to `scratch` (three rows) first, as their places still hold
// the first's tail.
void UnfilterInPlace(const Header& h, std::uint8_t* buffer, const std::uint8_t* zeroRow,
                     std::uint8_t* scratch) {
    const std::uint32_t rowBytes = h.stride - 1;
    const std::uint8_t* prev = zeroRow;
    for (std::uint32_t y = 0; y < h.height;) {
        const std::uint8_t* src = buffer + std::size_t{y} * h.stride;
        std::uint8_t* row = buffer + std::size_t{y} * rowBytes;
        std::uint32_t paeth = 0;
        while (paeth < 4 && y + paeth < h.height && src[std::size_t{paeth} * h.stride] >= 4)
            paeth++;
        const std::uint32_t together = paeth == 4 ? 4 : paeth >= 2 ? 2 : 1;
        std::uint32_t done = 1;
        if (together > 1 &&
            UnfilterPaethRows(h.bpp, together, row, src + 1, h.stride, scratch, prev, rowBytes)) {
            std::memcpy(row + rowBytes, scratch, std::size_t{rowBytes} * (together - 1));
            done = together;
        } else {
            UnfilterRow(h.bpp, src[0], row, src + 1, prev, rowBytes);
        }
        prev = row + std::size_t{rowBytes} * (done - 1);
        y += done;
    }
}

// Stage 4 for truecolour and indexed files: each row is reconstructed into one of two row
// buffers (the row above stays in the other) and widened from there into the picture while
// it is in cache. Row y's pixels end where row y + 1's filtered bytes begin at the latest.
void UnfilterAndExpand(const Header& h, const std::uint8_t* rows, std::uint8_t* pixels,
                       const Chunks& chunks, std::uint8_t mode, std::uint8_t* rowPair) {
    const std::uint32_t rowBytes = h.stride - 1;
    std::uint8_t* prev = rowPair;
    std::uint8_t* row = rowPair + rowBytes;
    std::memset(prev, 0, rowBytes);
    const bool indexOnly = h.colourType == 3 && mode == 'X';
    for (std::uint32_t y = 0; y < h.height; y++) {
        const std::uint8_t* src = rows + std::size_t{y} * h.stride;
        // Widening row y must not reach the filtered bytes of row y + 1, still to be read.
        assert(y + 1 == h.height ||
               pixels + std::size_t{y + 1} * h.width * (indexOnly ? 1 : 4) <= src + h.stride);
        UnfilterRow(h.bpp, src[0], row, src + 1, prev, rowBytes);
        if (h.colourType == 2) {
            ExpandTruecolourRow(row, pixels + std::size_t{y} * h.width * 4, h.width, mode);
        } else if (indexOnly) {
            std::memcpy(pixels + std::size_t{y} * h.width, row, h.width);
        } else {
            ExpandIndexedRow(row, pixels + std::size_t{y} * h.width * 4, h.width, chunks.palette);
        }
        std::uint8_t* done = prev;
        prev = row;
        row = done;
    }
    if (indexOnly) {
        // Index mode fills only the first quarter; the rest is zeroed rather than left as it
        // came from the inflated rows.
        const std::size_t used = std::size_t{h.width} * h.height;
        std::memset(pixels + used, 0, h.pixelBytes - used);
    }
}

// A picture whose header was read is given its size, flags and pixels: a damaged or cut file
// shows what decoded of it, the rest blank (zeros through the row filters and the palette), and
// PngFailure says that it was damaged. Only a file without a usable header is refused.
bool LoadFromSource(Source& in, Image* image, int alphaMode) {
    Header h;
    const HeaderRead header = ReadHeader(in, &h);
    if (header == HeaderRead::refused) return false;
    if (h.inflated > in.Size() * kMaxExpansion) {
        Fail("larger than its file could hold");
        return false;
    }
    Chunks chunks;
    bool whole = header == HeaderRead::good && ReadChunks(in, IdatLimit(h.inflated), &chunks);
    Block pixels(h.bufferBytes);
    Block rowPair(4 * std::size_t{h.stride});
    if (pixels.p == nullptr || rowPair.p == nullptr) {
        Fail("too large for the memory there is");
        return false;
    }
    whole = InflateRows(h, chunks.idat, pixels.p) && whole;
    std::free(chunks.idat.data.Release());
    const std::uint8_t mode = static_cast<std::uint8_t>(alphaMode & 0xFF);
    if (h.colourType == 0 || h.colourType == 6) {
        std::memset(rowPair.p, 0, h.stride);
        UnfilterInPlace(h, pixels.p, rowPair.p, rowPair.p + h.stride);
    } else {
        UnfilterAndExpand(h, pixels.p + (h.bufferBytes - h.inflated), pixels.p, chunks, mode,
                          rowPair.p);
    }
    if (header == HeaderRead::wrongCrc) {
        Fail("damaged (its header's CRC is wrong)");
    } else if (!whole || (h.colourType == 3 && !chunks.havePalette)) {
        Fail("damaged or cut short");
    }

    image->pixels = pixels.Release();
    image->width = h.width;
    image->height = h.height;
    image->hasAlpha = h.colourType == 6 ? 1 : 0;
    image->isGreyscale = h.colourType == 0 ? 1 : 0;
    return true;
}

}  // namespace

const char* PngFailure() {
    return failure;
}

void LoadPngFromMemory(const std::uint8_t* file, std::size_t size, Image* image, int alphaMode) {
    failure = "";
    if (file == nullptr) {
        Fail("not a PNG picture");
        return;
    }
    MemorySource in(file, size);
    LoadFromSource(in, image, alphaMode);
}

void LoadPng(const char* fileName, Image* image, int alphaMode) {
    failure = "";
    const char* why = nullptr;
    std::FILE* file = platform::OpenMediaFile(fileName, &why);
    if (file == nullptr) {
        Fail(why);
        return;
    }
    StreamSource in(file);
    LoadFromSource(in, image, alphaMode);
    if (std::ferror(file)) Fail("cannot be read");
    std::fclose(file);
}
