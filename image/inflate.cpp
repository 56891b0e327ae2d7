// Deflate decoding with canonical codes held as binary trees from a fixed node pool, each
// symbol found by walking its tree one bit per level. No heap use: all state is module-level.
#include "image/inflate.h"

#include <cstring>

std::uint32_t inflateExpectedSize = 0;

namespace {

struct CodeEntry {
    std::uint32_t length;    // 0: the symbol has no code
    std::uint32_t code;      // canonical code
    std::uint32_t reversed;  // the code's bits in stream order, first bit in bit 0
};

// A leaf is a node too, whose two children are itself: a walk that reaches it early stays
// there, so a tree can be walked a fixed number of levels without testing each node, and the
// leaf's length then tells how many of those bits the code took. An inner node has length 0.
// An absent child is the shared leaf `absent`, which stands for no symbol: the symbol check
// after the walk rejects it. Leaves of lengths and distances also hold their base and count of
// extra bits, so the bits after a code are taken without a further table look-up. A node's
// symbol is its place in the pool (below); the alignment keeps it within one cache line.
struct alignas(32) HuffmanNode {
    const HuffmanNode* child[2];
    std::uint32_t length;
    std::uint32_t base;
    std::uint32_t extra;
};

// Literal/length symbols 286-287 and distance symbols 30-31 may be given lengths but never
// take part in the codes: they neither shift the other symbols' codes nor get one themselves.
constexpr std::uint32_t kLitSymbols = 286;
constexpr std::uint32_t kDistSymbols = 30;

// Each symbol's leaf has a fixed place at the front of the pool, `absent` after them and the
// inner nodes after that, so a node's address alone tells what it is: the walk's tests and
// the symbol loop's choice between literal and match compare addresses instead of waiting for
// a load from the node.
constexpr std::uint32_t kDistLeaves = kLitSymbols;  // literal/length symbol s at pool[s]
constexpr std::uint32_t kAbsent = kDistLeaves + kDistSymbols;
constexpr std::uint32_t kFirstInner = kAbsent + 1;
constexpr std::uint32_t kPoolSize = 8000;

HuffmanNode pool[kPoolSize];
HuffmanNode* const absent = &pool[kAbsent];
const HuffmanNode* const firstInner = &pool[kFirstInner];
std::uint32_t nodesUsed = kFirstInner;
const HuffmanNode* litRoot = nullptr;
const HuffmanNode* distRoot = nullptr;
std::uint32_t litDepth = 2;
std::uint32_t distDepth = 2;

CodeEntry codeLengthTable[19];
CodeEntry litTable[288];
CodeEntry distTable[32];
// Room for the 288 + 32 lengths a header can declare; a repeat past the count is cut.
std::uint8_t headerLengths[320];

constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void EmptyPool() {
    *absent = {{absent, absent}, 1, 0, 0};
    nodesUsed = kFirstInner;
    litRoot = nullptr;
    distRoot = nullptr;
}

// Returns an inner node without children, or nullptr when the pool is spent.
HuffmanNode* NewNode() {
    if (nodesUsed == kPoolSize) return nullptr;
    HuffmanNode* n = &pool[nodesUsed++];
    n->child[0] = absent;
    n->child[1] = absent;
    n->length = 0;
    n->base = 0;
    n->extra = 0;
    return n;
}

// RFC 1951 3.2.2 over the first `count` symbols. Fails for an over-subscribed set of lengths,
// whose codes would collide; incomplete sets are kept (their unused codes decode as errors).
bool AssignCodes(CodeEntry* table, std::uint32_t count) {
    std::uint32_t lengthCount[16] = {};
    for (std::uint32_t s = 0; s < count; s++) lengthCount[table[s].length]++;
    lengthCount[0] = 0;
    std::int32_t left = 1;
    for (int n = 1; n < 16; n++) {
        left = left * 2 - static_cast<std::int32_t>(lengthCount[n]);
        if (left < 0) return false;
    }
    std::uint32_t next[16];
    next[0] = 0;
    for (int n = 1; n < 16; n++) next[n] = (next[n - 1] + lengthCount[n - 1]) << 1;
    for (std::uint32_t s = 0; s < count; s++) {
        std::uint32_t len = table[s].length;
        if (len == 0) {
            table[s].code = 0;
            table[s].reversed = 0;
            continue;
        }
        std::uint32_t code = next[len]++;
        std::uint32_t reversed = 0;
        for (std::uint32_t i = 0; i < len; i++) reversed |= ((code >> i) & 1) << (len - 1 - i);
        table[s].code = code;
        table[s].reversed = reversed;
    }
    return true;
}

// Symbol s's leaf is pool[leaves + s]; symbols from `firstBased` on take their base and extra
// bits from `base` and `extra`.
bool BuildTree(const CodeEntry* table, std::uint32_t count, const HuffmanNode** root,
               std::uint32_t leaves, std::uint32_t firstBased, const std::uint16_t* base,
               const std::uint8_t* extra) {
    HuffmanNode* top = NewNode();
    if (top == nullptr) return false;
    *root = top;
    for (std::uint32_t s = 0; s < count; s++) {
        std::uint32_t len = table[s].length;
        if (len == 0) continue;
        std::uint32_t rev = table[s].reversed;
        HuffmanNode* node = top;
        for (std::uint32_t i = 0; i + 1 < len; i++) {
            const HuffmanNode*& slot = node->child[(rev >> i) & 1];
            if (slot == absent) {
                HuffmanNode* fresh = NewNode();
                if (fresh == nullptr) return false;
                slot = fresh;
            } else if (slot->length != 0) {
                return false;  // a shorter code is a prefix of this one
            }
            // Every node below the root was handed out by NewNode from the pool.
            node = &pool[slot - pool];
        }
        const HuffmanNode*& leafSlot = node->child[(rev >> (len - 1)) & 1];
        if (leafSlot != absent) return false;
        HuffmanNode* leaf = &pool[leaves + s];
        *leaf = {{leaf, leaf}, len, 0, 0};
        if (s >= firstBased) {
            leaf->base = base[s - firstBased];
            leaf->extra = extra[s - firstBased];
        }
        leafSlot = leaf;
    }
    return true;
}

// How many levels to walk without looking: each level costs one load, and a code longer than
// that costs a mispredicted test and the levels beyond. Codes are weighted by the share of
// symbols they stand for in a stream the code suits, 2^-length.
std::uint32_t WalkDepth(const CodeEntry* table, std::uint32_t count) {
    std::uint64_t weight[16] = {};
    for (std::uint32_t s = 0; s < count; s++) {
        if (table[s].length != 0)
            weight[table[s].length] += std::uint64_t{1} << (15 - table[s].length);
    }
    constexpr std::uint64_t kLoad = 5, kMiss = 40;
    std::uint32_t best = 2;
    std::uint64_t bestCost = ~std::uint64_t{0};
    for (std::uint32_t d = 2; d < 16; d++) {
        std::uint64_t cost = 0;
        for (std::uint32_t len = 1; len < 16; len++) {
            cost += weight[len] * (kLoad * d + (len > d ? kMiss + kLoad * (len - d) : 0));
        }
        if (cost < bestCost) {
            bestCost = cost;
            best = d;
        }
    }
    return best;
}

// `one` when bit k of `bits` is 1, else `zero`, without a branch: which child a bit names is
// as good as random, so a branch on it would be mispredicted half the time. Compilers turn a
// plain choice here into a branch, hence the conditional move written out where there is one.
template <int k>
inline std::uint64_t Pick(std::uint64_t bits, std::uint64_t zero, std::uint64_t one) {
#if defined(__x86_64__) && defined(__GNUC__)
    asm("bt %[k], %[bits]\n\tcmovc %[one], %[zero]"
        : [zero] "+r"(zero)
        : [bits] "r"(bits), [k] "J"(k), [one] "rm"(one)
        : "cc");
    return zero;
#else
    return zero ^ ((zero ^ one) & (0 - ((bits >> k) & 1)));
#endif
}
template <int k>
inline const HuffmanNode* Pick(std::uint64_t bits, const HuffmanNode* zero,
                               const HuffmanNode* one) {
    return reinterpret_cast<const HuffmanNode*>(Pick<k>(
        bits, reinterpret_cast<std::uintptr_t>(zero), reinterpret_cast<std::uintptr_t>(one)));
}

constexpr std::uint64_t kSlot = sizeof(HuffmanNode*);
static_assert(kSlot == 4 || kSlot == 8);
constexpr int kSlotShift = kSlot == 8 ? 3 : 2;

// The child that `slot` (0 or kSlot) names, addressed as a byte offset from the node: a load
// from a base and an unscaled index takes a cycle less than one through a scaled index, and
// this load is the walk's critical path. The empty asm keeps the compiler from folding the
// offset back into a scaled index.
inline const HuffmanNode* Child(const HuffmanNode* n, std::uint64_t slot) {
#if defined(__GNUC__)
    asm("" : "+r"(slot));
#endif
    const HuffmanNode* c;
    std::memcpy(&c, reinterpret_cast<const char*>(n->child) + slot, sizeof c);
    return c;
}

// Levels of each tree held in registers by the symbol loop: a level there costs a conditional
// move where one in memory costs a load.
constexpr int kTopLevels = 3;

// The nodes at level kTopLevels, by the path to them (bit i of the index being the code's bit
// i), how many inner nodes lie on the way there, and the depth to which the tree is walked
// without a test.
struct TreeTop {
    const HuffmanNode* node[1 << kTopLevels];
    std::uint64_t passed[1 << (kTopLevels - 1)];
    std::uint32_t depth;

    TreeTop(const HuffmanNode* root, std::uint32_t walkDepth) : depth(walkDepth) {
        for (std::uint32_t path = 0; path < (1u << kTopLevels); path++) {
            const HuffmanNode* n = root;
            std::uint64_t inner = 0;
            for (int i = 0; i < kTopLevels; i++) {
                inner += n->length == 0;
                n = n->child[(path >> i) & 1];
            }
            node[path] = n;
            passed[path & ((1u << (kTopLevels - 1)) - 1)] = inner;
        }
    }
};

// The entry of `v` (2^levels of them, indexed as TreeTop's) that the first `levels` bits name,
// chosen one bit per level.
template <int levels, typename T>
inline T PickPath(std::uint64_t bits, const T* v) {
    if constexpr (levels == 0) {
        return v[0];
    } else {
        return Pick<levels - 1>(bits, PickPath<levels - 1>(bits, v),
                                PickPath<levels - 1>(bits, v + (1 << (levels - 1))));
    }
}

// Follows the bits to a leaf, one level per bit: the first levels from registers, then a
// fixed number of levels with no test, then the rest of a longer code. The code's length is
// the count of inner nodes passed, known as soon as the last one is, rather than a load from
// the leaf after it.
inline const HuffmanNode* Walk(const TreeTop& top, std::uint64_t bits, std::uint32_t* length) {
    const HuffmanNode* n = PickPath<kTopLevels>(bits, top.node);
    auto len = static_cast<std::uint32_t>(PickPath<kTopLevels - 1>(bits, top.passed));
    // The next level's bit is kept at the slot's place, so each level takes it with a mask.
    static_assert(kTopLevels >= kSlotShift);
    std::uint64_t slots = bits >> (kTopLevels - kSlotShift);
    for (std::uint32_t k = kTopLevels; k < top.depth; k++) {
        len += n >= firstInner;
        n = Child(n, slots & kSlot);
        slots >>= 1;
    }
    while (n >= firstInner) {
        len++;
        n = Child(n, slots & kSlot);
        slots >>= 1;
    }
    *length = len;
    return n;
}

inline std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// Bits least significant first. After Refill at least 56 bits are held; past the end of the
// data zero bytes are supplied and counted in `padded`, so a stream that ends early is seen
// as soon as a symbol has used any of them.
struct BitReader {
    const std::uint8_t* in;
    const std::uint8_t* end;
    std::uint64_t buf;
    std::uint32_t count;
    std::uint32_t padded;

    void Refill() {
        if (end - in >= 8) {
            // Bits above `count` are already the stream's next bits, so or-ing them again is
            // harmless and the refill needs no loop.
            buf |= Load64(in) << count;
            in += (63 - count) >> 3;
            count |= 56;
            return;
        }
        while (count < 56) {
            std::uint64_t byte = 0;
            if (in < end) {
                byte = *in++;
            } else {
                padded += 8;
            }
            buf |= byte << count;
            count += 8;
        }
    }
    std::uint32_t Peek(std::uint32_t n) const {
        return static_cast<std::uint32_t>(buf & ((std::uint64_t{1} << n) - 1));
    }
    void Consume(std::uint32_t n) {
        buf >>= n;
        count -= n;
    }
    std::uint32_t Take(std::uint32_t n) {
        Refill();
        std::uint32_t v = Peek(n);
        Consume(n);
        return v;
    }
    bool Overrun() const { return count < padded; }

    // Drops the bits up to the next byte boundary and hands back the reading position as a
    // byte pointer, emptying the bit buffer. Returns nullptr when the header ran past the end.
    const std::uint8_t* AlignToByte() {
        Consume(count & 7);
        if (Overrun()) return nullptr;
        const std::uint8_t* pos = in - (count - padded) / 8;
        buf = 0;
        count = 0;
        padded = 0;
        in = pos;
        return pos;
    }
};

// Decodes one symbol of the tree whose top is given and returns its leaf; the reader holds at
// least 15 bits.
inline const HuffmanNode* NextSymbol(const TreeTop& top, BitReader& br) {
    std::uint32_t length;
    const HuffmanNode* leaf = Walk(top, br.buf, &length);
    br.Consume(length);
    return leaf;
}

void FixedTables() {
    for (std::uint32_t s = 0; s < 288; s++) {
        litTable[s].length = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    }
    for (std::uint32_t s = 0; s < 32; s++) distTable[s].length = 5;
    // RFC 1951 3.2.6 derives the fixed codes over all 288 and 32 symbols (the 9-bit codes
    // depend on 286 and 287 being counted); the trees still leave the four extra symbols out.
    AssignCodes(litTable, 288);
    AssignCodes(distTable, 32);
}

// Reads a dynamic block's header after BFINAL and BTYPE into litTable and distTable and
// returns through litCount and distCount how many symbols of each take part in the codes.
bool DynamicTables(BitReader& br, std::uint32_t* litCount, std::uint32_t* distCount) {
    std::uint32_t hlit = br.Take(5);
    std::uint32_t hdist = br.Take(5);
    std::uint32_t hclen = br.Take(4);
    for (CodeEntry& e : codeLengthTable) e.length = 0;
    for (std::uint32_t i = 0; i < hclen + 4; i++) {
        codeLengthTable[kCodeLengthOrder[i]].length = br.Take(3);
    }
    if (!AssignCodes(codeLengthTable, 19)) return false;

    std::uint32_t total = hlit + 257 + hdist + 1;
    std::uint32_t n = 0;
    while (n < total) {
        br.Refill();
        // Code-length codes are at most 7 bits; the symbol is found by trying each in turn.
        std::uint32_t bits = br.Peek(7);
        std::uint32_t sym = 19;
        for (std::uint32_t s = 0; s < 19; s++) {
            std::uint32_t len = codeLengthTable[s].length;
            if (len != 0 && codeLengthTable[s].reversed == (bits & ((1u << len) - 1))) {
                sym = s;
                break;
            }
        }
        if (sym == 19) return false;
        br.Consume(codeLengthTable[sym].length);
        std::uint32_t repeat;
        std::uint8_t value;
        if (sym < 16) {
            headerLengths[n++] = static_cast<std::uint8_t>(sym);
            continue;
        } else if (sym == 16) {
            if (n == 0) return false;  // nothing to repeat
            value = headerLengths[n - 1];
            repeat = 3 + br.Peek(2);
            br.Consume(2);
        } else if (sym == 17) {
            value = 0;
            repeat = 3 + br.Peek(3);
            br.Consume(3);
        } else {
            value = 0;
            repeat = 11 + br.Peek(7);
            br.Consume(7);
        }
        if (repeat > total - n) repeat = total - n;
        std::memset(headerLengths + n, value, repeat);
        n += repeat;
    }
    if (br.Overrun()) return false;

    for (CodeEntry& e : litTable) e.length = 0;
    for (CodeEntry& e : distTable) e.length = 0;
    for (std::uint32_t s = 0; s < hlit + 257; s++) litTable[s].length = headerLengths[s];
    for (std::uint32_t s = 0; s < hdist + 1; s++) {
        distTable[s].length = headerLengths[hlit + 257 + s];
    }
    *litCount = hlit + 257 < kLitSymbols ? hlit + 257 : kLitSymbols;
    *distCount = hdist + 1 < kDistSymbols ? hdist + 1 : kDistSymbols;
    return AssignCodes(litTable, *litCount) && AssignCodes(distTable, *distCount);
}

// Repeats the `distance` bytes before `out` over the next `length` bytes, as a byte-by-byte
// copy would when the reference overlaps itself. With `room` to spare past the end, whole
// registers are stored: each piece's source lies wholly before it, or is built as the period
// repeated, and the overshoot is overwritten by what follows. Returns the new end.
inline std::uint8_t* CopyMatch(std::uint8_t* out, std::uint32_t distance, std::uint32_t length,
                               std::uint32_t room) {
    const std::uint8_t* src = out - distance;
    std::uint8_t* const stop = out + length;
    if (distance >= 16 && room >= length + 64) {
        // Most references are no longer than 64 bytes: those take no branch on their length,
        // which would often be mispredicted.
        for (int i = 0; i < 64; i += 16) std::memcpy(out + i, src + i, 16);
        if (length > 64) {
            out += 64;
            src += 64;
            do {
                std::memcpy(out, src, 16);
                std::memcpy(out + 16, src + 16, 16);
                out += 32;
                src += 32;
            } while (out < stop);
        }
    } else if (distance >= 16 && room >= length + 16) {
        do {
            std::memcpy(out, src, 16);
            out += 16;
            src += 16;
        } while (out < stop);
    } else if (distance >= 8 && room >= length + 8) {
        do {
            std::memcpy(out, src, 8);
            out += 8;
            src += 8;
        } while (out < stop);
    } else if (distance == 1) {
        std::memset(out, out[-1], length);
    } else if (room >= length + 8) {
        // Eight bytes of the period, stored at steps of the largest whole number of periods
        // that fits in them, so every store starts at the period's first byte.
        std::uint8_t period[8];
        for (std::uint32_t i = 0; i < 8; i++) period[i] = src[i % distance];
        const std::uint32_t step = 8 - 8 % distance;
        do {
            std::memcpy(out, period, 8);
            out += step;
        } while (out < stop);
    } else {
        for (std::uint32_t i = 0; i < length; i++) out[i] = src[i];
    }
    return stop;
}

// The symbol loop of one Huffman-coded block. Returns false on a corrupt or truncated stream;
// `*outPos` is then the position after the last byte written.
bool DecodeBlock(BitReader& br, std::uint8_t* outStart, std::uint8_t** outPos,
                 std::uint8_t* outEnd) {
    const TreeTop lit(litRoot, litDepth), dist(distRoot, distDepth);
    std::uint8_t* out = *outPos;
    bool ok = false;
    for (;;) {
        if (out == outEnd) {
            ok = true;
            break;
        }
        br.Refill();
        const HuffmanNode* leaf = NextSymbol(lit, br);
        if (br.Overrun()) break;
        if (leaf < pool + 256) {
            *out++ = static_cast<std::uint8_t>(leaf - pool);
            // A refill leaves at least 56 bits and a code takes at most 15, so two more codes
            // are read without one, which keeps the refill out of two literals' path in three.
            if (out == outEnd) continue;
            leaf = NextSymbol(lit, br);
            if (br.Overrun()) break;
            if (leaf < pool + 256) {
                *out++ = static_cast<std::uint8_t>(leaf - pool);
                if (out == outEnd) continue;
                leaf = NextSymbol(lit, br);
                if (br.Overrun()) break;
                if (leaf < pool + 256) {
                    *out++ = static_cast<std::uint8_t>(leaf - pool);
                    continue;
                }
            }
        }
        if (leaf == pool + 256) {
            ok = true;
            break;
        }
        if (leaf >= pool + kLitSymbols) break;  // an absent code
        br.Refill();  // extra bits, a distance code and its extra bits: up to 33 bits
        std::uint32_t length = leaf->base + br.Peek(leaf->extra);
        br.Consume(leaf->extra);

        const HuffmanNode* dleaf = NextSymbol(dist, br);
        if (dleaf == absent) break;
        std::uint32_t distance = dleaf->base + br.Peek(dleaf->extra);
        br.Consume(dleaf->extra);
        if (br.Overrun()) break;
        if (distance > static_cast<std::uint32_t>(out - outStart)) break;

        std::uint32_t room = static_cast<std::uint32_t>(outEnd - out);
        if (length > room) length = room;
        out = CopyMatch(out, distance, length, room);
    }
    *outPos = out;
    return ok;
}

}  // namespace

std::uint32_t Inflate(const std::uint8_t* data, std::uint32_t dataSize, std::uint8_t* out,
                      std::uint32_t start) {
    if (start >= inflateExpectedSize) return start;
    BitReader br{data, data + dataSize, 0, 0, 0};
    std::uint8_t* outStart = out + start;
    std::uint8_t* outEnd = out + inflateExpectedSize;
    std::uint8_t* pos = outStart;
    for (;;) {
        if (pos == outEnd) break;
        std::uint32_t last = br.Take(1);
        std::uint32_t type = br.Take(2);
        if (br.Overrun()) break;

        if (type == 0) {
            const std::uint8_t* p = br.AlignToByte();
            if (p == nullptr || br.end - p < 4) break;
            std::uint32_t len = std::uint32_t{p[0]} | std::uint32_t{p[1]}
                                                          << 8;  // NLEN is not checked
            p += 4;
            std::uint32_t room = static_cast<std::uint32_t>(outEnd - pos);
            std::uint32_t avail = static_cast<std::uint32_t>(br.end - p);
            std::uint32_t n = len < room ? len : room;
            if (n > avail) {
                std::memcpy(pos, p, avail);
                pos += avail;
                break;
            }
            std::memcpy(pos, p, n);
            pos += n;
            br.in = p + n;
        } else if (type == 3) {
            break;
        } else {
            std::uint32_t litCount = kLitSymbols;
            std::uint32_t distCount = kDistSymbols;
            if (type == 1) {
                FixedTables();
            } else if (!DynamicTables(br, &litCount, &distCount)) {
                break;
            }
            EmptyPool();
            litDepth = WalkDepth(litTable, litCount);
            distDepth = WalkDepth(distTable, distCount);
            bool ok =
                BuildTree(litTable, litCount, &litRoot, 0, 257, kLengthBase, kLengthExtra) &&
                BuildTree(distTable, distCount, &distRoot, kDistLeaves, 0, kDistBase, kDistExtra) &&
                DecodeBlock(br, outStart, &pos, outEnd);
            EmptyPool();
            if (!ok) break;
        }
        if (last) break;
    }
    return static_cast<std::uint32_t>(pos - out);
}

std::uint32_t InflateZlib(const std::uint8_t* stream, std::uint32_t streamSize, std::uint8_t* out,
                          std::uint32_t start) {
    EmptyPool();
    std::uint32_t end = start;
    if (streamSize >= 2) end = Inflate(stream + 2, streamSize - 2, out, start);
    EmptyPool();
    return end;
}
