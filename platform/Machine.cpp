#include "platform/Machine.h"
#include "platform/cdvd/CdvdReadControl.h"
#include "platform/ee/CdvdControl.h"
#include "platform/ee/Scheduler.h"
#include "platform/ee/ScfControl.h"
#include "platform/facekit/FaceFxControl.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/DmaDumpControl.h"
#include "platform/gs/Gif.h"
#include "platform/gs/Gs.h"
#include "platform/gs/GsStandIn.h"
#include "platform/gs/Vif.h"
#include "platform/host/HostSafeFile.h"
#include "platform/host/HostVideo.h"
#include "platform/ipu/IpuDevice.h"
#include "platform/kbd/KbdDevice.h"
#include "platform/mc/McDevice.h"
#include "platform/pad/PadDevice.h"
#include "platform/sif/SifDmaControl.h"
#include "platform/sif/SifRpcControl.h"
#include "platform/spu2/Spu2.h"
#include "platform/spu2/Spu2Chip.h"
#include "platform/vu1/Vu1.h"
#include <cstring>
#include <mutex>

namespace {

// The hook the relays below pass every report to; read when a report comes, so a new hook
// takes effect at once.
MachineFaultFunc *gHook = nullptr;

void Relay(const char *prefix, const char *text) {
    if (!gHook) return;
    std::string s = prefix;
    s += text ? text : "";
    gHook(s.c_str());
}

void DeviceRelay(const char *text) { Relay("", text); }
void SifRelay(const char *text) { Relay("SIF: ", text); }
void KernelRelay(const char *text) { Relay("Kernel: ", text); }
// The facial kit's texts name the kit themselves.
void FaceRelay(const char *text) { Relay("", text); }

// Takes "-name value" out of the command line; null when it is not there (or has no value).
const char *Take(int &argc, char **argv, const char *name) {
    const char *value = nullptr;
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] != '-' || strcmp(argv[i] + 1, name) != 0) continue;
        int n = i + 1 < argc ? 2 : 1;
        if (n == 2) value = argv[i + 1];
        for (int k = i; k + n < argc; k++) argv[k] = argv[k + n];
        argc -= n;
        argv[argc] = nullptr;
        break;
    }
    return value;
}

std::string Text(const char *format, const char *a, const char *b = "") {
    char buf[1024];
    snprintf(buf, sizeof(buf), format, a, b);
    return buf;
}

} // namespace

Machine::Machine()
    : mGs(new GsDevice), mGif(new GifUnit), mVu{std::unique_ptr<VuUnit>(new VuUnit(0)), std::unique_ptr<VuUnit>(new VuUnit(1))},
      mSpu2(new Spu2Chip), mIpu(new IpuDevice) {
    mVif[0].reset(new VifUnit(0, nullptr));
    mVif[1].reset(new VifUnit(1, mVu[1].get()));
}

Machine::~Machine() {}

Machine &TheMachine() {
    static Machine *sMachine = new Machine;
    return *sMachine;
}

void Machine::PowerOn() {
    GraphicsPowerOn();
    {
        Spu2Chip &chip = *mSpu2;
        std::lock_guard<ClockTurnMutex> lk(chip.mLock);
        chip.CatchUp();
        chip.Reset();
        memset(chip.mRam, 0, kSpu2RamBytes);
    }
    // The keyboard too: a timeline's keyboard lines come through the pads' sources.
    PadReset();
    KbdReset();
    McReset();
    CdvdResetDrive();
    CdvdPowerOn();
    ScfPowerOn();
    SifDmaPowerOn();
}

MachineFaultFunc *Machine::SetFaultHook(MachineFaultFunc *hook) {
    MachineFaultFunc *old = mHook;
    mHook = hook;
    gHook = hook;
    DeviceSetFaultHandler(hook ? DeviceRelay : nullptr);
    SifSetFaultHandler(hook ? SifRelay : nullptr);
    // The main processor's kernel reports through the scheduler under both processors.
    Sched::SetFaultHandler(hook ? KernelRelay : nullptr);
    FaceFxSetFaultHandler(hook ? FaceRelay : nullptr);
    return old;
}

void Machine::StartOutputs(int &argc, char **argv, std::vector<MachineNote> &notes) {
    const char *videoOut = Take(argc, argv, "video_out");
    const char *video = Take(argc, argv, "video");
    const char *dump = Take(argc, argv, "dma_dump");
    const char *wav = Take(argc, argv, "audio_out");
    const char *audio = Take(argc, argv, "audio");
    const char *pad = Take(argc, argv, "pad");
    std::string error;
    // An output asked for that cannot be had is an error: a run without it would look whole.
    if (videoOut && !HostVideoSetOutputDir(videoOut, error))
        notes.push_back({MachineNote::kError, Text("-video_out %s: %s", videoOut, error.c_str())});
    if (video) {
        if (strcmp(video, "sdl") != 0) {
            notes.push_back({MachineNote::kNotice, Text("-video %s: the only video output is \"sdl\"", video)});
        } else if (!HostVideoOpenWindow(error)) {
            notes.push_back({MachineNote::kLog, Text("-video sdl: %s; running headless\n", error.c_str())});
        }
    }
    if (dump && !DmaDumpRequest(dump, error)) notes.push_back({MachineNote::kError, error});
    if (audio && strcmp(audio, "sdl") != 0) {
        notes.push_back({MachineNote::kNotice, Text("-audio %s: the only audio device is \"sdl\"", audio)});
        audio = nullptr;
    }
    if (wav && !HostMakeFolderOf(wav, error)) {
        notes.push_back({MachineNote::kError, Text("-audio_out %s: %s", wav, error.c_str())});
        wav = nullptr;
    }
    if (wav || audio) {
        bool headless = HostHeadless();
        if (!Spu2StartOutput(wav, audio, headless, error)) {
            notes.push_back({MachineNote::kError, Text("%s: %s", wav ? "-audio_out" : "-audio sdl", error.c_str())});
        } else if (audio && headless) {
            notes.push_back({MachineNote::kLog, Text("-audio %s: no display; running without sound\n", audio)});
        }
    }
    // A timeline is named from where the program starts; it plays from now on.
    if (pad && !PadInputStart(pad, error)) notes.push_back({MachineNote::kError, error});
}

bool Machine::StopOutputs(std::vector<std::string> &errors) {
    std::string error;
    if (!Spu2StopOutput(error)) errors.push_back("-audio_out: " + error);
    if (!HostVideoOutputComplete(error)) errors.push_back(error);
    HostVideoClose();
    if (!DmaDumpOutcome(error)) errors.push_back(error);
    DmaDumpRequest("", error);
    return errors.empty();
}
