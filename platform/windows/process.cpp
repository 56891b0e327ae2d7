// A program started from another folder (a shortcut without "Start in", the Run box, a full path
// typed in a console) works in its own folder when data/ is there; one started without a
// standard error keeps its reasons in a temporary file and shows them once as it ends, in a
// message box and to a debugger.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/win32.h"

namespace platform {

namespace {

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring ProgramFolder() {
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return {};
    std::wstring folder(path.data(), length);
    const std::size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
}

wchar_t keptPath[MAX_PATH + 1];

void ShowKeptReasons() {
    std::fflush(stderr);
    std::string text;
    if (std::fseek(stderr, 0, SEEK_SET) == 0) {
        char chunk[1024];
        std::size_t got = 0;
        while (text.size() < 16384 && (got = std::fread(chunk, 1, sizeof chunk, stderr)) > 0)
            text.append(chunk, got);
    }
    std::fclose(stderr);
    DeleteFileW(keptPath);
    if (text.empty()) return;
    OutputDebugStringA(text.c_str());
    MessageBoxA(nullptr, text.c_str(), "Orvanthe",
                MB_OK | MB_ICONWARNING | MB_SETFOREGROUND | MB_TOPMOST);
}

}  // namespace

void UseMediaBesideProgram() {
    if (IsFolder(L"data")) return;
    const std::wstring folder = ProgramFolder();
    if (!folder.empty() && IsFolder(folder + L"\\data")) SetCurrentDirectoryW(folder.c_str());
}

void KeepReasonsForUser() {
    const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
    if (standardError != nullptr && standardError != INVALID_HANDLE_VALUE) return;
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return;
    if (GetTempFileNameW(folder, L"orv", 0, keptPath) == 0) return;
    if (_wfreopen(keptPath, L"w+b", stderr) == nullptr) {
        DeleteFileW(keptPath);
        return;
    }
    std::atexit(ShowKeptReasons);
}

}  // namespace platform
