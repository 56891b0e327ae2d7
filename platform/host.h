// What the program asks of the system it runs on beyond the Win32, Direct3D 9 and DirectSound
// calls themselves. Every platform build provides these.
#pragma once

namespace platform {

// Why the last attempt to open a window failed, in a few words for a message to the user.
const char* VideoFailureReason();

}  // namespace platform
