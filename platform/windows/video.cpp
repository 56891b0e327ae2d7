// The window: why it could not be made, in the system's own words. The memory its frames are
// drawn into is the system's to prepare.
#include "platform/host.h"
#include "platform/win32.h"

namespace platform {

const char* VideoFailureReason() {
    static char text[256];
    const DWORD error = GetLastError();
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, text, sizeof text, nullptr);
    if (length == 0) return "the system gave no reason";
    // The system's messages end in a line break.
    for (DWORD end = length; end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n'); --end)
        text[end - 1] = '\0';
    return text;
}

void PrepareToDraw(HWND) {}

}  // namespace platform
