#pragma once

// The pad and multitap libraries, by the console library's names. A controller on a port (and
// on a multitap slot) goes through the library's states as the console's does: found, then
// stable; a mode, actuator or pressure request is busy for a moment of the clock and then
// complete. Reads give the controller's bytes: a status byte, the mode byte, two active-low
// button bytes, the four stick bytes (right X, right Y, left X, left Y) and twelve pressures.
// What the controllers do comes from an input source (PadDevice.h): a timeline or the host's
// game controllers.

// scePadGetState.
enum {
    scePadStateDiscon = 0,
    scePadStateFindPad = 1,
    scePadStateFindCTP1 = 2,
    scePadStateExecCmd = 5,
    scePadStateStable = 6,
    scePadStateError = 7,
};

// scePadGetReqState.
enum {
    scePadReqStateComplete = 0,
    scePadReqStateFaild = 1,
    scePadReqStateBusy = 2,
};

// scePadInfoMode terms.
enum {
    InfoModeCurID = 1,
    InfoModeCurExID = 2,
    InfoModeCurExOffs = 3,
    InfoModeIdTable = 4,
};

// Controller ids (the high nibble of the mode byte).
enum { kPadIdDigital = 4, kPadIdAnalog = 7 };

// The size of the read buffer a port is opened with, and of one read.
const int kPadDmaBufferSize = 256;
const int kPadReadSize = 32;

int scePadInit(int mode);
int scePadEnd();
// 1 when opened; the buffer (256 bytes, 64-byte aligned) belongs to the library until closed.
int scePadPortOpen(int port, int slot, void *dmaBuffer);
int scePadPortClose(int port, int slot);
int scePadGetState(int port, int slot);
int scePadGetReqState(int port, int slot);
// CurID: the controller's id (4 digital, 7 analog), 0 while none is known. CurExID: its
// extended id, 0 for controllers without one. IdTable with offs -1: how many modes it can be
// switched to (0 for a controller with one mode); with offs n, the id of mode n.
int scePadInfoMode(int port, int slot, int term, int offs);
// offs 0 digital, 1 analog; lock 3 keeps the mode button from changing it. 1 when accepted.
int scePadSetMainMode(int port, int slot, int offs, int lock);
// actno -1: the number of actuators.
int scePadInfoAct(int port, int slot, int actno, int term);
int scePadSetActAlign(int port, int slot, const unsigned char *data);
int scePadSetActDirect(int port, int slot, const unsigned char *data);
// 1 when the controller can sense pressure.
int scePadInfoPressMode(int port, int slot);
int scePadEnterPressMode(int port, int slot);
int scePadExitPressMode(int port, int slot);
// The bytes read into `data` (kPadReadSize), 0 when the read failed.
int scePadRead(int port, int slot, unsigned char *data);

// Beside the library, what the stand-in tells the program of who holds the controllers: a
// person (a host game controller) or a script (a timeline, a test). Only a person answers a
// wait for a press, so a program's message box waits only then. Set by the stand-in as its
// input sources change.
bool PadPersonPresent();

// The multitap library: ports 0 and 1 are the controller ports.
int sceMtapInit();
int sceMtapPortOpen(int port);
int sceMtapPortClose(int port);
// 1 when a multitap is on the port.
int sceMtapGetConnection(int port);
