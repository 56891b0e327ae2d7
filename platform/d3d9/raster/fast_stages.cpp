// Stage operations in SSE2 lanes, rounded as the reference's floats are when packed.
#include "platform/d3d9/raster/fast_stages.h"

#include <iterator>

#include "platform/d3d9/raster/raster_sampler.h"

namespace d3d9sw::fast {

namespace {

// a1 * w + a2 * (255 - w), the blends of an alpha.
inline __m128i BlendBy(__m128i w, __m128i a1, __m128i a2) {
    return Clamp255(_mm_add_epi16(Mul(a1, w), Mul(a2, Complement(w))));
}

// Op is a template argument, so the switch is settled when the loop is built and no pixel branches
// on the operation. The 16-bit lanes leave room for sums and shifted products past 255, and the
// clamp brings them back to a byte as the last step.
template <TextureOp Op>
inline __m128i Operate(__m128i a1, __m128i a2, __m128i diffuse, __m128i texture, __m128i factor,
                       __m128i current) {
    const __m128i half = Splat(128);
    switch (Op) {
        case TextureOp::SelectArg2:
            return a2;
        case TextureOp::Modulate:
            return Mul(a1, a2);
        case TextureOp::Modulate2x:
            return Clamp255(_mm_slli_epi16(Mul(a1, a2), 1));
        case TextureOp::Modulate4x:
            return Clamp255(_mm_slli_epi16(Mul(a1, a2), 2));
        case TextureOp::Add:
            return Clamp255(_mm_add_epi16(a1, a2));
        case TextureOp::AddSigned:
            // The clamp has to come after the subtraction: 200 + 100 - 128 gives 172, while
            // clamping the sum to 255 first would give 127.
            return Clamp255(_mm_sub_epi16(_mm_add_epi16(a1, a2), half));
        case TextureOp::AddSigned2x:
            return Clamp255(_mm_slli_epi16(_mm_sub_epi16(_mm_add_epi16(a1, a2), half), 1));
        case TextureOp::Subtract:
            return Clamp255(_mm_sub_epi16(a1, a2));
        case TextureOp::AddSmooth:
            return Clamp255(_mm_sub_epi16(_mm_add_epi16(a1, a2), Mul(a1, a2)));
        case TextureOp::BlendDiffuseAlpha:
            return BlendBy(AlphaOf(diffuse), a1, a2);
        case TextureOp::BlendTextureAlpha:
            return BlendBy(AlphaOf(texture), a1, a2);
        case TextureOp::BlendFactorAlpha:
            return BlendBy(AlphaOf(factor), a1, a2);
        case TextureOp::BlendTextureAlphaPm:
            // Only a2 is scaled by the inverse texture alpha. a1 is added whole, as a colour
            // already multiplied by that alpha.
            return Clamp255(_mm_add_epi16(a1, Mul(a2, Complement(AlphaOf(texture)))));
        case TextureOp::BlendCurrentAlpha:
            return BlendBy(AlphaOf(current), a1, a2);
        default:
            return a1;
    }
}

// Null pixels start as zero and still go through the modifiers, so a complemented null argument
// reads as 255 in each channel.
inline __m128i Load(const StageArgument& a, int i) {
    __m128i v = a.pixels ? Unpack(a.pixels[i]) : _mm_setzero_si128();
    if (a.complement) v = Complement(v);
    if (a.alphaReplicate) v = AlphaOf(v);
    return v;
}

template <TextureOp Op>
void OpLoop(const StageArgument& arg1, const StageArgument& arg2, const StageInputs& in, int n,
            std::uint32_t* out) {
    // Selecting argument 1 never touches the second argument's array, so its pointer matters only
    // to the other operations.
    constexpr bool kReadsArg2 = Op != TextureOp::SelectArg1;
    constexpr bool kReadsTexture =
        Op == TextureOp::BlendTextureAlpha || Op == TextureOp::BlendTextureAlphaPm;
    const __m128i factor = Unpack(in.factor);
    for (int i = 0; i < n; ++i) {
        __m128i a1 = Load(arg1, i), a2 = kReadsArg2 ? Load(arg2, i) : a1;
        // An input array is read only by the operation that blends with its alpha; elsewhere a1
        // fills the unused parameter. The pointers in StageInputs therefore need n valid pixels
        // only when the operation uses them.
        __m128i d = Op == TextureOp::BlendDiffuseAlpha ? Unpack(in.diffuse[i]) : a1;
        __m128i t = kReadsTexture ? Unpack(in.texture[i]) : a1;
        __m128i c = Op == TextureOp::BlendCurrentAlpha ? Unpack(in.current[i]) : a1;
        // Pixel i is stored after its inputs have been loaded, so out may be the same array as an
        // argument or as in.current.
        out[i] = Pack(Operate<Op>(a1, a2, d, t, factor, c));
    }
}

using OpLoopFunction = void (*)(const StageArgument&, const StageArgument&, const StageInputs&, int,
                                std::uint32_t*);

// By operation number; 0 and Disable never reach here and select argument 1 like any
// undefined number.
constexpr OpLoopFunction kOpLoops[] = {
    &OpLoop<TextureOp::SelectArg1>,        &OpLoop<TextureOp::SelectArg1>,
    &OpLoop<TextureOp::SelectArg1>,        &OpLoop<TextureOp::SelectArg2>,
    &OpLoop<TextureOp::Modulate>,          &OpLoop<TextureOp::Modulate2x>,
    &OpLoop<TextureOp::Modulate4x>,        &OpLoop<TextureOp::Add>,
    &OpLoop<TextureOp::AddSigned>,         &OpLoop<TextureOp::AddSigned2x>,
    &OpLoop<TextureOp::Subtract>,          &OpLoop<TextureOp::AddSmooth>,
    &OpLoop<TextureOp::BlendDiffuseAlpha>, &OpLoop<TextureOp::BlendTextureAlpha>,
    &OpLoop<TextureOp::BlendFactorAlpha>,  &OpLoop<TextureOp::BlendTextureAlphaPm>,
    &OpLoop<TextureOp::BlendCurrentAlpha>,
};

}  // namespace

void RunStageOp(TextureOp op, const StageArgument& arg1, const StageArgument& arg2,
                const StageInputs& in, int n, std::uint32_t* out) {
    // The table is indexed by the operation's number, so its order must follow the enum. Its 17
    // entries cover 0 to 16; the unsigned conversion turns a negative number into a large one, and
    // whatever lies beyond the table selects argument 1.
    const auto index = static_cast<std::uint32_t>(op);
    const OpLoopFunction loop =
        index < std::size(kOpLoops) ? kOpLoops[index] : &OpLoop<TextureOp::SelectArg1>;
    loop(arg1, arg2, in, n, out);
}

}  // namespace d3d9sw::fast
