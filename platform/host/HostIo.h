#pragma once
#include <string>

// The console's file I/O calls ("host0:" development host files, "cdrom0:" disc files), stood in
// for on this host. Results follow the console: a handle or a count, negative on failure.

enum {
    SCE_RDONLY = 0x0001,
    SCE_WRONLY = 0x0002,
    SCE_RDWR = 0x0003,
    SCE_NBLOCK = 0x0010,
    SCE_APPEND = 0x0100,
    SCE_CREAT = 0x0200,
    SCE_TRUNC = 0x0400,
    SCE_EXCL = 0x0800,
    SCE_NOWAIT = 0x8000,
};

enum { SCE_SEEK_SET = 0, SCE_SEEK_CUR = 1, SCE_SEEK_END = 2 };

// sceIoctl request: is an operation on the handle still executing.
enum { SCE_FS_EXECUTING = 0x1 };

// The console's status record. Each time: byte 0 a fraction of the second (1/256, unused on
// the console), then second, minute, hour, day, month, and the year as little-endian 16 bits.
// The time fields are spelt st_ctm etc.: the host's C library reserves st_ctime as a macro.
struct sce_stat {
    unsigned int st_mode;
    unsigned int st_attr;
    unsigned int st_size;
    unsigned char st_ctm[8];
    unsigned char st_atm[8];
    unsigned char st_mtm[8];
    unsigned int st_hisize;
    unsigned int st_private[6];
};

int sceOpen(const char *name, int flags, ...);
int sceClose(int fd);
int sceRead(int fd, void *buf, int bytes);
int sceWrite(int fd, const void *buf, int bytes);
int sceLseek(int fd, int offset, int whence);
int sceIoctl(int fd, int req, void *arg);
int sceGetstat(const char *name, struct sce_stat *out);
int sceMkdir(const char *name, int mode);
int sceRemove(const char *name);
// Both names on the same device; an existing target is replaced.
int sceRename(const char *oldName, const char *newName);

// Where a console name leads on this host (a program keeps its files inside a folder with it), with every symbolic link followed: the deepest part
// of the path that exists is resolved and the rest appended as written. False for a device this
// stand-in does not serve, or an entry that exists but cannot be resolved (a dangling link).
bool HostIoResolve(const char *name, std::string &out);
