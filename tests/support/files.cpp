/*
 * Gives each test a private scratch directory that lasts as long as its TempDir, and moves whole
 * files to and from byte vectors.
 */
#include "tests/support/files.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
    std::string pattern = std::filesystem::temp_directory_path() / "orvanthe-test-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable string, which
    // afterwards holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    // ORVANTHE_KEEP_TEST_FILES=1 leaves a run's files behind for a look at what went wrong.
    if (const char* keep = std::getenv("ORVANTHE_KEEP_TEST_FILES"); keep && *keep) return;
    std::error_code ignored;
    // The error_code overload reports failures through its argument instead of throwing filesystem
    // errors out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const std::string& path) {
    const Bytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace testsupport
