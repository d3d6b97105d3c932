/*
 * Runs native functions in place of VU microprograms, found by start address in one registry per
 * unit. Run looks the program up, checks that micro memory holds the code it needs, hands it the
 * unit and turns a failure noted by Fail into -2 with a text. While it runs, the program may start
 * subroutines through Call, which uses the same lookup, and send GIF packets through Kick, which
 * measures each packet before passing it on. The registry is shared by all units of the same
 * number and guarded by one lock.
 */
#include "platform/vu1/Vu1.h"
#include "platform/Machine.h"
#include "platform/vu1/Vu1Code.h"
#include "platform/vu1/Vu1Image.h"
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

// An entry made by VuRegisterProgram keeps the defaults here: no needed ranges, so it runs
// whatever micro memory holds, and not a subroutine, so Call refuses it. The pointers in needs go
// into the constant range table, so copies of an entry stay valid.
struct Registered {
    std::string name;
    VuProgram *program;
    bool image = false;
    bool subroutine = false;
    std::vector<const Vu1CodeRange *> needs;
};

std::mutex gRegistryLock;

std::map<int, Registered> &Registry(int unit) {
    // The maps are never freed, so they remain usable while other statics are being destroyed.
    static std::map<int, Registered> *sUnits[2] = {new std::map<int, Registered>, new std::map<int, Registered>};
    return *sUnits[unit ? 1 : 0];
}

// The image's words over the whole of VU1 micro memory, worked out once: every start compares
// against them.
const uint64_t *ImageWords() {
    static const std::vector<uint64_t> sWords = [] {
        std::vector<uint64_t> w(16384 / 8);
        for (size_t a = 0; a < w.size(); a++) w[a] = Vu1CodeWord((int)a);
        return w;
    }();
    return sWords.data();
}

// Whether micro memory holds the image's words over a range.
bool Loaded(const VuUnit &vu, const Vu1CodeRange &r) {
    const uint8_t *micro = const_cast<VuUnit &>(vu).Micro();
    // Addresses count 8-byte words: STRIP at 0x19b (411) with 256 instructions compares 2048 bytes
    // from byte 3288.
    return memcmp(micro + r.addr * 8, ImageWords() + r.addr, (size_t)r.count * 8) == 0;
}

// The entry at `pc`, or an error.
bool Find(const VuUnit &vu, int pc, bool subroutine, Registered &out, std::string &error) {
    {
        // The entry is copied out and the lock released before the program runs. Call takes the
        // same non-recursive lock from inside a running program, so holding it longer would
        // deadlock.
        std::lock_guard<std::mutex> lk(gRegistryLock);
        auto it = Registry(vu.Unit()).find(pc);
        if (it != Registry(vu.Unit()).end()) out = it->second;
        else out.program = nullptr;
    }
    char text[160];
    if (!out.program || out.subroutine != subroutine) {
        if (subroutine) snprintf(text, sizeof(text), "0x%03x is no VU%d subroutine", pc & 0xFFFF, vu.Unit());
        else if (out.program) snprintf(text, sizeof(text), "0x%03x is the VU%d subroutine %s, not a program", pc, vu.Unit(), out.name.c_str());
        else snprintf(text, sizeof(text), "no VU%d microprogram is registered at 0x%03x", vu.Unit(), pc);
        error = text;
        return false;
    }
    // Tested at every start and every Call, since an upload in between may have overwritten a
    // range.
    for (const Vu1CodeRange *r : out.needs) {
        if (Loaded(vu, *r)) continue;
        snprintf(text, sizeof(text), "VU%d micro memory does not hold %s (0x%03x, %d instructions) for %s at 0x%03x",
                 vu.Unit(), r->name, r->addr, r->count, out.name.c_str(), pc);
        error = text;
        return false;
    }
    return true;
}

// Quadwords of the GIF packet at `addr` up to its EOP, without wrapping; -1 when it runs past
// the end of memory.
int PacketQwords(VuUnit &vu, int addr) {
    int at = addr;
    for (;;) {
        if (at >= vu.DataQwords()) return -1;
        const uint32_t *tag = vu.Word(at);
        uint32_t nloop = tag[0] & 0x7FFF;
        bool eop = (tag[0] >> 15) & 1;
        int flg = (tag[1] >> 26) & 3;
        int nreg = (tag[1] >> 28) & 0xF;
        if (!nreg) nreg = 16;
        // PACKED data takes a quadword per register, REGLIST packs two registers into one and
        // rounds up, and the other formats count quadwords directly. With NLOOP 3 and NREG 5 that
        // is 15, 8 and 3. The result also counts the tags, so the PACKED case with EOP set gives
        // 16.
        long data = flg == 0 ? (long)nloop * nreg : flg == 1 ? ((long)nloop * nreg + 1) / 2 : nloop;
        at += 1;
        if (at + data > vu.DataQwords()) return -1;
        at += (int)data;
        if (eop) return at - addr;
    }
}

}

// Both sizes in quadwords are powers of two, which the address masks (size - 1) rely on.
VuUnit::VuUnit(int unit)
    : mUnit(unit), mDataQwords(unit ? 1024 : 256), mMicroBytes(unit ? 16384 : 4096),
      mData(new uint32_t[(unit ? 1024 : 256) * 4]), mMicro(new uint8_t[unit ? 16384 : 4096]) {
    Reset();
    if (unit) Vu1RegisterImage();
}

// The kick handler, the observer and the registered programs stay as they were.
void VuUnit::Reset() {
    memset(mData, 0, mDataQwords * 16);
    memset(mMicro, 0, mMicroBytes);
    memset(vf, 0, sizeof(vf));
    memset(vi, 0, sizeof(vi));
    vf[0][3] = 1.0f;
    mTop = mITop = 0;
    mNextPc = -1;
}

bool VuUnit::Kick(int addr) {
    addr &= mDataQwords - 1;
    int qwords = PacketQwords(*this, addr);
    // Measured first, so neither the observer nor the handler is given a packet that overruns data
    // memory.
    if (qwords < 0) {
        char text[96];
        snprintf(text, sizeof(text), "XGKICK at 0x%03x: the GIF packet runs past VU%d data memory", addr, mUnit);
        Fail(text);
        return false;
    }
    if (mObserver) mObserver(mObserverContext, *this, addr, qwords);
    if (mKick) mKick(*this, addr);
    return true;
}

bool VuUnit::Call(int addr, const char *from) {
    Registered entry;
    std::string error;
    if (!Find(*this, addr, true, entry, error)) {
        Fail(std::string("the subroutine address in ") + from + ": " + error);
        return false;
    }
    // The subroutine works on the caller's registers, and its cycle count is dropped here, so the
    // calling program's own answer has to cover it.
    entry.program(*this);
    return !Failed();
}

void VuUnit::Fail(const std::string &text) {
    if (mError.empty()) mError = text;
}

int VuUnit::OutBuffer() const {
    int32_t x;
    // The field holds an integer's bits, not a float value, so the bits are copied rather than
    // converted.
    memcpy(&x, vf[2], 4);
    return x & (mDataQwords - 1);
}

void VuUnit::RotateOutBuffers() {
    // MR32: every field moves one place towards x.
    float x = vf[2][0];
    vf[2][0] = vf[2][1];
    vf[2][1] = vf[2][2];
    vf[2][2] = vf[2][3];
    vf[2][3] = x;
}

int VuUnit::Run(int pc, int top, int itop, std::string &error) {
    Registered entry;
    if (!Find(*this, pc, false, entry, error)) return -2;
    mTop = top;
    mITop = itop;
    // Cleared before the program runs, so that a continuation address can only come from this run.
    // A failed lookup returns earlier and leaves the previous one in place.
    mNextPc = -1;
    mError.clear();
    int cycles = entry.program(*this);
    // vf00 and vi00 are constants on the unit but plain storage here, so whatever a program wrote
    // to them is undone before the next run.
    vf[0][0] = vf[0][1] = vf[0][2] = 0.0f;
    vf[0][3] = 1.0f;
    vi[0] = 0;
    if (!mError.empty()) {
        error = entry.name + ": " + mError;
        mError.clear();
        return -2;
    }
    // Any negative count becomes kVuNeverEnds, so a program's own answer is never taken for the -2
    // of a failure.
    return cycles < 0 ? kVuNeverEnds : cycles;
}

VuUnit &TheVu0() { return TheMachine().Vu(0); }

VuUnit &TheVu1() { return TheMachine().Vu(1); }

void VuRegisterProgram(int unit, int pc, const char *name, VuProgram *program) {
    std::lock_guard<std::mutex> lk(gRegistryLock);
    // A null program removes the entry instead.
    if (!program) {
        Registry(unit).erase(pc);
        return;
    }
    Registered r;
    r.name = name ? name : "";
    r.program = program;
    Registry(unit)[pc] = r;
}

void Vu1RegisterImage() {
    std::lock_guard<std::mutex> lk(gRegistryLock);
    for (int i = 0; i < kVu1ImageEntryCount; i++) {
        const Vu1ImageEntry &e = kVu1ImageEntries[i];
        Registered r;
        r.name = e.name;
        r.program = e.program;
        r.image = true;
        r.subroutine = e.subroutine;
        for (const char *need : e.needs) {
            if (!need) break;
            // Goes on after a match, because one name can stand for several ranges: POINTLIT adds
            // both of its own.
            for (int k = 0; k < kVu1CodeRangeCount; k++)
                if (!strcmp(kVu1CodeRanges[k].name, need)) r.needs.push_back(&kVu1CodeRanges[k]);
        }
        Registry(1)[e.pc] = r;
    }
}

void VuUnregisterProgram(int unit, int pc) {
    std::lock_guard<std::mutex> lk(gRegistryLock);
    Registry(unit).erase(pc);
}

// The pointer belongs to the registry entry and is valid only until that entry is replaced or
// removed.
const char *VuProgramName(int unit, int pc) {
    std::lock_guard<std::mutex> lk(gRegistryLock);
    auto it = Registry(unit).find(pc);
    return it == Registry(unit).end() ? nullptr : it->second.name.c_str();
}
