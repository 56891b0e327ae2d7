// SDL is not safe to call from two threads at once: its hints, among others, are a list without
// a lock. The stand-in calls SDL from the main thread (windows, presenting) and from the music's
// player thread (opening and closing audio devices); each such call holds this lock.
#pragma once

#include <mutex>

namespace platform {

std::mutex& SdlLock();

}  // namespace platform
