/*
 * Unpacks GIF packets into GS register writes and image data. Feed and FeedPacket both run Take,
 * which reads a tag whenever the path has no data left, sends the tag's data on by its mode, and
 * lets EndData free the GIF once the data of a tag with EOP is done. Tag state is kept per path
 * between calls, so a packet may arrive split at any quadword; the owner, the path 3 mask and the
 * last tag are shared by the paths. The count returned tells the caller where to resume.
 */
#include "platform/gs/Gif.h"
#include "platform/Machine.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/Gs.h"

namespace {

inline uint64_t Lo(const uint32_t *qw) { return qw[0] | (uint64_t)qw[1] << 32; }
inline uint64_t Hi(const uint32_t *qw) { return qw[2] | (uint64_t)qw[3] << 32; }

}

GifUnit::GifUnit() { Reset(); }

GifUnit &TheGif() { return TheMachine().Gif(); }

void GifUnit::Reset() {
    for (Path &p : mPaths) p = Path();
    mOwner = -1;
    mPath3Masked = false;
    for (uint32_t &w : mLastTag) w = 0;
}

uint32_t GifUnit::Stat() const {
    uint32_t s = 0;
    if (mPath3Masked) s |= 1 << 1;
    // The owner sits from bit 10 up with bit 9 marking the GIF as busy: path 2 gives 2 << 10 | 1
    // << 9 = 0xA00.
    if (mOwner > 0) s |= (uint32_t)mOwner << 10 | 1 << 9;
    if (TheGs().Privileged(GS_BUSDIR) & 1) s |= 1 << 12;
    return s;
}

bool GifUnit::Blocked(int path) const {
    // The mask counts only between packets: a path 3 packet already begun runs on to its EOP, even
    // across several tags.
    return (mOwner > 0 && mOwner != path) || (path == 3 && mPath3Masked && !mPaths[3].inPacket);
}

std::string GifUnit::Waiting(int path) const {
    if (mOwner > 0 && mOwner != path)
        return DeviceFormat("the GIF is busy with a path %d packet that has not reached its EOP", mOwner);
    if (path == 3 && mPath3Masked && !mPaths[3].inPacket) return "GIF path 3 is masked (MSKPATH3)";
    return "";
}

void GifUnit::Tag(Path &p, const uint32_t *qw) {
    uint64_t lo = Lo(qw), hi = Hi(qw);
    for (int i = 0; i < 4; i++) mLastTag[i] = qw[i];
    uint32_t nloop = (uint32_t)(lo & 0x7FFF);
    p.eop = (lo >> 15) & 1;
    bool pre = (lo >> 46) & 1;
    int prim = (int)((lo >> 47) & 0x7FF);
    p.flg = (int)((lo >> 58) & 3);
    int nreg = (int)((lo >> 60) & 0xF);
    p.nreg = nreg ? nreg : 16;
    for (int i = 0; i < 16; i++) p.regs[i] = (uint8_t)((hi >> (i * 4)) & 0xF);
    p.reg = 0;
    p.q = 0x3F800000; // 1.0 at every tag
    p.havePad = false;
    // PRIM goes out before the tag's data, so the vertices that follow already use it. The other
    // modes ignore PRE.
    if (p.flg == 0 && pre) TheGs().WriteReg(GS_PRIM, prim);
    // NLOOP 3 with NREG 5 leaves 15: quadwords here, but registers in REGLIST, where they fill 8
    // quadwords with the last upper half unused. Image data counts NLOOP alone.
    if (p.flg == 0) p.left = nloop * p.nreg;
    else if (p.flg == 1) {
        p.left = nloop * p.nreg;
        p.havePad = p.left & 1;
    } else p.left = nloop;
}

// `q` is read and written: a colour takes the Q of the last ST before it, so the order of the
// descriptors matters. On false, `reg` and `value` are left unset.
bool GifPackedRegister(int desc, const uint32_t *qw, uint32_t &q, int &reg, uint64_t &value) {
    uint64_t lo = Lo(qw);
    switch (desc) {
    case 0x0: reg = GS_PRIM; value = lo & 0x7FF; return true;
    case 0x1:
        reg = GS_RGBAQ;
        value = (uint64_t)(qw[0] & 0xFF) | (uint64_t)(qw[1] & 0xFF) << 8 | (uint64_t)(qw[2] & 0xFF) << 16 |
                (uint64_t)(qw[3] & 0xFF) << 24 | (uint64_t)q << 32;
        return true;
    case 0x2:
        q = qw[2];
        reg = GS_ST;
        value = lo;
        return true;
    case 0x3: reg = GS_UV; value = (uint64_t)(qw[0] & 0x3FFF) | (uint64_t)(qw[1] & 0x3FFF) << 16; return true;
    case 0x4:
    case 0xC:
        reg = desc == 0xC || ((qw[3] >> 15) & 1) ? GS_XYZF3 : GS_XYZF2;
        // Z lies in bits 4-27 of the third word and fog in bits 4-11 of the fourth; the register
        // wants them at bits 32 and 56.
        value = (uint64_t)(qw[0] & 0xFFFF) | (uint64_t)(qw[1] & 0xFFFF) << 16 | (uint64_t)((qw[2] >> 4) & 0xFFFFFF) << 32 |
                (uint64_t)((qw[3] >> 4) & 0xFF) << 56;
        return true;
    case 0x5:
    case 0xD:
        reg = desc == 0xD || ((qw[3] >> 15) & 1) ? GS_XYZ3 : GS_XYZ2;
        value = (uint64_t)(qw[0] & 0xFFFF) | (uint64_t)(qw[1] & 0xFFFF) << 16 | (uint64_t)qw[2] << 32;
        return true;
    case 0x6:
    case 0x7:
    case 0x8:
    case 0x9: reg = desc; value = lo; return true;
    case 0xA: reg = GS_FOG; value = (uint64_t)((qw[3] >> 4) & 0xFF) << 56; return true;
    case 0xE:
        // The quadword names its own register, so a number that does not exist gets as far as
        // WriteReg and faults there.
        reg = (int)(qw[2] & 0xFF);
        value = lo;
        return true;
    default: return false;
    }
}

void GifUnit::Packed(GsDevice &gs, Path &p, const uint32_t *qw) {
    int d = p.regs[p.reg];
    int reg;
    uint64_t value;
    if (GifPackedRegister(d, qw, p.q, reg, value)) gs.WriteReg(reg, value);
    else if (d == 0xB) DeviceFault("GIF: PACKED register descriptor 0xb is reserved");
    // A NOP writes nothing but still uses up its turn in the descriptor list.
    if (++p.reg >= p.nreg) p.reg = 0;
}

void GifUnit::EndData(int path) {
    Path &p = mPaths[path];
    // Without EOP the packet stays open and keeps the GIF, and the path's next quadword is read as
    // a tag.
    if (p.left || !p.eop) return;
    p.inPacket = false;
    if (mOwner == path) mOwner = -1;
}

size_t GifUnit::Feed(int path, const uint32_t *words, size_t qwords) { return Take(path, words, qwords, false); }

size_t GifUnit::Take(int path, const uint32_t *words, size_t qwords, bool toEop) {
    Path &p = mPaths[path];
    GsDevice &gs = TheGs();
    GsBatch batch;
    size_t i = 0;
    while (i < qwords) {
        // Asked on every round, not just on entry: when a path 3 packet ends, a set mask must hold
        // back the next one in the same data.
        if (Blocked(path)) break;
        const uint32_t *qw = words + i * 4;
        if (!p.left) {
            Tag(p, qw);
            p.inPacket = true;
            mOwner = path;
            i++;
            // A tag with NLOOP 0 has no data to wait for, so with EOP it ends its packet right
            // here.
            EndData(path);
            if (DeviceFaultPending() || (toEop && !p.inPacket)) break;
            continue;
        }
        if (p.flg >= 2) {
            // Image data goes over in one go.
            size_t n = qwords - i < p.left ? qwords - i : p.left;
            gs.WriteImage((const uint8_t *)qw, n * 16);
            p.left -= (uint32_t)n;
            i += n;
        } else if (p.flg == 0) {
            // The rest of the tag's data that came, register by register; nothing else can
            // take the GIF meanwhile.
            size_t n = qwords - i < p.left ? qwords - i : p.left;
            size_t k = 0;
            while (k < n) {
                Packed(gs, p, words + (i + k) * 4);
                k++;
                // The quadword that faulted is already in `k`, so it counts as used and is not fed
                // again.
                if (DeviceFaultPending()) break;
            }
            p.left -= (uint32_t)k;
            i += k;
        } else {
            // Two registers a quadword; an odd count leaves the last upper half as padding.
            for (int half = 0; half < 2; half++) {
                if (!p.left) break;
                uint64_t v = half ? Hi(qw) : Lo(qw);
                int d = p.regs[p.reg];
                // REGLIST takes the descriptor itself as the register number and the 64 bits
                // unchanged; 0xE and 0xF write nothing but still count as data.
                if (d < 0xE) {
                    if (d == 0xB) DeviceFault("GIF: REGLIST register descriptor 0xb is reserved");
                    else gs.WriteReg(d, v);
                }
                if (++p.reg >= p.nreg) p.reg = 0;
                p.left--;
            }
            i++;
        }
        EndData(path);
        if (DeviceFaultPending() || (toEop && !p.inPacket)) break;
    }
    return i;
}
