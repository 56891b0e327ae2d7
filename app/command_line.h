// The program's command line: --help and --version answer and end the program; with no
// arguments the show runs.
#pragma once

#include <cstdio>
#include <optional>

// When the arguments ask for something other than the show, prints the answer to `out` (or the
// reason they cannot be followed to `err`) and gives the exit status; nothing when the show runs.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::FILE* out,
                                     std::FILE* err);
