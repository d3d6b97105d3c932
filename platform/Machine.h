#pragma once
#include <memory>
#include <string>
#include <vector>

class GifUnit;
class GsDevice;
class IpuDevice;
class Spu2Chip;
class VifUnit;
class VuUnit;

// The console as a whole, for the programs' start-up, tools and tests; the engine never sees it.
// It owns the devices (graphics synthesizer, GIF, both VIFs and vector units, the image
// processing unit, the sound chip),
// puts every stand-in back to power-on, routes every stand-in's fault report to one hook, and
// wires the command line's outputs and input:
//   -video_out DIR      every new picture as a PNG file in DIR
//   -video sdl          a window, where a display exists
//   -audio_out FILE     the sound chip's output as a WAV file, put in place when it stops
//   -audio sdl          the host's sound device, where a display exists
//   -pad SOURCE         an input timeline, "sdl" / "sdl_guitar" for the host's controllers, or
//                       "keys" for the host keyboard as a guitar
//   -dma_dump FILE[@N]  the N-th VIF1 chain saved to FILE
// The clock is not a device: it keeps counting through a power-on (ClockControl.h).

// A fault report: a device's, the link's or a kernel's, with its source named ("Kernel: ...",
// "SIF: ..."; the graphics devices' texts name the device themselves).
typedef void MachineFaultFunc(const char *text);

// What wiring the command line had to say.
struct MachineNote {
    enum Kind {
        // A bad option: the program tells its user and goes on.
        kNotice,
        // A line for the program's log (an output it could not have, and what it does instead).
        kLog,
        // An input or an output the program was asked to run with and cannot have.
        kError,
    };
    Kind kind;
    std::string text;
};

class Machine {
public:
    Machine();
    ~Machine();
    Machine(const Machine &) = delete;
    Machine &operator=(const Machine &) = delete;

    // Every device as after power-on: the graphics path with its DMA handlers and video off, the
    // sound chip's registers and memory, pads, multitaps, the keyboard, memory cards, the disc
    // drive and its settings, the system settings. The fault hook, the outputs and the
    // registries (microprograms, modules) stay.
    void PowerOn();

    // The one hook every stand-in reports its faults to; null restores their defaults (the text
    // on standard error, then abort). The previous hook.
    MachineFaultFunc *SetFaultHook(MachineFaultFunc *hook);
    MachineFaultFunc *FaultHook() const { return mHook; }

    // Takes the options above out of the command line (argv[0] is the program) and starts what
    // they ask for, making the folders the files go in. Headless, -video sdl and -audio sdl fall
    // back to no window and no sound; any other output that cannot be had is an error.
    void StartOutputs(int &argc, char **argv, std::vector<MachineNote> &notes);
    // Ends the outputs: the WAV file is completed and put in place, the pictures stop. False,
    // with one reason a line in `errors`, when an output asked for is missing or incomplete: the
    // WAV file could not be written (the previous file of that name is then left as it was), a
    // picture could not be, the chain of -dma_dump never came or could not be saved.
    bool StopOutputs(std::vector<std::string> &errors);

    GsDevice &Gs() { return *mGs; }
    GifUnit &Gif() { return *mGif; }
    VifUnit &Vif(int unit) { return *mVif[unit ? 1 : 0]; }
    VuUnit &Vu(int unit) { return *mVu[unit ? 1 : 0]; }
    Spu2Chip &Spu2() { return *mSpu2; }
    IpuDevice &Ipu() { return *mIpu; }

private:
    std::unique_ptr<GsDevice> mGs;
    std::unique_ptr<GifUnit> mGif;
    std::unique_ptr<VifUnit> mVif[2];
    std::unique_ptr<VuUnit> mVu[2];
    std::unique_ptr<Spu2Chip> mSpu2;
    std::unique_ptr<IpuDevice> mIpu;
    MachineFaultFunc *mHook = nullptr;
};

// The one machine of the process. Never destroyed: host threads may still use its devices
// while the program ends.
Machine &TheMachine();
