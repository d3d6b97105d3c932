/*
 * Wraps the asynchronous memory card library in calls that block and return kMC codes, and builds
 * save directories on top of them. A card number becomes a port and slot through gPortSlotMap,
 * Finish waits for the command just started, and the raw result is sorted into a code. One file at
 * a time can be open, with its descriptor in gFD; a failed read or write closes it, so the caller
 * must not close it again. MCGetDir fills the list that the find, validate and delete-all
 * functions work from, so it has to run before them.
 */
#include "os/MemCard.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "platform/ee/Cdvd.h"
#include "platform/ee/Scf.h"
#include "platform/mc/Mc.h"
#include "utl/BufStream.h"
#include "utl/Str.h"
#include <cstring>

namespace {

const int kFileClosed = -10000;
const int kNumCards = 4;
// The marker file of a save directory: the text and its terminator.
const char kMarkerText[] = "dummydata";

struct PortSlot {
    int port;
    int slot;
};

// A position of -1, -1 marks a card number that has no place at present.
PortSlot gPortSlotMap[kNumCards] = {{0, 0}, {1, 0}, {-1, -1}, {-1, -1}};
int gFD = kFileClosed;
sceMcTblGetDir gPSFileTbl[kMCMaxDirEntries];
std::vector<MCDirEntry> gMCDirEntries;

// Waits for the command just started; its result.
int Finish(int started) {
    ORV_ASSERT_MSG(started == 0, "result == 0");
    // A command that did not start must not be waited for; its start code stands in for the
    // result.
    if (started != 0) return started;
    int func = 0, result = 0;
    int done = sceMcSync(sceMcSyncWait, &func, &result);
    ORV_ASSERT_MSG(done == 1, "sceMcSync(0, &func, &result) == 1");
    (void)done;
    return result;
}

PortSlot Position(int card) {
    if (card < 0 || card >= kNumCards) return PortSlot{-1, -1};
    return gPortSlotMap[card];
}

int CloseFile() {
    int r = Finish(sceMcClose(gFD));
    // Reset even when the close fails, as MCOpen refuses to work while gFD holds a descriptor.
    gFD = kFileClosed;
    return r;
}

void StoreTime(sceMcStDateTime t, unsigned char out[6]) {
    // The time is a copy, so the directory table keeps its own. The month is stored from 0 and the
    // year from 1900: March 2004 becomes 2 and 104.
    ConvertToLocalTime(t);
    out[0] = t.Sec;
    out[1] = t.Min;
    out[2] = t.Hour;
    out[3] = t.Day;
    out[4] = (unsigned char)(t.Month - 1);
    out[5] = (unsigned char)(t.Year - 1900);
}

// Fills three of the four; the last keeps the 0 that MCInitPS2IconData's memset gave it.
void ReadInts(const DataArray *a, int out[4]) {
    for (int i = 0; i < 3; i++) out[i] = a->Int(i);
}

void ReadFloats(const DataArray *a, int first, float out[4]) {
    for (int i = 0; i < 3; i++) out[i] = a->Float(first + i);
}

void CopyName(char *dst, const char *src, int size) {
    strncpy(dst, src ? src : "", size - 1);
    // strncpy writes no terminator when the source fills the space, so the last byte is set by
    // hand.
    dst[size - 1] = 0;
}

} // namespace

void MCInit() {
    int ret = sceMcInit();
    ORV_ASSERT_MSG(ret == 0, "ret == 0");
    (void)ret;
    MCSetMtapConfig(false, false);
    gFD = kFileClosed;
    gMCDirEntries.clear();
    // Room for a full listing is taken once; clearing the list keeps it.
    gMCDirEntries.reserve(kMCMaxDirEntries);
}

void MCTerminate() {
    if (gFD != kFileClosed) CloseFile();
    sceMcEnd();
}

void MCSetMtapConfig(bool mtap0, bool mtap1) {
    // A multitap in port 0 carries all four cards in its slots 0 to 3, and port 1 is then not
    // used, whatever mtap1 says.
    if (mtap0) {
        for (int card = 0; card < kNumCards; card++) SetMCConnection(card, 0, card);
        return;
    }
    SetMCConnection(0, 0, 0);
    // With a multitap in port 1 alone, card 1 has no position and only card 0 is left.
    if (mtap1) SetMCConnection(1, -1, -1);
    else SetMCConnection(1, 1, 0);
    SetMCConnection(2, -1, -1);
    SetMCConnection(3, -1, -1);
}

void SetMCConnection(int card, int port, int slot) {
    if (card < 0 || card >= kNumCards) return;
    gPortSlotMap[card] = PortSlot{port, slot};
}

int GetMCPort(int card) { return Position(card).port; }
int GetMCSlot(int card) { return Position(card).slot; }

int MCGetInfo(int card, int &freeBytes) {
    PortSlot p = Position(card);
    int type = 0, free = 0, format = 0;
    int result = Finish(sceMcGetInfo(p.port, p.slot, &type, &free, &format));
    // The library counts free space in units of 1024 bytes: 100 becomes 102400. The value is set
    // even when an error is returned.
    freeBytes = free * 1024;
    if (type != sceMcTypePS2) return kMCNoCard;
    if (result < -10 || result == -5) return kMCNoCard;
    // -1 tells of a card changed since the last query. It is reported before the format is looked
    // at, while a result such as -2 falls through to the format test.
    if (result == -1) return kMCDifferentCard;
    if (!format) return kMCNoFormat;
    return kMCNoError;
}

int MCOpen(int card, const char *name, int mode) {
    ORV_ASSERT(gFD == kFileClosed);
    if (gFD != kFileClosed) return kMCFileError;
    PortSlot p = Position(card);
    int result = Finish(sceMcOpen(p.port, p.slot, name, mode));
    if (result >= 0) {
        gFD = result;
        return kMCNoError;
    }
    // Results below -10 are taken as a missing card, here and in the functions below; other
    // failures, such as a name not found, are file errors.
    return result < -10 ? kMCNoCard : kMCFileError;
}

int MCWrite(const void *buf, int bytes) {
    ORV_ASSERT(gFD != kFileClosed);
    if (gFD == kFileClosed) return kMCFileError;
    int result = Finish(sceMcWrite(gFD, buf, bytes));
    // Anything but the full count is a failure, a short write included.
    if (result == bytes) return kMCNoError;
    CloseFile();
    if (result < -10) return kMCNoCard;
    if (result == -3) return kMCNotEnoughSpace;
    return kMCFileError;
}

int MCRead(void *buf, int bytes) {
    ORV_ASSERT(gFD != kFileClosed);
    if (gFD == kFileClosed) return kMCFileError;
    int result = Finish(sceMcRead(gFD, buf, bytes));
    if (result == bytes) return kMCNoError;
    CloseFile();
    // Fewer bytes than asked for means the file is shorter than its save should be, so it counts
    // as corrupt.
    if (result >= 0) return kMCCorruptFile;
    return result < -10 ? kMCNoCard : kMCCorruptFile;
}

int MCClose() {
    ORV_ASSERT(gFD != kFileClosed);
    if (gFD == kFileClosed) return kMCFileError;
    int result = CloseFile();
    if (result >= 0) return kMCNoError;
    return result < -10 ? kMCNoCard : kMCFileError;
}

int MCReadFile(int card, const char *name, void *buf, int bytes) {
    int r = MCOpen(card, name, kMCOpenRead);
    if (r) return r;
    r = MCRead(buf, bytes);
    // No close is needed here, as MCRead has closed the file already.
    if (r) return r;
    return MCClose();
}

int MCWriteFile(int card, const char *name, const void *buf, int bytes) {
    int r = MCOpen(card, name, kMCOpenWrite);
    if (r) return r;
    r = MCWrite(buf, bytes);
    if (r == 0) r = MCClose();
    // A card lost after the file was opened is reported as a file error; kMCNoCard comes only from
    // a failed MCOpen.
    return r == kMCNoCard ? kMCFileError : r;
}

int MCDelete(int card, const char *name) {
    PortSlot p = Position(card);
    int result = Finish(sceMcDelete(p.port, p.slot, name));
    // -4 is a name that does not exist, so deleting something already gone succeeds.
    if (result >= 0 || result == -4) return kMCNoError;
    if (result < -10) return kMCNoCard;
    // The card refused: a directory that is not empty, a file open, a protected entry.
    return kMCFileError;
}

// The library deletes files and directories with the same call, but a directory has to be empty,
// so its files must be deleted first.
int MCRemoveDir(int card, const char *name) { return MCDelete(card, name); }

int MCMkDir(int card, const char *name) {
    PortSlot p = Position(card);
    int result = Finish(sceMcMkdir(p.port, p.slot, name));
    // -4 is accepted too, so that making a directory that is already there succeeds.
    if (result >= 0 || result == -4) return kMCNoError;
    if (result < -10) return kMCNoCard;
    if (result == -3) return kMCNotEnoughSpace;
    return kMCFailed;
}

int MCFormat(int card) {
    PortSlot p = Position(card);
    int result = Finish(sceMcFormat(p.port, p.slot));
    if (result >= 0) return kMCNoError;
    return result < -10 ? kMCNoCard : kMCFailed;
}

int MCGetDir(int card, const char *pattern) {
    // Cleared first, so that a failure leaves an empty list and not the one of an earlier
    // directory.
    gMCDirEntries.clear();
    PortSlot p = Position(card);
    // This call has no table to fill and only shows whether the directory can be read; its count
    // is replaced by that of the second call.
    int result = Finish(sceMcGetDir(p.port, p.slot, pattern, 0, -1, nullptr));
    if (result >= 0) result = Finish(sceMcGetDir(p.port, p.slot, pattern, 0, kMCMaxDirEntries, gPSFileTbl));
    if (result < 0) {
        if (result < -10) return kMCNoCard;
        return result == -4 ? kMCFileError : kMCFailed;
    }
    if (result > kMCMaxDirEntries) result = kMCMaxDirEntries;
    for (int i = 0; i < result; i++) {
        const sceMcTblGetDir &r = gPSFileTbl[i];
        MCDirEntry e;
        memset(&e, 0, sizeof(e));
        // The memset leaves the last byte 0, so a name that fills the whole field still ends.
        memcpy(e.mName, r.EntryName, sizeof(e.mName) - 1);
        e.mSize = (int)r.FileSizeByte;
        e.mAttributes = r.AttrFile;
        StoreTime(r._Create, e.mCreated);
        StoreTime(r._Modify, e.mModified);
        gMCDirEntries.push_back(e);
    }
    return kMCNoError;
}

const std::vector<MCDirEntry> &MCDirEntries() { return gMCDirEntries; }

// The pointer leads into gMCDirEntries and holds only until the next MCGetDir.
MCDirEntry *MCFindFileEntry(const char *name) {
    for (MCDirEntry &e : gMCDirEntries)
        if (name && strcmp(e.mName, name) == 0) return &e;
    return nullptr;
}

int MCValidateFile(const char *name, int size) {
    MCDirEntry *e = MCFindFileEntry(name);
    if (!e) return kMCFileError;
    return e->mSize == size ? kMCNoError : kMCCorruptFile;
}

int MCValidatePSDir(const char *markerName, const char *dataName, int size) {
    // An empty list means there is no save at all. Once anything is listed, a missing file or a
    // wrong size makes the save corrupt; the marker must have 10 bytes, nine letters and the
    // terminator.
    if (gMCDirEntries.empty()) return kMCFileError;
    if (MCValidateFile(dataName, size) || MCValidateFile("icon.sys", kMCIconSysSize) ||
        MCValidateFile(markerName, (int)sizeof(kMarkerText)))
        return kMCCorruptFile;
    return kMCNoError;
}

void MCDeleteCurFiles(int card, const char *dir) {
    // The list is the directory's; deleting changes nothing of it.
    std::vector<MCDirEntry> entries = gMCDirEntries;
    for (const MCDirEntry &e : entries) {
        // These entries stand for the directory itself and its parent, not for files of the save.
        if (strcmp(e.mName, ".") == 0 || strcmp(e.mName, "..") == 0) continue;
        MCDelete(card, MakeString("%s/%s", dir, e.mName));
    }
}

int MCCreatePSDir(int card, const char *dir, sceMcIconSys &icon, const char *dataName, const void *data, int size) {
    int r = MCMkDir(card, dir);
    if (r) return r;
    return MCWritePSDirFiles(card, dir, icon, dataName, data, size);
}

int MCWritePSDirFiles(int card, const char *dir, sceMcIconSys &icon, const char *dataName, const void *data, int size) {
    String name = MakeString("%s/%s", dir, dataName);
    int r = MCWriteFile(card, name.c_str(), data, size);
    if (r) return r;
    unsigned char bytes[kMCIconSysSize];
    MCIconSysBytes(icon, bytes);
    name = MakeString("%s/icon.sys", dir);
    r = MCWriteFile(card, name.c_str(), bytes, kMCIconSysSize);
    if (r) return r;
    // The marker bears the directory's own name and is written last, so a new save that stops
    // partway lacks it and fails MCValidatePSDir.
    name = MakeString("%s/%s", dir, dir);
    return MCWriteFile(card, name.c_str(), kMarkerText, (int)sizeof(kMarkerText));
}

void MCInitPS2IconData(sceMcIconSys &icon, const DataArray *cfg) {
    // Must come first: without a configuration, or for a missing key, the fields stay at zero.
    memset(&icon, 0, sizeof(icon));
    memcpy(icon.mMagic, "PS2D", 4);
    if (!cfg) return;
    cfg->FindData(Symbol("bg_transparency"), icon.mBgTransparency, true);
    if (DataArray *a = cfg->FindArray(Symbol("bg_colors"), true)) {
        // Node 0 of the list is its key, so the rows start at 1, while the numbers inside a row
        // start at 0.
        for (int i = 0; i < 4; i++) ReadInts(a->Array(i + 1), icon.mBgColors[i]);
    }
    if (DataArray *a = cfg->FindArray(Symbol("lit_dirs"), true)) {
        for (int i = 0; i < 3; i++) ReadFloats(a->Array(i + 1), 0, icon.mLightDirs[i]);
    }
    if (DataArray *a = cfg->FindArray(Symbol("lit_colors"), true)) {
        for (int i = 0; i < 3; i++) ReadFloats(a->Array(i + 1), 0, icon.mLightColors[i]);
    }
    // The ambient numbers follow their key directly, with no inner array, so they are read from 1.
    if (DataArray *a = cfg->FindArray(Symbol("ambient"), true)) ReadFloats(a, 1, icon.mAmbient);
    const char *file = nullptr;
    if (cfg->FindData(Symbol("file"), file, true)) {
        CopyName(icon.mListIcon, file, sizeof(icon.mListIcon));
        CopyName(icon.mCopyIcon, file, sizeof(icon.mCopyIcon));
        CopyName(icon.mDeleteIcon, file, sizeof(icon.mDeleteIcon));
    }
}

void MCSetPS2IconTitle(sceMcIconSys &icon, const char *title, int breakPos) {
    // Each character takes two bytes; the title field holds 33 and the terminator.
    const int maxChars = (int)sizeof(icon.mTitle) / 2 - 1;
    char ascii[sizeof(icon.mTitle) / 2];
    CopyName(ascii, title, maxChars + 1);
    unsigned short sjis[sizeof(icon.mTitle) / 2];
    AsciiString2Sjis(ascii, sjis);
    memset(icon.mTitle, 0, sizeof(icon.mTitle));
    // Two bytes for each character and for the terminator, at most 34 * 2 = 68, which is the whole
    // field.
    memcpy(icon.mTitle, sjis, (strlen(ascii) + 1) * 2);
    if (breakPos < 0) breakPos = 0;
    if (breakPos > maxChars) breakPos = maxChars;
    // The break is counted in bytes: after 10 characters it is 20.
    icon.mLineBreak = (unsigned short)(2 * breakPos);
}

void MCIconSysBytes(const sceMcIconSys &icon, unsigned char out[kMCIconSysSize]) {
    // Writing field by field keeps padding in the struct out of the file. The order of the writes
    // is the file's layout and must not change.
    BufStream s(out, kMCIconSysSize, true);
    s.Write(icon.mMagic, 4);
    s << icon.mReserved0 << icon.mLineBreak << icon.mReserved1 << icon.mBgTransparency;
    for (const auto &c : icon.mBgColors)
        for (int v : c) s << v;
    for (const auto &d : icon.mLightDirs)
        for (float v : d) s << v;
    for (const auto &c : icon.mLightColors)
        for (float v : c) s << v;
    for (float v : icon.mAmbient) s << v;
    s.Write(icon.mTitle, sizeof(icon.mTitle));
    s.Write(icon.mListIcon, sizeof(icon.mListIcon));
    s.Write(icon.mCopyIcon, sizeof(icon.mCopyIcon));
    s.Write(icon.mDeleteIcon, sizeof(icon.mDeleteIcon));
    s.Write(icon.mReserved2, sizeof(icon.mReserved2));
}

// Puts each decimal digit in its own four bits, for 0 to 99: 59 becomes 5 * 16 + 9 = 0x59, and
// from_BCD turns it back.
unsigned char to_BCD(unsigned char n) { return (unsigned char)((n / 10) * 16 + n % 10); }

unsigned char from_BCD(unsigned char b) { return (unsigned char)((b >> 4) * 10 + (b & 15)); }

// The system converts a clock in BCD form, so the date is packed, converted in place and unpacked
// again.
void ConvertToLocalTime(sceMcStDateTime &t) {
    sceCdCLOCK clock;
    memset(&clock, 0, sizeof(clock));
    clock.second = to_BCD(t.Sec);
    clock.minute = to_BCD(t.Min);
    clock.hour = to_BCD(t.Hour);
    clock.day = to_BCD(t.Day);
    clock.month = to_BCD(t.Month);
    clock.year = to_BCD((unsigned char)(t.Year % 100));
    sceScfGetLocalTimefromRTC(&clock);
    t.Sec = from_BCD(clock.second);
    t.Min = from_BCD(clock.minute);
    t.Hour = from_BCD(clock.hour);
    t.Day = from_BCD(clock.day);
    t.Month = from_BCD(clock.month);
    // The clock has only two year digits, so the century is put back as 2000; years from 2000 to
    // 2099 come through.
    t.Year = (unsigned short)(2000 + from_BCD(clock.year));
}
