#pragma once
#include <vector>

class DataArray;
struct sceMcStDateTime;

// The program's layer over the memory card library: blocking operations on a logical card (0
// to 3, a port and slot with the multitap taken into account), each answering one of the
// codes below. One card file is open at a time; the career runs these on the worker thread.

enum MCResult {
    kMCNoError = 0,
    kMCNoCard = -101,
    kMCNoFormat = -102,
    kMCDifferentCard = -103,
    kMCFileError = -104,
    kMCCorruptFile = -105,
    kMCNotEnoughSpace = -106,
    kMCFailed = -110,
};

// The open modes the program uses.
enum { kMCOpenRead = 0x1, kMCOpenWrite = 0x202 };

const int kMCMaxDirEntries = 64;
const int kMCIconSysSize = 964;

// A listed entry; the times are local: second, minute, hour, day, month 0 to 11, year - 1900.
struct MCDirEntry {
    char mName[32];
    int mSize;
    int mAttributes;
    unsigned char mCreated[6];
    unsigned char mModified[6];
};

// The console's icon description, written as "icon.sys".
struct sceMcIconSys {
    char mMagic[4];
    unsigned short mReserved0;
    // The byte offset of the title's second line.
    unsigned short mLineBreak;
    int mReserved1;
    int mBgTransparency;
    int mBgColors[4][4];
    float mLightDirs[3][4];
    float mLightColors[3][4];
    float mAmbient[4];
    // Full-width Shift-JIS, NUL-terminated.
    unsigned char mTitle[68];
    char mListIcon[64];
    char mCopyIcon[64];
    char mDeleteIcon[64];
    unsigned char mReserved2[512];
};

void MCInit();
void MCTerminate();
void MCSetMtapConfig(bool mtap0, bool mtap1);
void SetMCConnection(int card, int port, int slot);
int GetMCPort(int card);
int GetMCSlot(int card);

int MCGetInfo(int card, int &freeBytes);
int MCOpen(int card, const char *name, int mode);
int MCRead(void *buf, int bytes);
int MCWrite(const void *buf, int bytes);
int MCClose();
int MCReadFile(int card, const char *name, void *buf, int bytes);
int MCWriteFile(int card, const char *name, const void *buf, int bytes);
int MCDelete(int card, const char *name);
int MCRemoveDir(int card, const char *name);
int MCMkDir(int card, const char *name);
int MCFormat(int card);

// Lists the entries matching the pattern into the directory list (at most 64).
int MCGetDir(int card, const char *pattern);
const std::vector<MCDirEntry> &MCDirEntries();
MCDirEntry *MCFindFileEntry(const char *name);
int MCValidateFile(const char *name, int size);
int MCValidatePSDir(const char *markerName, const char *dataName, int size);
void MCDeleteCurFiles(int card, const char *dir);
int MCCreatePSDir(int card, const char *dir, sceMcIconSys &icon, const char *dataName, const void *data, int size);
// The files MCCreatePSDir writes into its directory, written again into an existing one (each
// replaces its old file only once whole).
int MCWritePSDirFiles(int card, const char *dir, sceMcIconSys &icon, const char *dataName, const void *data, int size);

void MCInitPS2IconData(sceMcIconSys &icon, const DataArray *cfg);
void MCSetPS2IconTitle(sceMcIconSys &icon, const char *title, int breakPos);
// The 964 bytes of icon.sys, field by field in the console's byte order.
void MCIconSysBytes(const sceMcIconSys &icon, unsigned char out[kMCIconSysSize]);

void ConvertToLocalTime(sceMcStDateTime &t);
unsigned char to_BCD(unsigned char n);
unsigned char from_BCD(unsigned char b);
