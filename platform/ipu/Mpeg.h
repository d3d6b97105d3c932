#pragma once

// The movie library, by the console library's names: it demultiplexes MPEG-2 program streams
// and decodes their video into RGB32 macroblocks. DemuxPss reads packs and PES packets and
// hands each packet's payload to the callback registered for its stream: video (0xE0 + channel)
// as M2V, and private stream 1 whose first payload byte is 0xA0 + channel as PCM (the payload
// whole, with its 4-byte header). A callback that answers 0 stops the call there; that packet
// is offered again first on the next call (and before the library asks for more video).
// Partial packets at the end of the bytes given are kept for the next call.
//
// GetPicture decodes the next picture from what the toIPU DMA channel brings to the image
// processing unit's input: when the unit has nothing and the channel is idle, it calls the
// no-data callback (which starts the channel on more of the stream); once that brings nothing
// more, the stream has ended. The picture goes out as 16 x 16 blocks of 32-bit pixels (R, G,
// B, A = 0x80), 1024 bytes each, the blocks column by column (for each x, all y). The unit
// takes kIpuMacroblockCycles (Ipu.h) a macroblock; while it would be busy, the library calls
// the background callback again and again.

struct sceMpeg;

enum sceMpegCbType {
    sceMpegCbError = 0,
    sceMpegCbNodata = 1,
    sceMpegCbStopDMA = 2,
    sceMpegCbRestartDMA = 3,
    sceMpegCbBackground = 4,
    sceMpegCbTimeStamp = 5,
    sceMpegCbStr = 6,
};

enum sceMpegStrType {
    sceMpegStrM2V = 0,
    sceMpegStrIPU = 1,
    sceMpegStrPCM = 2,
    sceMpegStrADPCM = 3,
    sceMpegStrDATA = 4,
};

struct sceMpegCbDataError {
    sceMpegCbType type;
    const char *errMessage;
};

// A packet's payload; pts and dts are -1 when the packet carries none.
struct sceMpegCbDataStr {
    sceMpegCbType type;
    unsigned char *header;
    unsigned char *data;
    unsigned int len;
    long long pts;
    long long dts;
};

union sceMpegCbData {
    sceMpegCbType type;
    sceMpegCbDataError error;
    sceMpegCbDataStr str;
};

// Callbacks answer 1 (taken, or go on) or 0 (a stream callback: no room now).
typedef int (*sceMpegCallback)(sceMpeg *mp, sceMpegCbData *data, void *anyData);

// The decoder's record: the picture size once known, the pictures decoded, and the library's
// own state (kept in the work area).
struct sceMpeg {
    int width;
    int height;
    int frameCount;
    long long pts;
    long long dts;
    void *sys;
};

// The work area the library needs at least (the rest is free for it).
const int kSceMpegMinWorkArea = 4096;

int sceMpegInit();
// Null when the work area is missing or too small.
sceMpeg *sceMpegCreate(sceMpeg *mp, unsigned char *workArea, int workAreaSize);
int sceMpegDelete(sceMpeg *mp);
// Back to the start of a stream: no picture, nothing kept of the demultiplexing.
int sceMpegReset(sceMpeg *mp);
// 0, or -1 for a kind the library does not call.
int sceMpegAddCallback(sceMpeg *mp, sceMpegCbType type, sceMpegCallback func, void *anyData);
int sceMpegAddStrCallback(sceMpeg *mp, sceMpegStrType type, int channel, sceMpegCallback func, void *anyData);
// The bytes of `pss` taken.
int sceMpegDemuxPss(sceMpeg *mp, unsigned char *pss, int size);
// 0 and the picture in `rgb32` (room for `mbcount` macroblocks), or -1 at the end of the
// stream or for a picture that does not fit (after the error callback).
int sceMpegGetPicture(sceMpeg *mp, void *rgb32, int mbcount);
// 1 once the stream's end has been decoded.
int sceMpegIsEnd(sceMpeg *mp);
