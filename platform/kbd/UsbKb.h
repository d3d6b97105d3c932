#pragma once

// The USB keyboard library, by the console library's names. Reads and connection queries
// start a command and finish at once; sceUsbKbSync tells their result. One keyboard (number
// 0) at most. With the character code type, a key that gives a character in the US layout
// reads as that character; every other key as its USB usage number with USBKB_RAWDAT.

enum {
    USBKB_OK = 0,
    USBKB_NG = -1,
    USBKB_E_PAR1 = -11,
    USBKB_E_PAR2 = -12,
    USBKB_E_PAR3 = -13,
    USBKB_E_NOTINIT = -20,
};

// sceUsbKbSync modes and answers.
enum { USBKB_WAIT = 0, USBKB_NO_WAIT = 1 };
enum { USBKB_DONE = 0, USBKB_EXEC = 1 };

// Code types.
enum { USBKB_CODETYPE_RAW = 0, USBKB_CODETYPE_ASCII = 1 };

const int USBKB_RAWDAT = 0x8000;
const int USBKB_MAX_KEYCODES = 64;
const int USBKB_MAX_STATUS = 8;

// The modifier bits of a read.
enum {
    USBKB_LCTRL = 0x01,
    USBKB_LSHIFT = 0x02,
    USBKB_LALT = 0x04,
    USBKB_LWIN = 0x08,
    USBKB_RCTRL = 0x10,
    USBKB_RSHIFT = 0x20,
    USBKB_RALT = 0x40,
    USBKB_RWIN = 0x80,
};

struct USBKBINFO_t {
    int max_connect;
    int now_connect;
    unsigned char status[USBKB_MAX_STATUS];
};

struct USBKBDATA_t {
    int led;
    int mkey;
    int len;
    unsigned short keycode[USBKB_MAX_KEYCODES];
};

int sceUsbKbInit(int *maxConnect);
int sceUsbKbEnd();
int sceUsbKbGetInfo(USBKBINFO_t *info);
int sceUsbKbRead(unsigned int no, USBKBDATA_t *data);
// USBKB_DONE with the command's result, USBKB_EXEC while it runs; USBKB_E_PAR1 for a bad mode
// or when no command was started.
int sceUsbKbSync(int mode, int *result);
int sceUsbKbSetArrangement(unsigned int no, int arrange);
int sceUsbKbSetCodeType(unsigned int no, int type);
int sceUsbKbSetReadMode(unsigned int no, int mode);
int sceUsbKbSetLEDMode(unsigned int no, int mode);
int sceUsbKbSetRepeat(unsigned int no, int startTime, int interval);
int sceUsbKbClearRbuf(unsigned int no);
