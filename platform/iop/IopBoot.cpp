/*
 * Answers the main processor's calls that reset the sound processor, without resetting anything: a
 * reboot is counted, its image name kept and the module load records cleared. Loading goes
 * straight on to IopLoadModule. Tests can have the next reboots or syncs answer busy; one lock
 * guards these counters.
 */
#include "platform/iop/IopBootControl.h"
#include "platform/iop/IopModulesControl.h"
#include <mutex>
#include <string>

namespace {

struct BootState {
    std::mutex lock;
    int reboots = 0;
    std::string image;
    int busyReboots = 0;
    int busySyncs = 0;
};

BootState &B() {
    static BootState *sState = new BootState;
    return *sState;
}

}

void sceSifInitRpc(unsigned int) {}

int sceSifRebootIop(const char *image) {
    BootState &b = B();
    {
        std::lock_guard<std::mutex> lk(b.lock);
        // A busy answer uses up one refusal and leaves the count, the image and the load records
        // as they were.
        if (b.busyReboots > 0) {
            b.busyReboots--;
            return 0;
        }
        b.reboots++;
        b.image = image ? image : "";
    }
    // Called after the lock is released, so this lock and the module registry's are not held
    // together.
    IopClearModules();
    return 1;
}

int sceSifSyncIop() {
    BootState &b = B();
    std::lock_guard<std::mutex> lk(b.lock);
    if (b.busySyncs > 0) {
        b.busySyncs--;
        return 0;
    }
    return 1;
}

int sceSifInitIopHeap() { return 0; }

int sceFsReset() { return 0; }

int sceSifLoadModule(const char *path, int argLength, const char *args) {
    return IopLoadModule(path, argLength, args);
}

int IopRebootCount() {
    BootState &b = B();
    std::lock_guard<std::mutex> lk(b.lock);
    return b.reboots;
}

const char *IopRebootImage() {
    BootState &b = B();
    std::lock_guard<std::mutex> lk(b.lock);
    // Points into the stored name, so it holds only until the next accepted reboot.
    return b.image.c_str();
}

void IopSetBusyAnswers(int reboot, int sync) {
    BootState &b = B();
    std::lock_guard<std::mutex> lk(b.lock);
    b.busyReboots = reboot;
    b.busySyncs = sync;
}
