// Drawing a multi-mesh: the patch once a pass, then the instance transforms in batches to
// MMESH.
#include "render_ps2/PsMultiMesh.h"
#include "os/Debug.h"
#include "render/Cam.h"
#include "render_ps2/PsMat.h"
#include "render_ps2/PsMesh.h"
#include "render_ps2/PsRnd.h"
#include "render_ps2/PsVif.h"
#include "utl/MakeString.h"
#include "utl/MemHandle.h"
#include <algorithm>

// Draws one mesh at many transforms by sending VU1 the mesh's patch and then the transforms in
// batches. DrawShowing gets the patch packet from the mesh, and BatchLimit says how many
// transforms fit behind it. A pass sends its GIF tag, then the patch, then the batches, and the
// next pass starts again at the first instance with the material that Select returned.
void PsMultiMesh::Init() { RegisterFactory(RndMultiMesh::StaticClassName(), NewObject); }

// The cap of 254 keeps a batch's 4 * 63 + 1 = 253 quadwords within UNPACK's 8-bit count. A patch
// ending at 100 leaves 229 / 4 = 57 transforms; one ending at 322 leaves 7 / 4 = 1, which becomes
// 0.
int PsMultiMesh::BatchLimit(int patchSize) {
    int limit = std::min(329 - patchSize, 254) / 4;
    return limit > 1 ? limit : 0;
}

void PsMultiMesh::DrawShowing(DrawType type) {
    PsMesh *mesh = dynamic_cast<PsMesh *>((RndMesh *)mMesh);
    if (mInstances.empty() || !mesh) return;
    PsMesh *owner = dynamic_cast<PsMesh *>(mesh->GeometryOwner());
    if (!owner) owner = mesh;
    MemHandle *packet;
    int qwords, patchSize;
    mesh->GetMultiMeshPacket(packet, qwords, patchSize);
    if (!packet || qwords <= 0) return;
    // MMESH reads one patch header at the start of its buffer.
    if (owner->PatchCount() > 1) {
        RndMultiMesh::DrawShowing(type);
        return;
    }
    int limit = BatchLimit(patchSize);
    ORV_ASSERT_MSG(limit > 1, "maxXfms > 1");
    if (limit <= 1) return;
    bool refs = owner->PacketRefsVerts();
    RndCam *cam = RndCam::sCurrent;
    bool billboard = mesh->TransConstraint() == RndTransformable::kCopyCameraRotation && cam;
    RndMat *mat = mesh->Mat();
    if (!dynamic_cast<PsMat *>(mat)) mat = PsMat::sDefault;
    DmaPacket &p = ThePsRnd.Packet();
    int n = (int)mInstances.size();
    do {
        unsigned long prim = 4;
        PsMat *pm = dynamic_cast<PsMat *>(mat);
        RndMat *next = pm ? pm->Select(prim) : nullptr;
        if (!pm) prim |= PsMat::kPrimIIP;
        PsEndGif(4);
        uint32_t *w = PsNextWords();
        w[0] = w[1] = kVifNop;
        // FLUSHE waits for the running VU1 program to end, so the new strip tag cannot replace one
        // still in use.
        w[2] = kVifFlushe;
        w[3] = VifUnpack(kUnpackV4_32, 1, kVu1StripTag, false);
        p.Put(1ull << 15 | 1ull << 46 | (uint64_t)(prim & 0x7FF) << 47 | 3ull << 60, 0x412);
#ifdef ORV_DEBUG
        ThePsStats.mMultiMesh += n;
        ThePsStats.mTris += n * owner->mFaceCount;
        ThePsStats.mStripVerts += n * owner->mStripIndexCount;
#endif
        QWord *data = (QWord *)packet->Lock();
        if (refs && qwords > ThePsRnd.PacketQWords()) {
            packet->Unlock();
            // That draw is skipped; the frame goes on.
            TheDebug.Notify(MakeString("Mutable %s is too large (%d qwords, %d left)", Name(), qwords, ThePsRnd.PacketQWords()));
            return;
        }
        PsMesh::ChainBlock(data, qwords, refs);
        packet->Unlock();
        InstanceList::const_iterator it = mInstances.begin();
        int left = n;
        bool first = true;
        while (left > 0) {
            // Besides four quadwords a transform, a batch needs three: UNPACK, count and program
            // start. With 6 left, not even one transform fits.
            if ((ThePsRnd.PacketQWords() - 3) / 4 < 1) ThePsRnd.FlushPacket();
            int batch = std::min(std::min(limit, (ThePsRnd.PacketQWords() - 3) / 4), left);
            w = PsNextWords();
            w[0] = w[1] = w[2] = kVifNop;
            // Flag 0x8000 makes the address relative to the VU1 input buffer being filled, so the
            // count and transforms land at patchSize within it.
            w[3] = VifUnpack(kUnpackV4_32, 4 * batch + 1, patchSize, false) | 0x8000u;
            w = PsNextWords();
            w[0] = (uint32_t)batch;
            for (int i = 0; i < batch; i++, ++it) {
                if (billboard) {
                    Transform t = *it;
                    // Only the rotation comes from the camera; the instance keeps its position.
                    t.m = cam->WorldXfm().m;
                    PsPutXfm(t);
                } else {
                    PsPutXfm(*it);
                }
            }
            w = PsNextWords();
            // MSCAL starts MMESH for the first batch of a pass; MSCNT resumes it where it stopped
            // for the later ones.
            w[0] = first ? VifCode(0x14, 0, kVu1Mmesh) : VifCode(0x17, 0, 0);
            first = false;
            left -= batch;
            ThePsRnd.FlushPacket();
        }
        mat = next;
    } while (mat);
}
