#pragma once

// The disc drive's file search, sector reads and streaming, by the console library's names.
// The disc is the folder the host file stand-in serves "cdrom0:" names from; each file searched
// for gets its place on the disc, in sectors of 2048 bytes, in the order files are first
// searched (sectors that no file holds read as zeros). A read is one command at a time that
// takes time on the clock (a seek and the sectors); its data reaches the buffer when it ends.
// Streaming reads sectors ahead at the drive's speed into a ring of its own, pausing while the
// ring is full, and each stream read takes what has arrived. Tests can make reads fail and the
// drive slow.

const int kCdSectorSize = 2048;

struct sceCdlLOCCD {
    unsigned char minute;
    unsigned char second;
    unsigned char sector;
    unsigned char track;
};

struct sceCdlFILE {
    unsigned int lsn;
    unsigned int size;
    char name[16];
    unsigned char date[8];
};

struct sceCdRMode {
    unsigned char trycount;
    unsigned char spindlctrl;
    unsigned char datapattern;
    unsigned char pad;
};

enum { SCECdSpinMax = 0, SCECdSpinNom = 1 };
enum { SCECdSecS2048 = 0 };

// sceCdGetError.
enum {
    SCECdErNO = 0x00,
    SCECdErABRT = 0x01,
    SCECdErTRMOPN = 0x11,
    SCECdErREAD = 0x30,
};

// 1 and the record filled when the disc holds the file ("\DIR\FILE.EXT;1"), else 0.
int sceCdSearchFile(sceCdlFILE *file, const char *name);
// 1 when the drive took the command, 0 when it is busy or the arguments are bad.
int sceCdRead(unsigned int lsn, unsigned int sectors, void *buf, sceCdRMode *mode);
// mode 0 waits for the command to end and answers 0; mode 1 answers 1 while it runs, else 0.
int sceCdSync(int mode);
// The error of the last command that ended.
int sceCdGetError();

// Streaming: a ring of `bufmax` sectors in `banks` banks in sound processor memory at
// `iopBuffer` (the drive keeps the sectors itself here). 1, or 0 for an empty ring.
int sceCdStInit(unsigned int bufmax, unsigned int banks, void *iopBuffer);
// The drive seeks to `lsn` and reads on from there. 1, or 0 before sceCdStInit.
int sceCdStStart(unsigned int lsn, sceCdRMode *mode);
// Copies up to `sectors` of the sectors that have arrived, in order, into `buf`: mode 0 what is
// there now, mode 1 waits until all have come. The sectors copied; `error` gets the drive's
// error (SCECdErNO, or the code of a read that failed: that call takes nothing).
int sceCdStRead(unsigned int sectors, unsigned int *buf, unsigned int mode, unsigned int *error);
// The drive stops streaming. 1.
int sceCdStStop();
