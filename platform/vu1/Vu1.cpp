#include "platform/vu1/Vu1.h"
#include "platform/Machine.h"
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace {

struct Registered {
    std::string name;
    VuProgram *program;
};

std::mutex gRegistryLock;

std::map<int, Registered> &Registry(int unit) {
    static std::map<int, Registered> *sUnits[2] = {new std::map<int, Registered>, new std::map<int, Registered>};
    return *sUnits[unit ? 1 : 0];
}

}

VuUnit::VuUnit(int unit)
    : mUnit(unit), mDataQwords(unit ? 1024 : 256), mMicroBytes(unit ? 16384 : 4096),
      mData(new uint32_t[(unit ? 1024 : 256) * 4]), mMicro(new uint8_t[unit ? 16384 : 4096]) {
    Reset();
}

void VuUnit::Reset() {
    memset(mData, 0, mDataQwords * 16);
    memset(mMicro, 0, mMicroBytes);
    memset(vf, 0, sizeof(vf));
    memset(vi, 0, sizeof(vi));
    vf[0][3] = 1.0f;
    mTop = mITop = 0;
    mNextPc = -1;
}

void VuUnit::Kick(int addr) {
    if (mKick) mKick(*this, addr & (mDataQwords - 1));
}

int VuUnit::Run(int pc, int top, int itop, std::string &error) {
    VuProgram *program = nullptr;
    {
        std::lock_guard<std::mutex> lk(gRegistryLock);
        auto it = Registry(mUnit).find(pc);
        if (it != Registry(mUnit).end()) program = it->second.program;
    }
    if (!program) {
        char text[96];
        snprintf(text, sizeof(text), "no VU%d microprogram is registered at 0x%03x", mUnit, pc);
        error = text;
        return -2;
    }
    mTop = top;
    mITop = itop;
    mNextPc = -1;
    int cycles = program(*this);
    vf[0][0] = vf[0][1] = vf[0][2] = 0.0f;
    vf[0][3] = 1.0f;
    vi[0] = 0;
    return cycles < 0 ? kVuNeverEnds : cycles;
}

VuUnit &TheVu0() { return TheMachine().Vu(0); }

VuUnit &TheVu1() { return TheMachine().Vu(1); }

void VuRegisterProgram(int unit, int pc, const char *name, VuProgram *program) {
    std::lock_guard<std::mutex> lk(gRegistryLock);
    if (!program) {
        Registry(unit).erase(pc);
        return;
    }
    Registry(unit)[pc] = Registered{name ? name : "", program};
}

void VuUnregisterProgram(int unit, int pc) {
    std::lock_guard<std::mutex> lk(gRegistryLock);
    Registry(unit).erase(pc);
}

const char *VuProgramName(int unit, int pc) {
    std::lock_guard<std::mutex> lk(gRegistryLock);
    auto it = Registry(unit).find(pc);
    return it == Registry(unit).end() ? nullptr : it->second.name.c_str();
}
