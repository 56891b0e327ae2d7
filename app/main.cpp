// Process entry: the static objects (the renderer among them) exist before main runs.
#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "platform/win32.h"
#include "platform/win32/standard_streams.h"

int main(int argc, char** argv) {
    platform::OpenStandardStreams();
    if (const auto status = AnswerCommandLine(argc, argv, stdout, stderr)) return *status;
    static char commandLine[] = "";
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x400000));
    std::exit(WinMain(instance, nullptr, commandLine, SW_SHOWDEFAULT));
}
