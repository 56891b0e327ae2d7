// Inflate decoder: hand-made streams with known outcomes, corrupt streams, and a differential
// against zlib over many data sets, levels, strategies and block layouts.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "image/inflate.h"
#include "tests/support/oracle.h"

namespace {

// Deflate bits, least significant first; Huffman codes go most significant bit first.
struct BitWriter {
    Bytes out;
    // The pending bits of the unfinished byte. Between calls n is 0 to 7, and the bits of acc from
    // n upwards are zero.
    std::uint32_t acc = 0;
    int n = 0;
    // Puts the low `count` bits of v into the next free places, lowest bit first. Bits(1, 1) and
    // then Bits(2, 2) add 1, 0, 1 and leave acc at 5, the start of a final dynamic block. A count
    // of 0 writes nothing, so symbols without extra bits need no special case.
    void Bits(std::uint32_t v, int count) {
        for (int i = 0; i < count; i++) {
            acc |= ((v >> i) & 1) << n;
            if (++n == 8) {
                out.push_back(static_cast<std::uint8_t>(acc));
                acc = 0;
                n = 0;
            }
        }
    }
    // Sends the code from its top bit down, one bit at a time: Code(6, 3) adds 1, 1, 0. Passing a
    // Huffman code to Bits instead would reverse it.
    void Code(std::uint32_t code, int len) {
        for (int i = len - 1; i >= 0; i--) Bits((code >> i) & 1, 1);
    }
    void AlignByte() {
        if (n) Bits(0, 8 - n);
    }
    // Pads the last byte with zero bits. Bits still in acc are not in `out` until this is called.
    Bytes Finish() {
        AlignByte();
        return out;
    }
};

// Assigns codes as Deflate prescribes: shorter codes first, and by symbol number within one
// length. Lengths {2, 1, 2} give next[1] = 0 and next[2] = 2, so the codes are 10, 0 and 11.
// Lengths must be at most 15. An unused symbol keeps the value 0, which is not a code.
// Over-subscribed lengths are not refused; their codes simply outgrow their length.
std::vector<std::uint32_t> CanonicalCodes(const std::vector<std::uint8_t>& lengths) {
    std::uint32_t count[16] = {}, next[16] = {};
    for (std::uint8_t l : lengths) count[l]++;
    // Unused symbols take no code space; counted, they would shift the first code of each length.
    count[0] = 0;
    for (int b = 1; b < 16; b++) next[b] = (next[b - 1] + count[b - 1]) << 1;
    std::vector<std::uint32_t> codes(lengths.size());
    for (std::size_t s = 0; s < lengths.size(); s++) {
        if (lengths[s]) codes[s] = next[lengths[s]]++;
    }
    return codes;
}

// Finds the last base not above the length. Length 20 stops at base 19, index 12: symbol 269,
// extra value 1 in 2 bits. Length 258 has symbol 285 to itself with no extra bits. The length must
// be at least 3, or the search runs off the front of the table.
void LengthSymbol(std::uint32_t length, std::uint32_t* sym, std::uint32_t* extra, int* bits) {
    static const std::uint16_t base[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const std::uint8_t ebits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    std::uint32_t i = 28;
    while (base[i] > length) i--;
    *sym = 257 + i;
    *extra = length - base[i];
    *bits = ebits[i];
}

// Walks the distance symbols, adding up how many distances each one covers. Symbols 0 to 3 cover
// one each; after that every pair has one more extra bit. Distance 10 falls to symbol 6, which
// covers 9 to 12, with extra value 1 in 2 bits. Beyond 32768 no symbol matches and the outputs are
// left as they were.
void DistSymbol(std::uint32_t dist, std::uint32_t* sym, std::uint32_t* extra, int* bits) {
    std::uint32_t base = 1;
    for (std::uint32_t s = 0; s < 30; s++) {
        int eb = s < 4 ? 0 : static_cast<int>(s / 2 - 1);
        if (dist < base + (1u << eb)) {
            *sym = s;
            *extra = dist - base;
            *bits = eb;
            return;
        }
        base += 1u << eb;
    }
}

// Fixed-code symbols of RFC 1951 3.2.6.
void FixedSymbol(BitWriter& w, std::uint32_t s) {
    // Symbols 286 and 287 get their codes here as well, although they stand for no length; the
    // corrupt-stream test needs to write 286. For example 'a' (97) is sent as 0x91 in 8 bits and
    // 'z' + 22 (144) as 0x190 in 9.
    if (s < 144)
        w.Code(0x30 + s, 8);
    else if (s < 256)
        w.Code(0x190 + s - 144, 9);
    else if (s < 280)
        w.Code(s - 256, 7);
    else
        w.Code(0xC0 + s - 280, 8);
}

// The order is fixed by the format: length code, its extra bits, distance code, its extra bits.
// The same variables serve both halves, so the length must be written before DistSymbol overwrites
// them.
void FixedMatch(BitWriter& w, std::uint32_t length, std::uint32_t dist) {
    std::uint32_t sym, extra;
    int bits;
    LengthSymbol(length, &sym, &extra, &bits);
    FixedSymbol(w, sym);
    w.Bits(extra, bits);
    DistSymbol(dist, &sym, &extra, &bits);
    // Fixed distance codes are the plain symbol number in 5 bits, still sent top bit first.
    w.Code(sym, 5);
    w.Bits(extra, bits);
}

// Dynamic block writer: lit/dist code lengths sent through a code-length code in which each of
// 0..15 has a 4-bit code (a complete code) unless `clLengths` says otherwise.
struct DynamicBlock {
    // Code lengths by symbol. `lit` needs at least 257 entries and `dist` at least one, since the
    // header stores the sizes less 257 and less 1.
    std::vector<std::uint8_t> lit, dist;
    std::vector<std::uint32_t> litCodes, distCodes;

    DynamicBlock(std::vector<std::uint8_t> litLengths, std::vector<std::uint8_t> distLengths)
        : lit(std::move(litLengths)), dist(std::move(distLengths)) {
        // The codes are a starting point: Header sends lengths alone, so a caller may replace the
        // codes afterwards to match what a decoder should derive.
        litCodes = CanonicalCodes(lit);
        distCodes = CanonicalCodes(dist);
    }
    void Header(BitWriter& w, bool final) const {
        w.Bits(final, 1);
        w.Bits(2, 2);
        // Five bits each, so up to 288 literal/length and 32 distance lengths can be sent, more
        // than the alphabets use.
        w.Bits(static_cast<std::uint32_t>(lit.size() - 257), 5);
        w.Bits(static_cast<std::uint32_t>(dist.size() - 1), 5);
        // 15 stands for all 19 code-length lengths, as the field holds the count less 4.
        w.Bits(15, 4);
        static const int order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                      11, 4,  12, 3, 13, 2, 14, 1, 15};
        // Symbols 16 to 18 get no code, so runs cannot be used and every length is written out.
        for (int s : order) w.Bits(s < 16 ? 4 : 0, 3);
        // With sixteen codes of 4 bits the canonical code of symbol l is l itself, so the length
        // can be sent directly.
        for (std::uint8_t l : lit) w.Code(l, 4);
        for (std::uint8_t l : dist) w.Code(l, 4);
    }
    // Also writes the end of the block, as symbol 256.
    void Literal(BitWriter& w, std::uint32_t s) const { w.Code(litCodes[s], lit[s]); }
    // Both symbols must have a nonzero length in this block: one with length 0 would write no code
    // at all, just its extra bits.
    void Match(BitWriter& w, std::uint32_t length, std::uint32_t d) const {
        std::uint32_t sym, extra;
        int bits;
        LengthSymbol(length, &sym, &extra, &bits);
        w.Code(litCodes[sym], lit[sym]);
        w.Bits(extra, bits);
        DistSymbol(d, &sym, &extra, &bits);
        w.Code(distCodes[sym], dist[sym]);
        w.Bits(extra, bits);
    }
};

// Adds a zlib header and the Adler-32 of `content`, high byte first. The checksum comes from the
// expected output and not from the stream, so zlib accepts the result only if it decodes to those
// bytes.
Bytes WrapZlib(const Bytes& deflate, const Bytes& content) {
    Bytes z = {0x78, 0x01};
    z.insert(z.end(), deflate.begin(), deflate.end());
    uLong a = adler32(1, content.data(), static_cast<uInt>(content.size()));
    for (int s = 24; s >= 0; s -= 8) z.push_back(static_cast<std::uint8_t>(a >> s));
    return z;
}

Bytes Str(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// --- Fixture streams -------------------------------------------------------------------------

Bytes StoredBlock(const Bytes& data, bool final, std::uint32_t claimedLen) {
    // The claimed length is separate from the data so that a test can make them disagree. Length
    // and complement go low byte first: 5 becomes 05 00 FA FF. The three header bits are padded to
    // a whole byte because a stored block's length starts on a byte boundary.
    BitWriter w;
    w.Bits(final, 1);
    w.Bits(0, 2);
    Bytes out = w.Finish();
    out.push_back(static_cast<std::uint8_t>(claimedLen));
    out.push_back(static_cast<std::uint8_t>(claimedLen >> 8));
    out.push_back(static_cast<std::uint8_t>(~claimedLen));
    out.push_back(static_cast<std::uint8_t>(~claimedLen >> 8));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The padding at the end means that another block can follow directly only if the bits happen to
// fill the last byte; the tests place this block last.
Bytes FixedLiterals(const Bytes& data, bool final = true) {
    BitWriter w;
    w.Bits(final, 1);
    w.Bits(1, 2);
    for (std::uint8_t b : data) FixedSymbol(w, b);
    FixedSymbol(w, 256);
    return w.Finish();
}

// 'a' then a back-reference.
Bytes FixedLiteralAndMatch(std::uint32_t length, std::uint32_t dist) {
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(1, 2);
    FixedSymbol(w, 'a');
    FixedMatch(w, length, dist);
    FixedSymbol(w, 256);
    return w.Finish();
}

// Literals a, b; a single distance code of length 1 (an incomplete code zlib accepts).
Bytes SingleDistanceCode() {
    // Four symbols of 2 bits fill the literal/length code, so the distance code is the one
    // incomplete part. The output is a, b and twice three more b's, 8 bytes.
    std::vector<std::uint8_t> lit(258, 0);
    lit['a'] = 2;
    lit['b'] = 2;
    lit[256] = 2;
    lit[257] = 2;  // length 3
    DynamicBlock blk(lit, {1});
    BitWriter w;
    blk.Header(w, true);
    blk.Literal(w, 'a');
    blk.Literal(w, 'b');
    blk.Match(w, 3, 1);
    blk.Match(w, 3, 1);
    blk.Literal(w, 256);
    return w.Finish();
}

// Literals only with no distance codes at all.
Bytes NoDistanceCodes() {
    std::vector<std::uint8_t> lit(257, 0);
    lit['x'] = 1;
    lit[256] = 1;
    // The format cannot announce zero distance lengths, so "none" is one length of 0.
    DynamicBlock blk(lit, {0});
    BitWriter w;
    blk.Header(w, true);
    for (int i = 0; i < 5; i++) blk.Literal(w, 'x');
    blk.Literal(w, 256);
    return w.Finish();
}

// Every literal/length symbol at 15 bits: a deep, valid but very incomplete code.
Bytes DeepIncompleteCode() {
    // No shorter codes exist, so each symbol's 15-bit code is its own number. 286 of 32768
    // possible codes are used.
    std::vector<std::uint8_t> lit(286, 15), dist(30, 15);
    DynamicBlock blk(lit, dist);
    BitWriter w;
    blk.Header(w, true);
    for (std::uint8_t s : Str("deep")) blk.Literal(w, s);
    // Length 4 at distance 4 repeats the whole word, which gives "deepdeep".
    blk.Match(w, 4, 4);
    blk.Literal(w, 256);
    return w.Finish();
}

// A dynamic block header written symbol by symbol through a code-length code of our choosing.
struct HeaderOp {
    // A code-length symbol: 0 to 15 is a length, 16 to 18 a repeat. `extra` is the raw repeat
    // field, ignored for plain lengths.
    std::uint32_t sym;
    std::uint32_t extra;
};
// `hlit` and `hdist` are the raw header fields, so 0 and 0 announce 257 + 1 lengths. `cl` is
// indexed by symbol and needs all 19 entries. Nothing checks that `ops` adds up to the announced
// number, which lets the tests send too many or too few.
void RawDynamicHeader(BitWriter& w, std::uint32_t hlit, std::uint32_t hdist,
                      const std::vector<std::uint8_t>& cl, const std::vector<HeaderOp>& ops) {
    w.Bits(1, 1);
    w.Bits(2, 2);
    w.Bits(hlit, 5);
    w.Bits(hdist, 5);
    w.Bits(15, 4);
    static const std::size_t order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};
    for (std::size_t s : order) w.Bits(cl[s], 3);
    std::vector<std::uint32_t> codes = CanonicalCodes(cl);
    for (const HeaderOp& op : ops) {
        w.Code(codes[op.sym], cl[op.sym]);
        // 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18 writes 11 to
        // 138, so the field is the count less 3, 3 or 11.
        if (op.sym == 16) w.Bits(op.extra, 2);
        if (op.sym == 17) w.Bits(op.extra, 3);
        if (op.sym == 18) w.Bits(op.extra, 7);
    }
}
// The header alone, padded to a byte and with no block body after it.
Bytes RawDynamicHeader(const std::vector<std::uint8_t>& cl, const std::vector<HeaderOp>& ops) {
    BitWriter w;
    RawDynamicHeader(w, 0, 0, cl, ops);
    return w.Finish();
}

// A complete code-length code: 0..12 at 4 bits, 13..18 at 5 bits.
std::vector<std::uint8_t> CompleteClCode() {
    // Thirteen codes of 1/16 and six of 1/32 add up to exactly 1.
    std::vector<std::uint8_t> cl(19, 4);
    for (std::size_t s = 13; s <= 18; s++) cl[s] = 5;
    return cl;
}

// 257 + 1 lengths: zeros up to 'z' (122), 'z' = 1, zeros up to 256, 256 = 1, then a run of
// ten zeros where only the one distance length is left. Body: 'z', 'z', end of block.
Bytes RepeatPastCount() {
    BitWriter w;
    // 18 with 111 is 122 zeros for symbols 0 to 121, and 18 with 122 is 133 zeros for 123 to 255.
    // The two lengths of 1 bring the total to 257, and 17 with 7 then asks for ten zeros.
    RawDynamicHeader(w, 0, 0, CompleteClCode(), {{18, 111}, {1, 0}, {18, 122}, {1, 0}, {17, 7}});
    // 'z' has the lower symbol number, so its code is 0 and the end of the block is 1.
    w.Code(0, 1);
    w.Code(0, 1);
    w.Code(1, 1);
    return w.Finish();
}

// Lengths given to literal/length symbols 286-287 or distance symbols 30-31 take no part in
// the codes. Literals 'q', 'q', then length 3 at distance 1: distance 0 has length 2 and
// distance 30 length 1, so distance 0's code is 00 only if 30 is left out. With 287 at length
// 1 as well, the literal/length lengths would be over-subscribed.
Bytes LengthsBeyondTheAlphabets(bool withLiteral287) {
    std::vector<std::uint8_t> lit(withLiteral287 ? 288 : 258, 0), dist(32, 0);
    lit['q'] = 1;
    lit[256] = 2;
    lit[257] = 2;
    if (withLiteral287) lit[287] = 1;
    dist[0] = 2;
    dist[30] = 1;
    DynamicBlock blk(lit, dist);
    // The constructor counted the out-of-range symbols, so the codes are derived again from the
    // valid ones. With distance 30 counted, distance 0 would get code 10 instead of 00. Header
    // still sends the full length arrays.
    blk.litCodes = CanonicalCodes({lit.begin(), lit.begin() + 258});
    blk.distCodes = CanonicalCodes({dist.begin(), dist.begin() + 30});
    BitWriter w;
    blk.Header(w, true);
    blk.Literal(w, 'q');
    blk.Literal(w, 'q');
    blk.Match(w, 3, 1);
    blk.Literal(w, 256);
    return w.Finish();
}

// `expectedSize` is the output bound given to the decoder, not the size of the result.
// `zlibAccepts` is false where the bound cuts the output short, because zlib is run without that
// bound.
struct InflateCase {
    const char* name;
    Bytes deflate;
    std::uint32_t expectedSize;
    std::uint32_t start;
    Bytes output;      // bytes from `start` up to the returned position
    bool zlibAccepts;  // cross-check the fixture itself against zlib
};

// Runs the decoder on exactly sized heap copies, so that a memory checker can notice an access
// past either end. The input gets a zlib header but no checksum. Returns the decoder's end
// position, which counts from the start of the buffer and not from `start`.
std::uint32_t RunOurs(const Bytes& deflate, std::uint32_t expected, std::uint32_t start,
                      Bytes* out) {
    Bytes zlibStream = {0x78, 0x01};
    zlibStream.insert(zlibStream.end(), deflate.begin(), deflate.end());
    Bytes whole;
    std::unique_ptr<std::uint8_t[]> in(new std::uint8_t[zlibStream.size()]);
    std::memcpy(in.get(), zlibStream.data(), zlibStream.size());
    std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[expected ? expected : 1]);
    // A recognisable fill makes bytes that were counted as output but not written show up in the
    // comparison.
    std::memset(buf.get(), 0xEE, expected ? expected : 1);
    // The bound reaches the decoder through this global and not as an argument, so it has to be
    // set before the call.
    inflateExpectedSize = expected;
    std::uint32_t end =
        InflateZlib(in.get(), static_cast<std::uint32_t>(zlibStream.size()), buf.get(), start);
    // An end past the bound must not be used as a range. `out` is emptied then, so callers have to
    // check the returned position as well as the bytes.
    if (end > start && end <= expected)
        out->assign(buf.get() + start, buf.get() + end);
    else
        out->clear();
    return end;
}

TEST(Inflate, FixturesDecodeToTheirKnownOutcome) {
    Bytes a11(11, 'a');
    // Values on both sides of the change from 8-bit to 9-bit codes at 144.
    Bytes high = {200, 255, 144, 143, 0, 10};
    // A stored block ends on a byte boundary, so the next block can simply be appended.
    Bytes twoBlocks = Concat({StoredBlock(Str("ab"), false, 2), FixedLiterals(Str("cdef"))});
    std::vector<InflateCase> cases = {
        // Valid streams.
        {"stored block", StoredBlock(Str("hello"), true, 5), 5, 0, Str("hello"), true},
        {"empty stored block", StoredBlock({}, true, 0), 4, 0, {}, true},
        {"three fixed literals", FixedLiterals(Str("xyz")), 3, 0, Str("xyz"), true},
        {"fixed literals after an offset", FixedLiterals(Str("xyz")), 10, 7, Str("xyz"), true},
        {"fixed literals 144-255 (9-bit codes)", FixedLiterals(high), 6, 0, high, true},
        {"distance 1 repeats the last byte", FixedLiteralAndMatch(10, 1), 11, 0, a11, true},
        {"stored then fixed block", twoBlocks, 6, 0, Str("abcdef"), true},
        {"single distance code of length 1", SingleDistanceCode(), 8, 0, Str("abbbbbbb"), true},
        {"no distance codes", NoDistanceCodes(), 5, 0, Str("xxxxx"), true},
        {"final block ends before the output is full", FixedLiterals(Str("xyz")), 50, 0, Str("xyz"),
         true},
        // Output bound.
        {"output full mid-block", FixedLiterals(Str("abcdef")), 3, 0, Str("abc"), false},
        {"output full stops before later blocks", twoBlocks, 3, 0, Str("abc"), false},
        {"back-reference cut at the bound", FixedLiteralAndMatch(10, 1), 5, 0, Str("aaaaa"), false},
        {"stored block cut at the bound", StoredBlock(Str("hello"), true, 5), 2, 0, Str("he"),
         false},
        {"start at the bound writes nothing", FixedLiterals(Str("xyz")), 4, 4, {}, false},
        {"repeat past the count is cut", RepeatPastCount(), 2, 0, Str("zz"), false},
        {"deep incomplete code", DeepIncompleteCode(), 8, 0, Str("deepdeep"), false},
        // Symbols outside the alphabets.
        {"distance 30 has a length but no code", LengthsBeyondTheAlphabets(false), 16, 0,
         Str("qqqqq"), false},
        {"literal/length 287 has a length but no code", LengthsBeyondTheAlphabets(true), 16, 0,
         Str("qqqqq"), false},
    };
    for (const InflateCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        std::uint32_t end = RunOurs(c.deflate, c.expectedSize, c.start, &out);
        // The position includes the offset: starting at 7, three literals end at 10.
        EXPECT_EQ(end, c.start + c.output.size());
        EXPECT_EQ(out, c.output);
        if (c.zlibAccepts) {
            Bytes z;
            // Proves the fixture itself, so that a wrong hand-made stream is not taken for a
            // decoder failure.
            EXPECT_TRUE(ZlibDecompress(WrapZlib(c.deflate, c.output), &z));
            EXPECT_EQ(z, c.output);
        }
    }
}

// Strips the 2-byte header and the 4-byte checksum, since RunOurs puts on a header of its own.
Bytes Deflate(const ZlibOptions& o, const Bytes& raw) {
    Bytes z = ZlibCompress(raw, o);
    return Bytes(z.begin() + 2, z.end() - 4);
}

// One back-reference after 300 distinct-looking literals, then a few literals more: every
// length class at distances on either side of each copy path's limits, with the output bound
// inside the reference, at its end, and at each amount of room to spare after the stream's end
// up to more than any copy stores past it. The bytes up to the bound must be zlib's however
// the copy is made, and nothing may be stored past the bound.
TEST(Inflate, BackReferencesMatchZlibAtEveryBound) {
    Bytes prefix(300);
    std::uint32_t seed = 5;
    // A fixed-seed generator, the same on every run. The shift takes bits 23 to 30, which vary
    // better than the low bits of such a generator.
    for (auto& b : prefix) b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 23);
    const Bytes tail = Str("tail!");
    for (std::uint32_t dist :
         {1u, 2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 200u, 300u}) {
        for (std::uint32_t len :
             {3u,  4u,  7u,  8u,  9u,  15u, 16u, 17u,  31u,  32u,  33u,  48u,  63u,
              64u, 65u, 66u, 80u, 95u, 96u, 97u, 127u, 128u, 129u, 200u, 257u, 258u}) {
            BitWriter w;
            w.Bits(1, 1);
            w.Bits(1, 2);
            for (std::uint8_t b : prefix) FixedSymbol(w, b);
            // The reference starts at output position 300, so distance 300 reaches back to the
            // very first byte and is the largest valid one here.
            FixedMatch(w, len, dist);
            for (std::uint8_t b : tail) FixedSymbol(w, b);
            FixedSymbol(w, 256);
            const Bytes deflate = w.Finish();
            Bytes want;
            ASSERT_TRUE(ZlibInflateRaw(deflate, &want, 1 << 20));
            const auto total = static_cast<std::uint32_t>(want.size());
            const std::uint32_t matchEnd = 300 + len;
            // 301 stops one byte into the reference. For length 3 the four bounds are 301, 301,
            // 302 and 303; duplicates do no harm.
            std::vector<std::uint32_t> bounds = {301, 300 + len / 2, matchEnd - 1, matchEnd};
            for (std::uint32_t spare = 0; spare <= 80; spare++) bounds.push_back(total + spare);
            for (std::uint32_t bound : bounds) {
                SCOPED_TRACE("distance " + std::to_string(dist) + " length " + std::to_string(len) +
                             " bound " + std::to_string(bound));
                Bytes out;
                const std::uint32_t end = RunOurs(deflate, bound, 0, &out);
                // The bound cuts the output while it is smaller; with room to spare the end of the
                // stream decides.
                const std::uint32_t expected = std::min(bound, total);
                ASSERT_EQ(end, expected);
                ASSERT_TRUE(std::equal(out.begin(), out.end(), want.begin()));
            }
        }
    }
}

TEST(Inflate, CorruptStreamsStopCleanly) {
    std::vector<std::uint8_t> clMissing(19, 0);
    clMissing[1] = 1;                            // only code '0' exists: a '1' bit matches nothing
    // One-bit codes have room for two symbols. CanonicalCodes gives the rest values that do not
    // fit, but Header sends lengths alone.
    std::vector<std::uint8_t> overfull(257, 1);  // 257 one-bit codes
    DynamicBlock over(overfull, {1});
    BitWriter overW;
    over.Header(overW, true);
    // Body bits after the bad header, so that the decoder does not simply run out of input there.
    overW.Bits(0, 16);

    BitWriter sym286;
    sym286.Bits(1, 1);
    sym286.Bits(1, 2);
    FixedSymbol(sym286, 'q');
    FixedSymbol(sym286, 286);
    BitWriter dist30;
    dist30.Bits(1, 1);
    dist30.Bits(1, 2);
    FixedSymbol(dist30, 'q');
    // A valid length 3 followed by a distance symbol with no meaning: nothing may be copied, and
    // 'q' stays the whole output.
    FixedSymbol(dist30, 257);
    dist30.Code(30, 5);
    BitWriter type3;
    type3.Bits(1, 1);
    type3.Bits(3, 2);

    struct Case {
        const char* name;
        Bytes deflate;
        Bytes output;  // what comes out before the decoder stops
    };
    std::vector<Case> cases = {
        {"distance before the start of the output", FixedLiteralAndMatch(3, 2), Str("a")},
        {"repeat of a previous length with none",
         RawDynamicHeader(CompleteClCode(), {{16, 0}}),
         {}},
        {"code-length code with no match", RawDynamicHeader(clMissing, {{1, 0}, {1, 0}}), {}},
        {"over-subscribed literal code", overW.Finish(), {}},
        {"reserved block type", Concat({StoredBlock(Str("ok"), false, 2), type3.Finish()}),
         Str("ok")},
        {"literal/length symbol 286", sym286.Finish(), Str("q")},
        {"distance symbol 30", dist30.Finish(), Str("q")},
        {"stored block longer than the data", StoredBlock(Str("abc"), true, 9), Str("abc")},
        {"stored header cut short", Bytes{0x01, 0x05}, {}},
        {"no data", {}, {}},
    };
    // Only code-length symbol 1 has a code ("0"); the header needs 258 lengths but after a few
    // the stream is all ones.
    {
        // Picks the "code-length code with no match" entry by its place in the list, so inserting
        // a case before it would change the wrong stream.
        Bytes& s = cases[2].deflate;
        s.insert(s.end(), 8, 0xFF);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        // 64 is above every expected output, so the decoder stops because of the stream and not
        // the bound.
        std::uint32_t end = RunOurs(c.deflate, 64, 0, &out);
        EXPECT_EQ(end, c.output.size());
        EXPECT_EQ(out, c.output);
    }
}

TEST(Inflate, EveryTruncationYieldsAPrefix) {
    Bytes raw = TestPicture(40, 30, 3, 7);
    ZlibOptions o;
    o.flushEvery = 333;  // stored, fixed and dynamic pieces
    // The stored and fixed streams hold the first 500 and 300 bytes of the same picture, so one
    // prefix comparison with `raw` serves all streams.
    std::vector<Bytes> streams = {Deflate(o, raw),
                                  StoredBlock(Bytes(raw.begin(), raw.begin() + 500), true, 500),
                                  FixedLiterals(Bytes(raw.begin(), raw.begin() + 300))};
    // The same data again at the highest level with no flushes.
    o.flushEvery = 0;
    o.level = 9;
    streams.push_back(Deflate(o, raw));
    for (const Bytes& full : streams) {
        // Cut 0 leaves just the zlib header that RunOurs adds; the complete stream is not among
        // the cuts.
        for (std::size_t cut = 0; cut < full.size(); cut++) {
            Bytes part(full.data(), full.data() + cut);
            Bytes out;
            std::uint32_t end = RunOurs(part, static_cast<std::uint32_t>(raw.size()), 0, &out);
            // Needed beside the comparison: RunOurs empties the output when the end lies past the
            // bound, and an empty output counts as a prefix.
            ASSERT_LE(end, raw.size());
            ASSERT_TRUE(std::equal(out.begin(), out.end(), raw.begin())) << "cut at " << cut;
        }
    }
}

// Data sets with different match structure.
std::vector<std::pair<std::string, Bytes>> DataSets() {
    std::vector<std::pair<std::string, Bytes>> sets;
    // More than one stored block can hold (65535 bytes) and more than the 32768-byte window.
    Bytes random(70000);
    std::uint32_t s = 1;
    for (auto& b : random) b = static_cast<std::uint8_t>((s = s * 1103515245 + 12345) >> 23);
    sets.push_back({"random", random});

    std::string text;
    const char* words[] = {"demo ", "quad ", "pulse ", "beat ", "texture ", "the ", "of ", "\n"};
    // i / 13 shifts the word order by one place every 13 words; without it the text would repeat
    // every eight words.
    for (int i = 0; i < 12000; i++) text += words[(i * 7 + i / 13) % 8];
    sets.push_back({"text", Str(text)});

    Bytes runs;
    // Runs of 1 to 300 bytes, so some need more than one match of at most 258: i = 8 gives 1 + 296
    // = 297.
    for (std::size_t i = 0; i < 400; i++)
        runs.insert(runs.end(), 1 + (i * 37) % 300, static_cast<std::uint8_t>(i));
    sets.push_back({"runs", runs});

    Bytes periodic;
    // Period p repeats p values, for example 3, 34, 65 for p = 3, and so invites copies whose
    // distance is shorter than their length.
    for (int p = 1; p <= 9; p++) {
        for (int i = 0; i < 3000; i++)
            periodic.push_back(static_cast<std::uint8_t>(i % p * 31 + p));
    }
    sets.push_back({"short periods", periodic});

    // The second copy begins 1500 + 31000 = 32500 bytes after the first, just inside the largest
    // distance of 32768.
    Bytes far(random.begin(), random.begin() + 1500);
    far.insert(far.end(), 31000, 'x');
    far.insert(far.end(), random.begin(), random.begin() + 1500);
    sets.push_back({"far repeat", far});

    Bytes picture = FilterRows(TestPicture(200, 150, 4, 3), 200, 150, 4, {0, 1, 2, 3, 4});
    sets.push_back({"scanlines", picture});
    sets.push_back({"one byte", Bytes{42}});
    // No output at all: the exact bound is then 0.
    sets.push_back({"empty", {}});
    return sets;
}

// zlib decodes the stream first, so a bad stream fails before the decoder is tried. The decoder
// then runs with the exact size as its bound, where it may stop because the output is full.
void ExpectSameAsZlib(const Bytes& stream, const Bytes& raw) {
    Bytes z;
    ASSERT_TRUE(ZlibDecompress(stream, &z));
    ASSERT_EQ(z, raw);
    Bytes ours;
    std::uint32_t end = OurInflateZlib(stream, static_cast<std::uint32_t>(raw.size()), &ours);
    ASSERT_EQ(end, raw.size());
    ASSERT_TRUE(ours == raw);
    // With room to spare the decoder must stop at the final block.
    end = OurInflateZlib(stream, static_cast<std::uint32_t>(raw.size() + 100), &ours);
    ASSERT_EQ(end, raw.size());
    ASSERT_TRUE(ours == raw);
}

// Eight data sets, ten levels and five strategies make 400 streams, each decoded twice by the
// decoder under test.
TEST(Inflate, MatchesZlibAtEveryLevelAndStrategy) {
    for (const auto& [name, raw] : DataSets()) {
        for (int level = 0; level <= 9; level++) {
            for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
                SCOPED_TRACE(name + " level " + std::to_string(level) + " strategy " +
                             std::to_string(strategy));
                ZlibOptions o;
                o.level = level;
                o.strategy = strategy;
                ExpectSameAsZlib(ZlibCompress(raw, o), raw);
            }
        }
    }
}

TEST(Inflate, MatchesZlibOverManyBlocksAndSmallWindows) {
    struct Layout {
        const char* name;
        ZlibOptions o;
    };
    std::vector<Layout> layouts;
    // Flushing ends the current block, so an interval of 7 bytes gives a long chain of tiny
    // blocks. The modes differ in what they put between the pieces, such as an empty stored block
    // for a sync flush.
    for (int flush : {Z_SYNC_FLUSH, Z_FULL_FLUSH, Z_PARTIAL_FLUSH, Z_BLOCK}) {
        for (std::size_t every : {std::size_t{7}, std::size_t{100}, std::size_t{4096}}) {
            ZlibOptions o;
            o.flushEvery = every;
            o.flushMode = flush;
            layouts.push_back({"flushed", o});
        }
    }
    for (int bits : {9, 10, 12}) {
        ZlibOptions o;
        // 9 bits is a window of 512 bytes, which keeps all distances short.
        o.windowBits = bits;
        o.memLevel = 1;  // small buffers: many short dynamic blocks
        layouts.push_back({"small window", o});
    }
    for (const auto& [name, set] : DataSets()) {
        // The cap bounds the number of flushes: 16384 bytes at intervals of 7 are about 2340
        // pieces.
        Bytes raw(set.data(), set.data() + std::min<std::size_t>(set.size(), 16384));
        for (const Layout& l : layouts) {
            SCOPED_TRACE(name + " " + l.name + " every " + std::to_string(l.o.flushEvery) +
                         " mode " + std::to_string(l.o.flushMode) + " window " +
                         std::to_string(l.o.windowBits));
            ExpectSameAsZlib(ZlibCompress(raw, l.o), raw);
        }
    }
}

// zopfli is a Deflate encoder of its own (block splitting, its own Huffman code choice).
TEST(Inflate, MatchesZlibOnZopfliStreams) {
    TempDir dir;
    for (const auto& [name, raw] : DataSets()) {
        SCOPED_TRACE(name);
        Bytes piece(raw.data(), raw.data() + std::min<std::size_t>(raw.size(), 20000));
        std::string in = dir.File("data");
        testsupport::WriteBytes(in, piece);
        // --zlib adds the header and checksum that ZlibDecompress expects. -c writes to standard
        // output, so the command relies on shell redirection. Both file names are reused for each
        // data set.
        ASSERT_TRUE(RunCommand("zopfli --zlib --i5 -c " + in + " > " + dir.File("data.z")));
        ExpectSameAsZlib(testsupport::ReadBytes(dir.File("data.z")), piece);
    }
}

}  // namespace
