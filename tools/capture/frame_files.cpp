/*
 * Packs a captured 32-bit frame into tight RGB bytes and stores such bytes as a PNG through
 * libpng. ToRgb fills a buffer the caller owns, and WritePng reads it as rows of exactly width * 3
 * bytes, so both need the same width and height. FrameFileName builds the path from a folder and
 * the frame's index.
 */
#include "tools/capture/frame_files.h"

#include <png.h>

#include <csetjmp>

namespace capture {

void ToRgb(const std::uint32_t* pixels, int width, int height, int pitchBytes,
           std::vector<std::uint8_t>& rgb) {
    // A buffer passed in again for frames of the same size keeps its storage, so later frames
    // allocate nothing.
    rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    std::uint8_t* out = rgb.data();
    for (int y = 0; y < height; ++y) {
        // The step between rows is in bytes and may be more than width * 4, so the pointer is
        // moved as bytes and cast back afterwards.
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            reinterpret_cast<const std::uint8_t*>(pixels) +
            static_cast<std::size_t>(y) * static_cast<std::size_t>(pitchBytes));
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = row[x];
            *out++ = static_cast<std::uint8_t>(v >> 16);
            *out++ = static_cast<std::uint8_t>(v >> 8);
            *out++ = static_cast<std::uint8_t>(v);
        }
    }
}

bool WritePng(const std::string& path, const std::uint8_t* rgb, int width, int height) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png != nullptr && info != nullptr;
    // libpng reports an error by jumping back here with a non-zero value, which lands in the else
    // branch. png, info and file are not changed after this point, so they still hold good values
    // for the cleanup.
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        // Frames are many and large: fast compression is worth more than small files.
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            png_write_row(png,
                          rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
        }
        png_write_end(png, info);
    } else {
        ok = false;
    }
    png_destroy_write_struct(&png, &info);
    // fclose stands first so the file is closed after a failure too; its own result counts because
    // buffered bytes may only reach the disk now.
    return std::fclose(file) == 0 && ok;
}

std::string FrameFileName(const std::string& dir, int index) {
    char name[32];
    // Five digits keep names in frame order up to 99999; a larger index just gets longer, and 32
    // bytes hold any int.
    std::snprintf(name, sizeof name, "frame-%05d.png", index);
    return dir + "/" + name;
}

}  // namespace capture
