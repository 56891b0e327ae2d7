// orvanthe-media [--fonts DIR] [--only pictures|track] [--clicks] OUTDIR
// Writes the show's four pictures and its track into OUTDIR; the same inputs give the same files.
// With --clicks, the click-track show instead (clicks.h): flat pictures, a click at each pulse.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/media.h"
#include "clicks.h"
#include "pictures.h"
#include "png_out.h"
#include "track.h"
#include "vorbis_out.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: orvanthe-media [--fonts DIR] [--only pictures|track] [--clicks] OUTDIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string fonts = "/usr/share/fonts/truetype/dejavu";
    std::string only;
    std::string outDir;
    bool clicks = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--fonts") && i + 1 < argc) {
            fonts = argv[++i];
        } else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) {
            only = argv[++i];
            if (only != "pictures" && only != "track") return Usage();
        } else if (!std::strcmp(argv[i], "--clicks")) {
            clicks = true;
        } else if (argv[i][0] != '-' && outDir.empty()) {
            outDir = argv[i];
        } else {
            return Usage();
        }
    }
    if (outDir.empty()) return Usage();

    std::string error;
    if (only != "track") {
        std::vector<media::Picture> pictures;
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
    if (only != "pictures") {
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
