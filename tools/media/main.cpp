// orvanthe-media [--fonts DIR] [--only pictures|track|icons] [--icons DIR] [--clicks] OUTDIR
// Writes the show's four pictures and its track into OUTDIR, and with --icons the program's icon
// (PNG files of each size and a Windows .ico) into DIR; the same inputs give the same files.
// With --clicks, the click-track show instead (clicks.h): flat pictures, a click at each pulse.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/media.h"
#include "clicks.h"
#include "ico_out.h"
#include "icon.h"
#include "pictures.h"
#include "png_out.h"
#include "track.h"
#include "vorbis_out.h"

namespace {

// Returns 2, so main can end with `return Usage()`; a failed write returns 1 instead, which lets a
// script tell a bad command line from a failed run.
int Usage() {
    std::fprintf(stderr,
                 "usage: orvanthe-media [--fonts DIR] [--only pictures|track|icons] [--icons DIR] "
                 "[--clicks] OUTDIR\n");
    return 2;
}

// The desktop's sizes as PNG files; Windows' own four of them in one .ico.
bool WriteIcons(const std::string& dir, std::string& error) {
    std::vector<media::IcoImage> ico;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const media::Picture icon = media::DrawIcon(size);
        const std::string path = dir + "/" + icon.file;
        // WritePng opens the path with fopen, which creates no directories, so `dir` has to exist
        // beforehand. A failure ends the loop at once and leaves the sizes already written in
        // place.
        if (!media::WritePng(path, icon.width, icon.height, icon.rgba, error)) return false;
        std::printf("%s  %d x %d\n", path.c_str(), icon.width, icon.height);
        if (size == 16 || size == 32 || size == 48 || size == 256) {
            media::IcoImage image;
            image.size = size;
            // Reads back the PNG written just above, so the .ico is built from the same bytes as
            // the file on disk; the write has to come first.
            if (!media::ReadWholeFile(path, image.png, error)) return false;
            ico.push_back(std::move(image));
        }
    }
    const std::string path = dir + "/orvanthe.ico";
    if (!media::WriteIco(path, ico, error)) return false;
    std::printf("%s  %zu sizes\n", path.c_str(), ico.size());
    return true;
}

}  // namespace

// Parses the whole command line before anything is drawn, then runs up to three steps in order:
// icons, pictures, track. The first failure prints its error and returns 1, skipping the later
// steps but keeping files already finished.
int main(int argc, char** argv) {
    std::string fonts = "/usr/share/fonts/truetype/dejavu";
    std::string only;
    std::string outDir;
    std::string iconDir;
    bool clicks = false;
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value but comes last fails the `i + 1 < argc` test, falls through
        // the other branches because it starts with '-', and ends in Usage.
        if (!std::strcmp(argv[i], "--fonts") && i + 1 < argc) {
            fonts = argv[++i];
        } else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) {
            only = argv[++i];
            // "icons" matches neither of the later blocks, so it turns off pictures and track; the
            // icons themselves depend on --icons alone.
            if (only != "pictures" && only != "track" && only != "icons") return Usage();
        } else if (!std::strcmp(argv[i], "--icons") && i + 1 < argc) {
            iconDir = argv[++i];
        } else if (!std::strcmp(argv[i], "--clicks")) {
            clicks = true;
        } else if (argv[i][0] != '-' && outDir.empty()) {
            // A second positional argument finds outDir already set and ends in Usage.
            outDir = argv[i];
        } else {
            return Usage();
        }
    }
    if (outDir.empty()) return Usage();

    std::string error;
    if (!iconDir.empty() && !WriteIcons(iconDir, error)) {
        std::fprintf(stderr, "orvanthe-media: %s\n", error.c_str());
        return 1;
    }
    if (only.empty() || only == "pictures") {
        std::vector<media::Picture> pictures;
        // The flat pictures take no font directory, so --fonts has no effect on them.
        if (clicks) {
            pictures = media::FlatPictures();
        } else if (!media::DrawPictures(fonts, pictures, error)) {
            std::fprintf(stderr, "orvanthe-media: %s\n", error.c_str());
            return 1;
        }
        for (const media::Picture& p : pictures) {
            std::string path = outDir + "/" + p.file;
            if (!media::WritePng(path, p.width, p.height, p.rgba, error)) {
                std::fprintf(stderr, "orvanthe-media: %s\n", error.c_str());
                return 1;
            }
            std::printf("%s  %d x %d\n", path.c_str(), p.width, p.height);
        }
    }
    if (only.empty() || only == "track") {
        media::Stereo track = clicks ? media::ComposeClicks() : media::ComposeTrack();
        std::string path = outDir + "/" + show_media::FileName(show_media::kTrack);
        media::EncodeResult result;
        if (!media::WriteVorbis(path, track, result, error)) {
            std::fprintf(stderr, "orvanthe-media: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s  %.3f s, peak %.2f dBFS after decoding\n", path.c_str(), result.seconds,
                    result.peakDb);
    }
    return 0;
}
