// The real program on screens of two colour depths, side by side: on one of 8 bits, which
// neither SDL's window surface nor its renderers can draw to, the show still plays to its end and
// exits 0, and says in one line why nothing is shown; on one of 24 bits it says nothing of the
// kind.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/show/support.h"

namespace showtest {
namespace {

int LinesWith(const std::string& text, const std::string& part) {
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line);) count += line.find(part) != line.npos;
    return count;
}

TEST(ScreenDepth, AScreenThatCannotBeDrawnToIsNamedOnceAndTheShowEnds) {
    struct Case {
        const char* screen;
        int linesSaid;
    };
    const std::vector<Case> cases = {{"320x180x8", 1}, {"320x180x24", 0}};
    TempDir dir;
    CopyMedia(dir.Path());
    std::vector<pid_t> runs;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const std::vector<std::string> args = {
            std::string(ORVANTHE_SOURCE_DIR) + "/tests/support/xvfb.sh", cases[k].screen,
            ORVANTHE_PROGRAM};
        runs.push_back(Start(args, dir.Path(), "/dev/null", dir.File(std::to_string(k) + ".err"),
                             {"SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"}));
    }
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        EXPECT_EQ(Wait(runs[k]), 0) << c.screen;
        const std::string errors = ReadText(dir.File(std::to_string(k) + ".err"));
        EXPECT_EQ(LinesWith(errors, "nothing is shown"), c.linesSaid) << c.screen << ": " << errors;
        EXPECT_EQ(LinesWith(errors, "Orvanthe: the screen cannot be drawn to ("), c.linesSaid)
            << c.screen << ": " << errors;
    }
}

}  // namespace
}  // namespace showtest
