/*
 * Carries out the sound library's calls on the registers and sound RAM of a two-core chip. An
 * entry number packs the register, the voice and, in bit 0, the core. Calls that touch the chip
 * first take a Held, which locks it and brings it up to the clock, so a change counts from the
 * moment it is made and a read sees the present state. Voice transfers copy at once and then keep
 * the core busy until a finish time, while block transfers hand the chip a buffer to work through.
 * Each kind is refused while the other is under way on that core.
 */
#include "platform/spu2/Libsd.h"
#include "platform/ee/Clock.h"
#include "platform/iop/IopKernel.h"
#include "platform/spu2/Spu2Chip.h"
#include <algorithm>
#include <cstring>

namespace Iop {

namespace {

// Voice transfers move 16 bytes each 256 cycles (about 18 MB/s): 2 KB in a ninth of a
// millisecond.
const uint64_t kTransferCyclesPerByte = 16;
const uint32_t kVoiceSelector = 0x40;

Spu2Chip &C() { return Spu2Chip::Get(); }

// Holds the chip, brought up to the clock.
struct Held {
    std::unique_lock<ClockTurnMutex> lk;
    // Catching up under the lock lets the time already past be played with the old values. The
    // helpers below take no lock, so their callers have to keep a Held alive around them.
    Held() : lk(C().mLock) { C().CatchUp(); }
};

Spu2Core &CoreOf(unsigned short entry) { return C().mCores[entry & 1]; }

Spu2Voice *VoiceOf(unsigned short entry) {
    // Bits 1 to 5 hold the voice: a low byte of 0x0b is voice 5 of core 1. Five bits reach 31, so
    // a number past the last voice gives null, which callers have to check.
    int v = (entry >> 1) & 0x1f;
    return v < kSpu2Voices ? &CoreOf(entry).voices[v] : nullptr;
}

bool ValidCore(int core) { return core == 0 || core == 1; }

// Copies between host memory and sound RAM, wrapping at its end.
void RamCopy(uint32_t addr, uint8_t *host, uint32_t size, bool toRam) {
    uint8_t *ram = C().mRam;
    while (size > 0) {
        // The mask needs a RAM size that is a power of two. A 64-byte copy starting 16 bytes
        // before the end goes as 16 bytes there and 48 from address 0.
        addr &= kSpu2RamBytes - 1;
        uint32_t n = std::min(size, kSpu2RamBytes - addr);
        if (toRam) {
            memcpy(ram + addr, host, n);
        } else {
            memcpy(host, ram + addr, n);
        }
        addr += n;
        host += n;
        size -= n;
    }
}

// The depths are the core's effect return volumes.
void SetModeParams(Spu2Core &c, const sceSdEffectAttr &attr) {
    c.effectVol[0] = attr.depth_L;
    c.effectVol[1] = attr.depth_R;
    c.reverb.SetDelay(attr.delay);
    c.reverb.SetFeedback(attr.feedback);
}

} // namespace

int sceSdInit(int) {
    Held h;
    C().Reset();
    return SCESD_OK;
}

void sceSdSetParam(unsigned short entry, unsigned short value) {
    Held h;
    // A high byte below 8 names a voice register, with the voice in the low byte. From 8 up,
    // everything but bit 0 names a core register.
    if ((entry >> 8) < 8) {
        Spu2Voice *v = VoiceOf(entry);
        if (!v) return;
        switch (entry & 0xff00) {
        case kSdVoiceVolL: v->vol[0].Set(value); break;
        case kSdVoiceVolR: v->vol[1].Set(value); break;
        case kSdVoicePitch: v->pitch = value; break;
        case kSdVoiceAdsr1: v->adsr1 = value; break;
        case kSdVoiceAdsr2: v->adsr2 = value; break;
        default: break;
        }
        return;
    }
    Spu2Core &core = CoreOf(entry);
    switch (entry & ~1) {
    // Only the low 12 bits are kept, so writing 0xffff reads back as 0xfff.
    case kSdCoreMixer: core.mixer = value & 0xfff; break;
    case kSdCoreMasterVolL: core.master[0].Set(value); break;
    case kSdCoreMasterVolR: core.master[1].Set(value); break;
    // These volumes are signed: 0x8000 is kept as -32768, and the cast in sceSdGetParam gives the
    // same 16 bits back.
    case kSdCoreEffectVolL: core.effectVol[0] = (int16_t)value; break;
    case kSdCoreEffectVolR: core.effectVol[1] = (int16_t)value; break;
    case kSdCoreInputVolL: core.inputVol[0] = (int16_t)value; break;
    case kSdCoreInputVolR: core.inputVol[1] = (int16_t)value; break;
    case kSdCoreDataVolL: core.dataVol[0] = (int16_t)value; break;
    case kSdCoreDataVolR: core.dataVol[1] = (int16_t)value; break;
    default: break;
    }
}

unsigned short sceSdGetParam(unsigned short entry) {
    Held h;
    if ((entry >> 8) < 8) {
        Spu2Voice *v = VoiceOf(entry);
        if (!v) return 0;
        switch (entry & 0xff00) {
        case kSdVoiceVolL: return v->vol[0].reg;
        case kSdVoiceVolR: return v->vol[1].reg;
        case kSdVoicePitch: return v->pitch;
        case kSdVoiceAdsr1: return v->adsr1;
        case kSdVoiceAdsr2: return v->adsr2;
        // The envelope and the two volumes after it are present levels, not values last written.
        // sceSdSetParam has no case for them, so writing them does nothing.
        case kSdVoiceEnvx: return (unsigned short)v->env.level;
        case kSdVoiceVolXL: return (unsigned short)v->vol[0].current;
        case kSdVoiceVolXR: return (unsigned short)v->vol[1].current;
        default: return 0;
        }
    }
    Spu2Core &core = CoreOf(entry);
    switch (entry & ~1) {
    case kSdCoreMixer: return core.mixer;
    case kSdCoreMasterVolL: return core.master[0].reg;
    case kSdCoreMasterVolR: return core.master[1].reg;
    case kSdCoreEffectVolL: return (unsigned short)core.effectVol[0];
    case kSdCoreEffectVolR: return (unsigned short)core.effectVol[1];
    case kSdCoreInputVolL: return (unsigned short)core.inputVol[0];
    case kSdCoreInputVolR: return (unsigned short)core.inputVol[1];
    case kSdCoreDataVolL: return (unsigned short)core.dataVol[0];
    case kSdCoreDataVolR: return (unsigned short)core.dataVol[1];
    case kSdCoreMasterVolXL: return (unsigned short)core.master[0].current;
    case kSdCoreMasterVolXR: return (unsigned short)core.master[1].current;
    default: return 0;
    }
}

void sceSdSetSwitch(unsigned short entry, unsigned int value) {
    Held h;
    Spu2Core &core = CoreOf(entry);
    // One bit for each voice; the top 8 bits are dropped.
    value &= 0xffffff;
    switch (entry & ~1) {
    case kSdSwitchKeyOn:
        for (int i = 0; i < kSpu2Voices; i++) {
            if (!(value & (1u << i))) continue;
            core.voices[i].KeyOn(C().mRam);
            // Cleared with the key-on, so that a flag seen later belongs to the new sound and not
            // to the one before.
            core.endFlags &= ~(1u << i);
        }
        break;
    case kSdSwitchKeyOff:
        for (int i = 0; i < kSpu2Voices; i++)
            if (value & (1u << i)) core.voices[i].KeyOff();
        break;
    case kSdSwitchPitchMod: core.pitchMod = value; break;
    case kSdSwitchNoise: core.noise = value; break;
    // The four routes go left dry, left effect, right dry, right effect; sceSdGetSwitch reads them
    // in the same order.
    case kSdSwitchDryL: core.route[0] = value; break;
    case kSdSwitchEffectL: core.route[1] = value; break;
    case kSdSwitchDryR: core.route[2] = value; break;
    case kSdSwitchEffectR: core.route[3] = value; break;
    default: break;
    }
}

unsigned int sceSdGetSwitch(unsigned short entry) {
    Held h;
    Spu2Core &core = CoreOf(entry);
    switch (entry & ~1) {
    // Reading leaves the flags as they are; keying a voice on clears its own.
    case kSdSwitchEndFlags: return core.endFlags;
    case kSdSwitchPitchMod: return core.pitchMod;
    case kSdSwitchNoise: return core.noise;
    case kSdSwitchDryL: return core.route[0];
    case kSdSwitchEffectL: return core.route[1];
    case kSdSwitchDryR: return core.route[2];
    case kSdSwitchEffectR: return core.route[3];
    default: return 0;
    }
}

void sceSdSetAddr(unsigned short entry, unsigned int value) {
    Held h;
    // Bit 6 lies above the core and voice bits, so it can mark a voice address. Both tests must
    // hold; any other entry is taken as a core address.
    if ((entry & 0xff00) >= 0x2000 && (entry & kVoiceSelector)) {
        Spu2Voice *v = VoiceOf(entry);
        if (!v) return;
        // Voices address whole ADPCM blocks.
        uint32_t block = value & (kSpu2RamBytes - 16);
        switch (entry & 0xff00) {
        // The switch value has lost its low byte, so the labels are cut the same way; one with low
        // bits set could not match otherwise.
        case kSdVoiceStartAddr & 0xff00: v->ssa = block; break;
        case kSdVoiceLoopAddr & 0xff00: v->lsa = block; break;
        default: break;
        }
        return;
    }
    Spu2Core &core = CoreOf(entry);
    switch (entry & ~1) {
    case kSdAddrEffectStart:
        core.effectStart = value & (kSpu2RamBytes - 2);
        C().ApplyEffectArea(entry & 1);
        break;
    case kSdAddrEffectEnd:
        // The end is the last byte of a 128 KB step, with its low 17 bits all set: 0x30000 becomes
        // 0x3ffff. sceSdSetEffectAttr relies on this when it counts back from the end plus one.
        core.effectEnd = (value & (kSpu2RamBytes - 1) & ~0x1ffffu) | 0x1ffff;
        C().ApplyEffectArea(entry & 1);
        break;
    case kSdAddrTransferStart: core.transferStart = value & (kSpu2RamBytes - 1); break;
    case kSdAddrIrq: core.irqAddr = value & (kSpu2RamBytes - 1); break;
    default: break;
    }
}

unsigned int sceSdGetAddr(unsigned short entry) {
    Held h;
    if ((entry & 0xff00) >= 0x2000 && (entry & kVoiceSelector)) {
        Spu2Voice *v = VoiceOf(entry);
        if (!v) return 0;
        switch (entry & 0xff00) {
        case kSdVoiceStartAddr & 0xff00: return v->ssa;
        case kSdVoiceLoopAddr & 0xff00: return v->lsa;
        case kSdVoiceNextAddr & 0xff00: return v->addr;
        default: return 0;
        }
    }
    Spu2Core &core = CoreOf(entry);
    switch (entry & ~1) {
    case kSdAddrEffectStart: return core.effectStart;
    case kSdAddrEffectEnd: return core.effectEnd;
    case kSdAddrTransferStart: return core.transferStart;
    case kSdAddrIrq: return core.irqAddr;
    default: return 0;
    }
}

void sceSdSetCoreAttr(unsigned short entry, unsigned short value) {
    Held h;
    // Bits 1 to 3 hold the attribute's number, so 0x04 is attribute 2. Only 1 to 5 are kept;
    // others are ignored here and read as 0.
    int index = (entry & 0x0e) >> 1;
    if (index > 0 && index < 6) CoreOf(entry).attr[index] = value;
}

unsigned short sceSdGetCoreAttr(unsigned short entry) {
    Held h;
    int index = (entry & 0x0e) >> 1;
    return index > 0 && index < 6 ? CoreOf(entry).attr[index] : 0;
}

int sceSdVoiceTrans(short channel, unsigned short mode, unsigned char *iopAddr, unsigned int spuAddr,
                    unsigned int size) {
    int dir = mode & 3;
    // The size is also the return value, and above 0x7fffffff it would turn negative as an int.
    if (!ValidCore(channel) || (dir != SD_TRANS_MODE_WRITE && dir != SD_TRANS_MODE_READ) ||
        (!iopAddr && size > 0) || size > 0x7fffffff)
        return SCESD_EINVAL;
    Held h;
    Spu2Core &core = C().mCores[channel];
    uint64_t now = ClockCycles();
    if (now < core.transferEnd || core.block.running) return SCESD_EBUSY;
    RamCopy(spuAddr, iopAddr, size, dir == SD_TRANS_MODE_WRITE);
    // The bytes have moved already; only the finish time stands for the transfer. 2048 bytes keep
    // the core busy for 32768 cycles.
    core.transferEnd = now + size * kTransferCyclesPerByte;
    return (int)size;
}

int sceSdVoiceTransStatus(short channel, short flag) {
    if (!ValidCore(channel)) return SCESD_EINVAL;
    for (;;) {
        uint64_t end;
        {
            Held h;
            // The chip is let go before any waiting, so other calls can use it meanwhile. The end
            // is read again on each pass, as a new transfer may have moved it.
            end = C().mCores[channel].transferEnd;
        }
        uint64_t now = ClockCycles();
        if (now >= end) return SCESD_TRANSFER_FINISHED;
        if (flag == 0) return SCESD_TRANSFER_CONTINUE;
        if (GetThreadId() > 0) {
            // The division rounds down, so 1 is added: a remainder under a microsecond would
            // otherwise ask for no delay at all.
            DelayThread((int)((end - now) * 1000000 / kEeClockHz) + 1);
        } else {
            // Outside a sound-processor thread there is nothing to put to sleep, so the clock is
            // spun until the end is reached.
            ClockSpin();
        }
    }
}

int sceSdBlockTrans(short channel, unsigned short mode, unsigned char *iopAddr, unsigned int size,
                    unsigned char *start) {
    if (!ValidCore(channel)) return SCESD_EINVAL;
    int dir = mode & 3;
    Held h;
    Spu2Block &b = C().mCores[channel].block;
    if (dir == SD_TRANS_MODE_STOP) {
        b.running = false;
        // The buffer stays recorded after a stop, so sceSdBlockTransStatus goes on answering with
        // a position. Both give only the low 24 bits of the address.
        return (int)((uintptr_t)(b.buf + b.Offset()) & 0xffffff);
    }
    if (!iopAddr) return SCESD_EINVAL;
    uint32_t unit = dir == SD_TRANS_MODE_READ ? 6144 : 1024;
    // Only whole units are played or filled: an input of 5000 bytes uses 4096, and a capture
    // buffer under 6144 is refused.
    uint32_t usable = size / unit * unit;
    if (usable == 0) return SCESD_EINVAL;
    uint64_t pos = 0;
    if (dir == SD_TRANS_MODE_WRITE_FROM && start) {
        if (start < iopAddr || start >= iopAddr + usable) return SCESD_EINVAL;
        // The position counts steps of 4 bytes, so a start 4096 bytes into the buffer gives 1024.
        // The start has to lie in the usable part, not just somewhere in the buffer.
        pos = (uint64_t)(start - iopAddr) / 4;
    }
    if (b.running || ClockCycles() < C().mCores[channel].transferEnd) return SCESD_EBUSY;
    b.kind = dir == SD_TRANS_MODE_READ ? Spu2Block::kCapture : Spu2Block::kInput;
    b.running = true;
    b.loop = (mode & SD_BLOCK_LOOP) != 0;
    // The pointer is kept and nothing is copied, so the caller's buffer has to stay valid while
    // the block runs.
    b.buf = iopAddr;
    b.size = usable;
    b.pos = pos;
    return SCESD_OK;
}

unsigned int sceSdBlockTransStatus(short channel, short) {
    if (!ValidCore(channel)) return 0;
    Held h;
    const Spu2Block &b = C().mCores[channel].block;
    if (!b.buf) return 0;
    return (unsigned int)((uintptr_t)(b.buf + b.Offset()) & 0xffffff);
}

int sceSdSetEffectAttr(int core, sceSdEffectAttr *attr) {
    if (!ValidCore(core) || !attr) return SCESD_EINVAL;
    // The low byte alone is the mode; the clear flag is tested on the full value further down.
    int mode = attr->mode & 0xff;
    if (mode >= kSpu2FxModes) return SCESD_EINVAL;
    Held h;
    Spu2Core &c = C().mCores[core];
    // The area grows down from a fixed end: with the end at 0x1fffff and an area of 0x8000 bytes,
    // it starts at 0x1f8000. The mode check above has to come first, as the mode picks the size.
    c.effectStart = c.effectEnd + 1 - Spu2EffectAreaBytes(mode);
    c.reverb.SetMode(mode);
    C().ApplyEffectArea(core);
    c.reverb.Reset();
    // The start has moved by now, so this clears the new mode's area and not the old one.
    if (attr->mode & SD_EFFECT_MODE_CLEAR) memset(C().mRam + c.effectStart, 0, c.effectEnd + 1 - c.effectStart);
    SetModeParams(c, *attr);
    return SCESD_OK;
}

int sceSdSetEffectModeParams(int core, sceSdEffectAttr *attr) {
    if (!ValidCore(core) || !attr) return SCESD_EINVAL;
    Held h;
    // Changes the depths, delay and feedback alone; the mode, the area and the sound in it stay.
    SetModeParams(C().mCores[core], *attr);
    return SCESD_OK;
}

void sceSdGetEffectAttr(int core, sceSdEffectAttr *attr) {
    if (!ValidCore(core) || !attr) return;
    Held h;
    const Spu2Core &c = C().mCores[core];
    attr->core = core;
    attr->mode = c.reverb.Mode();
    // The depths are the live return volumes, so a change made through sceSdSetParam shows up here
    // too.
    attr->depth_L = c.effectVol[0];
    attr->depth_R = c.effectVol[1];
    attr->delay = c.reverb.Delay();
    attr->feedback = c.reverb.Feedback();
}

} // namespace Iop
