// Test tracks: tones we generate, encoded with oggenc and decoded by oggdec as the reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audiotest {

using Bytes = std::vector<std::uint8_t>;

// A fresh directory under the system's temporary directory, removed by the destructor.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Encodes `frames` frames of a two-tone signal (a different pitch per channel) into `path`.
// A noisy track spreads over many pages, as music does; a pure tone fits in one or two.
void MakeTrack(const std::string& path, int frames, int rate = 44100, int channels = 2,
               bool noisy = false);

// What oggdec makes of `path`: raw little-endian signed 16-bit samples.
Bytes Oggdec(const std::string& path);

Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace audiotest
