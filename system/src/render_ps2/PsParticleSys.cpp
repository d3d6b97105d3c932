// Particles as PART sprites: straight from the live list each frame, or from a frozen packet.
#include "render_ps2/PsParticleSys.h"
#include "os/Debug.h"
#include "platform/ee/Kernel.h"
#include "platform/gs/GsRegs.h"
#include "render_ps2/PsMat.h"
#include "render_ps2/PsMesh.h"
#include "render_ps2/PsRnd.h"
#include "render_ps2/PsTex.h"
#include "render_ps2/PsVif.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include "utl/MemHandle.h"
#include <cstring>

namespace {

void Floats(QWord &q, float x, float y, float z, float w) {
    float f[4] = {x, y, z, w};
    memcpy(q.w, f, 16);
}

}

void PsParticleSys::Init() { RegisterFactory(RndParticleSys::StaticClassName(), NewObject); }

PsParticleSys::PsParticleSys() : mSpritePacket(nullptr), mSpritePacketSize(0) {}

PsParticleSys::~PsParticleSys() {
    // A frame's DMA may still read the packet, so the block goes to the deferred frees.
    ThePsRnd.SyncFree(mSpritePacket);
    mSpritePacket = nullptr;
}

void PsParticleSys::SetPreserveParticles(bool b) {
    // The base call comes first because UpdateSpritePacket reads the flag it sets.
    RndParticleSys::SetPreserveParticles(b);
    UpdateSpritePacket();
}

void PsParticleSys::Load(BinStream &s) {
    RndParticleSys::Load(s);
    UpdateSpritePacket();
}

int PsParticleSys::WriteBatch(QWord *out, int room, RndParticle *&p, bool first) {
    int n = 0;
    // Counts what fits before anything is written: three quadwords a batch and two a particle.
    // With room for 10, three particles take 9 and a fourth would need 11, so n is 3. A full batch
    // unpacks 2 * 127 + 1 = 255 quadwords, the most UNPACK's 8-bit count can state directly.
    for (RndParticle *q = p; q && n < kBatch && 3 + 2 * (n + 1) <= room; q = q->next) n++;
    if (!n) return 0;
    QWord *o = out;
    // Zero words are VIF NOPs; they push the UNPACK code into the last word so that its data
    // starts on the next quadword.
    o->d[0] = o->d[1] = 0;
    o->w[3] = VifUnpack(kUnpackV4_32, 2 * n + 1, 0, false) | 0x8000u;
    o++;
    o->d[0] = o->d[1] = 0;
    o->w[0] = (uint32_t)n;
    o++;
    for (int i = 0; i < n; i++, p = p->next) {
        Floats(*o++, p->col.r, p->col.g, p->col.b, p->col.a);
        Floats(*o++, p->pos.x, p->pos.y, p->pos.z, p->size * 0.5f);
    }
    o->d[0] = o->d[1] = 0;
    o->w[0] = first ? VifCode(0x14, 0, kVu1Part) : VifCode(0x17, 0, 0);
    o++;
    return (int)(o - out);
}

void PsParticleSys::UpdateSpritePacket() {
    ThePsRnd.SyncFree(mSpritePacket);
    mSpritePacket = nullptr;
    mSpritePacketSize = 0;
    // With no live particles or the flag off, the old packet is gone and drawing goes back to the
    // live list.
    if (!ActiveParticles() || !PreserveParticles()) return;
    int heap = MemFindHeap("rnd");
    if (heap < 0) return;
    MemPushHeap(heap);
    MemHandle *h = MemAllocH(kSpritePacketBytes, "mSpritePacket");
    MemPopHeap();
    if (!h) {
        TheDebug.Notify(MakeString("%s: no memory for the sprite packet", Name()));
        return;
    }
    QWord *data = (QWord *)h->Lock();
    const int room = kSpritePacketBytes / 16;
    int used = 0;
    bool first = true;
    RndParticle *p = ActiveParticles();
    while (p) {
        // The buffer holds 12288 quadwords: 47 full batches of 257 and one of 103 particles, 6072
        // particles in all. One more leaves p non-null after the loop.
        int n = WriteBatch(data + used, room - used, p, first);
        if (!n) break;
        used += n;
        first = false;
    }
    if (p) {
        // What does not fit is not frozen: the live particles stay as they are.
        int bytes = used * 16;
        // Adds two quadwords for each particle left over, without the batch overhead, so the
        // reported size is a lower bound.
        for (RndParticle *q = p; q; q = q->next) bytes += 32;
        h->Unlock();
        // No DMA has been given this block yet, so it can be freed at once.
        MemFreeH(h);
        TheDebug.Notify(MakeString("%s too large, sprite packet size %d", Name(), bytes));
        return;
    }
    mSpritePacketSize = used;
    h->Unlock();
    MemTruncateH(h, used * 16);
    // Locked again after the truncation instead of reusing the old address; the cache is then
    // written back, since the DMA reads memory and not the data cache.
    void *d = h->Lock();
    SyncDCache(d, (char *)d + used * 16);
    h->Unlock();
    mSpritePacket = h;
    // The pool goes last, when the packet holds a copy of each particle.
    SetPool(0, kBasicParticle, nullptr);
}

void PsParticleSys::DrawShowing(DrawType type) {
    if (!ActiveParticles() && !mSpritePacket) return;
    RndParticleSys::DrawShowing(type);
    PsEndGif(6);
    uint32_t *w = PsNextWords();
    w[0] = w[1] = kVifNop;
    w[2] = kVifFlushe;
    w[3] = VifUnpack(kUnpackV4_32, 4, kVu1Model, false);
    PsPutXfm(RelativeXfm());
    RndMat *mat = Mat();
    if (!dynamic_cast<PsMat *>(mat)) mat = PsMat::sDefault;
    do {
        unsigned long prim = 6;
        PsMat *pm = dynamic_cast<PsMat *>(mat);
        RndMat *next = pm ? pm->Select(prim) : nullptr;
        // Select may have turned fog on for this pass.
        prim &= ~(unsigned long)PsMat::kPrimFGE;
        if (pm && pm->Textured() && pm->TexFunc() == PsTex::HIGHLIGHT) {
            // HIGHLIGHT's added alpha would light every sprite's box: modulate instead.
            ThePsRnd.SetRegister(GS_DIMX, PsMat::kDimxA, 0);
            // The mask covers just the texture function field, so it becomes 0, MODULATE, and the
            // selected texture stays.
            ThePsRnd.SetRegister(GS_TEX0_1, 0, 3ull << 35);
            ThePsRnd.Packet().CloseGifTag(false, 0);
        }
        PsEndGif(4);
        w = PsNextWords();
        w[0] = w[1] = kVifNop;
        w[2] = kVifFlushe;
        w[3] = VifUnpack(kUnpackV4_32, 1, kVu1StripTag, false);
        // Six registers a sprite: ST, RGBAQ and XYZF2 for each of its two corners.
        ThePsRnd.Packet().Put(1ull << 15 | 1ull << 46 | (uint64_t)(prim & 0x7FF) << 47 | 6ull << 60, 0x412412);
        DrawSprites();
        mat = next;
    } while (mat);
}

void PsParticleSys::DrawSprites() {
    if (mSpritePacket) {
        PsMesh::ChainBlock((QWord *)mSpritePacket->Lock(), mSpritePacketSize, false);
        mSpritePacket->Unlock();
        return;
    }
    DmaPacket &p = ThePsRnd.Packet();
    RndParticle *part = ActiveParticles();
    bool first = true;
    while (part) {
        int k = 0;
        for (RndParticle *q = part; q && k < kBatch; q = q->next) k++;
        // Each batch whole in one half of the packet.
        if (ThePsRnd.PacketQWords() < 3 + 2 * k) ThePsRnd.FlushPacket();
        RndParticle *from = part;
        int n = WriteBatch(p.Pos(), ThePsRnd.PacketQWords(), part, first);
        p.Skip(n);
#ifdef ORV_DEBUG
        for (RndParticle *q = from; q != part; q = q->next) ThePsStats.mSprites++;
#endif
        (void)from;
        first = false;
        ThePsRnd.FlushPacket();
    }
}
