// The show's one line when its music cannot start: the file, what MusicPlay saw and, when the
// file is there but cannot be used, why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app/timeline_music.h"
#include "audio/music.h"
#include "audio/sound.h"
#include "tests/audio/child_run.h"
#include "tests/support/tracks.h"

namespace {

TEST(MusicLineTest, SaysWhatReallyStoodInTheWay) {
    audiotest::TempDir dir;
    const std::string locked = dir.File("locked.ogg");
    audiotest::MakeTrack(locked, 1000);
    // Root may read a file of mode 0, so this case runs as nobody. The directory must then be open
    // to others, or the refusal would come from it and not from the file.
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    audiotest::WriteBytes(dir.File("text.ogg"), audiotest::Bytes(5000, 'x'));

    struct Case {
        std::string path;
        bool asNobody;
        std::string says;
    };
    const Case cases[] = {
        {dir.File("missing.ogg"), false, "File doesn't exist"},
        {locked, true, "cannot be read (permission denied)"},
        {dir.Path(), false, "cannot be read (a directory, not a file)"},
        {"/dev/null", false, "cannot be read (not a regular file)"},
        {dir.File("text.ogg"), false, "File is not Ogg Vorbis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A child for each case keeps the sound state of one from reaching the next, and its
        // deadline ends a start that blocks.
        const audiotest::ChildRun run = audiotest::RunInChild(
            [&c] {
                StartMusic(nullptr, c.path.c_str());
                MusicStop();
                SoundShutdown();
            },
            c.asNobody);
        EXPECT_TRUE(run.finished);
        // The whole text is compared, so a second line or a stray library message fails the case
        // as surely as a wrong reason.
        EXPECT_EQ(run.errors, "Orvanthe: " + c.path + ": " + c.says + "; the show is silent\n");
    }
}

}  // namespace
