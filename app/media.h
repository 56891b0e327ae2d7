// The show's media, named once: the four pictures with the texture slots they are loaded into,
// and the track. The show reads them from data/ under the directory it runs in; the media tool
// makes them, and the tests and benchmarks read this table rather than naming the files again.
// Header only, with no other include of the project, so tools outside the layers can read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace show_media {

inline constexpr char kDirectory[] = "data";

struct Picture {
    std::int32_t slot;
    const char* path;  // under the directory the show runs in
};

// Its name under kDirectory.
constexpr const char* FileName(const char* path) {
    return path + sizeof kDirectory;
}

inline constexpr Picture kPulse = {1, "data/fuck.png"};
inline constexpr Picture kBanner = {2, "data/demoscene.png"};
inline constexpr Picture kBlock = {3, "data/banhammer.png"};
inline constexpr Picture kLogo = {4, "data/pelmora.png"};
inline constexpr Picture kPictures[] = {kPulse, kBanner, kBlock, kLogo};
inline constexpr std::size_t kPictureCount = std::size(kPictures);

inline constexpr char kTrack[] = "data/fuck.ogg";

// Every file of the show: the pictures, then the track.
constexpr std::array<const char*, kPictureCount + 1> AllFiles() {
    std::array<const char*, kPictureCount + 1> files{};
    for (std::size_t i = 0; i < kPictureCount; ++i) files[i] = kPictures[i].path;
    files[kPictureCount] = kTrack;
    return files;
}

}  // namespace show_media
