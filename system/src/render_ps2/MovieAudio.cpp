// The full-screen player's sound: the PCM into a ring on the main processor, 1 KB at a time into
// a ring in sound processor memory that the sound chip plays in a loop into core 0's input.
#include "audio/Synth.h"
#include "audio/SynthEE.h"
#include "os/Debug.h"
#include "platform/ee/Clock.h"
#include "platform/ee/Kernel.h"
#include "platform/sif/SifDma.h"
#include "platform/spu2/SdRemote.h"
#include "render_ps2/MoviePlayer_local.h"
#include "utl/MakeString.h"
#include "utl/Timer.h"
#include <algorithm>
#include <cstring>

namespace {

// Carries a movie's PCM from demultiplexed packets to the sound chip through two rings.
// Audio::Stream drops each packet's 4-byte header and copies the rest between audioDecBeginPut and
// audioDecEndPut, which divert the stream's first 40 bytes into the record's header.
// audioDecSendToIOP then moves whole kilobytes on to the second ring, and playback starts once
// that ring has been filled. AudioDec::state steers this: 0 gathers the header, 1 fills the second
// ring, 2 plays and 3 is paused.
const int kEeRing = 0xC000;
const int kIopRing = 0x6000;
const int kZeros = 0x800;
const int kKb = 1024;
const int kHeader = 40;
// The sound library's transfer modes.
const int kWriteFromLooping = 0x13;
const int kStop = 2;
const int kWrite = 0;

// A position in sound processor memory from the 24 bits the sound library answers.
int Offset24(unsigned int status, const uint8_t *base) { return (int)((status - (uintptr_t)base) & 0xFFFFFF); }

}

int audioDecCreate(AudioDec *rec, uint8_t *ring, int ringSize, uint8_t *iopRing, int iopSize, uint8_t *zeros,
                   uint8_t *iopZeros, int zeroSize) {
    memset(rec, 0, sizeof(*rec));
    rec->ring = ring;
    rec->ringSize = ringSize;
    rec->iopRing = iopRing;
    rec->iopSize = iopSize;
    rec->zeros = zeros;
    rec->iopZeros = iopZeros;
    rec->zeroSize = zeroSize;
    memset(zeros, 0, zeroSize);
    // Copied over once here, so that audioDecPause has silence at hand in sound processor memory
    // without another transfer.
    sendToIOP(iopZeros, zeros, zeroSize);
    changeMasterVolume(0x3FFF);
    return 1;
}

// Offers two spans to be filled in order; nothing is taken until audioDecEndPut. With put at 49000
// and 1000 bytes held in a ring of 49152, 48152 are free: 152 up to the end, then 48000 from the
// start.
void audioDecBeginPut(AudioDec *rec, uint8_t **p0, int *len0, uint8_t **p1, int *len1) {
    if (rec->state == 0) {
        *p0 = rec->header + rec->headerBytes;
        *len0 = kHeader - rec->headerBytes;
        *p1 = rec->ring;
        *len1 = rec->ringSize;
        return;
    }
    // The byte count, not a comparison of positions, tells a full ring from an empty one, so the
    // whole ring can be used.
    int free = rec->ringSize - rec->count;
    *p0 = rec->ring + rec->put;
    *len0 = std::min(free, rec->ringSize - rec->put);
    *p1 = rec->ring;
    *len1 = free - *len0;
}

// Takes the n bytes just written, which must fit the spans offered. In state 0 the header is
// served first: an opening 100 bytes leave 40 in the header and 60 in the ring, and the state
// becomes 1.
void audioDecEndPut(AudioDec *rec, int n) {
    if (rec->state == 0) {
        int h = std::min(n, kHeader - rec->headerBytes);
        rec->headerBytes += h;
        n -= h;
        if (rec->headerBytes == kHeader) rec->state = 1;
    }
    rec->put = (rec->put + n) % rec->ringSize;
    rec->count += n;
    rec->total += n;
}

bool audioDecIsPreset(const AudioDec *rec) { return rec->sent >= rec->iopSize; }

void audioDecStart(AudioDec *rec) { audioDecResume(rec); }

void audioDecResume(AudioDec *rec) {
    changeInputVolume(0x7FFF);
    // The loop covers whole kilobytes of the ring and starts at pausePos, which is 0 for a first
    // start.
    sceSdRemote(1, rSdBlockTrans, 0, kWriteFromLooping, (void *)rec->iopRing, (unsigned int)(rec->iopSize & ~(kKb - 1)),
                (void *)(rec->iopRing + rec->pausePos));
    rec->state = 2;
}

void audioDecPause(AudioDec *rec) {
    rec->state = 3;
    changeInputVolume(0);
    unsigned int at = (unsigned int)sceSdRemote(1, rSdBlockTrans, 0, kStop, (void *)nullptr, 0u, (void *)nullptr);
    // The stop call's answer is where playback stood; it is kept as an offset into the ring for
    // audioDecResume. The max keeps the divisor from being 0 for a ring under 1 KB.
    rec->pausePos = Offset24(at, rec->iopRing) % std::max(1, rec->iopSize & ~(kKb - 1));
    // Nothing stale sounds from the input area.
    sceSdRemote(1, rSdVoiceTrans, 0, kWrite, (void *)rec->iopZeros, 0x4000u, (unsigned int)rec->zeroSize);
}

void audioDecReset(AudioDec *rec) {
    // Pausing comes first because it sets state and pausePos itself; both are cleared after it.
    audioDecPause(rec);
    rec->pausePos = 0;
    rec->state = 0;
    rec->headerBytes = rec->put = rec->count = rec->total = rec->iopPos = rec->sent = 0;
}

// Finds the part of the sound processor's ring that has been played and may be overwritten, as up
// to two spans. Both lengths stay 0 when there is no room.
void iopGetArea(uint8_t **p0, int *len0, uint8_t **p1, int *len1, const AudioDec *rec, int playPos) {
    *p0 = *p1 = nullptr;
    *len0 = *len1 = 0;
    // Distance from the write position forward to the play position, wrapped to be non-negative.
    // Equal positions give 0 and count as a full ring.
    int ahead = ((playPos - rec->iopPos) % rec->iopSize + rec->iopSize) % rec->iopSize;
    if (ahead < kKb) return;
    // Writing stays at least 1 KB behind the play position. With iopPos 23552, playPos 3000 and a
    // ring of 24576, ahead is 4024 and room 2048: 1024 bytes at the end and 1024 at the start.
    int room = (ahead - kKb) & ~(kKb - 1);
    *p0 = rec->iopRing + rec->iopPos;
    *len0 = std::min(room, rec->iopSize - rec->iopPos);
    *p1 = rec->iopRing;
    *len1 = room - *len0;
}

int sendToIOP2area(uint8_t *p0, int len0, uint8_t *p1, int len1, uint8_t *s0, int m0, uint8_t *s1, int m1) {
    int total = std::min(len0 + len1, m0 + m1), done = 0;
    uint8_t *dst[2] = {p0, p1}, *src[2] = {s0, s1};
    int dlen[2] = {len0, len1}, slen[2] = {m0, m1};
    int d = 0, s = 0, doff = 0, soff = 0;
    // Each pass copies the longest run that crosses no span's end on either side, so the two sides
    // may be split at different places.
    while (done < total) {
        while (d < 2 && doff == dlen[d]) d++, doff = 0;
        while (s < 2 && soff == slen[s]) s++, soff = 0;
        if (d == 2 || s == 2) break;
        int n = std::min({dlen[d] - doff, slen[s] - soff, total - done});
        sendToIOP(dst[d] + doff, src[s] + soff, n);
        doff += n;
        soff += n;
        done += n;
    }
    return done;
}

int sendToIOP(uint8_t *iopAddr, uint8_t *eeAddr, int n) {
    if (n < 1) return 0;
    // The DMA reads main memory, not the data cache, so the PCM just written by the CPU must be
    // written back first.
    FlushCache(0);
    sceSifDmaData t = {(uintptr_t)eeAddr, (uintptr_t)iopAddr, (unsigned int)n, 0};
    unsigned int id = sceSifSetDma(&t, 1);
    if (!id) return 0;
    while (sceSifDmaStat(id) >= 0) ClockSpin();
    return n;
}

void changeMasterVolume(int v) {
    for (int core = 0; core < 2; core++) {
        // The core number goes into the parameter's lowest bit, so both cores are set.
        sceSdRemote(1, rSdSetParam, 0x0980 | core, v);
        sceSdRemote(1, rSdSetParam, 0x0A80 | core, v);
    }
}

void changeInputVolume(int v) {
    // The core bit stays 0 in both parameters: only core 0's input is changed.
    sceSdRemote(1, rSdSetParam, 0x0F80, v);
    sceSdRemote(1, rSdSetParam, 0x1080, v);
}

// Moves as many whole kilobytes as both rings allow and returns the bytes moved; 0 while the
// header is incomplete or the sound is paused.
int audioDecSendToIOP(AudioDec *rec) {
    uint8_t *p0 = nullptr, *p1 = nullptr;
    int len0 = 0, len1 = 0;
    if (rec->state == 0 || rec->state == 3) return 0;
    if (rec->state == 1) {
        // Before playback there is no play position to respect: the ring is filled once from its
        // start, and then len0 is 0 until audioDecStart changes the state.
        p0 = rec->iopRing + rec->sent % rec->iopSize;
        len0 = std::max(0, rec->iopSize - rec->sent);
    } else {
        unsigned int status = (unsigned int)sceSdRemote(1, rSdBlockTransStatus, 0, 0);
        iopGetArea(&p0, &len0, &p1, &len1, rec, Offset24(status, rec->iopRing));
    }
    int avail = rec->count & ~(kKb - 1);
    // The oldest unsent byte lies count bytes behind put; the added ringSize keeps the remainder
    // from being negative.
    int oldest = ((rec->put - rec->count) % rec->ringSize + rec->ringSize) % rec->ringSize;
    int m0 = std::min(avail, rec->ringSize - oldest), m1 = avail - m0;
    if (len0 + len1 < kKb || avail < kKb) return 0;
    int n = sendToIOP2area(p0, len0, p1, len1, rec->ring + oldest, m0, rec->ring, m1);
    rec->iopPos = (rec->iopPos + n) % rec->iopSize;
    rec->count -= n;
    rec->sent += n;
    return n;
}

Audio::Audio()
    : mUsable(false), mStarted(false), mHadSynth(TheSynth != nullptr), mMasterVolume(0), mFxChain(false),
      mFxVolume{0, 0}, mInputFx{false, false}, mHadInputFx(false) {
    // The destructor looks at these pointers whether or not the rings were obtained, so they must
    // start as null.
    memset(&mDec, 0, sizeof(mDec));
    if (TheSynth) {
        // The engine's settings are saved before they are changed, for the destructor to put back.
        mMasterVolume = TheSynth->GetMasterVolume();
        mFxChain = TheSynth->GetFXChain();
        TheSynth->SetFXChain(false);
        mHadInputFx = ThePs2Synth != nullptr;
        for (int core = 0; core < 2; core++) {
            mFxVolume[core] = TheSynth->GetFXVolume(core);
            TheSynth->SetFXVolume(core, -96);
            if (mHadInputFx) {
                mInputFx[core] = ThePs2Synth->GetInputFX(core);
                ThePs2Synth->SetInputFX(core, false);
            }
        }
        TheSynth->Poll();
        Timer::Sleep(5);
    }
    sceSdRemoteInit();
    if (!TheSynth) sceSdRemote(1, rSdInit, 0);
    uint8_t *ring = (uint8_t *)gMovieAlloc(kEeRing, 64);
    uint8_t *iopRing = (uint8_t *)sceSifAllocIopHeap(kIopRing);
    uint8_t *zeros = (uint8_t *)gMovieAlloc(kZeros, 64);
    uint8_t *iopZeros = (uint8_t *)sceSifAllocIopHeap(kZeros);
    if (ring && iopRing && zeros && iopZeros) {
        mUsable = audioDecCreate(&mDec, ring, kEeRing, iopRing, kIopRing, zeros, iopZeros, kZeros) != 0;
    } else {
        // Without its rings the movie plays silent.
        TheDebug.Notify("Movie: no memory for the sound's rings; the movie plays without sound");
        // Whatever was obtained is still recorded, so that the destructor releases it.
        mDec.ring = ring;
        mDec.iopRing = iopRing;
        mDec.zeros = zeros;
        mDec.iopZeros = iopZeros;
    }
}

Audio::~Audio() {
    // Playback must stop before the ring it loops over is given back.
    if (mUsable) audioDecReset(&mDec);
    gMovieFree(mDec.ring);
    if (mDec.iopRing) sceSifFreeIopHeap(mDec.iopRing);
    gMovieFree(mDec.zeros);
    if (mDec.iopZeros) sceSifFreeIopHeap(mDec.iopZeros);
    if (mHadSynth && TheSynth) {
        TheSynth->SetMasterVolume(mMasterVolume);
        TheSynth->SetFXChain(mFxChain);
        for (int core = 0; core < 2; core++) {
            TheSynth->SetFXVolume(core, mFxVolume[core]);
            if (mHadInputFx && ThePs2Synth) ThePs2Synth->SetInputFX(core, mInputFx[core]);
        }
    }
}

int Audio::Stream(unsigned char *data, int n) {
    if (!mUsable) return 1;
    // A packet shorter than its header carries nothing to copy.
    if (n < 4) {
        TheDebug.Notify(MakeString("Movie: a sound packet of %d bytes dropped (shorter than its 4-byte header)", n));
        return 1;
    }
    int m = n - 4;
    uint8_t *p0, *p1;
    int len0, len1;
    audioDecBeginPut(&mDec, &p0, &len0, &p1, &len1);
    if (len0 + len1 < m) {
        // A packet larger than the empty ring, plus what the header still lacks, could never fit,
        // so it is dropped; answering 0 would have it offered again without end.
        int most = mDec.ringSize + (mDec.state == 0 ? kHeader - mDec.headerBytes : 0);
        if (m > most) {
            TheDebug.Notify(MakeString("Movie: a sound packet of %d bytes dropped (the ring holds %d)", n, mDec.ringSize));
            return 1;
        }
        return 0;
    }
    int first = std::min(m, len0);
    memcpy(p0, data + 4, first);
    memcpy(p1, data + 4 + first, m - first);
    audioDecEndPut(&mDec, m);
    return 1;
}

void Audio::ProcessSound() {
    if (!mUsable) return;
    audioDecSendToIOP(&mDec);
    if (mStarted) return;
    // Playback waits for a full ring, 24576 bytes sent, so that the loop doesn't run into parts
    // not yet written.
    if (audioDecIsPreset(&mDec)) {
        audioDecStart(&mDec);
        mStarted = true;
    } else {
#ifdef ORV_DEBUG
        TheDebug << "Audio delayed, need to increase video buffer\n";
#endif
    }
}
