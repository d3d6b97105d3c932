#pragma once
#include <cstdint>
#include <string>

// The vector units as the graphics path sees them: their data memory (VU1 16 KB, VU0 4 KB),
// their micro memory (the code MPG loads, kept as bytes) and the microprograms, which are
// native functions registered by their start address in micro memory (in 64-bit instruction
// words, the MSCAL immediate). A program reads and writes the real data memory, keeps its
// registers between runs as the unit does, sends GIF packets from data memory with Kick (path 1)
// and answers how many cycles it took; the VIF holds FLUSHE and the next start until then. A
// start at an address with no program fails clearly, and so does one at a program of the
// microcode image (Vu1Code.h) whose words the last MPG uploads do not hold.

class VuUnit;

// Cycles the run took, or kVuNeverEnds for a program that does not stop.
typedef int VuProgram(VuUnit &vu);
const int kVuNeverEnds = -1;

class VuUnit {
public:
    explicit VuUnit(int unit);
    int Unit() const { return mUnit; }
    int DataQwords() const { return mDataQwords; }
    int MicroBytes() const { return mMicroBytes; }

    // The data quadword at a quadword address (wrapping as the unit's addresses do).
    uint32_t *Word(int addr) { return mData + (addr & (mDataQwords - 1)) * 4; }
    float *Float(int addr) { return (float *)Word(addr); }
    uint32_t *Data() { return mData; }
    uint8_t *Micro() { return mMicro; }

    // The registers, kept from run to run. vf[0] reads (0, 0, 0, 1).
    float vf[32][4];
    int16_t vi[16];

    // XTOP and XITOP: the input buffer and the ITOP value the VIF set for this run.
    int Top() const { return mTop; }
    int ITop() const { return mITop; }
    // XGKICK: the GIF packet at that data address goes to the GS by path 1. A packet that runs
    // past the end of data memory fails the run instead; false then.
    bool Kick(int addr);
    // JALR to a subroutine address read from data memory: runs the image's subroutine there, or
    // fails the run naming the address and where it was read; false then.
    bool Call(int addr, const char *from);
    // Ends the run with a failure the VIF reports (the first one counts).
    void Fail(const std::string &text);
    bool Failed() const { return !mError.empty(); }
    // vf02 as the programs use it: the output buffer being filled, and its rotation after a kick.
    int OutBuffer() const;
    void RotateOutBuffers();
    // Where MSCNT continues after this run.
    void SetNextPc(int pc) { mNextPc = pc; }

    // For the VIF. Runs the program at `pc`: its cycles, kVuNeverEnds, or -2 (with `error` set)
    // when no program is there.
    int Run(int pc, int top, int itop, std::string &error);
    // MSCNT's address: where the last run said to continue, or -1.
    int ContinuePc() const { return mNextPc; }
    // Registers, memories and continuation cleared (a path reset).
    void Reset();

    typedef void KickFunc(VuUnit &vu, int addr);
    void SetKickHandler(KickFunc *func) { mKick = func; }
    // Sees each kicked packet (its address and length in quadwords) before the GIF does.
    typedef void KickObserver(void *context, VuUnit &vu, int addr, int qwords);
    void SetKickObserver(KickObserver *func, void *context) { mObserver = func, mObserverContext = context; }

private:
    int mUnit;
    int mDataQwords;
    int mMicroBytes;
    uint32_t *mData;
    uint8_t *mMicro;
    int mTop = 0;
    int mITop = 0;
    int mNextPc = -1;
    KickFunc *mKick = nullptr;
    KickObserver *mObserver = nullptr;
    void *mObserverContext = nullptr;
    std::string mError;
};

// The machine's (Machine.h).
VuUnit &TheVu0();
VuUnit &TheVu1();
inline VuUnit &TheVu(int unit) { return unit ? TheVu1() : TheVu0(); }

// The registry. A program registered again replaces the old one.
void VuRegisterProgram(int unit, int pc, const char *name, VuProgram *program);
void VuUnregisterProgram(int unit, int pc);
// The program's name, or null when none is registered there.
const char *VuProgramName(int unit, int pc);
