// The stand-ins' debug channel: which channels a setting turns on, how a call is named, and a
// refusal said when its channel is on and not otherwise.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/d3d9.h"
#include "platform/debug_channel.h"

namespace {

using platform::Channel;

constexpr unsigned kD3d9 = static_cast<unsigned>(Channel::kD3d9);
constexpr unsigned kDsound = static_cast<unsigned>(Channel::kDsound);
constexpr unsigned kWin32 = static_cast<unsigned>(Channel::kWin32);

// A null setting and an empty one both turn on nothing. Words are split at commas, empty words are
// skipped, and an unknown word such as "audio" is ignored without losing the known ones beside it.
// Case matters.
TEST(DebugChannel, SettingsNameTheirChannels) {
    const struct {
        const char* setting;
        unsigned channels;
    } cases[] = {
        {nullptr, 0},
        {"", 0},
        {"d3d9", kD3d9},
        {"dsound", kDsound},
        {"win32", kWin32},
        {"d3d9,dsound,win32", kD3d9 | kDsound | kWin32},
        {"all", kD3d9 | kDsound | kWin32},
        {"win32,,d3d9,", kD3d9 | kWin32},
        {"d3d", 0},  // words are whole
        {"d3d99", 0},
        {"D3D9", 0},
        {"audio,d3d9", kD3d9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        EXPECT_EQ(platform::ParseDebugChannels(c.setting), c.channels);
    }
}

// The return type, the parameters and the outer namespace are cut away, leaving class and
// function. A free function keeps its name alone, and text without parentheses comes back whole.
TEST(DebugChannel, CallsAreNamedByClassAndFunction) {
    const struct {
        const char* full;
        const char* call;
    } cases[] = {
        {"virtual HRESULT d3d9sw::Device::SetRenderState(D3DRENDERSTATETYPE, DWORD)",
         "Device::SetRenderState"},
        {"HRESULT d3d9sw::Direct3D::GetAdapterDisplayMode(UINT, D3DDISPLAYMODE*)",
         "Direct3D::GetAdapterDisplayMode"},
        {"BOOL GetMessageA(MSG*, HWND, UINT, UINT)", "GetMessageA"},
        {"int main()", "main"},
        {"Plain", "Plain"},
    };
    for (const auto& c : cases) {
        char out[64];
        EXPECT_STREQ(platform::CallName(c.full, out, sizeof out), c.call);
    }
    // Eight bytes hold seven characters and the terminator, so "Device::SetRenderState" is cut to
    // "Device:".
    char small[8];
    EXPECT_STREQ(platform::CallName(cases[0].full, small, sizeof small), "Device:");
}

// Each case in a child: the channels are read once a process.
void AskForAMissingAdapter() {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DDISPLAYMODE mode;
    const HRESULT result = d3d->GetAdapterDisplayMode(1, &mode);
    d3d->Release();
    // The status carries the call's result out of the child: 0 only for the expected refusal, so
    // ExitedWithCode(0) checks the HRESULT as well.
    std::exit(result == D3DERR_INVALIDCALL ? 0 : 3);
}

// The pattern is matched against the child's stderr and anchored at both ends, so extra output
// fails the test too. The variable is set inside the child, before its first call, because a later
// change would not be read.
TEST(DebugChannelDeathTest, ARefusalIsSaidWithItsCallAndReasonWhenItsChannelIsOn) {
    EXPECT_EXIT(
        {
            setenv("ORVANTHE_DEBUG", "win32,d3d9", 1);
            AskForAMissingAdapter();
        },
        ::testing::ExitedWithCode(0),
        "^warn:d3d9:Direct3D::GetAdapterDisplayMode: no such adapter, or no mode to fill\n$");
}

TEST(DebugChannelDeathTest, ARefusalIsSilentWhenItsChannelIsOff) {
    for (const char* setting : {"", "dsound,win32"}) {
        SCOPED_TRACE(setting);
        EXPECT_EXIT(
            {
                setenv("ORVANTHE_DEBUG", setting, 1);
                AskForAMissingAdapter();
            },
            ::testing::ExitedWithCode(0), "^$");
    }
}

}  // namespace
