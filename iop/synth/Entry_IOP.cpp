// The module's entry and its two threads.
#include "iop/synth/IopBuild.h"
#include "iop/synth/Debug_IOP.h"
#include "iop/synth/SoundModule.h"
#include "iop/synth/Synth_IOP.h"
#include "iop/synth/System_IOP.h"
#include "iop/synth/Timer_IOP.h"
#include "platform/ee/Kernel.h"
#include "platform/iop/IopKernel.h"
#include "platform/iop/IopModules.h"
#include "audio/ControlLink.h"
#include "audio/CritSecLock.h"
#include <cstdint>
#include <initializer_list>

namespace SynthIop {

namespace {

const char kSource[] = "Entry_IOP";
const int kPollUs = 5000;
const int kPollPriority = 14;
const int kServerPriority = 13;
const int kPollStack = 4096;
const int kServerStack = 2048;

int gPollThread = 0;
int gServerThread = 0;

void PollThreadEntry(void *) {
    try {
        SynthInit();
        // A failure on the server thread stops the polls too.
        while (!ModuleHalted()) {
            unsigned int start = Timer::Cycle();
            {
                // Left also when a failure unwinds through it.
                CritSecLock lock;
                SynthPoll();
            }
            Iop::DelayThread(SoundModulePollDelayUs((int)Timer::Cycles2Us(Timer::Cycle() - start)));
        }
    } catch (const ModuleHalt &) {
        // The module has stopped; so does its poll.
    }
}

void ServerThreadEntry(void *) {
    CtlServerInit(Iop::GetThreadId(), kRpcIdIOP, SynthDispatch);
    // On this host the loop returns once the server is removed.
    CtlServerLoop();
}

int StartThread(void (*entry)(void *), int priority, int stack) {
    Iop::IopThreadParam param = {};
    param.attr = Iop::TH_C;
    param.thread = entry;
    param.priority = priority;
    param.stacksize = stack;
    int threadID = Iop::CreateThread(&param);
    IOP_ASSERT(kSource, threadID > 0);
    Iop::StartThread(threadID, nullptr);
    return threadID;
}

} // namespace

int start(int argc, char **argv) {
    // Loaded again while resident (a second synth of the same run): it is running already.
    if (gPollThread > 0) return kIopRemovableResidentEnd;
    try {
        IOP_ASSERT(kSource, argc >= 0);
        SystemInit(argc, argv, nullptr);
        gPollThread = StartThread(PollThreadEntry, kPollPriority, kPollStack);
        gServerThread = StartThread(ServerThreadEntry, kServerPriority, kServerStack);
    } catch (const ModuleHalt &) {
        return kIopNoResidentEnd;
    }
    // Resident, and removable.
    return kIopRemovableResidentEnd;
}

void WakeMain(int, unsigned short, void *sema) { iSignalSema((int)(intptr_t)sema); }

// On a thread of the sound processor: only its own threads may stop its threads.
void StopThreads(void *arg) {
    for (int *thread : {&gPollThread, &gServerThread}) {
        if (*thread <= 0) continue;
        Iop::TerminateThread(*thread);
        Iop::DeleteThread(*thread);
        *thread = 0;
    }
    iSignalSema((int)(intptr_t)arg);
}

void Unload() {
    if (gPollThread > 0 || gServerThread > 0) {
        SemaParam sp = {};
        sp.maxCount = 1;
        int done = CreateSema(&sp);
        Iop::IopThreadParam param = {};
        param.thread = StopThreads;
        param.priority = 1;
        param.stacksize = 0x1000;
        int stopper = Iop::CreateThread(&param);
        if (done > 0 && stopper > 0 && Iop::StartThread(stopper, (void *)(intptr_t)done) == Iop::KE_OK) {
            WaitSema(done);
            // Gone once it has returned: the main processor waits two lines (127 us) each time.
            while (Iop::DeleteThread(stopper) != Iop::KE_OK && SetAlarm(2, WakeMain, (void *)(intptr_t)done) >= 0)
                WaitSema(done);
        }
        if (done > 0) DeleteSema(done);
    }
    CtlServerStop();
    SynthReset();
    SystemTerminate();
}

} // namespace SynthIop

int SoundModulePollDelayUs(int tookUs) {
    int us = SynthIop::kPollUs - tookUs;
    if (us & 1) us++;
    return us < 0 ? 0 : us;
}

int SoundModuleStart(int argc, char **argv) { return SynthIop::start(argc, argv); }

void SoundModuleStop() { SynthIop::Unload(); }

const char *SoundModuleFailure() { return SynthIop::ModuleHaltText(); }
