/*
 * Decides whether the arguments end the program before the show. An empty optional lets the show
 * run; a held value is the exit status, 0 after the help or version text and 2 after a complaint.
 */
#include "app/command_line.h"

#include <cstring>

#ifndef ORVANTHE_VERSION
// Must be a string literal, because it is joined to its neighbours at compile time.
#define ORVANTHE_VERSION "unknown"
#endif

namespace {

constexpr char usage[] =
    "Usage: orvanthe [--help | --version]\n"
    "\n"
    "A self-running real-time demo. It covers the desktop with one window, plays 38 seconds of\n"
    "pictures pulsing to its music, and ends by itself. It reads its pictures and its track\n"
    "from data/ in the working directory.\n"
    "\n"
    "Keys: Page Up and Page Down move the camera in and out, the arrow keys turn it round the\n"
    "centre. Escape, F12 and closing the window do not stop the show; Ctrl+C in the terminal\n"
    "does.\n"
    "\n"
    "  --help     print this and exit\n"
    "  --version  print the version and exit\n";

constexpr char version[] =
    "Orvanthe " ORVANTHE_VERSION
    "\n"
    "Released under the MIT licence: you may use, copy, change and share it freely.\n";

}  // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::FILE* out,
                                     std::FILE* err) {
    // Also covers an argc of 0, so argv[1] is read only when it exists.
    if (argc <= 1) return std::nullopt;
    const char* option = argv[1];
    if (argc == 2 && (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0)) {
        std::fputs(usage, out);
        return 0;
    }
    if (argc == 2 && std::strcmp(option, "--version") == 0) {
        std::fputs(version, out);
        return 0;
    }
    if (argc == 2) {
        std::fprintf(err, "Orvanthe: unknown option '%s' (orvanthe --help lists the options)\n",
                     option);
    } else {
        // Two arguments such as --help --version give argc 3 and land here, though each is valid
        // alone.
        std::fprintf(err, "Orvanthe: one option at most (orvanthe --help lists them)\n");
    }
    return 2;
}
