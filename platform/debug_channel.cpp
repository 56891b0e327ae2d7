/*
 * Turns the comma-separated setting into a mask of channel bits and prints one warning line for
 * each refusal handed to it. One table serves both ways: parsing goes from name to bits, printing
 * from bits to name. SayRefusal does not test the mask; Refuse does so before calling it.
 */
#include "platform/debug_channel.h"

#include <cstdio>
#include <cstring>

namespace platform {

namespace {

struct ChannelName {
    const char* name;
    unsigned bits;
};
// The 7 is 1 | 2 | 4, so a channel added to the enum must be added to "all" by hand.
constexpr ChannelName kChannels[] = {
    {"d3d9", static_cast<unsigned>(Channel::kD3d9)},
    {"dsound", static_cast<unsigned>(Channel::kDsound)},
    {"win32", static_cast<unsigned>(Channel::kWin32)},
    {"all", 7u},
};

const char* NameOf(Channel channel) {
    for (const ChannelName& c : kChannels)
        if (c.bits == static_cast<unsigned>(channel)) return c.name;
    return "?";
}

}  // namespace

unsigned ParseDebugChannels(const char* setting) {
    unsigned on = 0;
    if (setting == nullptr) return on;
    for (const char* word = setting; *word != '\0';) {
        const std::size_t length = std::strcspn(word, ",");
        for (const ChannelName& c : kChannels)
            if (std::strlen(c.name) == length && std::strncmp(word, c.name, length) == 0)
                on |= c.bits;
        word += length;
        // At the end of the string there is no comma to skip, and the loop ends on the terminator.
        if (*word == ',') ++word;
    }
    return on;
}

// GCC and Clang give "virtual HRESULT d3d9sw::Device::SetRenderState(D3DRENDERSTATETYPE, DWORD)";
// the class and the function are what a reader looks for.
const char* CallName(const char* functionName, char* out, std::size_t size) {
    const char* end = std::strchr(functionName, '(');
    if (end == nullptr) end = functionName + std::strlen(functionName);
    const char* start = end;
    int separators = 0;
    while (start > functionName && start[-1] != ' ') {
        if (start[-1] == ':' && start - 1 > functionName && start[-2] == ':') {
            if (++separators == 2) break;
            // With the decrement below this passes both colons, so one "::" is not counted twice.
            // The second "::" breaks out before moving, which leaves start on the class name.
            --start;
        }
        --start;
    }
    const std::size_t length = static_cast<std::size_t>(end - start);
    std::snprintf(out, size, "%.*s", static_cast<int>(length), start);
    return out;
}

void SayRefusal(Channel channel, const Refusal& refusal) {
    char call[128];
    std::fprintf(stderr, "warn:%s:%s: %s\n", NameOf(channel),
                 CallName(refusal.where.function_name(), call, sizeof call), refusal.reason);
}

}  // namespace platform
