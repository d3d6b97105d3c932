/*
 * Turns RGB pictures into quantised macroblocks and writes these as an IPU file, an MPEG video
 * stream, or a program stream with optional sound. Encode makes the CodedPicture that all the
 * writers share: IpuFile and VideoStream both send its macroblocks through PutMacroblock, and
 * ProgramStream cuts the result of VideoStream into packs. Reconstruct decodes a CodedPicture
 * directly, without going through any bits. In the other direction, ReadInfo gets the size and the
 * bytes of each frame from a finished file, walking IPU codes bit by bit or calling
 * DemuxProgramStream first. PatternFrame draws a test picture that carries its own frame number,
 * and ReadPattern gets the number back from decoded pixels.
 */
#include "MovieEncoder.h"
#include "platform/ipu/IpuCodec.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace movie {

namespace {

// Bits fill each byte from the top down: Put(5, 3) on an empty writer leaves one byte, 0xA0, and
// Bits() at 3.
class BitWriter {
public:
    // Takes up to 32 bits and ignores whatever lies above them in the value, so callers may pass a
    // negative number cast to unsigned.
    void Put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; i--) PutBit((value >> i) & 1);
    }
    // Takes a code spelled as text, the form the ipu tables hold; a character other than '1'
    // counts as a 0 bit.
    void Code(const char *bits) {
        for (const char *p = bits; *p; p++) PutBit(*p == '1');
    }
    // Fills up with zero bits and adds nothing when already on a byte boundary. The start codes of
    // VideoStream rely on it, as they must begin on a whole byte.
    void Align() {
        while (mBits & 7) PutBit(0);
    }
    void Bytes(const uint8_t *p, size_t n) {
        for (size_t i = 0; i < n; i++) Put(p[i], 8);
    }
    size_t Bits() const { return mBits; }
    std::vector<uint8_t> &Data() { return mData; }

private:
    void PutBit(int b) {
        // A byte is added just before its first bit, so mData.back() is the byte being filled, and
        // an aligned writer holds no spare byte at the end.
        if (!(mBits & 7)) mData.push_back(0);
        if (b) mData.back() |= (uint8_t)(0x80 >> (mBits & 7));
        mBits++;
    }
    std::vector<uint8_t> mData;
    size_t mBits = 0;
};

// Low byte first, unlike BitWriter: 0x1234 becomes 34 12. The IPU file header and the sound header
// use this order.
void Put16(std::vector<uint8_t> &v, uint32_t x) {
    v.push_back((uint8_t)x);
    v.push_back((uint8_t)(x >> 8));
}
void Put32(std::vector<uint8_t> &v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}
uint32_t Get16(const uint8_t *p) { return p[0] | (uint32_t)p[1] << 8; }
uint32_t Get32(const uint8_t *p) { return Get16(p) | Get16(p + 2) << 16; }

// dtd and qsc are not passed on, because they act per macroblock: Encode has already turned them
// into Mb::field and Mb::qsc.
ipu::Settings SettingsOf(const Flags &f) {
    ipu::Settings s;
    s.idp = f.idp;
    s.alternateScan = f.alternateScan;
    s.intraVlc1 = f.intraVlc1;
    s.nonLinearScale = f.nonLinearScale;
    s.mpeg1 = f.mpeg1;
    return s;
}

// The codes of run/level pairs, by run and level.
struct PairCodes {
    // Indexed by table, run and absolute level. A null entry means the pair has no code of its own
    // and PutCoefficient must use the escape.
    const char *code[2][32][41] = {};
    const char *eob[2] = {};
    PairCodes() {
        const ipu::Code *tables[2] = {ipu::kDctTable0, ipu::kDctTable1};
        for (int t = 0; t < 2; t++) {
            for (int i = 0; i < ipu::kDctTableSize; i++) {
                const ipu::Code &c = tables[t][i];
                // End of block is held apart from the pairs, and entries with a negative run are
                // passed over because they can't index the array. The strings aren't copied, just
                // pointed to.
                if (c.a == 0 && c.b == ipu::kEob) eob[t] = c.bits;
                else if (c.a >= 0) code[t][c.a][c.b] = c.bits;
            }
        }
    }
};

// Built on the first call and kept from then on, so the tables are turned round once and not for
// each coefficient.
const PairCodes &Pairs() {
    static const PairCodes sPairs;
    return sPairs;
}

// The number of bits in the magnitude, which is the DC size: 0 gives 0, 1 gives 1, -5 gives 3, 255
// gives 8.
int SizeOf(int v) {
    int n = 0;
    for (v = std::abs(v); v; v >>= 1) n++;
    return n;
}

// Writes `run` zeros followed by one nonzero level. A pair in the table takes its code and a sign
// bit, 1 for negative; any other pair takes the escape form.
void PutCoefficient(BitWriter &bw, int run, int level, const Flags &f) {
    int t = f.intraVlc1 ? 1 : 0, mag = std::abs(level);
    const char *code = run < 32 && mag <= 40 ? Pairs().code[t][run][mag] : nullptr;
    if (code) {
        bw.Code(code);
        bw.Put(level < 0, 1);
        return;
    }
    // The escape is followed by 6 bits of run and then the level itself. Without mpeg1 the level
    // is 12 bits in two's complement, so -50 is written as 0xFCE.
    bw.Code("000001");
    bw.Put((uint32_t)run, 6);
    if (!f.mpeg1) {
        bw.Put((uint32_t)level & 0xFFF, 12);
    } else if (mag <= 127) {
        bw.Put((uint32_t)level & 0xFF, 8);
    } else {
        // In MPEG-1 form a level past 127 takes a second byte, announced by a first byte of 0x00
        // or 0x80: 200 becomes 00 C8 and -200 becomes 80 38. WalkIpuFrame tells the two lengths
        // apart by that first byte.
        bw.Put(level > 0 ? 0x00 : 0x80, 8);
        bw.Put((uint32_t)(level > 0 ? level : level + 256) & 0xFF, 8);
    }
}

// qsc and dcPred are the running state of the slice or frame. The caller sets them at its start
// and passes the same variables for each macroblock in order; a macroblock written out of order
// would decode wrongly.
void PutMacroblock(BitWriter &bw, const CodedPicture::Mb &mb, int &qsc, int dcPred[3], const Flags &f) {
    // An address increment of one: no macroblock is left out. The type code after it says whether
    // a new quantiser scale code follows.
    bw.Code("1");
    bool quant = mb.qsc != qsc;
    bw.Code(quant ? "01" : "1");
    // The DCT type comes before the quantiser scale code.
    if (f.dtd) bw.Put(mb.field, 1);
    if (quant) {
        bw.Put((uint32_t)mb.qsc, 5);
        qsc = mb.qsc;
    }
    const uint8_t *scan = ipu::kScan[f.alternateScan ? 1 : 0];
    for (int b = 0; b < 6; b++) {
        const int32_t *coef = mb.blocks[b].coef;
        // The four luma blocks share predictor 0, then Cb has 1 and Cr has 2. Each DC value is
        // coded as its difference from the previous block of the same component.
        int comp = b < 4 ? 0 : b - 3;
        int diff = coef[0] - dcPred[comp];
        dcPred[comp] = coef[0];
        int size = SizeOf(diff);
        bw.Code((b < 4 ? ipu::kDcSizeLuma : ipu::kDcSizeChroma)[size].bits);
        // A negative difference is stored as diff + 2^size - 1, so its top bit is 0 where a
        // positive one has 1. With size 3, 5 is written 101 and -5 is written 010.
        if (size) bw.Put((uint32_t)(diff > 0 ? diff : diff + (1 << size) - 1), size);
        int run = 0;
        for (int i = 1; i < 64; i++) {
            int v = coef[scan[i]];
            // Zeros are just counted. A run that reaches the end of the block is never written,
            // since the end-of-block code stands for it.
            if (!v) {
                run++;
                continue;
            }
            PutCoefficient(bw, run, v, f);
            run = 0;
        }
        bw.Code(Pairs().eob[f.intraVlc1 ? 1 : 0]);
    }
}

// Scrambles a number the same way on each call, so PatternFrame gets noise that can be drawn again
// exactly.
uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    x ^= x >> 16;
    return x;
}

} // namespace

// This is the byte that opens each frame in IpuFile, and WalkIpuFrame tests the same bits, so the
// two must change together. idp 1 with dtd and ivf gives 1 + 4 + 0x20 = 0x25.
uint8_t Flags::Byte() const {
    return (uint8_t)((idp & 3) | (dtd ? 4 : 0) | (alternateScan ? 0x10 : 0) | (intraVlc1 ? 0x20 : 0) |
                     (nonLinearScale ? 0x40 : 0) | (mpeg1 ? 0x80 : 0));
}

bool Flags::Mpeg1Compatible() const { return idp == 0 && !dtd && !alternateScan && !intraVlc1 && !nonLinearScale; }

// Items change the flags on top of their present values, and empty items are skipped, so an empty
// list is valid. On failure the items before the bad one have already been applied.
bool Flags::Parse(const std::string &list, std::string &error) {
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        std::string item = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        // Without a further comma, pos goes past the end of the list to stop the loop; npos + 1
        // would wrap to 0 and start again.
        pos = comma == std::string::npos ? list.size() + 1 : comma + 1;
        if (item.empty()) continue;
        if (item.size() == 4 && item.compare(0, 3, "idp") == 0 && item[3] >= '0' && item[3] <= '3') {
            idp = item[3] - '0';
        } else if (item == "dtd") {
            dtd = true;
        } else if (item == "as") {
            alternateScan = true;
        } else if (item == "ivf") {
            intraVlc1 = true;
        } else if (item == "qst") {
            nonLinearScale = true;
        } else if (item == "mp1") {
            mpeg1 = true;
        } else if (item.compare(0, 4, "qsc=") == 0) {
            char *end = nullptr;
            long v = strtol(item.c_str() + 4, &end, 10);
            // An empty number and trailing characters are both refused. The limit is 28 because
            // Encode adds 3 on some macroblocks, and 31 is the most the 5-bit scale code holds.
            if (!*(item.c_str() + 4) || *end || v < 1 || v > 28) {
                error = "qsc must be 1 to 28";
                return false;
            }
            qsc = (int)v;
        } else {
            error = "unknown flag \"" + item + "\" (idp0-idp3, dtd, as, ivf, qst, mp1, qsc=N)";
            return false;
        }
    }
    // Checked after the whole list, so the order of the items makes no difference.
    if (mpeg1 && !Mpeg1Compatible()) {
        error = "mp1 takes none of idp1-idp3, dtd, as, ivf, qst";
        return false;
    }
    return true;
}

// Draws eight vertical bars that move 4 pixels to the right per index, under a 16-line band whose
// 8x8 cells spell the index in binary. The height must be at least 16 for the band.
Picture PatternFrame(int width, int height, int index) {
    Picture p;
    p.width = width;
    p.height = height;
    p.rgb.assign((size_t)width * height * 3, 0);
    auto set = [&](int x, int y, int r, int g, int b) {
        uint8_t *px = &p.rgb[((size_t)y * width + x) * 3];
        px[0] = ipu::Clamp8(r);
        px[1] = ipu::Clamp8(g);
        px[2] = ipu::Clamp8(b);
    };
    static const int kBars[8][3] = {{192, 192, 192}, {192, 192, 0}, {0, 192, 192}, {0, 192, 0},
                                    {192, 0, 192},   {192, 0, 0},   {0, 0, 192},   {32, 32, 32}};
    for (int y = 16; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // The second modulo keeps the result positive where x is less than the shift. At width
            // 320, x 0 and index 1, -4 becomes 316, which falls in bar 7.
            int shifted = ((x - 4 * index) % width + width) % width;
            int bar = shifted * 8 / width;
            int r = kBars[bar][0], g = kBars[bar][1], b = kBars[bar][2];
            // Halving every odd line makes neighbouring lines differ while lines two apart match,
            // which is what leads Encode to choose field DCT under dtd.
            if (bar == 3 && (y & 1)) r /= 2, g /= 2, b /= 2;
            if (bar == 6) {
                // Noise of -32 to 31, the same for all three channels. It is keyed on the shifted
                // position, so it travels with the bar from frame to frame.
                int n = (int)(Hash((uint32_t)(y * 65536 + shifted) ^ 0x9E3779B9u) & 63) - 32;
                r += n, g += n, b += n;
            }
            set(x, y, r, g, b);
        }
    }
    // Two rows of cells, lowest bit first, and at most 30 bits so that the index fits an int.
    // Cells past the last bit are black. Index 5 lights cells 0 and 2.
    int cols = width / 8, bits = std::min(30, 2 * cols);
    for (int i = 0; i < 2 * cols; i++) {
        int on = i < bits && ((index >> i) & 1) ? 255 : 0;
        int cx = i % cols, cy = i / cols;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) set(cx * 8 + x, cy * 8 + y, on, on, on);
    }
    return p;
}

// The number of distinct indices a width can show. At width 64 there are 16 cells and so 65536
// indices; index 65536 would read back as 0.
int PatternCapacity(int width) { return 1 << std::min(30, 2 * (width / 8)); }

// Undoes the band of PatternFrame. stride counts pixels, not bytes. Only the middle 4x4 pixels of
// a cell are read, which keeps coding errors at the cell's edges out of the sum.
int ReadPattern(const uint32_t *pixels, int stride, int width) {
    int cols = width / 8, bits = std::min(30, 2 * cols), index = 0;
    for (int i = 0; i < bits; i++) {
        int cx = i % cols, cy = i / cols, sum = 0;
        for (int y = 2; y < 6; y++) {
            for (int x = 2; x < 6; x++) {
                uint32_t px = pixels[(size_t)(cy * 8 + y) * stride + cx * 8 + x];
                sum += (int)(px & 0xFF) + (int)((px >> 8) & 0xFF) + (int)((px >> 16) & 0xFF);
            }
        }
        // Half brightness over 16 pixels of 3 channels, 6144. As the channels are summed, their
        // order in the pixel doesn't matter.
        if (sum >= 128 * 3 * 16) index |= 1 << i;
    }
    return index;
}

// Only whole macroblocks are coded, so width and height should be multiples of 16. They come out
// row by row from the left, the order the writers and Reconstruct count on.
CodedPicture Encode(const Picture &picture, const Flags &flags) {
    CodedPicture c;
    c.width = picture.width;
    c.height = picture.height;
    c.flags = flags;
    int w = picture.width, h = picture.height, cw = w / 2;
    std::vector<uint8_t> y((size_t)w * h), cb((size_t)w * h), cr((size_t)w * h);
    for (size_t i = 0; i < (size_t)w * h; i++)
        ipu::RgbToYuv(picture.rgb[i * 3], picture.rgb[i * 3 + 1], picture.rgb[i * 3 + 2], y[i], cb[i], cr[i]);
    // Averages a 2x2 square of the full-size plane, with 2 added to round: 10, 11, 11, 11 sum to
    // 43 and give 11.
    auto chroma = [&](const std::vector<uint8_t> &plane, int cx, int cy) {
        size_t i = (size_t)(cy * 2) * w + cx * 2;
        return (plane[i] + plane[i + 1] + plane[i + w] + plane[i + w + 1] + 2) / 4;
    };
    ipu::Settings s = SettingsOf(flags);
    // More DC precision means a smaller divisor and a larger range: idp 0 divides by 8 up to 255,
    // idp 3 by 1 up to 2047. The AC limit is what the escape in PutCoefficient can carry, 255 in
    // MPEG-1 form.
    int dcMult = 8 >> flags.idp, dcMax = (256 << flags.idp) - 1, acMax = flags.mpeg1 ? 255 : 2047;
    auto quantise = [&](const double in[64], int scale, CodedPicture::Block &out) {
        double f[64];
        ipu::FdctReference(in, f);
        out.coef[0] = std::max(0, std::min(dcMax, (int)std::lround(f[0] / dcMult)));
        for (int i = 1; i < 64; i++) {
            // Rounds to the nearest level: a coefficient of 100 with matrix entry 16 and scale 4
            // gives 1600 / 64 = 25.
            long q = std::lround(16.0 * f[i] / (ipu::kDefaultIntraMatrix[i] * scale));
            out.coef[i] = (int32_t)std::max<long>(-acMax, std::min<long>(acMax, q));
        }
    };
    for (int my = 0; my < h / 16; my++) {
        for (int mx = 0; mx < w / 16; mx++) {
            CodedPicture::Mb mb;
            // Every third macroblock of a row is coarser by 3, so the scale changes within a row
            // and PutMacroblock has to write both macroblock types.
            mb.qsc = mx % 3 == 2 ? std::min(31, flags.qsc + 3) : flags.qsc;
            uint8_t luma[256];
            for (int r = 0; r < 16; r++) memcpy(luma + r * 16, &y[(size_t)(my * 16 + r) * w + mx * 16], 16);
            mb.field = false;
            if (flags.dtd) {
                // Field DCT where lines two apart are closer than neighbouring lines.
                long frame = 0, field = 0;
                for (int r = 0; r < 14; r++) {
                    for (int x = 0; x < 16; x++) {
                        int a = luma[r * 16 + x], b = luma[(r + 1) * 16 + x], d = luma[(r + 2) * 16 + x];
                        frame += (a - b) * (a - b);
                        field += (a - d) * (a - d);
                    }
                }
                mb.field = field < frame;
            }
            int scale = ipu::QuantiserScale(mb.qsc, s);
            double block[64];
            for (int b = 0; b < 4; b++) {
                ipu::GetLumaBlock(luma, b, mb.field, block);
                quantise(block, scale, mb.blocks[b]);
            }
            // Blocks 4 and 5 are Cb and Cr. They have no field form, even when the luma is split
            // into fields.
            for (int k = 0; k < 2; k++) {
                const std::vector<uint8_t> &plane = k ? cr : cb;
                for (int r = 0; r < 8; r++)
                    for (int x = 0; x < 8; x++) block[r * 8 + x] = chroma(plane, mx * 8 + x, my * 8 + r);
                quantise(block, scale, mb.blocks[4 + k]);
            }
            c.mbs.push_back(mb);
        }
    }
    (void)cw;
    return c;
}

// Shows what decoding gives for the same levels, using the reference inverse DCT. No DC prediction
// is undone here, because coef[0] holds the full value and the differences arise only in
// PutMacroblock.
Reconstruction Reconstruct(const CodedPicture &coded) {
    Reconstruction r;
    int w = coded.width, h = coded.height, cw = w / 2;
    r.y.assign((size_t)w * h, 0);
    r.cb.assign((size_t)w * h / 4, 0);
    r.cr.assign((size_t)w * h / 4, 0);
    r.rgb32.assign((size_t)w * h, 0);
    ipu::Settings s = SettingsOf(coded.flags);
    int mbw = w / 16;
    for (size_t m = 0; m < coded.mbs.size(); m++) {
        const CodedPicture::Mb &mb = coded.mbs[m];
        int mx = (int)(m % mbw), my = (int)(m / mbw);
        ipu::Macroblock out;
        for (int b = 0; b < 6; b++) {
            int32_t coef[64];
            // Dequantise changes the block in place, so it works on a copy and the coded picture
            // stays as it was.
            memcpy(coef, mb.blocks[b].coef, sizeof(coef));
            ipu::Dequantise(coef, ipu::kDefaultIntraMatrix, ipu::QuantiserScale(mb.qsc, s), s);
            double f[64];
            ipu::IdctReference(coef, f);
            uint8_t px[64];
            for (int i = 0; i < 64; i++) px[i] = ipu::Clamp8((int)std::floor(f[i] + 0.5));
            if (b < 4) ipu::PutLumaBlock(out, b, mb.field, px);
            else memcpy(b == 4 ? out.cb : out.cr, px, 64);
        }
        for (int row = 0; row < 16; row++) memcpy(&r.y[(size_t)(my * 16 + row) * w + mx * 16], out.y + row * 16, 16);
        for (int row = 0; row < 8; row++) {
            memcpy(&r.cb[(size_t)(my * 8 + row) * cw + mx * 8], out.cb + row * 8, 8);
            memcpy(&r.cr[(size_t)(my * 8 + row) * cw + mx * 8], out.cr + row * 8, 8);
        }
        uint32_t px[256];
        // Converted at position 0, 0 into a 16x16 tile, whose rows of 16 four-byte pixels are then
        // copied to the macroblock's place.
        ipu::MacroblockToRgb32(out, 0, 0, px);
        for (int row = 0; row < 16; row++)
            memcpy(&r.rgb32[(size_t)(my * 16 + row) * w + mx * 16], px + row * 16, 64);
    }
    return r;
}

// The 16-byte header has the size taken from the first frame and the frame count; ReadInfo reads
// them back at bytes 8, 10 and 12. All frames share one BitWriter.
std::vector<uint8_t> IpuFile(const std::vector<CodedPicture> &frames) {
    std::vector<uint8_t> file = {'I', 'P', 'U', 'M', 0, 0, 0, 0};
    int w = frames.empty() ? 0 : frames[0].width, h = frames.empty() ? 0 : frames[0].height;
    Put16(file, (uint32_t)w);
    Put16(file, (uint32_t)h);
    Put32(file, (uint32_t)frames.size());
    BitWriter bw;
    for (const CodedPicture &f : frames) {
        bw.Put(f.flags.Byte(), 8);
        // Both the scale and the predictors start afresh per frame, not per row as in VideoStream.
        // A first macroblock with a scale other than 1 therefore carries its own scale code.
        int qsc = 1;
        int pred[3];
        // The middle of the DC range: 128 at idp 0, 1024 at idp 3.
        for (int &p : pred) p = 1 << (7 + f.flags.idp);
        for (const CodedPicture::Mb &mb : f.mbs) PutMacroblock(bw, mb, qsc, pred, f.flags);
        // Not aligned first: the code follows the last block directly, and the next frame can
        // begin in the middle of a byte. A reader has to carry its bit position from frame to
        // frame.
        bw.Put(0x000001B0, 32);
    }
    // The last skip looks 32 bits past the final start code.
    bw.Align();
    bw.Put(0, 32);
    std::vector<uint8_t> &bits = bw.Data();
    file.insert(file.end(), bits.begin(), bits.end());
    while ((file.size() - 16) % 16) file.push_back(0);
    return file;
}

// The sequence headers come from the first frame alone, so all frames need the same size, mpeg1
// and dtd. No frames give an empty stream.
std::vector<uint8_t> VideoStream(const std::vector<CodedPicture> &frames) {
    BitWriter bw;
    if (frames.empty()) return bw.Data();
    const CodedPicture &first = frames[0];
    bool mpeg1 = first.flags.mpeg1;
    bw.Put(0x000001B3, 32);
    bw.Put((uint32_t)first.width & 0xFFF, 12);
    bw.Put((uint32_t)first.height & 0xFFF, 12);
    bw.Put(1, 4);
    bw.Put(4, 4);
    bw.Put(mpeg1 ? 0x3FFFF : 37500, 18);
    bw.Put(1, 1);
    bw.Put(112, 10);
    bw.Put(0, 3);
    if (!mpeg1) {
        bw.Put(0x000001B5, 32);
        bw.Put(1, 4);
        bw.Put(0x48, 8);
        bw.Put(first.flags.dtd ? 0 : 1, 1);
        bw.Put(1, 2);
        bw.Put(0, 4);
        bw.Put(0, 12);
        bw.Put(1, 1);
        bw.Put(0, 8);
        // Low delay: no picture waits for a later one.
        bw.Put(1, 1);
        bw.Put(0, 7);
    }
    bw.Put(0x000001B8, 32);
    // A time code of zero apart from its marker bit, which has 12 more bits after it.
    bw.Put(1 << 12, 25);
    bw.Put(1, 1);
    bw.Put(0, 1);
    bw.Align();
    for (size_t k = 0; k < frames.size(); k++) {
        const CodedPicture &f = frames[k];
        bw.Put(0x00000100, 32);
        // The picture number has 10 bits and wraps: picture 1024 is written as 0 again.
        bw.Put((uint32_t)(k & 1023), 10);
        bw.Put(1, 3);
        bw.Put(0xFFFF, 16);
        bw.Put(0, 1);
        bw.Align();
        if (!mpeg1) {
            bool progressive = !f.flags.dtd;
            bw.Put(0x000001B5, 32);
            bw.Put(8, 4);
            bw.Put(0xFFFF, 16);
            bw.Put((uint32_t)f.flags.idp, 2);
            bw.Put(3, 2);
            bw.Put(progressive ? 0 : 1, 1);
            // A decoder expects the DCT type bit in each macroblock only if this is 0.
            // PutMacroblock writes that bit only with dtd, so the two must agree or all that
            // follows is misread.
            bw.Put(progressive, 1);
            bw.Put(0, 1);
            bw.Put(f.flags.nonLinearScale, 1);
            bw.Put(f.flags.intraVlc1, 1);
            bw.Put(f.flags.alternateScan, 1);
            bw.Put(0, 1);
            bw.Put(progressive, 1);
            bw.Put(progressive, 1);
            bw.Put(0, 1);
            bw.Align();
        }
        int mbw = f.width / 16;
        // One slice for each macroblock row. The scale goes into the slice header, so the first
        // macroblock needs no scale code of its own, and the predictors restart here; the same
        // picture thus gives other bits than in IpuFile.
        for (size_t m = 0; m < f.mbs.size(); m += mbw) {
            int qsc = f.mbs[m].qsc;
            // The row number is part of the start code: 480 lines are 30 rows, from 0x101 to
            // 0x11E.
            bw.Put(0x00000101 + (uint32_t)(m / mbw), 32);
            bw.Put((uint32_t)qsc, 5);
            bw.Put(0, 1);
            int pred[3];
            for (int &p : pred) p = 1 << (7 + f.flags.idp);
            for (size_t i = m; i < m + mbw; i++) PutMacroblock(bw, f.mbs[i], qsc, pred, f.flags);
            bw.Align();
        }
    }
    bw.Put(0x000001B7, 32);
    return bw.Data();
}

namespace {

const int kPack = 2048;

// The 33-bit clock is split over five bytes with marker bits between the pieces. The second pack
// has clock 146, which gives 44 00 04 04 94 before the byte h[9].
void PackHeader(std::vector<uint8_t> &out, uint64_t scr) {
    uint8_t h[14] = {0, 0, 1, 0xBA};
    h[4] = (uint8_t)(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 3));
    h[5] = (uint8_t)(scr >> 20);
    h[6] = (uint8_t)(((scr >> 12) & 0xF8) | 4 | ((scr >> 13) & 3));
    h[7] = (uint8_t)(scr >> 5);
    h[8] = (uint8_t)(((scr << 3) & 0xF8) | 4);
    h[9] = 1;
    // 10.08 Mbit/s in units of 50 bytes a second, two marker bits.
    uint32_t rate = 25200;
    h[10] = (uint8_t)(rate >> 14);
    h[11] = (uint8_t)(rate >> 6);
    h[12] = (uint8_t)((rate << 2) | 3);
    // The low three bits count stuffing bytes after the header; they are 0 here, and
    // DemuxProgramStream adds them to its step.
    h[13] = 0xF8;
    out.insert(out.end(), h, h + 14);
}

void SystemHeader(std::vector<uint8_t> &out) {
    static const uint8_t h[] = {0, 0, 1, 0xBB, 0, 12, 0x80, 0xC4, 0xE1, 0x04, 0xE1, 0xFF,
                                0xE0, 0xE0, 0xE8, 0xBD, 0xE0, 0x20};
    out.insert(out.end(), h, h + sizeof(h));
}

// One pack: its header, a PES packet of `stream` with `prefix` and up to the room of `data`
// from `pos`, and padding to the pack's size. The bytes of data it took.
size_t Pack(std::vector<uint8_t> &out, uint64_t scr, bool first, int stream, const uint8_t *prefix, int prefixBytes,
            const uint8_t *data, size_t size, size_t pos) {
    size_t start = out.size();
    PackHeader(out, scr);
    if (first) SystemHeader(out);
    // What remains after the 9-byte packet header and the prefix: 2025 bytes for video and 2021
    // for sound, each 18 less in the first pack because of the system header.
    int room = kPack - (int)(out.size() - start) - 9 - prefixBytes;
    size_t n = std::min<size_t>((size_t)room, size - pos);
    int left = room - (int)n;
    // A gap too small for a padding packet goes into the header as stuffing.
    int stuffing = left > 0 && left < 6 ? left : 0;
    // The length counts all that follows its own field, hence the 3 for the last header bytes.
    int length = 3 + stuffing + prefixBytes + (int)n;
    uint8_t h[9] = {0, 0, 1, (uint8_t)stream, (uint8_t)(length >> 8), (uint8_t)length, 0x80, 0, (uint8_t)stuffing};
    out.insert(out.end(), h, h + 9);
    out.insert(out.end(), (size_t)stuffing, 0xFF);
    out.insert(out.end(), prefix, prefix + prefixBytes);
    out.insert(out.end(), data + pos, data + pos + n);
    int pad = kPack - (int)(out.size() - start);
    // With 3 bytes left over, the stuffing has filled them and pad is 0; with 10 left, a padding
    // packet of 6 + 4 bytes follows. Either way the pack ends at exactly 2048 bytes.
    if (pad >= 6) {
        uint8_t p[6] = {0, 0, 1, 0xBE, (uint8_t)((pad - 6) >> 8), (uint8_t)(pad - 6)};
        out.insert(out.end(), p, p + 6);
        out.insert(out.end(), (size_t)(pad - 6), 0xFF);
    }
    return n;
}

} // namespace

// Interleaves video and sound by the time each is due. A null sound gives video alone. The samples
// are taken as 16-bit stereo pairs at 48000 a second, without conversion.
std::vector<uint8_t> ProgramStream(const std::vector<CodedPicture> &frames, const Sound *sound,
                                   const StreamOptions &options) {
    std::vector<uint8_t> es = VideoStream(frames);
    // Where each picture's bytes begin in the stream (the headers before the first go with it).
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 <= es.size(); i++)
        if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && es[i + 3] == 0) starts.push_back(i);
    if (!starts.empty()) starts[0] = 0;
    double fps = options.frameRate;
    double seconds = frames.size() / fps;
    std::vector<uint8_t> audio;
    if (sound) {
        const uint32_t kRate = 48000, kBlock = 256;
        // Covers the video plus 6144 samples and one block, rounded up to whole blocks. One second
        // of video gives 48000 + 6144 + 256 = 54400, which becomes 213 blocks or 54528 samples a
        // side.
        size_t total = (size_t)std::ceil(seconds * kRate) + 0x6000 / 4 + kBlock;
        total = (total + kBlock - 1) / kBlock * kBlock;
        audio.reserve(40 + total * 4);
        const uint8_t magic[4] = {'M', 'P', 'C', 'M'};
        audio.insert(audio.end(), magic, magic + 4);
        Put32(audio, 1);
        Put32(audio, kRate);
        Put32(audio, 2);
        Put32(audio, 512);
        Put32(audio, (uint32_t)(total * 4));
        // Fills the header up to 40 bytes with zeros; the timing below subtracts the same 40.
        audio.resize(40, 0);
        size_t have = sound->frames.size() / 2;
        // Sound is stored in blocks, 256 samples of one side and then 256 of the other. Longer
        // input is cut at total, and shorter input goes on as silence.
        for (size_t b = 0; b < total; b += kBlock) {
            for (int side = 0; side < 2; side++) {
                for (size_t i = b; i < b + kBlock; i++) {
                    int16_t v = i < have ? sound->frames[i * 2 + side] : 0;
                    Put16(audio, (uint16_t)v);
                }
            }
        }
    }
    const double kAudioBytesPerSecond = 48000.0 * 4;
    std::vector<uint8_t> out;
    size_t vpos = 0, apos = 0;
    uint64_t scr = 0;
    bool first = true;
    static const uint8_t kAudioPrefix[4] = {0xA0, 0, 0, 0};
    while (vpos < es.size() || apos < audio.size()) {
        double vt = 1e30, at = 1e30;
        if (vpos < es.size()) {
            // Finds the picture that holds byte vpos. With pictures starting at 0 and 5000, byte
            // 4999 belongs to picture 0 and byte 5000 to picture 1.
            size_t pic = std::upper_bound(starts.begin(), starts.end(), vpos) - starts.begin();
            vt = pic ? (pic - 1) / fps : 0;
        }
        if (apos < audio.size())
            at = ((double)(apos < 40 ? 0 : apos - 40) - options.audioLeadBytes) / kAudioBytesPerSecond;
        // The lead makes sound due earlier: 19200 bytes put it 0.1 s ahead. On a tie video goes
        // first, and a stream that has run out stays at 1e30, so the other one finishes alone.
        if (at < vt) {
            apos += Pack(out, scr, first, 0xBD, kAudioPrefix, 4, audio.data(), audio.size(), apos);
        } else {
            vpos += Pack(out, scr, first, 0xE0, nullptr, 0, es.data(), es.size(), vpos);
        }
        first = false;
        // The clock reference at the mux rate: 2048 bytes at 1,260,000 bytes a second.
        scr += 90000 * kPack / 1260000;
    }
    static const uint8_t kEnd[4] = {0, 0, 1, 0xB9};
    out.insert(out.end(), kEnd, kEnd + 4);
    return out;
}

// Appends to video and audio without clearing them, and what was gathered before an error stays
// there. audio may be null. The end code isn't required: data that stops exactly after a packet
// also succeeds.
bool DemuxProgramStream(const std::vector<uint8_t> &file, std::vector<uint8_t> &video, std::vector<uint8_t> *audio,
                        std::string &error) {
    size_t i = 0, n = file.size();
    while (i + 4 <= n) {
        if (file[i] != 0 || file[i + 1] != 0 || file[i + 2] != 1) {
            error = "no start code at byte " + std::to_string(i);
            return false;
        }
        int id = file[i + 3];
        if (id == 0xB9) return true;
        if (id == 0xBA) {
            if (i + 14 > n) break;
            // The top bits tell the two pack headers apart: 01 is the MPEG-2 one of 14 bytes plus
            // stuffing, otherwise it is the 12-byte MPEG-1 one.
            if ((file[i + 4] & 0xC0) == 0x40) {
                i += 14 + (file[i + 13] & 7);
            } else {
                i += 12;
            }
            continue;
        }
        if (id < 0xBB) {
            error = "no stream at byte " + std::to_string(i);
            return false;
        }
        if (i + 6 > n) break;
        size_t len = (size_t)file[i + 4] << 8 | file[i + 5], end = i + 6 + len;
        // Leaves the loop with i still at the packet that doesn't fit, which the check after the
        // loop reports as cut short.
        if (end > n) break;
        if ((id & 0xF0) == 0xE0 || id == 0xBD) {
            size_t p = i + 6;
            // Top bits 10 mark an MPEG-2 packet header, whose third byte gives the length of the
            // rest. Other packets are read the MPEG-1 way: stuffing, an optional buffer size, then
            // 5 or 10 bytes of timestamps or a single byte.
            if (p < end && (file[p] & 0xC0) == 0x80) {
                p += 3 + (p + 2 < end ? file[p + 2] : 0);
            } else {
                while (p < end && file[p] == 0xFF) p++;
                if (p < end && (file[p] & 0xC0) == 0x40) p += 2;
                if (p < end && (file[p] & 0xF0) == 0x20) p += 5;
                else if (p < end && (file[p] & 0xF0) == 0x30) p += 10;
                else p++;
            }
            // A header length can point past the packet; this keeps the ranges below from running
            // backwards.
            if (p > end) p = end;
            if (id == 0xE0) {
                video.insert(video.end(), file.begin() + p, file.begin() + end);
            } else if (audio && end - p >= 4 && file[p] == 0xA0) {
                // Drops the 4-byte prefix that ProgramStream puts before the sound in each packet,
                // so the pieces join up again.
                audio->insert(audio->end(), file.begin() + p + 4, file.begin() + end);
            }
        }
        i = end;
    }
    if (i < n) {
        error = "the stream is cut short at byte " + std::to_string(i);
        return false;
    }
    return true;
}

namespace {

// Walks one IPU frame's macroblocks from bit `pos`; false at a code the tables do not hold or
// at the end of the data. `pos` ends after the frame's start code.
class BitReader {
public:
    BitReader(const uint8_t *p, size_t n) : mP(p), mN(n) {}
    // Reads five bytes, since 32 bits that begin inside a byte can touch five. Bytes past the end
    // count as 0, so a lookup near the end needs no check of its own.
    uint32_t Peek32() const {
        uint64_t v = 0;
        size_t byte = mPos >> 3;
        for (int i = 0; i < 5; i++) v = v << 8 | (byte + i < mN ? mP[byte + i] : 0);
        return (uint32_t)(v >> (8 - (mPos & 7)));
    }
    // May move past the end; callers find that out through Over().
    void Skip(int bits) { mPos += bits; }
    bool Over() const { return mPos > mN * 8; }
    size_t Pos() const { return mPos; }

private:
    const uint8_t *mP;
    size_t mN;
    size_t mPos = 0;
};

bool WalkIpuFrame(BitReader &r, std::string &error) {
    const ipu::Tables &t = ipu::GetTables();
    uint8_t flags = (uint8_t)(r.Peek32() >> 24);
    r.Skip(8);
    bool dtd = flags & 4, ivf = flags & 0x20, mp1 = flags & 0x80;
    for (;;) {
        if (r.Over()) break;
        uint32_t top = r.Peek32();
        // 23 zero bits mean a start code, whatever its last bits are. This must be tested before
        // the lookup of an address increment.
        if (!(top >> 9)) {
            r.Skip(32);
            return !r.Over() || (error = "the file ends inside a start code", false);
        }
        ipu::Vlc::Entry e = t.addr.Lookup(top);
        if (!e.len) return error = "an address increment the tables do not hold", false;
        r.Skip(e.len);
        // A code without a positive increment is not yet a macroblock, so the loop reads the next
        // code.
        if (e.a <= 0) continue;
        e = t.mbType.Lookup(r.Peek32());
        if (!e.len) return error = "a macroblock type the tables do not hold", false;
        // A nonzero value in the type entry means a 5-bit scale code follows. The DCT type bit is
        // there only under dtd, as in PutMacroblock.
        r.Skip(e.len + (e.a ? 5 : 0) + (dtd ? 1 : 0));
        for (int b = 0; b < 6; b++) {
            e = (b < 4 ? t.dcLuma : t.dcChroma).Lookup(r.Peek32());
            if (!e.len) return error = "a DC size the tables do not hold", false;
            // The size code's value is also the number of difference bits after it.
            r.Skip(e.len + e.a);
            for (;;) {
                top = r.Peek32();
                e = t.dct[ivf ? 1 : 0].Lookup(top);
                if (!e.len) return error = "a coefficient code the tables do not hold", false;
                if (e.a == 0 && e.b == ipu::kEob) {
                    r.Skip(e.len);
                    break;
                }
                if (e.a == ipu::kEscape) {
                    int l8 = (int)((top >> 12) & 0xFF);
                    // The whole escape: 6 bits of code, 6 of run and 12 of level make 24. In
                    // MPEG-1 form the level takes 8 bits, or 16 after a first byte of 0x00 or
                    // 0x80, making 20 or 28.
                    r.Skip(!mp1 ? 24 : (l8 == 0 || l8 == 0x80) ? 28 : 20);
                } else {
                    r.Skip(e.len + 1);
                }
                // Past the end the reader supplies just zeros, so each loop level stops here in
                // turn and the walk ends with the error below.
                if (r.Over()) break;
            }
            if (r.Over()) break;
        }
    }
    error = "the file ends inside a frame";
    return false;
}

} // namespace

// Tells the file kinds apart by the first four bytes; without IPUM it is read as a program stream.
// info is reset first, so a failure can leave it partly filled.
bool ReadInfo(const std::vector<uint8_t> &file, FileInfo &info, std::string &error) {
    info = FileInfo();
    if (file.size() >= 4 && memcmp(file.data(), "IPUM", 4) == 0) {
        if (file.size() < 16) {
            error = "the file is shorter than its 16-byte header";
            return false;
        }
        info.width = (int)Get16(&file[8]);
        info.height = (int)Get16(&file[10]);
        int frames = (int)Get32(&file[12]);
        if (frames < 0) {
            error = "a negative frame count";
            return false;
        }
        BitReader r(file.data() + 16, file.size() - 16);
        for (int k = 0; k < frames; k++) {
            size_t start = r.Pos();
            std::string why;
            if (!WalkIpuFrame(r, why)) {
                error = "frame " + std::to_string(k) + ": " + why;
                return false;
            }
            // A frame counts from the byte it begins in to the byte where the next begins, and the
            // last takes the padding too. The sizes therefore add up to the file size less the
            // 16-byte header.
            size_t next = k + 1 < frames ? r.Pos() / 8 : file.size() - 16;
            info.frameBytes.push_back(next - start / 8);
        }
        return true;
    }
    std::vector<uint8_t> video;
    if (!DemuxProgramStream(file, video, nullptr, error)) return false;
    size_t seq = std::string::npos;
    std::vector<size_t> pictures;
    size_t end = video.size();
    // Notes the first sequence header, each picture start and the sequence end, which closes the
    // last picture. Bytes before the first picture count toward no frame.
    for (size_t i = 0; i + 4 <= video.size(); i++) {
        if (video[i] || video[i + 1] || video[i + 2] != 1) continue;
        if (video[i + 3] == 0xB3 && seq == std::string::npos) seq = i;
        if (video[i + 3] == 0x00) pictures.push_back(i);
        if (video[i + 3] == 0xB7) end = i;
    }
    if (seq == std::string::npos || seq + 8 > video.size()) {
        error = "no sequence header in the video";
        return false;
    }
    // Two 12-bit numbers share three bytes: 28 01 C0 gives width 0x280 = 640 and height 0x1C0 =
    // 448.
    info.width = (int)(video[seq + 4] << 4 | video[seq + 5] >> 4);
    info.height = (int)((video[seq + 5] & 0xF) << 8 | video[seq + 6]);
    for (size_t k = 0; k < pictures.size(); k++) {
        size_t next = k + 1 < pictures.size() ? pictures[k + 1] : end;
        info.frameBytes.push_back(next - pictures[k]);
    }
    return true;
}

} // namespace movie
