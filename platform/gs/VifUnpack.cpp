// UNPACK: data vectors into VU data memory, through the write cycle, the mask and the mode.
#include "platform/gs/Vif.h"
#include "platform/vu1/Vu1.h"
#include <algorithm>

namespace {

// The caller must have ruled out a WL of 0, which would divide by zero below; Begin does so
// through UnpackWords.
template <int kVn, int kVl>
void Run(VifUnit &vif, VuUnit &vu, uint32_t code, const uint32_t *data) {
    int num = (code >> 16) & 0xFF;
    if (!num) num = 256;
    bool usn = code & 0x4000, masked = (code >> 24) & 0x10;
    uint32_t base = code & 0x3FF;
    if ((code & 0x8000) && vif.Unit()) base += vif.mTops;
    int cl = vif.mCycle & 0xFF, wl = (vif.mCycle >> 8) & 0xFF;
    uint32_t mode = vif.mMode;
    bool filling = wl > cl;
    int k = 0;
    for (int i = 0; i < num; i++) {
        int cycle = i % wl;
        // When skipping, each block of WL writes starts CL further on: CL 4 and WL 1 give base,
        // base + 4, base + 8. A filling write leaves no gaps.
        uint32_t addr = filling ? base + i : base + (i / wl) * cl + cycle;
        uint32_t v[4] = {0, 0, 0, 0};
        bool isData = !filling || cycle < cl;
        // k moves on only for writes that take data; in fill cycles v stays zero.
        if (isData) VifUnpackVector(data, kVn, kVl, k++, usn, v);
        uint32_t *dst = vu.Word((int)addr);
        // The mask and column registers have four rows, so the fourth serves all later cycles.
        int row = std::min(cycle, 3);
        for (int f = 0; f < 4; f++) {
            // Two bits per field: row 1, field 2 uses bits 12 and 13.
            int sel = masked ? (vif.mMask >> ((row * 4 + f) * 2)) & 3 : 0;
            switch (sel) {
            case 0:
                // Mode 2 keeps a running sum: a row value of 10 and data 1, 2, 3 write 11, 13, 16.
                // Mode 1 leaves the row unchanged.
                if (mode == 1) dst[f] = v[f] + vif.mRow[f];
                else if (mode == 2) dst[f] = vif.mRow[f] = vif.mRow[f] + v[f];
                else dst[f] = v[f];
                break;
            case 1: dst[f] = vif.mRow[f]; break;
            case 2: dst[f] = vif.mCol[row]; break;
            // Selector 3 protects the field, so memory keeps its old value.
            default: break;
            }
        }
    }
    vif.mNum = 0;
}

}

void VifUnit::Unpack(uint32_t code, const uint32_t *data) {
    VuUnit &vu = TheVu(mUnit);
    // Bit 4 of the command is the mask flag, which Run reads itself.
    switch ((code >> 24) & 0xF) {
    case 0x0: Run<0, 0>(*this, vu, code, data); break;
    case 0x1: Run<0, 1>(*this, vu, code, data); break;
    case 0x2: Run<0, 2>(*this, vu, code, data); break;
    case 0x4: Run<1, 0>(*this, vu, code, data); break;
    case 0x5: Run<1, 1>(*this, vu, code, data); break;
    case 0x6: Run<1, 2>(*this, vu, code, data); break;
    case 0x8: Run<2, 0>(*this, vu, code, data); break;
    case 0x9: Run<2, 1>(*this, vu, code, data); break;
    case 0xA: Run<2, 2>(*this, vu, code, data); break;
    case 0xC: Run<3, 0>(*this, vu, code, data); break;
    case 0xD: Run<3, 1>(*this, vu, code, data); break;
    case 0xE: Run<3, 2>(*this, vu, code, data); break;
    case 0xF: Run<3, 3>(*this, vu, code, data); break;
    default: break;
    }
}
