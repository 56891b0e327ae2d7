/*
 * Assembles a whole icon file in memory, then writes it in one go. WriteIco puts down a 6-byte
 * header, one 16-byte entry per image, and then the PNG bytes in the same order as the entries.
 * ReadWholeFile loads the bytes that go into an IcoImage.
 */
#include "ico_out.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace media {

namespace {

// Low byte first, as the icon format wants; Put32 builds on this by writing its low half first.
void Put16(std::vector<char>& out, unsigned value) {
    out.push_back(static_cast<char>(value & 0xFFu));
    out.push_back(static_cast<char>((value >> 8) & 0xFFu));
}

void Put32(std::vector<char>& out, std::uint32_t value) {
    Put16(out, value & 0xFFFFu);
    Put16(out, value >> 16);
}

}  // namespace

bool WriteIco(const std::string& path, const std::vector<IcoImage>& images, std::string& error) {
    std::vector<char> out;
    Put16(out, 0);  // reserved
    Put16(out, 1);  // an icon, not a cursor
    Put16(out, static_cast<unsigned>(images.size()));
    // Image data begins after all the entries: with two images, at 6 + 16 * 2 = 38.
    auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (const IcoImage& image : images) {
        // This runs before the file is opened, so a bad size leaves an existing file untouched.
        // The size is taken from the caller and not compared with the PNG.
        if (image.size < 1 || image.size > 256) {
            error = "an icon image must be 1 to 256 pixels";
            return false;
        }
        // 256 is written as 0: the field is one byte.
        const auto side = static_cast<char>(image.size & 0xFF);
        out.push_back(side);
        out.push_back(side);
        out.push_back(0);  // no palette
        out.push_back(0);
        Put16(out, 1);   // planes
        Put16(out, 32);  // bits per pixel
        Put32(out, static_cast<std::uint32_t>(image.png.size()));
        Put32(out, offset);
        // Each offset is the sum of the PNG sizes before it, which holds only while the data below
        // is appended in this same order.
        offset += static_cast<std::uint32_t>(image.png.size());
    }
    for (const IcoImage& image : images) out.insert(out.end(), image.png.begin(), image.png.end());

    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // A failed open or write leaves the stream in a failed state, so this one check covers those
    // as well as the flush.
    if (!file.flush()) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// On failure `bytes` keeps its old content; an empty file counts as success and empties it.
bool ReadWholeFile(const std::string& path, std::vector<char>& bytes, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace media
