#pragma once

// The main processor's calls that reset the sound processor and load its modules, by the
// console library's names.

// Starts the processor link's remote calls (nothing else needs doing here).
void sceSifInitRpc(unsigned int mode);
// Reboots the sound processor with a replacement kernel image: non-zero when the reboot was
// accepted. The modules it held are gone.
int sceSifRebootIop(const char *image);
// Non-zero once the reboot has finished.
int sceSifSyncIop();
int sceSifInitIopHeap();
// Resets the main processor's file-system layer after a reboot.
int sceFsReset();
// The module id (above 0), or negative when the module could not be loaded or refused to
// start. The argument block is argLength bytes of NUL-terminated texts.
int sceSifLoadModule(const char *path, int argLength, const char *args);
