// The Direct3D 9 interfaces, structures and constants the renderer uses. On Windows they are the
// system's own; elsewhere we declare them, with Direct3D's own values, and our CPU rasterizer
// (platform/d3d9/) stands behind them.
#pragma once

#include <cstdint>

#include "platform/win32.h"

#ifdef _WIN32
#include <d3d9.h>
#else

using D3DCOLOR = DWORD;

// Each channel is masked to its low byte, so 256 wraps to 0 and -1 gives 255 instead of spilling
// into a neighbour. D3DCOLOR_ARGB(255, 16, 32, 48) is 0xFF102030. On a little-endian machine that
// value lies in memory as blue, green, red, alpha, while the PNG reader writes red first.
#define D3DCOLOR_ARGB(a, r, g, b) \
    ((D3DCOLOR)((((a)&0xFFu) << 24) | (((r)&0xFFu) << 16) | (((g)&0xFFu) << 8) | ((b)&0xFFu)))
// The arguments are not masked, so each must fit in a byte: version 2.0 gives 0xFFFF0200. Later
// versions compare greater, which lets a caps value be tested with >=.
#define D3DPS_VERSION(major, minor) (0xFFFF0000u | ((major) << 8) | (minor))
// The high word differs from the pixel shader's, so a vertex version compares below any pixel
// version; compare versions of the same kind only.
#define D3DVS_VERSION(major, minor) (0xFFFE0000u | ((major) << 8) | (minor))

inline constexpr UINT D3D_SDK_VERSION = 32;
inline constexpr UINT D3DADAPTER_DEFAULT = 0;

// Results.
inline constexpr HRESULT D3D_OK = 0;
// The codes have bit 31 set, which the cast turns into the sign of a 32-bit HRESULT; FAILED and
// SUCCEEDED look at nothing else.
inline constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
// The device cannot be reset yet: a caller keeps polling TestCooperativeLevel until the answer
// changes to D3DERR_DEVICENOTRESET.
inline constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868u);
inline constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869u);
inline constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
inline constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
// A general system code for exhausted main memory, apart from D3DERR_OUTOFVIDEOMEMORY; code that
// handles failed allocations has to expect both.
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
// Tests the sign, not equality with D3D_OK, so a positive result such as 1 counts as success.
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)

// The channel names run from the highest bits down, so A8R8G8B8 is 0xAARRGGBB as a 32-bit value.
// The fixed DWORD base lets a format be kept in a DWORD and cast back without loss.
enum D3DFORMAT : DWORD {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    // Laid out as A8R8G8B8, but the top byte carries no alpha and its content must not be relied
    // on.
    D3DFMT_X8R8G8B8 = 22,
    // Green has the extra bit: pure green is 0x07E0 here and 0x03E0 in X1R5G5B5, so the two 16-bit
    // formats need different shifts.
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_D32 = 71,
    // The one depth format listed here with stencil bits; the stencil render states need it to
    // have any effect.
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D16 = 80,
    // Two bytes per index, which reaches vertex 65535 at most; larger meshes need INDEX32.
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
};

enum D3DDEVTYPE : DWORD { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2 };
// In Direct3D, resources in the default pool must be released before Reset can succeed, while
// managed and system memory ones survive it.
enum D3DPOOL : DWORD { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2 };
enum D3DRESOURCETYPE : DWORD {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};
enum D3DMULTISAMPLE_TYPE : DWORD { D3DMULTISAMPLE_NONE = 0 };
// After Present, DISCARD leaves the back buffer's content undefined, so a frame must be drawn in
// full; COPY keeps it.
enum D3DSWAPEFFECT : DWORD {
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
};
// Draw calls count primitives, not vertices: n triangles take 3n vertices as a list but n + 2 as a
// strip or fan, so ten triangles need 30 or 12.
enum D3DPRIMITIVETYPE : DWORD {
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};
// Texture stage k uses D3DTS_TEXTURE0 + k, so stage 7 is 23. World matrices start at 256, so a
// table indexed by these values needs more than 256 entries.
enum D3DTRANSFORMSTATETYPE : DWORD {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    D3DTS_TEXTURE0 = 16,
    D3DTS_WORLD = 256,
};
enum D3DBACKBUFFER_TYPE : DWORD { D3DBACKBUFFER_TYPE_MONO = 0 };

enum D3DRENDERSTATETYPE : DWORD {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    // A value from 0 to 255. A pixel is kept when its alpha compares true against this by
    // D3DRS_ALPHAFUNC, with the pixel's alpha on the left.
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    // The reference stands on the left of the stencil test: (ref & mask) FUNC (stored & mask).
    // With ref 1 and D3DCMP_LESS, a pixel passes where the stored value is above 1.
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    // One colour for the whole draw, which texture stages read through D3DTA_TFACTOR.
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_WRAP0 = 128,
    D3DRS_WRAP1 = 129,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    // A bit per channel: red 1, green 2, blue 4, alpha 8. A value of 7 writes colour and leaves
    // the target's alpha alone.
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_SCISSORTESTENABLE = 174,
    // Takes the bits of a float, not a converted number: 1.0f is passed as 0x3F800000.
    // D3DRS_DEPTHBIAS works the same way.
    D3DRS_SLOPESCALEDEPTHBIAS = 175,
    D3DRS_ANTIALIASEDLINEENABLE = 176,
    D3DRS_DEPTHBIAS = 195,
};
// Render states are indexed directly; every value below this is storable.
inline constexpr DWORD D3DRS_LIMIT = 256;

// Value minus one is a set of bits: 1 for less, 2 for equal, 4 for greater. LESSEQUAL is 4, and 4
// - 1 = 3 joins less and equal. In the depth test the new depth stands on the left.
enum D3DCMPFUNC : DWORD {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};
// Factors that scale source and destination before D3DRS_BLENDOP joins them. With SRCALPHA and
// INVSRCALPHA, a source alpha of 70 keeps 70/255, about 27%, of the source and 73% of the target.
enum D3DBLEND : DWORD {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    // Colour is scaled by min(source alpha, 1 - destination alpha), and alpha by 1.
    D3DBLEND_SRCALPHASAT = 11,
};
// Names the winding that is thrown away, as seen on screen. Culling is turned off with 1, not 0.
enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
// The SAT forms stop at the ends of the range while INCR and DECR wrap: in an 8-bit stencil, 255
// stays 255 with INCRSAT and becomes 0 with INCR.
enum D3DSTENCILOP : DWORD {
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    D3DSTENCILOP_REPLACE = 3,
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
};
enum D3DSHADEMODE : DWORD { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };

enum D3DTEXTURESTAGESTATETYPE : DWORD {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    // The low 16 bits pick the vertex's coordinate set; the high bits can ask for generated
    // coordinates instead.
    D3DTSS_TEXCOORDINDEX = 11,
};
// Above the largest stage state declared here, D3DTSS_RESULTARG at 28, so a table of this length
// can be indexed by the state itself.
inline constexpr DWORD D3DTSS_LIMIT = 33;
// Stages run in order, each passing its result on. A colour operation of DISABLE ends the chain
// there, so later stages have no effect whatever they hold.
enum D3DTEXTUREOP : DWORD {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    // arg1 + arg2 - 0.5, so an argument of one half leaves the other unchanged and a darker one
    // lowers it.
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_SUBTRACT = 10,
};
// The low four bits select a source, and the higher bits modify what was read. D3DTA_TEXTURE |
// D3DTA_COMPLEMENT is 0x12; masking with D3DTA_SELECTMASK gives back 0x2, so mask before comparing
// sources.
inline constexpr DWORD D3DTA_DIFFUSE = 0x0;
// The result of the stage before; in stage 0 there is none, and it reads the diffuse colour.
inline constexpr DWORD D3DTA_CURRENT = 0x1;
inline constexpr DWORD D3DTA_TEXTURE = 0x2;
inline constexpr DWORD D3DTA_TFACTOR = 0x3;
inline constexpr DWORD D3DTA_SPECULAR = 0x4;
inline constexpr DWORD D3DTA_SELECTMASK = 0xF;
inline constexpr DWORD D3DTA_COMPLEMENT = 0x10;
// Copies the source's alpha into its colour channels, applied after D3DTA_COMPLEMENT when both are
// set.
inline constexpr DWORD D3DTA_ALPHAREPLICATE = 0x20;

enum D3DSAMPLERSTATETYPE : DWORD {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MIPMAPLODBIAS = 8,
    // Counts from the largest picture at 0, so 2 bars levels 0 and 1: it limits how detailed a
    // level may be, not how small.
    D3DSAMP_MAXMIPLEVEL = 9,
};
// Above the largest sampler state declared here, D3DSAMP_MAXANISOTROPY at 10, so states can index
// a table of this length directly.
inline constexpr DWORD D3DSAMP_LIMIT = 14;
enum D3DTEXTUREADDRESS : DWORD {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
};
// As the mip filter, NONE turns mipmapping off and the largest allowed level is sampled; POINT
// picks the nearest level and LINEAR blends two.
enum D3DTEXTUREFILTERTYPE : DWORD {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};

// States and values that the device keeps and draws with beyond those the renderer names.
inline constexpr D3DRENDERSTATETYPE D3DRS_LASTPIXEL{16};
// These constants are not enumerators, so a compiler's warning about unhandled enum values will
// not mention them, though they still work as case labels. This state, like the fog density and
// point sizes, carries a float's bits.
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGEND{37};
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGDENSITY{38};
inline constexpr D3DRENDERSTATETYPE D3DRS_COLORVERTEX{141};
inline constexpr D3DRENDERSTATETYPE D3DRS_LOCALVIEWER{142};
// Takes a D3DMATERIALCOLORSOURCE value, and matters only with lighting and D3DRS_COLORVERTEX on;
// otherwise the material's own colour is used.
inline constexpr D3DRENDERSTATETYPE D3DRS_DIFFUSEMATERIALSOURCE{145};
inline constexpr D3DRENDERSTATETYPE D3DRS_SPECULARMATERIALSOURCE{146};
inline constexpr D3DRENDERSTATETYPE D3DRS_POINTSIZE{154};
inline constexpr D3DRENDERSTATETYPE D3DRS_POINTSIZE_MIN{155};
inline constexpr D3DRENDERSTATETYPE D3DRS_POINTSCALE_A{158};
inline constexpr D3DRENDERSTATETYPE D3DRS_MULTISAMPLEANTIALIAS{161};
inline constexpr D3DRENDERSTATETYPE D3DRS_MULTISAMPLEMASK{162};
inline constexpr D3DRENDERSTATETYPE D3DRS_DEBUGMONITORTOKEN{165};
inline constexpr D3DRENDERSTATETYPE D3DRS_POINTSIZE_MAX{166};
inline constexpr D3DRENDERSTATETYPE D3DRS_BLENDOP{171};
inline constexpr D3DRENDERSTATETYPE D3DRS_POSITIONDEGREE{172};
inline constexpr D3DRENDERSTATETYPE D3DRS_NORMALDEGREE{173};
inline constexpr D3DRENDERSTATETYPE D3DRS_MINTESSELLATIONLEVEL{178};
inline constexpr D3DRENDERSTATETYPE D3DRS_MAXTESSELLATIONLEVEL{179};
inline constexpr D3DRENDERSTATETYPE D3DRS_ADAPTIVETESS_Z{182};
// When on, the CCW states below govern counter-clockwise triangles and the ordinary stencil states
// the clockwise ones. Culling must be off for both windings to arrive; reference and masks are
// shared.
inline constexpr D3DRENDERSTATETYPE D3DRS_TWOSIDEDSTENCILMODE{185};
inline constexpr D3DRENDERSTATETYPE D3DRS_CCW_STENCILFAIL{186};
inline constexpr D3DRENDERSTATETYPE D3DRS_CCW_STENCILZFAIL{187};
inline constexpr D3DRENDERSTATETYPE D3DRS_CCW_STENCILPASS{188};
inline constexpr D3DRENDERSTATETYPE D3DRS_CCW_STENCILFUNC{189};
// Targets 1 to 3 are numbered 190 to 192, but target 0 is D3DRS_COLORWRITEENABLE at 168, so the
// state cannot be computed from the target's index alone.
inline constexpr D3DRENDERSTATETYPE D3DRS_COLORWRITEENABLE1{190};
inline constexpr D3DRENDERSTATETYPE D3DRS_COLORWRITEENABLE2{191};
inline constexpr D3DRENDERSTATETYPE D3DRS_COLORWRITEENABLE3{192};
inline constexpr D3DRENDERSTATETYPE D3DRS_BLENDFACTOR{193};
// While off, alpha is blended with the colour's factors and operation, and the three states that
// follow are ignored.
inline constexpr D3DRENDERSTATETYPE D3DRS_SEPARATEALPHABLENDENABLE{206};
inline constexpr D3DRENDERSTATETYPE D3DRS_SRCBLENDALPHA{207};
inline constexpr D3DRENDERSTATETYPE D3DRS_DESTBLENDALPHA{208};
inline constexpr D3DRENDERSTATETYPE D3DRS_BLENDOPALPHA{209};
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLORARG0{26};
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAARG0{27};
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_RESULTARG{28};
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_MAXANISOTROPY{10};
inline constexpr D3DTEXTUREOP D3DTOP_ADDSIGNED2X{9};
// arg1 + arg2 - arg1 * arg2: two halves give 0.75, and inputs within 0 to 1 cannot exceed 1.
inline constexpr D3DTEXTUREOP D3DTOP_ADDSMOOTH{11};
// arg1 * alpha + arg2 * (1 - alpha); the BLEND operations differ in where alpha comes from.
inline constexpr D3DTEXTUREOP D3DTOP_BLENDDIFFUSEALPHA{12};
inline constexpr D3DTEXTUREOP D3DTOP_BLENDTEXTUREALPHA{13};
inline constexpr D3DTEXTUREOP D3DTOP_BLENDFACTORALPHA{14};
// Expects arg1 already multiplied by its alpha, so only arg2 is scaled: arg1 + arg2 * (1 - alpha).
inline constexpr D3DTEXTUREOP D3DTOP_BLENDTEXTUREALPHAPM{15};
inline constexpr D3DTEXTUREOP D3DTOP_BLENDCURRENTALPHA{16};
inline constexpr D3DBLEND D3DBLEND_BOTHSRCALPHA{12};
inline constexpr D3DBLEND D3DBLEND_BOTHINVSRCALPHA{13};
inline constexpr D3DBLEND D3DBLEND_BLENDFACTOR{14};
inline constexpr D3DBLEND D3DBLEND_INVBLENDFACTOR{15};
// SUBTRACT is source minus destination and REVSUBTRACT the reverse. MIN and MAX compare the
// unscaled colours, so blend factors do not affect them.
enum D3DBLENDOP : DWORD {
    D3DBLENDOP_ADD = 1,
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};
enum D3DFILLMODE : DWORD { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DMATERIALCOLORSOURCE : DWORD { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };
enum D3DDEGREETYPE : DWORD { D3DDEGREE_LINEAR = 1, D3DDEGREE_CUBIC = 3 };

// Texture stages and samplers the device implements.
inline constexpr DWORD D3D_STAGE_COUNT = 8;

inline constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
inline constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x2;
// A promise not to read through a lock; the memory behind it may be slow to read or hold nothing
// useful.
inline constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;
// Allows the DISCARD and NOOVERWRITE locks, and cannot be combined with the managed pool.
inline constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;

inline constexpr DWORD D3DLOCK_READONLY = 0x10;
// The caller promises to leave alone data that earlier draws may still be using, so the lock need
// not wait. The usual pattern appends with this flag and switches to D3DLOCK_DISCARD when the
// buffer is full.
inline constexpr DWORD D3DLOCK_NOOVERWRITE = 0x1000;
inline constexpr DWORD D3DLOCK_DISCARD = 0x2000;
inline constexpr DWORD D3DLOCK_NO_DIRTY_UPDATE = 0x8000;

inline constexpr DWORD D3DCLEAR_TARGET = 0x1;
inline constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
inline constexpr DWORD D3DCLEAR_STENCIL = 0x4;

inline constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x2;
inline constexpr DWORD D3DCREATE_MULTITHREADED = 0x4;
// Direct3D wants exactly one of the software, hardware and mixed flags at device creation; the
// other creation flags are added to it.
inline constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
inline constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
inline constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

inline constexpr DWORD D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
inline constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0x0;
inline constexpr UINT D3DPRESENT_INTERVAL_ONE = 0x1;
inline constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

// The position kinds are numbers within D3DFVF_POSITION_MASK, not separate flags: XYZB1 (0x006)
// contains the bits of both XYZ and XYZRHW. Mask first and compare for equality, or blended
// vertices pass as transformed ones.
inline constexpr DWORD D3DFVF_XYZ = 0x002;
// Positions already in pixels, with the reciprocal of w as fourth float; they bypass the world,
// view and projection matrices and lighting.
inline constexpr DWORD D3DFVF_XYZRHW = 0x004;
inline constexpr DWORD D3DFVF_XYZB1 = 0x006;
inline constexpr DWORD D3DFVF_XYZB2 = 0x008;
inline constexpr DWORD D3DFVF_XYZB3 = 0x00A;
inline constexpr DWORD D3DFVF_XYZB4 = 0x00C;
inline constexpr DWORD D3DFVF_XYZB5 = 0x00E;
// Bit 0x4000 belongs here because Direct3D's XYZW position kind is 0x4002.
inline constexpr DWORD D3DFVF_POSITION_MASK = 0x400E;
// Fields lie in a vertex in fixed order: position, normal, diffuse, specular, texture coordinates.
// XYZ | NORMAL | TEX1 is 0x112 and, with two floats per coordinate set, takes 12 + 12 + 8 = 32
// bytes.
inline constexpr DWORD D3DFVF_NORMAL = 0x010;
inline constexpr DWORD D3DFVF_DIFFUSE = 0x040;
inline constexpr DWORD D3DFVF_SPECULAR = 0x080;
// Holds a count, not flags: TEX1 | TEX2 equals TEX3. For 0x142, masking gives 0x100 and the shift
// gives one set.
inline constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
inline constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
inline constexpr DWORD D3DFVF_TEX0 = 0x000;
inline constexpr DWORD D3DFVF_TEX1 = 0x100;
inline constexpr DWORD D3DFVF_TEX2 = 0x200;
inline constexpr DWORD D3DFVF_TEX3 = 0x300;
inline constexpr DWORD D3DFVF_TEX4 = 0x400;
inline constexpr DWORD D3DFVF_LASTBETA_UBYTE4 = 0x1000;

// For the eight operations the bit is 1 << (D3DSTENCILOP - 1): DECR is 8, hence 0x80. TWOSIDED is
// no operation and falls outside that rule.
inline constexpr DWORD D3DSTENCILCAPS_KEEP = 0x1;
inline constexpr DWORD D3DSTENCILCAPS_ZERO = 0x2;
inline constexpr DWORD D3DSTENCILCAPS_REPLACE = 0x4;
inline constexpr DWORD D3DSTENCILCAPS_INCRSAT = 0x8;
inline constexpr DWORD D3DSTENCILCAPS_DECRSAT = 0x10;
inline constexpr DWORD D3DSTENCILCAPS_INVERT = 0x20;
inline constexpr DWORD D3DSTENCILCAPS_INCR = 0x40;
inline constexpr DWORD D3DSTENCILCAPS_DECR = 0x80;
inline constexpr DWORD D3DSTENCILCAPS_TWOSIDED = 0x100;
inline constexpr DWORD D3DPRASTERCAPS_MIPMAPLODBIAS = 0x2000;
inline constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x2;
// Together with POW2, this means other sizes work under restrictions, such as clamped addressing
// and no mipmaps; POW2 alone rules them out.
inline constexpr DWORD D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;

struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

// Direct3D may write to this structure during CreateDevice and Reset: in a window, a width or
// height of 0 is replaced by the client area's size. Callers should therefore pass a modifiable
// copy and read the sizes back.
struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    // Read only when EnableAutoDepthStencil is set; the device then makes and binds a depth
    // surface of the back buffer's size.
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

// The members of D3DCAPS9 that callers read; the rest of Direct3D's structure is left out.
struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD DevCaps;
    DWORD RasterCaps;
    DWORD ZCmpCaps;
    DWORD SrcBlendCaps;
    DWORD DestBlendCaps;
    DWORD AlphaCmpCaps;
    DWORD ShadeCaps;
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD TextureAddressCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD StencilCaps;
    DWORD FVFCaps;
    DWORD TextureOpCaps;
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    DWORD MaxStreams;
    // Encoded as by D3DVS_VERSION, and PixelShaderVersion as by D3DPS_VERSION; compare each with
    // its own macro.
    DWORD VertexShaderVersion;
    DWORD PixelShaderVersion;
};

// Maps clip space to pixels: x from -1 to 1 spans X to X + Width, so 0 lands on pixel 400 of an
// 800-wide viewport at X = 0. Depth 0 to 1 is mapped to MinZ to MaxZ.
struct D3DVIEWPORT9 {
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    float MinZ;
    float MaxZ;
};

struct D3DCOLORVALUE {
    float r;
    float g;
    float b;
    float a;
};

struct D3DMATERIAL9 {
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    float Power;
};

// Row r, column c at m[r][c]; row vectors, translation in row 3.
struct D3DMATRIX {
    // With row vectors, transforms apply left to right: a vertex is multiplied by world, then
    // view, then projection. Swapping rows and columns would move the translation out of row 3.
    float m[4][4];
};

// x2 and y2 lie just outside the rectangle, so its width is x2 - x1.
struct D3DRECT {
    LONG x1;
    LONG y1;
    LONG x2;
    LONG y2;
};

struct D3DLOCKED_RECT {
    // Bytes from one row to the next, which can exceed the width times the pixel size. Copy row by
    // row; a single block copy of tightly packed pixels would skew the picture where padding
    // exists.
    INT Pitch;
    void* pBits;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};

struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    DWORD FVF;
};

struct D3DINDEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
};

// Counted references: an object is freed when its count falls to zero.
struct IUnknown {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

  protected:
    // Protected and not virtual: deleting through an interface pointer does not compile, so
    // callers must use Release. An implementation has to destroy itself through its own concrete
    // type.
    ~IUnknown() = default;
};

// Declared early because resources name the device in GetDevice, while the device's methods in
// turn take resources.
struct IDirect3DDevice9;

struct IDirect3DResource9 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual D3DRESOURCETYPE GetType() = 0;

  protected:
    ~IDirect3DResource9() = default;
};

struct IDirect3DSurface9 : IDirect3DResource9 {
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    // A null rect locks the whole surface; otherwise pBits points at the rectangle's top left
    // pixel, while Pitch still spans full rows. Pair each successful lock with UnlockRect, and do
    // not use the pointer afterwards.
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;

  protected:
    ~IDirect3DSurface9() = default;
};

// The type SetTexture accepts and GetTexture hands out; check GetType before casting down to
// IDirect3DTexture9.
struct IDirect3DBaseTexture9 : IDirect3DResource9 {
    virtual DWORD GetLevelCount() = 0;

  protected:
    ~IDirect3DBaseTexture9() = default;
};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    // Adds a reference to the surface, as Direct3D does.
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;

  protected:
    ~IDirect3DTexture9() = default;
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
    // Offset and size are in bytes, and 0 for both locks the whole buffer. The returned pointer
    // already includes the offset.
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;

  protected:
    ~IDirect3DVertexBuffer9() = default;
};

struct IDirect3DIndexBuffer9 : IDirect3DResource9 {
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;

  protected:
    ~IDirect3DIndexBuffer9() = default;
};

// A frame runs Clear, BeginScene, state changes and draws, EndScene, then Present. States persist
// from draw to draw, so code that changes one for itself must put it back or have later draws set
// it.
struct IDirect3DDevice9 : IUnknown {
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
    // Used after TestCooperativeLevel answers D3DERR_DEVICENOTRESET, or to change size. Direct3D
    // requires default-pool resources to be released first, and returns states to their defaults,
    // so both must be set up again.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
    virtual HRESULT Present(const RECT* source, const RECT* dest, HWND destWindow,
                            const void* dirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** surface) = 0;

    // Zero levels asks for the full mipmap chain: 256 by 256 gives nine, from 256 down to 1.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                  D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                                  HANDLE* shared) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, HANDLE* shared) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer, HANDLE* shared) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, DWORD quality,
                                              BOOL discard, IDirect3DSurface9** surface,
                                              HANDLE* shared) = 0;

    virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
    // Adds a reference to the surface it hands out, as Direct3D does.
    virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
    // Null unbinds the depth buffer, which leaves drawing without depth or stencil tests.
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    // Adds a reference to the surface it hands out, as Direct3D does.
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;

    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // A count of 0 with null rects clears the whole viewport, not necessarily the whole target.
    // Asking for a stencil clear when the bound depth format has no stencil bits fails the call.
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                          DWORD stencil) = 0;

    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;

    // Value is a raw DWORD whose meaning depends on the state: a flag, an enum value, a colour or
    // a float's bits.
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    // Adds a reference to the texture it hands out, as Direct3D does.
    virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                         DWORD value) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                         DWORD* value) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;

    // Describes the vertices of later draws; it must match the stride and layout passed to
    // DrawPrimitiveUP, since the data itself carries no description.
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual HRESULT GetFVF(DWORD* fvf) = 0;
    // Reads vertices straight from the caller's memory. A strip of 2 triangles reads 4 vertices,
    // so a stride of 20 needs 80 readable bytes.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount,
                                    const void* vertices, UINT stride) = 0;

  protected:
    ~IDirect3DDevice9() = default;
};

struct IDirect3D9 : IUnknown {
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed) = 0;
    // Asks whether a format suits one usage and resource type while the display is in
    // adapterFormat; a yes for a plain texture says nothing about render targets.
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                      DWORD usage, D3DRESOURCETYPE resourceType,
                                      D3DFORMAT checkFormat) = 0;
    // A depth format may be supported alone and still not pair with a given render target, so this
    // follows CheckDeviceFormat.
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat,
                                           D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                 DWORD behaviourFlags, D3DPRESENT_PARAMETERS* parameters,
                                 IDirect3DDevice9** device) = 0;

  protected:
    ~IDirect3D9() = default;
};

// Answers null on failure instead of an HRESULT; the caller owns the reference returned and gives
// it up with Release.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);

#endif  // _WIN32

// The one D3DX helper the renderer uses is ours on every platform, so the program needs no D3DX
// library (which Windows does not ship).
using D3DXMATRIX = D3DMATRIX;
// fovY is the full vertical angle in radians: the y scale is 1 / tan(fovY / 2), which is 1 at 90
// degrees, and the x scale is that over aspect. Depth maps zNear to 0 and zFar to 1, so the two
// must differ. With 1 and 101, the z terms are 1.01 and -1.01.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear,
                                       float zFar);

#ifndef _WIN32
// Hooks of our own stand-in for tests and tools; Direct3D has none of these.
namespace d3d9ext {

// Direct3DCreate9 answers what the hook answers while one is installed (null removes it), so a
// test can put a recording IDirect3D9 in front of the real one.
using CreateHook = IDirect3D9* (*)(UINT sdkVersion);
// Affects later calls to Direct3DCreate9, so install it before the code under test makes its
// interface, and remove it afterwards so that other tests get the real one.
void SetDirect3DCreateHook(CreateHook hook);

// Loses the device as a minimised window would (TestCooperativeLevel answers DEVICELOST);
// RestoreDevice lets it be reset again (DEVICENOTRESET until Reset succeeds).
void LoseDevice(IDirect3DDevice9* device);
// A recovery test calls LoseDevice, then this, then Reset; only the last makes the device usable
// again.
void RestoreDevice(IDirect3DDevice9* device);

}  // namespace d3d9ext
#endif  // _WIN32
