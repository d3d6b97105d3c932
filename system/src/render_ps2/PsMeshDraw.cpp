// Drawing a PS2 mesh: its matrices and GIF tag templates into VU1 memory, then its face packet
// once per material pass.
#include "os/Debug.h"
#include "platform/gs/DmaMemory.h"
#include "platform/vu1/Vu1Code.h"
#include "render_ps2/PsMat.h"
#include "render_ps2/PsMesh.h"
#include "render_ps2/PsRnd.h"
#include "render_ps2/PsVif.h"
#include "utl/MemHandle.h"
#include <cstring>

namespace {

// The material's state, or the default material's; the next pass.
RndMat *SelectMaterial(RndMat *mat, unsigned long &prim) {
    PsMat *pm = dynamic_cast<PsMat *>(mat);
    if (!pm) pm = PsMat::sDefault;
    if (!pm) {
        prim |= PsMat::kPrimIIP;
        return nullptr;
    }
    return pm->Select(prim);
}

// NLOOP 0, EOP, PRE with the PRIM, PACKED, three registers ST, RGBAQ, XYZF2.
void PutTag(DmaPacket &p, int addr, unsigned long prim) {
    QWord &c = p.Next();
    c.w[3] = VifUnpack(kUnpackV4_32, 1, addr, false);
    p.Put(1ull << 15 | 1ull << 46 | (uint64_t)(prim & 0x7FF) << 47 | 3ull << 60, 0x412);
}

}

RndMat *(*PsMesh::sSelectPass)(RndMat *mat, unsigned long &prim) = SelectMaterial;

void PsMesh::DrawShowing(DrawType) {
#ifdef ORV_DEBUG
    ThePsStats.mMeshes++;
#endif
    PsMesh *owner = dynamic_cast<PsMesh *>(GeometryOwner());
    if (!owner || !owner->mFacePacket) return;
    DmaPacket &p = ThePsRnd.Packet();
    if (ThePsRnd.PacketQWords() < 32) ThePsRnd.FlushPacket();
    p.CloseGifTag(true, 0);
    Bones *b = GetBones();
    if (b) {
        ORV_ASSERT_MSG(b->Bone(0), "mPtr");
        Transform xfms[4];
        bool several = false;
        xfms[0].Reset();
        for (int i = 0; i < 4; i++) {
            RndTransformable *bone = b->Bone(i);
            if (i && bone) several = true;
            // An unset bone moves as bone 0.
            if (bone) Multiply(b->xfms[i], bone->WorldXfm(), xfms[i]);
            else xfms[i] = xfms[0];
        }
        QWord &c = p.Next();
        c.w[2] = kVifFlushe;
        c.w[3] = VifUnpack(kUnpackV4_32, 20, kVu1Bones, false);
        for (const Transform &t : xfms) PsPutXfm(t);
        Transform model;
        model.Reset();
        // One bone is the model matrix itself (SKIN1 leaves the vertices as they are).
        PsPutXfm(several ? model : xfms[0]);
    } else {
        QWord &c = p.Next();
        c.w[2] = kVifFlushe;
        c.w[3] = VifUnpack(kUnpackV4_32, 4, kVu1Model, false);
        PsPutXfm(WorldXfm());
    }
    RndMat *mat = Mat();
    do {
        unsigned long prim = 4;
        RndMat *next = sSelectPass(mat, prim);
        if (ThePsRnd.PacketQWords() < 8) ThePsRnd.FlushPacket();
        p.CloseGifTag(true, 0);
        PutTag(p, kVu1StripTag, prim);
        PutTag(p, kVu1FanTag, (prim & ~7ul) | 5);
        owner->DrawFaces();
        mat = next;
    } while (mat);
    if (!owner->mRefsVerts) ThePsRnd.FlushPacket();
}

void PsMesh::DrawFaces() {
#ifdef ORV_DEBUG
    ThePsStats.mTris += mFaceCount;
    ThePsStats.mStripVerts += mStripIndexCount;
#endif
    ChainBlock((QWord *)mFacePacket->Lock(), mPacketSize, mRefsVerts);
    mFacePacket->Unlock();
}

void PsMesh::ChainBlock(QWord *data, int qwords, bool chain) {
    DmaPacket &p = ThePsRnd.Packet();
    if (!chain && DmaPhysical(data) != 0xFFFFFFFFu) {
        p.CloseDmaTag(DmaPacket::CNT, nullptr, 0);
        p.OpenDmaTag();
        p.CloseDmaTag(DmaPacket::REF, data, qwords);
        p.OpenDmaTag();
        return;
    }
    // Copied into the frame packet piece by piece: a chain of its own after the frame's tag is
    // closed, or, where the DMA cannot reach the block, plain data under the frame's tag.
    int left = qwords;
    QWord *from = data;
    while (left > 0) {
        if (chain) p.CloseDmaTag(DmaPacket::CNT, nullptr, 0);
        int piece = left < ThePsRnd.PacketQWords() ? left : ThePsRnd.PacketQWords();
        if (piece > 0) {
            memcpy(p.Pos(), from, piece * 16);
            p.Skip(piece);
            from += piece;
            left -= piece;
        }
        ThePsRnd.FlushPacket();
    }
}
