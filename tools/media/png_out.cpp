#include "png_out.h"

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace media {

namespace {

// libpng reports a failure by longjmp back here, so this frame holds nothing that changes after
// setjmp or needs a destructor.
bool Encode(png_structp png, png_infop info, FILE* file, int width, int height,
            const std::uint8_t* rgba) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    // Per-row choice among all five filters keeps the files small.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    // Large IDAT chunks: the reader joins chunks by copying, so fewer is cheaper.
    png_set_compression_buffer_size(png, 256 * 1024);
    png_write_info(png, info);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgba + rowBytes * static_cast<std::size_t>(y));
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string& error) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot create " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool encoded = info && Encode(png, info, file, width, height, rgba.data());
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!encoded) {
        std::fclose(file);
        error = "libpng failed writing " + path;
        return false;
    }
    if (std::fclose(file) != 0) {
        error = "cannot finish " + path;
        return false;
    }
    return true;
}

}  // namespace media
