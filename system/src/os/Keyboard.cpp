/*
 * Reads a USB keyboard without blocking and sends its keys to the subscribers. KeyboardPoll starts
 * a key read or a connection query when none is pending, asks in the same call whether it is done,
 * and hands a finished result to OnRead or OnInfo. gPendingCmd tells which command is under way.
 * gCheckConnected chooses the next one: -1 reads keys, 0 asks for a keyboard, and a positive count
 * lets that many polls pass first. Polls do nothing until KeyboardInit has set gInUse.
 */
#include "os/Keyboard.h"
#include "obj/Data.h"
#include "obj/MsgSource.h"
#include "os/Debug.h"
#include "os/KeyboardMsgs.h"
#include "os/System.h"
#include "platform/kbd/UsbKb.h"

namespace {

enum { kNoCmd = 0, kReadCmd = 1, kInfoCmd = 2 };
// Polls between connection queries while no keyboard answers.
const int kRecheckPolls = 100;

bool gInUse = false;
bool gDisabled = false;
int gPendingCmd = kNoCmd;
int gCheckConnected = 0;
USBKBINFO_t gKBInfo;
USBKBDATA_t gKBData;

// Made at first use and never deleted, so objects can subscribe before KeyboardInit and
// unsubscribe after KeyboardTerminate.
MsgSource *Source() {
    static MsgSource *sSource = new MsgSource;
    return sSource;
}

struct RawKey {
    int usage;
    int code;
};

const RawKey kRawKeys[] = {
    {41, 302}, {57, 290}, {83, 291}, {71, 292}, {70, 300}, {72, 301}, {73, 310}, {76, 311}, {74, 312},
    {77, 313}, {75, 314}, {78, 315}, {80, 320}, {79, 321}, {82, 322}, {81, 323},
};

void CheckOk(int ret) { ORV_ASSERT_MSG(ret == USBKB_OK, "ret == USBKB_OK"); }

void OnRead(int result) {
    if (result != USBKB_OK) {
        // A failed read is a keyboard that went.
        gCheckConnected = kRecheckPolls;
        return;
    }
    if (gKBData.len < 1) return;
    int key = TranslateKey(gKBData.keycode[0]);
    if (!key) return;
    int m = gKBData.mkey;
    KeyboardKeyMsg msg(key, (m & (USBKB_LSHIFT | USBKB_RSHIFT)) != 0, (m & (USBKB_LCTRL | USBKB_RCTRL)) != 0,
                       (m & (USBKB_LALT | USBKB_RALT)) != 0);
    Source()->Handle(msg, false);
}

void OnInfo(int result) {
    ORV_ASSERT_MSG(result == USBKB_OK, "async_ret == USBKB_OK");
    // With a keyboard there, each following command is a read until one fails; without one, the
    // query is repeated after the countdown.
    gCheckConnected = gKBInfo.now_connect > 0 && gKBInfo.status[0] ? -1 : kRecheckPolls;
}

} // namespace

void KeyboardInit() {
    gPendingCmd = kNoCmd;
    gCheckConnected = 0;
    ORV_ASSERT_MSG(gInUse == false, "gInUse == false");
    int disable = 0;
    SystemConfig(Symbol("system"), Symbol("keyboard"))->FindData(Symbol("disable"), disable, true);
    gDisabled = disable != 0;
    // The library is not started when disabled, so gInUse stays false and KeyboardTerminate has
    // nothing to end.
    if (gDisabled) return;
    int maxConnections = 0;
    CheckOk(sceUsbKbInit(&maxConnections));
    ORV_ASSERT_MSG(maxConnections == 1, "max_connections == 1");
    CheckOk(sceUsbKbSetArrangement(0, 0));
    CheckOk(sceUsbKbSetCodeType(0, USBKB_CODETYPE_ASCII));
    CheckOk(sceUsbKbSetReadMode(0, 0));
    CheckOk(sceUsbKbSetLEDMode(0, 1));
    CheckOk(sceUsbKbSetRepeat(0, 40, 7));
    CheckOk(sceUsbKbClearRbuf(0));
    gInUse = true;
}

void KeyboardTerminate() {
    if (gDisabled) return;
    if (gInUse) CheckOk(sceUsbKbEnd());
    gInUse = false;
}

void KeyboardPoll() {
    if (gDisabled || !gInUse) return;
    if (gPendingCmd == kNoCmd) {
        if (gCheckConnected == -1) {
            // The library fills gKBData after this call returns, so the buffer must be a lasting
            // one and is looked at only once the sync reports completion.
            sceUsbKbRead(0, &gKBData);
            gPendingCmd = kReadCmd;
        } else if (gCheckConnected == 0) {
            sceUsbKbGetInfo(&gKBInfo);
            gPendingCmd = kInfoCmd;
        } else {
            gCheckConnected--;
            return;
        }
    }
    int result = USBKB_OK;
    int ret = sceUsbKbSync(USBKB_NO_WAIT, &result);
    ORV_ASSERT_MSG(ret != USBKB_E_PAR1, "ret != USBKB_E_PAR1");
    if (ret != USBKB_DONE) {
        // A command the library lost can never finish: start again.
        if (ret == USBKB_E_PAR1) gPendingCmd = kNoCmd;
        return;
    }
    int cmd = gPendingCmd;
    gPendingCmd = kNoCmd;
    if (cmd == kReadCmd) OnRead(result);
    else OnInfo(result);
}

void KeyboardSubscribe(Orv::Object *obj) { Source()->AddSink(obj, Symbol()); }

void KeyboardUnsubscribe(Orv::Object *obj) { Source()->RemoveSink(obj, Symbol()); }

MsgSource *KeyboardSubscribers() { return Source(); }

void KeyboardCheatsSubscribe(Orv::Object *obj, bool subscribe) {
    if (subscribe) KeyboardSubscribe(obj);
    else KeyboardUnsubscribe(obj);
}

int TranslateKey(int code) {
    // Without the raw flag the code is already a character.
    if (!(code & USBKB_RAWDAT)) return code & 0xFFF;
    int usage = code & 0xFF;
    // The function keys run in sequence: 58 gives 401 and 69 gives 412.
    if (usage >= 58 && usage <= 69) return usage + 343;
    for (const RawKey &k : kRawKeys)
        if (k.usage == usage) return k.code;
    return 0;
}
