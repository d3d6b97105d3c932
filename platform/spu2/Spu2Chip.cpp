/*
 * Renders the chip's output in blocks up to the clock's current sample. For each block the active
 * voices plan their decoding, the decoding is done together, core 0 is mixed, then core 1 with
 * core 0's output as its outer input, and the result goes to the sinks. Block transfers advance
 * with the same samples. When nothing can sound, the rendering is replaced by silence and a jump
 * of the sample count.
 */
#include "platform/spu2/Spu2Chip.h"
#include "platform/Machine.h"
#include <algorithm>
#include <cstring>

namespace {

const int kBlockFrames = kSpu2BlockFrames;

inline int Clamp16(int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

inline void Put16(uint8_t *p, int v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

// The cast restores the sign: bytes ff ff give 65535, then -1.
inline int Get16(const uint8_t *p) { return (int16_t)(p[0] | p[1] << 8); }

// Mixer bits: voices, sound-data input and outer input, each into dry left, dry right, effect
// left and effect right.
enum {
    // Shifted right by 4 these give the sound-data bits, by 8 the outer input bits: dry left is
    // 0x800, 0x80 and 0x08.
    kMixVoiceDryL = 0x800,
    kMixVoiceDryR = 0x400,
    kMixVoiceFxL = 0x200,
    kMixVoiceFxR = 0x100,
    kMixDataShift = 4,
    kMixOuterShift = 8,
};

// Adds `src` scaled by `vol` (Q15) into `dst` when the mixer bit is set.
inline void AddIf(bool on, int32_t *dst, const int32_t *src, int n, int vol = 0x8000) {
    if (!on) return;
    // 0x8000 is exactly one and needs no multiply; 0x7fff falls just short of it, turning 1000
    // into 999.
    if (vol == 0x8000) {
        for (int i = 0; i < n; i++) dst[i] += src[i];
    } else {
        for (int i = 0; i < n; i++) dst[i] += (src[i] * vol) >> 15;
    }
}

} // namespace

uint32_t Spu2Block::Offset() const {
    if (kind == kNone || size == 0) return 0;
    // Progress through the buffer, not the address of a section: each sample fills 12 bytes, two
    // in each of six areas. With 12,288 bytes the position wraps at 1,024 samples, so sample 1,100
    // gives 76 x 12 = 912. The size must hold at least one round, since the round count is part of
    // the divisor.
    if (kind == kCapture) return (uint32_t)((pos % (size / 6144 * 512)) * 12);
    return (uint32_t)((pos * 4) % size);
}

Spu2Chip &Spu2Chip::Get() { return TheMachine().Spu2(); }

Spu2Chip::Spu2Chip() : mRam(new uint8_t[kSpu2RamBytes]()) { Reset(); }

// Leaves sound RAM, the sinks and the sample count alone, so the output carries on from where it
// was. Route 0 and 2 are dry left and right, 1 and 3 effect left and right.
void Spu2Chip::Reset() {
    for (int c = 0; c < kSpu2Cores; c++) {
        Spu2Core &core = mCores[c];
        for (Spu2Voice &v : core.voices) v = Spu2Voice();
        core.endFlags = 0xffffff;
        core.route[0] = core.route[2] = 0xffffff;
        core.route[1] = core.route[3] = 0;
        core.pitchMod = core.noise = 0;
        core.mixer = 0xfcc;
        core.master[0] = core.master[1] = Spu2Volume();
        core.effectVol[0] = core.effectVol[1] = 0;
        core.inputVol[0] = core.inputVol[1] = 0x7fff;
        core.dataVol[0] = core.dataVol[1] = 0;
        std::fill(core.attr, core.attr + 6, 0);
        core.effectEnd = c == 0 ? 0x1dffff : 0x1fffff;
        core.effectStart = core.effectEnd + 1 - Spu2EffectAreaBytes(kSpu2FxOff);
        core.transferStart = core.irqAddr = 0;
        core.reverb = Spu2Reverb();
        // Comes after the new reverb and both addresses are set, since the area is handed to that
        // reverb object.
        ApplyEffectArea(c);
        core.block = Spu2Block();
        core.transferEnd = 0;
    }
}

void Spu2Chip::ApplyEffectArea(int c) {
    Spu2Core &core = mCores[c];
    core.reverb.SetArea(core.effectStart, core.effectEnd);
}

// The division rounds down, so a sample is rendered once its whole span has passed: at cycle
// 12,287 only sample 0 is due, at 12,288 samples 0 and 1.
void Spu2Chip::CatchUp() { RenderTo(ClockCycles() / kSpu2CyclesPerSample); }

// True only when skipping samples would lose no state: a running transfer or a sweeping volume
// must still advance, and an enabled effect must ring out.
bool Spu2Chip::Idle() const {
    for (const Spu2Core &core : mCores) {
        if (core.block.running) return false;
        if (core.master[0].Sweeping() || core.master[1].Sweeping()) return false;
        if (core.attr[kSpu2FxEnableIndex] && !core.reverb.Quiet()) return false;
        for (const Spu2Voice &v : core.voices)
            if (v.Active()) return false;
    }
    return true;
}

void Spu2Chip::Skip(uint64_t n) {
    // Sinks still receive every sample as silence, so their timing holds; without sinks the jump
    // costs nothing.
    if (!mSinks.empty()) {
        int16_t silence[2 * kBlockFrames] = {};
        for (uint64_t done = 0; done < n;) {
            int k = (int)std::min<uint64_t>(n - done, kBlockFrames);
            for (Spu2Sink *s : mSinks) s->Write(silence, k);
            done += k;
        }
    }
    mSample += n;
}

void Spu2Chip::RenderTo(uint64_t target) {
    // The first call only takes the clock's position, so time before it is never rendered.
    if (!mStarted) {
        mStarted = true;
        mSample = target;
        return;
    }
    int16_t frames[2 * kBlockFrames];
    while (mSample < target) {
        // Nothing inside this loop can wake an idle chip, so the whole remainder is skipped at
        // once.
        if (Idle()) {
            Skip(target - mSample);
            return;
        }
        int n = (int)std::min<uint64_t>(target - mSample, kBlockFrames);
        RenderBlock(n, frames);
        for (Spu2Sink *s : mSinks) s->Write(frames, n);
        mSample += n;
    }
}

void Spu2Chip::MixCore(int c, int n, const int32_t *extL, const int32_t *extR, Spu2Taps &taps) {
    Spu2Core &core = mCores[c];
    int32_t dryL[kBlockFrames] = {}, dryR[kBlockFrames] = {}, fxInL[kBlockFrames] = {},
            fxInR[kBlockFrames] = {};
    int32_t vL[kBlockFrames], vR[kBlockFrames], unheard[kBlockFrames] = {};
    uint16_t mix = core.mixer;
    for (int i = 0; i < kSpu2Voices; i++) {
        Spu2Voice &v = core.voices[i];
        // An inactive voice has no plan for this block, so its run must not be played.
        if (!v.Active()) continue;
        uint32_t bit = 1u << i;
        Spu2VoiceRun &run = mRuns[c * kSpu2Voices + i];
        bool dl = (core.route[0] & bit) && (mix & kMixVoiceDryL), dr = (core.route[2] & bit) && (mix & kMixVoiceDryR);
        bool fl = (core.route[1] & bit) && (mix & kMixVoiceFxL), fr = (core.route[3] & bit) && (mix & kMixVoiceFxR);
        bool ended;
        // A voice routed nowhere is still played, into a scratch buffer, so that its state and end
        // flag move on. Only a voice going both dry and to the effect on one side needs the
        // separate buffers below.
        if (dl + fl <= 1 && dr + fr <= 1) {
            // One place for each side at most: added there as it is rendered.
            ended = v.Play(run, n, dl ? dryL : fl ? fxInL : unheard, dr ? dryR : fr ? fxInR : unheard, true);
        } else {
            ended = v.Play(run, n, vL, vR);
            AddIf(dl, dryL, vL, n);
            AddIf(dr, dryR, vR, n);
            AddIf(fl, fxInL, vL, n);
            AddIf(fr, fxInR, vR, n);
        }
        if (ended) core.endFlags |= bit;
    }
    // Null for core 0, which has no outer input here.
    if (extL) {
        AddIf(mix & (kMixVoiceDryL >> kMixOuterShift), dryL, extL, n, core.inputVol[0]);
        AddIf(mix & (kMixVoiceDryR >> kMixOuterShift), dryR, extR, n, core.inputVol[1]);
        AddIf(mix & (kMixVoiceFxL >> kMixOuterShift), fxInL, extL, n, core.inputVol[0]);
        AddIf(mix & (kMixVoiceFxR >> kMixOuterShift), fxInR, extR, n, core.inputVol[1]);
    }
    Spu2Block &b = core.block;
    if (b.running && b.kind == Spu2Block::kInput) {
        int32_t inL[kBlockFrames] = {}, inR[kBlockFrames] = {};
        // A transfer that ends inside the block leaves the remaining samples at zero.
        for (int i = 0; i < n && b.running; i++) {
            uint32_t off = b.Offset();
            // Each 1,024-byte block holds 512 bytes of left, then 512 of right, so the offset
            // within it is halved. Frame 300 has offset 1,200: block 1,024 plus 176 / 2 gives left
            // at 1,112 and right at 1,624.
            const uint8_t *p = b.buf + (off & ~1023u) + (off & 1023u) / 2;
            inL[i] = Get16(p);
            inR[i] = Get16(p + 512);
            if (++b.pos * 4 >= b.size && !b.loop) b.running = false;
        }
        AddIf(mix & (kMixVoiceDryL >> kMixDataShift), dryL, inL, n, core.dataVol[0]);
        AddIf(mix & (kMixVoiceDryR >> kMixDataShift), dryR, inR, n, core.dataVol[1]);
        AddIf(mix & (kMixVoiceFxL >> kMixDataShift), fxInL, inL, n, core.dataVol[0]);
        AddIf(mix & (kMixVoiceFxR >> kMixDataShift), fxInR, inR, n, core.dataVol[1]);
    }
    if (core.attr[kSpu2FxEnableIndex]) {
        core.reverb.Run(mRam, fxInL, fxInR, taps.fxL, taps.fxR, n);
        const int el = core.effectVol[0], er = core.effectVol[1];
        for (int i = 0; i < n; i++) {
            taps.fxL[i] = (taps.fxL[i] * el) >> 15;
            taps.fxR[i] = (taps.fxR[i] * er) >> 15;
        }
    } else {
        // The taps are read below and by a capture, so they need zeros when the effect is off.
        std::fill(taps.fxL, taps.fxL + n, 0);
        std::fill(taps.fxR, taps.fxR + n, 0);
    }
    // The master volumes, sample by sample while they sweep.
    int32_t volL[kBlockFrames], volR[kBlockFrames];
    // Taken once before the ticks: a sweep that finishes inside the block still uses its
    // per-sample values to the end.
    const bool sweeps = core.master[0].Sweeping() || core.master[1].Sweeping();
    for (int i = 0; i < n && sweeps; i++) {
        core.master[0].Tick();
        core.master[1].Tick();
        volL[i] = core.master[0].current;
        volR[i] = core.master[1].current;
    }
    // Mute only replaces the volume with 0; sweeps keep ticking, so unmuting resumes at the level
    // reached by then.
    const bool mute = core.attr[kSpu2MuteIndex] != 0;
    const int32_t fixedL = mute ? 0 : core.master[0].current, fixedR = mute ? 0 : core.master[1].current;
    for (int i = 0; i < n; i++) {
        int vl = sweeps ? (mute ? 0 : volL[i]) : fixedL, vr = sweeps ? (mute ? 0 : volR[i]) : fixedR;
        // Limited before the master volume: 30,000 dry plus 10,000 effect becomes 32,767, and
        // volume 0x4000 then gives 16,383. The dry taps leave out both effect and master volume.
        int l = Clamp16(dryL[i] + taps.fxL[i]), r = Clamp16(dryR[i] + taps.fxR[i]);
        taps.dryL[i] = Clamp16(dryL[i]);
        taps.dryR[i] = Clamp16(dryR[i]);
        taps.outL[i] = Clamp16((l * vl) >> 15);
        taps.outR[i] = Clamp16((r * vr) >> 15);
    }
}

void Spu2Chip::RenderBlock(int n, int16_t *out) {
    // The blocks every voice needs for the run, decoded together.
    Spu2DecodeList lists[kSpu2Cores * kSpu2Voices];
    int count = 0;
    for (int c = 0; c < kSpu2Cores; c++) {
        for (int i = 0; i < kSpu2Voices; i++) {
            Spu2Voice &v = mCores[c].voices[i];
            if (!v.Active()) continue;
            Spu2VoiceRun &run = mRuns[c * kSpu2Voices + i];
            // The plan goes into the voice's slot in mRuns, where MixCore finds it, so planning
            // and decoding must both come before mixing.
            v.Plan(mRam, n, run);
            if (run.blocks) lists[count++] = {run.jobs, run.blocks};
        }
    }
    Spu2DecodeLists(lists, count);
    Spu2Taps core0, core1;
    // Core 0 goes first because core 1 takes its output for the same samples.
    MixCore(0, n, nullptr, nullptr, core0);
    MixCore(1, n, core0.outL, core0.outR, core1);
    for (int i = 0; i < n; i++) {
        out[2 * i] = (int16_t)core1.outL[i];
        out[2 * i + 1] = (int16_t)core1.outR[i];
    }
    // Captures wait until both cores are mixed, as either core's transfer records areas from both.
    for (Spu2Core &core : mCores) {
        Spu2Block &b = core.block;
        if (!b.running || b.kind != Spu2Block::kCapture) continue;
        const int32_t *areas[6] = {core1.dryL, core1.dryR, core0.outL, core0.outR, core1.fxL, core1.fxR};
        uint32_t rounds = b.size / 6144;
        for (int i = 0; i < n; i++) {
            uint64_t s = b.pos++;
            // With two rounds, sample 700 falls in round 1 at place 188, byte 6,144 + 376 = 6,520;
            // core 0's left output, the third area, goes 2,048 further, at 8,568.
            uint8_t *round = b.buf + ((s / 512) % rounds) * 6144 + (s % 512) * 2;
            for (int k = 0; k < 6; k++) Put16(round + k * 1024, Clamp16(areas[k][i]));
            if (!b.loop && b.pos >= rounds * 512) {
                b.running = false;
                break;
            }
        }
    }
}
