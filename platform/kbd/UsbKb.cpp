/*
 * Answers the keyboard library's calls from a queue of reads that the Kbd functions fill. A
 * command (sceUsbKbGetInfo or sceUsbKbRead) does its work at the call, fills the caller's record
 * and leaves its outcome in gResult. sceUsbKbSync then gives that outcome out once and sets
 * gCommand back to kNone. The connection and the queue live apart from the library's own state, so
 * keys can be queued before sceUsbKbInit and outlast sceUsbKbEnd.
 */
#include "platform/kbd/UsbKb.h"
#include "platform/kbd/KbdDevice.h"
#include "platform/input/InputTimeline.h"
#include "platform/pad/PadDevice.h"
#include <cstring>
#include <deque>

namespace {

// Reads waiting for the program beyond this are lost, as the library's ring buffer loses them.
const size_t kMaxQueued = 32;

struct KeyRead {
    std::vector<int> usages;
    int modifiers;
};

enum Command { kNone, kRead, kInfo };

bool gInit = false;
bool gConnected = false;
// Reads still to fail: KbdFailNextRead adds one, and each read that meets a count above 0 takes
// one off.
int gFailReads = 0;
int gCodeType = USBKB_CODETYPE_RAW;
std::deque<KeyRead> gQueue;
Command gCommand = kNone;
int gResult = USBKB_OK;
int gReads = 0;
int gInfos = 0;

bool Valid(unsigned int no) { return no == 0; }

// Under the character code type a usage without a character falls through to the raw form, so
// usage 0x3A with no character gives 0x803A.
int Code(int usage, int modifiers) {
    if (gCodeType == USBKB_CODETYPE_ASCII) {
        int c = InputKeyChar(usage, (modifiers & (USBKB_LSHIFT | USBKB_RSHIFT)) != 0);
        if (c) return c;
    }
    return USBKB_RAWDAT | (usage & 0xFF);
}

int Setting(unsigned int no) {
    if (!gInit) return USBKB_E_NOTINIT;
    return Valid(no) ? USBKB_OK : USBKB_E_PAR1;
}

} // namespace

int sceUsbKbInit(int *maxConnect) {
    if (!maxConnect) return USBKB_E_PAR1;
    gInit = true;
    gCommand = kNone;
    gCodeType = USBKB_CODETYPE_RAW;
    *maxConnect = 1;
    return USBKB_OK;
}

int sceUsbKbEnd() {
    if (!gInit) return USBKB_E_NOTINIT;
    gInit = false;
    gCommand = kNone;
    return USBKB_OK;
}

int sceUsbKbGetInfo(USBKBINFO_t *info) {
    if (!gInit) return USBKB_E_NOTINIT;
    if (!info) return USBKB_E_PAR1;
    PadUpdateSources();
    gInfos++;
    memset(info, 0, sizeof(*info));
    info->max_connect = 1;
    info->now_connect = gConnected ? 1 : 0;
    info->status[0] = gConnected ? 1 : 0;
    gCommand = kInfo;
    gResult = USBKB_OK;
    return USBKB_OK;
}

int sceUsbKbRead(unsigned int no, USBKBDATA_t *data) {
    if (!gInit) return USBKB_E_NOTINIT;
    if (!Valid(no)) return USBKB_E_PAR1;
    if (!data) return USBKB_E_PAR2;
    PadUpdateSources();
    gReads++;
    gCommand = kRead;
    memset(data, 0, sizeof(*data));
    // The call itself still answers USBKB_OK; the failure shows only in the result from
    // sceUsbKbSync. The queue is untouched, so after an injected failure the next read gets the
    // same keys.
    if (!gConnected || gFailReads > 0) {
        if (gFailReads > 0) gFailReads--;
        gResult = USBKB_NG;
        return USBKB_OK;
    }
    gResult = USBKB_OK;
    if (!gQueue.empty()) {
        const KeyRead &r = gQueue.front();
        data->mkey = r.modifiers;
        for (int u : r.usages) {
            // Keys beyond USBKB_MAX_KEYCODES are dropped; len starts at 0 from the memset.
            if (data->len < USBKB_MAX_KEYCODES) data->keycode[data->len++] = (unsigned short)Code(u, r.modifiers);
        }
        // Only after the loop, because `r` refers to the front element.
        gQueue.pop_front();
    }
    return USBKB_OK;
}

int sceUsbKbSync(int mode, int *result) {
    if (!gInit) return USBKB_E_NOTINIT;
    // A refused call leaves the command pending, so it can still be collected with proper
    // arguments.
    if ((mode != USBKB_WAIT && mode != USBKB_NO_WAIT) || !result || gCommand == kNone) return USBKB_E_PAR1;
    *result = gResult;
    gCommand = kNone;
    return USBKB_DONE;
}

int sceUsbKbSetArrangement(unsigned int no, int) { return Setting(no); }

int sceUsbKbSetCodeType(unsigned int no, int type) {
    int r = Setting(no);
    if (r != USBKB_OK) return r;
    if (type != USBKB_CODETYPE_RAW && type != USBKB_CODETYPE_ASCII) return USBKB_E_PAR2;
    gCodeType = type;
    return USBKB_OK;
}

int sceUsbKbSetReadMode(unsigned int no, int) { return Setting(no); }
int sceUsbKbSetLEDMode(unsigned int no, int) { return Setting(no); }
int sceUsbKbSetRepeat(unsigned int no, int, int) { return Setting(no); }

int sceUsbKbClearRbuf(unsigned int no) {
    int r = Setting(no);
    if (r == USBKB_OK) gQueue.clear();
    return r;
}

void KbdSetConnected(bool connected) {
    gConnected = connected;
    // Keys typed before an unplug must not turn up after the next plug.
    if (!connected) gQueue.clear();
}

bool KbdConnected() { return gConnected; }

void KbdQueueKeys(const std::vector<int> &usages, int modifiers) {
    if (!gConnected || usages.empty()) return;
    // The oldest read goes: a 33rd waiting read pushes out the first.
    if (gQueue.size() >= kMaxQueued) gQueue.pop_front();
    gQueue.push_back(KeyRead{usages, modifiers});
}

void KbdFailNextRead() { gFailReads++; }

void KbdApplyEvent(const InputEvent &e) {
    switch (e.op) {
    case InputEvent::kPlug: KbdSetConnected(true); break;
    case InputEvent::kUnplug: KbdSetConnected(false); break;
    case InputEvent::kFail: KbdFailNextRead(); break;
    case InputEvent::kKeys: KbdQueueKeys(e.keys, e.modifiers); break;
    default: break;
    }
}

// gInit, the code type and a pending command stay as they are.
void KbdReset() {
    gConnected = false;
    gFailReads = 0;
    gQueue.clear();
    gReads = gInfos = 0;
}

int KbdReadCount() { return gReads; }
int KbdInfoCount() { return gInfos; }
