#pragma once

// The memory card library, by the console library's names. Each call starts a command (0 when
// it was accepted) whose result sceMcSync gives once it has finished; a command takes time on
// the clock as a card does (the waiting sync lets the clock and the other threads run). Cards
// are folders on the host (McDevice.h). A file opened for writing is written to a temporary
// file beside it, which replaces the file when it is closed; a failed write or a card pulled
// before the close leaves the previous file whole.

// Results (negative) of the commands.
enum {
    sceMcResSucceed = 0,
    // sceMcGetInfo: a different card, with a file system, since the last query.
    sceMcResChangedCard = -1,
    // sceMcGetInfo: a different card without a file system.
    sceMcResNoFormat = -2,
    sceMcResFullDevice = -3,
    // Not found; for a new directory, it already exists.
    sceMcResNoEntry = -4,
    sceMcResDeniedPermit = -5,
    sceMcResNotEmpty = -6,
    sceMcResUpLimitHandle = -7,
    sceMcResFailReplace = -8,
    // No card in the slot, or a card that does not answer.
    sceMcResNoCard = -11,
    // The library is busy with another command, or not started.
    sceMcResBusy = -20,
};

// Card types of sceMcGetInfo.
enum { sceMcTypeNoCard = 0, sceMcTypePS = 1, sceMcTypePS2 = 2, sceMcTypePDA = 3 };

// Open modes.
enum {
    SCE_MC_RDONLY = 0x0001,
    SCE_MC_WRONLY = 0x0002,
    SCE_MC_RDWR = 0x0003,
    SCE_MC_CREAT = 0x0200,
    SCE_MC_TRUNC = 0x0400,
};

// sceMcSync.
enum { sceMcSyncWait = 0, sceMcSyncNoWait = 1 };
// Its answers: 1 finished, 0 still running, -1 no command.
enum { sceMcExecFinish = 1, sceMcExecRun = 0, sceMcExecIdle = -1 };

// File attributes of a directory record.
enum {
    sceMcFileAttrReadable = 0x0001,
    sceMcFileAttrWriteable = 0x0002,
    sceMcFileAttrExecutable = 0x0004,
    sceMcFileAttrFile = 0x0010,
    sceMcFileAttrSubdir = 0x0020,
    sceMcFileAttrClosed = 0x0080,
    sceMcFileAttrExists = 0x8000,
};

// The card's time: in Japan's time, as the console's clock keeps it; month from 1.
struct sceMcStDateTime {
    unsigned char Resv2;
    unsigned char Sec;
    unsigned char Min;
    unsigned char Hour;
    unsigned char Day;
    unsigned char Month;
    unsigned short Year;
};

// One directory record: 64 bytes.
struct sceMcTblGetDir {
    sceMcStDateTime _Create;
    sceMcStDateTime _Modify;
    unsigned int FileSizeByte;
    unsigned short AttrFile;
    unsigned short Reserve1;
    unsigned int Reserve2;
    unsigned int PdaAplNo;
    unsigned char EntryName[32];
};
static_assert(sizeof(sceMcTblGetDir) == 64, "a directory record is 64 bytes");

int sceMcInit();
int sceMcEnd();
// Sets the card type, the free space in 1 KB clusters and whether the card has a file system;
// the result tells whether the card changed since the last query.
int sceMcGetInfo(int port, int slot, int *type, int *free, int *format);
// The result is the file's descriptor.
int sceMcOpen(int port, int slot, const char *name, int mode);
int sceMcClose(int fd);
// The results are the bytes moved.
int sceMcRead(int fd, void *buf, int size);
int sceMcWrite(int fd, const void *buf, int size);
int sceMcDelete(int port, int slot, const char *name);
int sceMcMkdir(int port, int slot, const char *name);
int sceMcFormat(int port, int slot);
// With maxent -1 (and no table) it only starts the listing; then it fills up to maxent records
// of the entries matching the name (a directory and '*' and '?' in its last part), and the
// result is their count.
int sceMcGetDir(int port, int slot, const char *name, unsigned int mode, int maxent, sceMcTblGetDir *table);
// mode sceMcSyncWait blocks until the command ends; sceMcSyncNoWait asks. `cmd` gets the
// command's number, `result` its result.
int sceMcSync(int mode, int *cmd, int *result);
