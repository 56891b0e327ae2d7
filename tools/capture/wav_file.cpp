/*
 * Builds a 44-byte WAV header in memory and writes it with the samples after it. The header's
 * sizes come from the finished sample buffer, so the file is written once from front to back with
 * no seeking.
 */
#include "tools/capture/wav_file.h"

#include <cstdio>

namespace capture {
namespace {

// Low byte first whatever the host's own order: 44100 becomes 44 AC 00 00 in hex.
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

bool WriteWav(const std::string& path, const std::vector<std::uint8_t>& pcm, int channels,
              int rate) {
    const auto dataBytes = static_cast<std::uint32_t>(pcm.size());
    const auto blockAlign = static_cast<std::uint32_t>(channels * 2);
    // The four tags are already in place; the zeros between them are filled at fixed offsets
    // below.
    std::uint8_t header[44] = {'R', 'I', 'F', 'F', 0,   0,   0,   0, 'W', 'A', 'V',
                               'E', 'f', 'm', 't', ' ', 0,   0,   0, 0,   0,   0,
                               0,   0,   0,   0,   0,   0,   0,   0, 0,   0,   0,
                               0,   0,   0,   'd', 'a', 't', 'a', 0, 0,   0,   0};
    // This size leaves out the first 8 bytes, the tag and the size itself: 44 - 8 = 36 plus the
    // samples.
    Put32(header + 4, 36 + dataBytes);
    Put32(header + 16, 16);
    Put16(header + 20, 1);  // PCM
    Put16(header + 22, static_cast<std::uint32_t>(channels));
    Put32(header + 24, static_cast<std::uint32_t>(rate));
    // Bytes per second: 44100 Hz in stereo gives 44100 * 4 = 176400.
    Put32(header + 28, static_cast<std::uint32_t>(rate) * blockAlign);
    Put16(header + 32, blockAlign);
    Put16(header + 34, 16);
    Put32(header + 40, dataBytes);

    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
    // Empty `pcm` still succeeds, leaving a file of the header alone.
    ok = ok && std::fwrite(pcm.data(), 1, pcm.size(), file) == pcm.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace capture
