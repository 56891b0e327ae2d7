// The one lock around the stand-in's SDL calls that may come from two threads.
#include "platform/win32/sdl_lock.h"

namespace platform {

std::mutex& SdlLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace platform
