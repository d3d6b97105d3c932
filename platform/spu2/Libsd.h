#pragma once

// The sound processor's sound library, by the console library's names, over the software sound
// chip (Spu2.h): two cores of 24 voices, 2 MB of sound RAM, effects, transfers. Every call
// first brings the chip up to the machine's clock, so what it sets takes effect at the output
// sample of that moment.
//
// Register ids: a parameter, switch or address code ORed with a core (bit 0) and, for a
// voice's own registers, the voice (bits 5-1): voice v of core c is `c | v << 1`.

// The effect record, the same 20 bytes on both processors (the main program fills it).
struct sceSdEffectAttr {
    int core;
    int mode;
    short depth_L;
    short depth_R;
    int delay;
    int feedback;
};

namespace Iop {

using ::sceSdEffectAttr;

enum {
    SCESD_OK = 0,
    SCESD_TRANSFER_CONTINUE = 0,
    SCESD_TRANSFER_FINISHED = 1,
    // A core, channel, mode or size the chip does not have.
    SCESD_EINVAL = -2,
    // The transfer channel is still busy.
    SCESD_EBUSY = -3,
};

// Voice parameters (sceSdSetParam/sceSdGetParam, with the voice selector).
enum {
    kSdVoiceVolL = 0x0000,
    kSdVoiceVolR = 0x0100,
    kSdVoicePitch = 0x0200,
    kSdVoiceAdsr1 = 0x0300,
    kSdVoiceAdsr2 = 0x0400,
    // Read only: the envelope's level now, and the two volumes now.
    kSdVoiceEnvx = 0x0500,
    kSdVoiceVolXL = 0x0600,
    kSdVoiceVolXR = 0x0700,
};

// Core parameters (with the core).
enum {
    // The mixer: bits 11-8 the voices into the dry left and right, the effect left and right;
    // bits 7-4 the sound-data input likewise; bits 3-0 the core's outer input (core 1's is
    // core 0's output) likewise.
    kSdCoreMixer = 0x0800,
    kSdCoreMasterVolL = 0x0980,
    kSdCoreMasterVolR = 0x0a80,
    // The effect return volumes (signed 16 bits).
    kSdCoreEffectVolL = 0x0b80,
    kSdCoreEffectVolR = 0x0c80,
    // The outer input's volumes (signed 16 bits).
    kSdCoreInputVolL = 0x0d80,
    kSdCoreInputVolR = 0x0e80,
    // The sound-data input's volumes (signed 16 bits).
    kSdCoreDataVolL = 0x0f80,
    kSdCoreDataVolR = 0x1080,
    // Read only: the master volumes now.
    kSdCoreMasterVolXL = 0x1180,
    kSdCoreMasterVolXR = 0x1280,
};

// Switches (sceSdSetSwitch/sceSdGetSwitch, with the core): 24-bit voice masks.
enum {
    kSdSwitchPitchMod = 0x1300,
    kSdSwitchNoise = 0x1400,
    kSdSwitchKeyOn = 0x1500,
    kSdSwitchKeyOff = 0x1600,
    // Read only: voices that have passed a block with the loop end flag since their key-on.
    kSdSwitchEndFlags = 0x1700,
    kSdSwitchDryL = 0x1800,
    kSdSwitchEffectL = 0x1900,
    kSdSwitchDryR = 0x1a00,
    kSdSwitchEffectR = 0x1b00,
};

// Addresses (sceSdSetAddr/sceSdGetAddr), in bytes of sound RAM.
enum {
    kSdAddrEffectStart = 0x1c00,
    // The effect area's end: only its top bits count, the area ends at the last byte of
    // that 128 KB (0x1dffff, 0x1fffff).
    kSdAddrEffectEnd = 0x1d00,
    kSdAddrTransferStart = 0x1e00,
    kSdAddrIrq = 0x1f00,
    // With the voice selector: the start, the loop and (read only) the playing block.
    kSdVoiceStartAddr = 0x2040,
    kSdVoiceLoopAddr = 0x2140,
    kSdVoiceNextAddr = 0x2240,
};

// Core attributes (sceSdSetCoreAttr, with the core).
enum {
    kSdAttrEffectEnable = 0x02,
    kSdAttrIrqEnable = 0x04,
    kSdAttrMute = 0x06,
    kSdAttrNoiseClock = 0x08,
    kSdAttrSpdifMode = 0x0a,
};

// Transfer modes: the direction in bits 1-0, looping block transfers in bit 4; a block read
// captures the chip's six output areas (the console selects them with 0x6600).
enum {
    SD_TRANS_MODE_WRITE = 0,
    SD_TRANS_MODE_READ = 1,
    SD_TRANS_MODE_STOP = 2,
    SD_TRANS_MODE_WRITE_FROM = 3,
    SD_BLOCK_LOOP = 0x10,
};

// Effect modes; ORed with 0x100 the work area is cleared.
enum {
    SD_EFFECT_MODE_OFF = 0,
    SD_EFFECT_MODE_ROOM,
    SD_EFFECT_MODE_STUDIO_1,
    SD_EFFECT_MODE_STUDIO_2,
    SD_EFFECT_MODE_STUDIO_3,
    SD_EFFECT_MODE_HALL,
    SD_EFFECT_MODE_SPACE,
    SD_EFFECT_MODE_ECHO,
    SD_EFFECT_MODE_DELAY,
    SD_EFFECT_MODE_PIPE,
    SD_EFFECT_MODE_CLEAR = 0x100,
};

// Resets every register, voice, effect and transfer (sound RAM keeps its contents): voices
// silent with their end flags set, every voice routed dry, the mixer 0xfcc (voices dry and
// into the effect, the inputs dry), master and effect volumes 0, outer input full, effects off.
int sceSdInit(int flag);
void sceSdSetParam(unsigned short entry, unsigned short value);
unsigned short sceSdGetParam(unsigned short entry);
void sceSdSetSwitch(unsigned short entry, unsigned int value);
unsigned int sceSdGetSwitch(unsigned short entry);
void sceSdSetAddr(unsigned short entry, unsigned int value);
unsigned int sceSdGetAddr(unsigned short entry);
void sceSdSetCoreAttr(unsigned short entry, unsigned short value);
unsigned short sceSdGetCoreAttr(unsigned short entry);

// A DMA between sound processor memory and sound RAM on transfer channel 0 or 1: the bytes
// are copied at the call (wrapping at the end of sound RAM) and the channel stays busy for the
// transfer's time on the clock. The size, or a negative code.
int sceSdVoiceTrans(short channel, unsigned short mode, unsigned char *iopAddr, unsigned int spuAddr,
                    unsigned int size);
// flag 0: SCESD_TRANSFER_CONTINUE while busy, else SCESD_TRANSFER_FINISHED; flag 1 waits.
int sceSdVoiceTransStatus(short channel, short flag);
// A transfer that runs with the output, sample by sample: a write plays 16-bit stereo from the
// buffer (512 bytes left, then 512 right, and so on) into the core's sound-data input; a read
// captures the six output areas into the buffer, in rounds of six 1,024-byte sections (core 1
// dry left and right, core 0's output left and right, core 1's effect return left and right).
// Looping, it wraps at the end of the buffer (a whole number of 1,024-byte blocks, or of
// 6,144-byte rounds). Stop answers the position, as the status does. `start` is where a
// write-from begins. 0, or a negative code.
int sceSdBlockTrans(short channel, unsigned short mode, unsigned char *iopAddr, unsigned int size,
                    unsigned char *start = nullptr);
// The low 24 bits of the address of the transfer's position in its buffer, as the console's
// sound processor addresses memory: (status - buffer) & 0xffffff is the offset.
unsigned int sceSdBlockTransStatus(short channel, short flag);

// Sets the core's effect mode (its work area ends at the end address and starts the mode's
// size before it), depths (the effect return volumes), delay and feedback.
int sceSdSetEffectAttr(int core, sceSdEffectAttr *attr);
// The depths, delay and feedback of the current mode.
int sceSdSetEffectModeParams(int core, sceSdEffectAttr *attr);
void sceSdGetEffectAttr(int core, sceSdEffectAttr *attr);

} // namespace Iop
