/*
 * Decodes a list of pictures on one worker thread and hands the results out by file name. The
 * shared arrays have no lock: both entry points wait for the worker to end before touching them.
 */
#include "app/picture_prefetch.h"

#include <cstring>

#include "platform/win32.h"

namespace {

// Files past the eighth are left for TakeDecoded to decode.
constexpr std::size_t kMostFiles = 8;

const char* const* pending = nullptr;
std::size_t pendingCount = 0;
DecodedPicture decoded[kMostFiles];
bool taken[kMostFiles];
HANDLE decoder = nullptr;

DecodedPicture Decode(const char* file) {
    DecodedPicture picture = {};
    LoadPng(file, &picture.image, 0);
    picture.failure = PngFailure();
    return picture;
}

DWORD WINAPI DecodeAll(LPVOID) {
    for (std::size_t i = 0; i < pendingCount; ++i) decoded[i] = Decode(pending[i]);
    return 0;
}

// The reader's failure text is one for the process: nothing else decodes until the thread ends.
void Finish() {
    if (decoder == nullptr) return;
    WaitForSingleObject(decoder, INFINITE);
    CloseHandle(decoder);
    decoder = nullptr;
}

}  // namespace

void StartDecoding(const char* const* files, std::size_t count) {
    Finish();
    pending = files;
    pendingCount = count < kMostFiles ? count : kMostFiles;
    for (std::size_t i = 0; i < pendingCount; ++i) taken[i] = false;
    decoder = CreateThread(nullptr, 0, DecodeAll, nullptr, 0, nullptr);
    // With no worker nothing was decoded; a count of 0 sends each later take to a direct decode.
    if (decoder == nullptr) pendingCount = 0;
}

DecodedPicture TakeDecoded(const char* file) {
    Finish();
    for (std::size_t i = 0; i < pendingCount; ++i) {
        // A name listed twice can be taken twice; a further take decodes the file afresh.
        if (!taken[i] && std::strcmp(pending[i], file) == 0) {
            taken[i] = true;
            return decoded[i];
        }
    }
    return Decode(file);
}
