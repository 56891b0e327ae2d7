// Blending as both paths compute it: which factors and operation a channel takes, and the
// factor and operation themselves over a channel type `T` (float 0..1 on the reference path,
// int 0..255 on the fast path, with `one` the channel's full value).
#pragma once

#include <algorithm>

#include "platform/d3d9/raster/raster.h"

namespace d3d9sw {

struct ChannelBlend {
    Blend source, dest;
    BlendOp op;
};

// The blend of the colour channels (alpha = false) or of alpha. BothSrcAlpha and
// BothInvSrcAlpha stand for a pair of factors; SEPARATEALPHABLENDENABLE gives alpha its own
// states, taken as they are.
inline ChannelBlend ChannelBlendOf(const DrawState& st, bool alpha) {
    if (alpha && st.separateAlphaBlend)
        return {st.srcBlendAlpha, st.destBlendAlpha, st.blendOpAlpha};
    if (st.srcBlend == Blend::BothSrcAlpha)
        return {Blend::SrcAlpha, Blend::InvSrcAlpha, st.blendOp};
    if (st.srcBlend == Blend::BothInvSrcAlpha)
        return {Blend::InvSrcAlpha, Blend::SrcAlpha, st.blendOp};
    return {st.srcBlend, st.destBlend, st.blendOp};
}

// Channels are indexed r, g, b, a: s the source, d the destination, k the blend factor state.
template <typename T>
T BlendFactorOf(Blend f, int channel, const T* s, const T* d, const T* k, T one) {
    switch (f) {
        case Blend::Zero:
            return 0;
        case Blend::One:
            return one;
        case Blend::SrcColour:
            return s[channel];
        case Blend::InvSrcColour:
            return one - s[channel];
        case Blend::SrcAlpha:
            return s[3];
        case Blend::InvSrcAlpha:
            return one - s[3];
        case Blend::DestAlpha:
            return d[3];
        case Blend::InvDestAlpha:
            return one - d[3];
        case Blend::DestColour:
            return d[channel];
        case Blend::InvDestColour:
            return one - d[channel];
        case Blend::SrcAlphaSat:
            return channel == 3 ? one : std::min(s[3], one - d[3]);
        case Blend::BlendFactor:
            return k[channel];
        case Blend::InvBlendFactor:
            return one - k[channel];
        default:
            return one;
    }
}

// One channel's result, in units of `one` squared (a factor times a channel); the caller
// scales it back and saturates.
template <typename T>
T BlendChannelProduct(const ChannelBlend& b, int channel, const T* s, const T* d, const T* k,
                      T one) {
    T fs = BlendFactorOf(b.source, channel, s, d, k, one);
    T fd = BlendFactorOf(b.dest, channel, s, d, k, one);
    switch (b.op) {
        case BlendOp::Subtract:
            return s[channel] * fs - d[channel] * fd;
        case BlendOp::RevSubtract:
            return d[channel] * fd - s[channel] * fs;
        case BlendOp::Min:
            return std::min(s[channel], d[channel]) * one;
        case BlendOp::Max:
            return std::max(s[channel], d[channel]) * one;
        default:
            return s[channel] * fs + d[channel] * fd;
    }
}

}  // namespace d3d9sw
