#pragma once

// The sound library called from the main processor, by the console library's names: each call
// runs the named sound library function (Libsd.h) on the sound processor and answers its
// result. Addresses of sound processor memory are what sceSifAllocIopHeap answers.

// The remote forms of the sound library's functions.
enum {
    rSdInit = 0x8000,
    rSdSetParam = 0x8010,
    rSdVoiceTrans = 0x80D0,
    rSdBlockTrans = 0x80E0,
    rSdBlockTransStatus = 0x8100,
};

int sceSdRemoteInit();
// `arg` 1 waits for the answer (the only form stood in). The command's arguments follow, as the
// library function takes them:
//   rSdInit             int flag
//   rSdSetParam         int entry, int value
//   rSdVoiceTrans       int channel, int mode, void *iopAddr, unsigned int spuAddr, unsigned int size
//   rSdBlockTrans       int channel, int mode, void *iopAddr, unsigned int size, void *start
//   rSdBlockTransStatus int channel, int flag
// Another command answers -1.
int sceSdRemote(int arg, int command, ...);
