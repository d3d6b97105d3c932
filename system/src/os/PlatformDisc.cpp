// The disc drive and the sound processor at start-up.
#include "os/Debug.h"
#include "os/File.h"
#include "os/System.h"
#include "os/Timer.h"
#include "platform/ee/Cdvd.h"
#include "platform/ee/Kernel.h"
#include "platform/host/HostIo.h"
#include "platform/iop/IopBoot.h"

namespace {
const int kNameSize = 256;
// The main thread runs below the worker and the audio server once the system is up.
const int kMainThreadPriority = 2;
// A sound processor that never takes its reboot stops the start-up with a failure.
const int kIopResetWaitMs = 10000;

template <class F> void WaitForIop(const char *step, F done) {
    for (int waited = 0; !done(); waited++) {
        if (waited >= kIopResetWaitMs) {
            TheDebug.Fail(MakeString("IOP reset: the sound processor did not %s in %d ms", step, kIopResetWaitMs));
            return;
        }
        Timer::Sleep(1);
    }
}
}

void IOPandCDInit() {
    sceSifInitRpc(0);
    sceCdInit(0);
    sceCdMmode(SCECdCD);
    int media = SCECdCD;
    switch (sceCdGetDiskType()) {
    case SCECdNODISC: SetUsingCD(false); break;
    case SCECdPS2CD: SetUsingCD(true); break;
    case SCECdPS2DVD:
        media = SCECdDVD;
        sceCdMmode(SCECdDVD);
        SetUsingCD(true);
        break;
    default: break;
    }
    if (!gUsingProview) {
        char image[kNameSize];
        FileQualifiedFilename(image, sizeof(image), "iop/ioprp300.img");
        WaitForIop("take the reboot", [&] { return sceSifRebootIop(image) != 0; });
        WaitForIop("finish its reboot", [] { return sceSifSyncIop() != 0; });
        sceFsReset();
        sceSifInitRpc(0);
        sceSifInitIopHeap();
        sceCdInit(0);
        sceCdMmode(media);
    }
    ValidateDisc();
    ChangeThreadPriority(GetThreadId(), kMainThreadPriority);
}

void ValidateDisc() {
    if (!UsingCD()) return;
    char name[kNameSize];
    FileQualifiedFilename(name, sizeof(name), "gen/main.hdr");
    int fd = sceOpen(name, SCE_RDONLY);
    if (fd < 0) {
        SetUsingCD(false);
        return;
    }
    sceClose(fd);
}
