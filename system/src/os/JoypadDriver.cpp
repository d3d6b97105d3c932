/*
 * Takes each controller through a setup sequence over the pad library and turns its raw report
 * into a button word and four stick values. A read asks for the library's state, lets Advance move
 * the pad's phase on as far as it goes without waiting, and takes the report only when the state
 * is usable and the kind is known. Library requests finish later, so a phase that makes one is
 * followed by a phase that asks for its outcome, and a failed request is made again. VantroPadInit
 * has to come first, since it opens the port with the buffer the reads use.
 */
#include "os/JoypadDriver.h"
#include "os/Debug.h"
#include "os/Joypad.h"
#include "platform/pad/Pad.h"
#include <cstring>

namespace {

struct VantroPadData {
    alignas(64) unsigned char mBuffer[kPadDmaBufferSize];
    unsigned short mButtons;
    unsigned short mPrevButtons;
    int mPort;
    int mSlot;
    int mPhase;
    int mMode;
    int mKind;
    int mDeadzone;
    int mReads;
    unsigned char mActDirect[6];
    unsigned char mActAlign[6];
    unsigned char mPressures[12];
};

VantroPadData gVantroPadData[kNumJoypads];
bool gPadLibInit = false;
// The deadzone line, shared by every pad.
float __gAnalogMapSlope = 1.0f;
float __gAnalogMapYInt = 0.0f;

const unsigned char kActAlign[6] = {0, 1, 0xFF, 0xFF, 0xFF, 0xFF};
// More than the longest way through the phases without a wait.
const int kMaxDetectionSteps = 8;

bool Accepted(int r) { return r == 1; }

// Takes at most one step. Phase 0 identifies the pad, 40 to 42 ask for analog mode, 70 and 71
// align the motors, 72 to 77 turn on pressure. A pressure pad that starts out digital goes 0, 40,
// 42, 0, 70, 71, 72, 76, 77, 99 when no request is refused.
void Advance(VantroPadData &p, int state) {
    int port = p.mPort, slot = p.mSlot;
    switch (p.mPhase) {
    case 0: {
        if (state != scePadStateStable && state != scePadStateFindCTP1) break;
        int id = scePadInfoMode(port, slot, InfoModeCurID, 0);
        // No id yet: the phase stays 0 and the next read asks again.
        if (id == 0) break;
        int ext = scePadInfoMode(port, slot, InfoModeCurExID, 0);
        if (ext > 0) id = ext;
        if (id == kPadIdDigital) {
            p.mKind = kVantroDigital;
            p.mPhase = 40;
        } else if (id == kPadIdAnalog) {
            // A controller already in analog mode (plugged in so) is analog from here; the way
            // through the mode request below says so too.
            if (p.mKind < kVantroAnalog) p.mKind = kVantroAnalog;
            p.mPhase = 70;
        } else {
            p.mPhase = kVantroPhaseStable;
        }
        break;
    }
    case 40:
        // A controller with modes to switch to goes to analog, locked.
        if (scePadInfoMode(port, slot, InfoModeIdTable, -1) != 0) {
            p.mPhase = 41;
            if (Accepted(scePadSetMainMode(port, slot, 1, 3))) p.mPhase = 42;
        } else {
            p.mPhase = kVantroPhaseStable;
        }
        break;
    case 41:
        if (Accepted(scePadSetMainMode(port, slot, 1, 3))) p.mPhase = 42;
        break;
    case 42: {
        int req = scePadGetReqState(port, slot);
        if (req == scePadReqStateFaild) {
            p.mPhase = 41;
        } else if (req == scePadReqStateComplete) {
            // Back to the start, because the pad now has to be identified anew as an analog one
            // before its motors are set up.
            p.mPhase = 0;
            p.mKind = kVantroAnalog;
        }
        break;
    }
    case 70:
        if (scePadInfoAct(port, slot, -1, 0) != 0) {
            if (!Accepted(scePadSetActAlign(port, slot, p.mActAlign))) {
                TheDebug << "VantroPad: Set actAlign failed!!!!!!!!!!!!\n";
                break;
            }
            p.mPhase = 71;
            if (scePadGetReqState(port, slot) != scePadReqStateBusy) TheDebug << "VantroPad: Set actAlign warning!!!!!!!!!!!!\n";
        } else {
            // A pad without motors ends here as plain analog, since the pressure check is reached
            // only through phase 71.
            p.mPhase = kVantroPhaseStable;
        }
        break;
    case 71: {
        int req = scePadGetReqState(port, slot);
        if (req == scePadReqStateFaild) p.mPhase = 70;
        else if (req == scePadReqStateComplete) p.mPhase = 72;
        break;
    }
    case 72: p.mPhase = scePadInfoPressMode(port, slot) == 1 ? 76 : kVantroPhaseStable; break;
    case 76:
        if (Accepted(scePadEnterPressMode(port, slot))) p.mPhase = 77;
        break;
    case 77: {
        int req = scePadGetReqState(port, slot);
        if (req == scePadReqStateFaild) {
            p.mPhase = 76;
        } else if (req == scePadReqStateComplete) {
            p.mPhase = kVantroPhaseStable;
            p.mKind = kVantroPressure;
        }
        break;
    }
    default: break;
    }
}

VantroPadData *Pad(int pad) { return pad >= 0 && pad < kNumJoypads ? &gVantroPadData[pad] : nullptr; }

} // namespace

// Magnitudes under the deadzone give 0 and the rest is stretched to the full range. With a
// deadzone of 27 the line is 1.27 * mag - 34.29, so 67 gives 51 and 127 gives 127. The line is
// that of the last VantroPadInit, so the pads are expected to share one deadzone.
int MapToDeadzone(int value, int deadzone) {
    int mag = value < 0 ? -value : value;
    if (mag < deadzone) return 0;
    int r = (int)((float)mag * __gAnalogMapSlope + __gAnalogMapYInt + 0.5f);
    if (value < 0) r = -r;
    // A raw stick byte of 0 is -128 once centred and would land past the end; the clamp keeps the
    // range symmetric.
    if (r <= -128) r = -127;
    if (r > 127) r = 127;
    return r;
}

void VantroPadInit(int pad, int port, int slot, int deadzone) {
    VantroPadData *p = Pad(pad);
    ORV_ASSERT(p);
    if (!p) return;
    // This must come before the port is opened, as the buffer handed to the library lies inside
    // the struct. Phase 0 and kind none also start detection afresh.
    memset(p, 0, sizeof(*p));
    memcpy(p->mActAlign, kActAlign, sizeof(kActAlign));
    p->mPort = port;
    p->mSlot = slot;
    if (!gPadLibInit) {
        scePadInit(0);
        gPadLibInit = true;
    }
    scePadPortOpen(port, slot, p->mBuffer);
    // A deadzone of 127 or more would divide by zero: nothing but a full deflection passes.
    if (deadzone < 0) deadzone = 0;
    if (deadzone > 126) deadzone = 126;
    p->mDeadzone = deadzone;
    __gAnalogMapSlope = 127.0f / (float)(127 - deadzone);
    __gAnalogMapYInt = -__gAnalogMapSlope * (float)deadzone;
}

int VantroPadRead(int pad, unsigned short &buttons, signed char sticks[4]) {
    VantroPadData *p = Pad(pad);
    ORV_ASSERT(p);
    buttons = 0;
    for (int i = 0; i < 4; i++) sticks[i] = 0;
    if (!p) return 0;
    p->mReads++;
    int state = scePadGetState(p->mPort, p->mSlot);
    if (state == scePadStateDiscon) {
        // A pulled pad starts over, so whatever is plugged in next is identified from the
        // beginning.
        p->mPhase = 0;
        p->mKind = kVantroNone;
    }
    // The steps the library answers at once follow each other in one read, so a controller
    // that needs no request reports from its first read; a step that waits on a request ends
    // the read's detection.
    for (int step = 0; step < kMaxDetectionSteps; step++) {
        int phase = p->mPhase;
        Advance(*p, state);
        if (p->mPhase == phase || p->mPhase == kVantroPhaseStable) break;
        state = scePadGetState(p->mPort, p->mSlot);
    }
    // While the state is unsettled the last button word is given again, so a held button does not
    // look released; the sticks read as centred.
    if ((state != scePadStateStable && state != scePadStateFindCTP1) || p->mKind <= 0) {
        buttons = p->mButtons;
        return p->mKind;
    }
    p->mPrevButtons = p->mButtons;
    unsigned char *data = p->mBuffer;
    if (scePadRead(p->mPort, p->mSlot, data) == 0) return 0;
    // The report has 0 for a pressed button, with data[2] as the high byte. Bytes 0xFF and 0xBF
    // become 0x0040, which is bit 6, kJoypadCross.
    p->mButtons = (unsigned short)(~((data[2] << 8) | data[3]) & 0xFFFF);
    buttons = p->mButtons;
    if (p->mKind >= kVantroAnalog) {
        // The report carries the right stick in bytes 4 and 5 and the left in 6 and 7, each
        // centred on 128; the output puts the left first.
        sticks[0] = (signed char)MapToDeadzone(data[6] - 128, p->mDeadzone);
        sticks[1] = (signed char)MapToDeadzone(data[7] - 128, p->mDeadzone);
        sticks[2] = (signed char)MapToDeadzone(data[4] - 128, p->mDeadzone);
        sticks[3] = (signed char)MapToDeadzone(data[5] - 128, p->mDeadzone);
    }
    if (data[0] == 0) {
        p->mMode = data[1];
        if (p->mKind == kVantroPressure) memcpy(p->mPressures, data + 8, sizeof(p->mPressures));
    }
    return p->mKind;
}

void VantroPadSetMotors(int pad, int small, int large) {
    VantroPadData *p = Pad(pad);
    if (!p || p->mKind < kVantroAnalog) return;
    // The order of these bytes goes with kActAlign: the small motor, on or off, then the large one
    // with its strength.
    p->mActDirect[0] = small > 0 ? 1 : 0;
    p->mActDirect[1] = (unsigned char)large;
    scePadSetActDirect(p->mPort, p->mSlot, p->mActDirect);
}

int VantroPadPhase(int pad) {
    VantroPadData *p = Pad(pad);
    return p ? p->mPhase : 0;
}

int ReadSingleJoypad(int pad, unsigned short &buttons, signed char sticks[4]) {
    int kind = VantroPadRead(pad, buttons, sticks);
    // VantroPadRead can already give a kind while setup is under way; holding it back keeps
    // callers from seeing one that is about to change.
    return VantroPadPhase(pad) == kVantroPhaseStable ? kind : 0;
}
