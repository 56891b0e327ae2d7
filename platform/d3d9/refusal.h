// The front's refusals: D3DERR_INVALIDCALL, said on the d3d9 debug channel with the call and why.
#pragma once

#include "platform/d3d9.h"
#include "platform/debug_channel.h"

namespace d3d9sw {

inline HRESULT InvalidCall(const platform::Refusal& why) {
    return platform::Refuse(platform::Channel::kD3d9, D3DERR_INVALIDCALL, why);
}

}  // namespace d3d9sw
