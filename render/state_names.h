// Names for the numbers of Renderer::SetState and for the named settings. The interface stays
// numeric (callers may pass the bare numbers, and the tests pin every one of them); these
// constants only say what each number is. Plain enums, so that they convert to the integers
// SetState takes and serve as its case labels.
#pragma once

#include <cstdint>

// --- command types ----------------------------------------------------------------------------
enum StateCommand : std::uint32_t {
    kDepthTest = 1,
    kCulling = 4,
    kStageZero = 5,
    kBlending = 6,
    kTextureUploads = 7,    // choices for textures loaded later
    kRenderTargetPlan = 8,  // what device creation builds
    kRenderTarget = 9,      // target switch, then preset
    kLighting = 10,
    kDepthBias = 11,
    kStencil = 12,
    kDither = 13,
    kStageOne = 14,
    kSpecular = 15,
    kRecordK = 16,  // the recorded-only types are named after the setting they write
    kRecordE = 17,
    kRecordLowerD = 18,
    kRecordLowerE = 19,
    kStoreState20 = 20,
    kAlphaTest = 21,
    kVertexProcessing = 22,
    kPackedChoices = 23,
    kRecordFH = 24,
    kStoreState25 = 25,
    kStoreState26 = 26,
    kQuadBatching = 27,
    kRecordL = 28,
    kQuadBatchingOrV = 29,  // 71 and 72 record "V"; the rest switch batching as type 27
    kStencilReplaceAtEnd = 30,
    kClipping = 31,
    kAntialiasedLines = 32,
    kRecordI = 33,
    kSamplerFilters = 34,
    kRecordB = 35,
    kMipFiltering = 36,
};

// --- values shared by several types -----------------------------------------------------------
enum StateSwitch : std::int32_t {
    kOff = 0,
    kOn = 1,
};

// Comparisons of the depth and alpha tests, and the switches that come after them.
enum StateCompare : std::int32_t {
    kCompareLess = 256,
    kCompareGreater = 257,
    kCompareAlways = 258,
    kCompareLessEqual = 259,
    kCompareGreaterEqual = 260,
    kCompareEqual = 261,
    kCompareNotEqual = 262,
    kCompareNever = 263,  // alpha test only; the depth test records it and calls nothing
    kTestOn = 264,
    kTestOff = 265,
    kDepthCompareLessEqual = 266,  // depth test only, as 259
};

// --- values by type ---------------------------------------------------------------------------
enum DepthTestValue : std::int32_t {
    kDepthWritesOff = 17,
};

enum CullingValue : std::int32_t {
    kCullClockwise = 4,
    kCullCounterClockwise = 5,
};

enum StageValue : std::int32_t {
    kStageModulate = 6,
    kStageAdd = 81,
    kWrapOn = 82,  // stage zero only
    kWrapOff = 83,
};

enum BlendingValue : std::int32_t {
    kBlendAlpha = 1,
    kBlendAdditive = 18,
    kBlendMultiply = 49,
    kBlendInverseAlpha = 58,
};

enum TextureUploadsValue : std::int32_t {
    kClampOn = 8,
    kClampOff = 9,
    kToggleState = 10,
    kRecordZOn = 11,
    kRecordZOff = 12,
    kMipChainsOn = 15,
    kMipChainsOff = 16,
    kRecordWOff = 66,
    kRecordWOn = 67,
};

// kRenderTargetPlan: kOn plans one target, kFirstTarget + n - 1 plans n targets.
enum RenderTargetPlanValue : std::int32_t {
    kScreenAspectOn = 36,
    kScreenAspectOff = 37,
};

// kRenderTarget: the targets, then the presets.
enum RenderTargetValue : std::int32_t {
    kBackBuffer = 13,
    kTargetZero = 14,
    kFirstTarget = 38,  // targets 0 to 9 are 38 to 47
    kLastTarget = 47,
    kPresetStencilMark = 19,
    kPresetOpaque = 20,
    kPresetStencilTest = 21,
    kPresetStencilMarkReplace = 34,
    kPresetStencilOnly = 35,
    kPresetStencilTestWrites = 57,
};

// kRenderTarget's value for offscreen target t (0 to 9).
constexpr std::int32_t Target(std::int32_t t) {
    return kFirstTarget + t;
}
// kRenderTargetPlan's value for n offscreen targets (1 to 10).
constexpr std::int32_t PlannedTargets(std::int32_t n) {
    return kFirstTarget + n - 1;
}

enum StencilValue : std::int32_t {
    kStencilCountUp = 22,
    kStencilCountDown = 23,
    kStencilWriteOne = 24,
    kStencilWriteZero = 65,
    kStencilEqualZero = 25,
    kStencilEqualOne = 26,
    kStencilNotOne = 28,
    kStencilNotZero = 29,
    kStencilAtMostOne = 30,
    kStencilAtLeastOne = 31,
    kStencilSaturateUp = 32,
    kStencilSaturateDown = 33,
    kStencilCountOutside = 74,
    kStencilReplaceNotZero = 75,
    kStencilReplaceZero = 76,
    kStencilWriteBase = 1000,  // 1000 to 2000: write value - 1000
    kStencilWriteLast = 2000,
    kStencilEqualBase = 2000,  // 2001 and above: replace where equal to value - 2000
};

enum SpecularValue : std::int32_t {
    kSpecularBlackMaterial = 54,
};

enum SamplerFiltersValue : std::int32_t {
    kLinearSampler0 = 84,
    kLinearSampler1 = 85,
    kPointSampler0 = 86,
    kPointSampler1 = 87,
};

enum QuadBatchingValue : std::int32_t {
    kBatchPark = 88,  // parks the batch, or resumes a parked one
    kRecordVOn = 71,
    kRecordVOff = 72,
};

enum RecordedValue : std::int32_t {
    kRecordKOff = 50,
    kRecordKOn = 51,
    kRecordOne = 52,  // types kRecordE and kRecordLowerD
    kRecordZero = 53,
    kRecordTwo = 54,  // type kRecordLowerD
    kRecordLowerEOn = 55,
    kRecordFOne = 63,
    kRecordFTwo = 64,
    kRecordFZero = 73,
    kRecordHOn = 79,
    kRecordHOff = 80,
    kRecordLOne = 68,
    kRecordLZero = 69,
    kRecordLTwo = 73,
    kRecordLThree = 74,
    kRecordIOn = 77,
    kRecordIOff = 78,
};

// kPackedChoices: the low part (value AND kPackedLowMask) and the high part (the rest).
enum PackedChoicesValue : std::int32_t {
    kPackedLowMask = 1023,
    kPackedBOn = 59,
    kPackedBOff = 62,
    kPackedAOne = 60,
    kPackedATwo = 70,
    kPackedAZero = 61,
    kPackedHighClear = 15360,
    kPackedHighClearToo = 7168,
    kPackedHighTwo = 3072,
    kPackedHighThree = 1024,
    kPackedHighThreeBit = 16384,
};

// --- named settings ---------------------------------------------------------------------------
// Read back by the renderer.
inline constexpr char kSettingLargestTexture[] = "D";
inline constexpr char kSettingMipChains[] = "X";
inline constexpr char kSettingClamped[] = "Y";
inline constexpr char kSettingMipFiltering[] = "f";
inline constexpr char kSettingScreenAspect[] = "M";  // also on offscreen targets
inline constexpr char kSettingStencilPreset[] = "U";
inline constexpr char kSettingMixedVertexWanted[] = "R";
// Written by device creation, recorded.
inline constexpr char kSettingHardwareVertex[] = "T";
inline constexpr char kSettingLodBias[] = "S";
inline constexpr char kSettingTwoSidedStencil[] = "A";
inline constexpr char kSettingPixelShaders2[] = "Pixel Shaders 2.0";
// Last values of commands, recorded.
inline constexpr char kSettingLastTarget[] = "J";
inline constexpr char kSettingLastDepthTest[] = "Q";
inline constexpr char kSettingLastBlend[] = "N";
inline constexpr char kSettingCullOrder[] = "P";
// Recorded only; what they would steer is not known, so they keep their letters.
inline constexpr char kSettingLowerA[] = "a";
inline constexpr char kSettingLowerB[] = "b";
inline constexpr char kSettingLowerC[] = "c";
inline constexpr char kSettingB[] = "B";
inline constexpr char kSettingE[] = "E";
inline constexpr char kSettingF[] = "F";
inline constexpr char kSettingG[] = "G";
inline constexpr char kSettingH[] = "H";
inline constexpr char kSettingI[] = "I";
inline constexpr char kSettingK[] = "K";
inline constexpr char kSettingL[] = "L";
inline constexpr char kSettingO[] = "O";
inline constexpr char kSettingV[] = "V";
inline constexpr char kSettingW[] = "W";
inline constexpr char kSettingZ[] = "Z";
inline constexpr char kSettingLowerD[] = "d";
inline constexpr char kSettingLowerE[] = "e";
inline constexpr char kSettingStencilReplaceAtEnd[] = "Stencil : Replace at End";
