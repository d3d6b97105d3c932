// The multitap: checked once a frame; a change reassigns the players' pads and the cards.
#include "os/Debug.h"
#include "os/Joypad.h"
#include "os/MemCard.h"
#include "os/System.h"
#include "os/Timer.h"
#include "obj/Data.h"
#include "platform/pad/Pad.h"

namespace {

// The shortest gap between two queries of the ports; polls that come sooner return early.
const float kMtapCheckMs = 1.5f;

bool gMtapConnected[2] = {false, false};
bool gMtapDisabled = false;
bool gMtapCheck = true;
float gNextMtapCheck = 0;
Timer gMtapTimer;

} // namespace

void MtapInit() {
    gMtapConnected[0] = gMtapConnected[1] = false;
    gMtapCheck = true;
    int disable = 0;
    SystemConfig(Symbol("system"), Symbol("multitap"))->FindData(Symbol("disable"), disable, true);
    gMtapDisabled = disable > 0;
    // The timer and the library stay untouched when disabled, which is why MtapPoll and
    // MtapTerminate test the same flag.
    if (gMtapDisabled) return;
    gMtapTimer.Reset();
    gMtapTimer.Start();
    gNextMtapCheck = 0;
    sceMtapInit();
    for (int port = 0; port < 4; port++) sceMtapPortOpen(port);
}

void MtapPoll() {
    if (gMtapDisabled || !gMtapCheck) return;
    float now = gMtapTimer.SplitMs();
    if (now < gNextMtapCheck) return;
    // Counted from this check, not from the time it was due: a late poll at 10 ms sets the next
    // for 11.5 ms, with no catching up.
    gNextMtapCheck = now + kMtapCheckMs;
    bool port0 = sceMtapGetConnection(0) == 1;
    bool port1 = sceMtapGetConnection(1) == 1;
    // Both flags start false, so pads and cards hear nothing until a tap is first seen.
    if (port0 == gMtapConnected[0] && port1 == gMtapConnected[1]) return;
    gMtapConnected[0] = port0;
    gMtapConnected[1] = port1;
    JoypadSetMtapConfig(port0, port1);
    MCSetMtapConfig(port0, port1);
}

void MtapTerminate() {
    if (gMtapDisabled) return;
    for (int port = 0; port < 4; port++) sceMtapPortClose(port);
    gMtapTimer.Reset();
}

// Answers for port 0 alone; a tap only on port 1 gives false.
bool MtapIsConnected() { return gMtapConnected[0]; }
