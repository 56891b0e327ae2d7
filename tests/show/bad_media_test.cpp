// Damaged media through the capture tool: with any one file missing, cut short or overwritten
// in its middle the show still runs to its end and exits 0 (under the sanitizers too), says in
// one line which file it could not use whole, and keeps what it could.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/media.h"
#include "tests/show/support.h"

namespace showtest {
namespace {

enum class Damage { missing, truncated, corrupt };

const char* Name(Damage damage) {
    switch (damage) {
        case Damage::missing:
            return "missing";
        case Damage::truncated:
            return "truncated";
        case Damage::corrupt:
            return "corrupt";
    }
    return "";
}

void Spoil(const std::string& path, Damage damage) {
    Bytes bytes = ReadBytes(path);
    switch (damage) {
        case Damage::missing:
            std::remove(path.c_str());
            return;
        case Damage::truncated:
            bytes.resize(bytes.size() / 2);
            break;
        case Damage::corrupt:
            std::fill_n(bytes.begin() + static_cast<long>(bytes.size() / 2), 64, 0xA5);
            break;
    }
    WriteBytes(path, bytes);
}

// Lines of the show's own messages that name `file`, and all of its own messages.
int LinesNaming(const std::string& errors, const std::string& file, int& ownLines) {
    std::istringstream in(errors);
    std::string line;
    int naming = 0;
    ownLines = 0;
    while (std::getline(in, line)) {
        if (line.rfind("Orvanthe: ", 0) != 0) continue;
        ++ownLines;
        if (line.find(file) != std::string::npos) ++naming;
    }
    return naming;
}

struct DamagedRun {
    std::string file;
    Damage damage;
    TempDir dir;
    pid_t pid = -1;
};

TEST(BadMediaTest, ShowRunsToItsEndWhateverFileIsDamaged) {
    std::vector<std::unique_ptr<DamagedRun>> runs;
    for (const char* file : show_media::AllFiles()) {
        for (Damage damage : {Damage::missing, Damage::truncated, Damage::corrupt}) {
            auto run = std::make_unique<DamagedRun>();
            run->file = file;
            run->damage = damage;
            CopyMedia(run->dir.Path());
            Spoil(run->dir.File(file), damage);
            // Only with a WAV to write does the capture wait for the music, so that the
            // decoder meets the damage in the track before the show is over.
            std::vector<std::string> args{"--size", "320x180"};
            if (run->file.ends_with(".ogg")) {
                args.push_back("--wav");
                args.push_back(run->dir.File("music.wav"));
            }
            run->pid = StartCapture(args, run->dir.Path(), run->dir.File("errors.txt"));
            runs.push_back(std::move(run));
        }
    }

    const Bytes track = DecodeTrack(show_media::kTrack);
    for (const auto& run : runs) {
        SCOPED_TRACE(run->file + " " + Name(run->damage));
        const CaptureResult result = FinishCapture(run->pid, run->dir.File("errors.txt"));
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_EQ(result.frames, static_cast<int>(std::ceil(kShowSeconds * 60)));

        int ownLines = 0;
        const int naming = LinesNaming(result.errors, run->file, ownLines);
        // Nothing else is complained about.
        EXPECT_EQ(ownLines, naming) << result.errors;
        const bool music = run->file.ends_with(".ogg");
        if (!music || run->damage == Damage::missing) {
            EXPECT_EQ(naming, 1) << result.errors;
            continue;
        }
        // A track damaged after its start is still played, and starts on time. Cut short, it
        // ends early in silence, and one line says that the music stopped; overwritten in its
        // middle, it has a gap there and goes on with its own music to the show's end.
        if (run->damage == Damage::truncated) {
            EXPECT_EQ(naming, 1) << result.errors;
            EXPECT_NE(result.errors.find("the music stopped"), std::string::npos) << result.errors;
        } else {
            EXPECT_EQ(naming, 0) << result.errors;
        }
        int rate = 0, channels = 0;
        const Bytes heard = ReadWav(run->dir.File("music.wav"), rate, channels);
        const std::size_t second = 44100 * 4;
        ASSERT_GT(heard.size(), kRingBytes + 3 * second);
        EXPECT_TRUE(std::equal(track.begin(), track.begin() + static_cast<long>(3 * second),
                               heard.begin() + static_cast<long>(kRingBytes)));
        const auto lastSecond = heard.end() - static_cast<long>(second);
        if (run->damage == Damage::truncated) {
            EXPECT_TRUE(
                std::all_of(lastSecond, heard.end(), [](std::uint8_t b) { return b == 0; }));
        } else {
            // The second before the last: the track, shorter by its gap, may end within the last.
            const auto before = lastSecond - static_cast<long>(second);
            EXPECT_NE(std::search(track.begin(), track.end(), before, lastSecond), track.end());
        }
    }
}

}  // namespace
}  // namespace showtest
