// Refusals of the stand-ins, said on standard error when ORVANTHE_DEBUG names their channel, as
// Wine's WARN channels do: ORVANTHE_DEBUG=d3d9,dsound,win32 (or "all") prints
//   warn:d3d9:Device::SetRenderState: no such render state
// for each call refused. Off by default; then a refusal costs one test of a value read once.
#pragma once

#include <cstdlib>
#include <source_location>

namespace platform {

enum class Channel : unsigned { kD3d9 = 1, kDsound = 2, kWin32 = 4 };

// The channels a setting names: words separated by commas; unknown words name nothing.
unsigned ParseDebugChannels(const char* setting);

inline bool DebugOn(Channel channel) {
    static const unsigned on = ParseDebugChannels(std::getenv("ORVANTHE_DEBUG"));
    return (on & static_cast<unsigned>(channel)) != 0;
}

// Why a call was refused; the call is where the reason was given.
struct Refusal {
    const char* reason;
    std::source_location where;
    // Implicit, so that a reason alone names its caller.
    Refusal(const char* why, std::source_location at = std::source_location::current())
        : reason(why), where(at) {}
};

// "Device::SetRenderState" from a compiler's full name of the function.
const char* CallName(const char* functionName, char* out, std::size_t size);

void SayRefusal(Channel channel, const Refusal& refusal);

// `result`, after saying why on the channel when it is on.
template <class Result>
Result Refuse(Channel channel, Result result, const Refusal& refusal) {
    if (DebugOn(channel)) SayRefusal(channel, refusal);
    return result;
}

}  // namespace platform
