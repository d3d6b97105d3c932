#pragma once
#include "render/Mesh.h"
#include "render_ps2/DmaPacket.h"
#include <cstdint>

class MemHandle;

// The PS2 mesh, made under the generic name "Mesh". Its geometry becomes one face packet for
// VIF1 and VU1 whenever the faces change: per patch the strip indices, the patch header, the
// vertices in the order of the patch's vertex cache and the start of STRIP. A static mesh copies
// its vertices into the packet and then drops its arrays; a mesh with mutable vertices points
// `ref` tags at its live vertex array instead, so a change needs only a write-back from the data
// cache. A vertex array the DMA cannot reach (heaps off) is copied as a static one is, and then
// every vertex change rebuilds the packet. A patch or a packet too large for its limits is a
// notice, and the mesh has no packet.
class PsMesh : public RndMesh {
    ORV_NEWOBJECT(PsMesh)
public:
    // The face packet's limit.
    static const int kPacketBytes = 0x30000;

    PsMesh();
    virtual ~PsMesh();
    // From the meshes' own pool, and back to it.
    static void *operator new(size_t bytes);
    static void operator delete(void *mem, size_t bytes);
    // Meshes the pool holds now.
    static int PoolMeshes();
    void Sync(int flags) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    void UpdateFacePacket();
    // The matrices, then per material pass its state, the strip and fan GIF tags and the face
    // packet, into the frame packet.
    void DrawShowing(DrawType type) override;
    // Chains the face packet into the frame packet once (ChainBlock).
    void DrawFaces();
    // Chains `qwords` quadwords of a handle block's data into the frame packet: by one `ref`
    // tag between fresh tags, or copied piece by piece when it is a chain itself or the DMA
    // cannot reach it.
    static void ChainBlock(QWord *data, int qwords, bool chain);
    // A material pass: sets its state, adds its PRIM bits, and gives the next pass or null; the
    // mesh's material (PsMat::Select), or the default one without.
    static RndMat *(*sSelectPass)(RndMat *mat, unsigned long &prim);
    // Re-points the vertex `ref` tags of a packet copied from `from`.
    void FixVerts(const PsMesh *from, QWord *packet, int qwords);
    // The geometry owner's packet for the multimesh: what to send (the final start left out)
    // and the last patch's VU1 size.
    void GetMultiMeshPacket(MemHandle *&packet, int &qwords, int &patchSize);

    MemHandle *FacePacket() const { return mFacePacket; }
    int PacketQWords() const { return mPacketSize; }
    int LastPatchSize() const { return mLastPatchSize; }
    // The patches the face packet holds.
    int PatchCount() const { return mPatchCount; }
    // Whether the packet is a chain of `cnt` and `ref` tags over the live vertices.
    bool PacketRefsVerts() const { return mRefsVerts; }

    static void Init();

private:
    MemHandle *mFacePacket;
    uint16_t mPacketSize;
    uint16_t mLastPatchSize;
    uint16_t mPatchCount;
    bool mRefsVerts;
#ifdef ORV_DEBUG
public:
    uint16_t mFaceCount;
    uint16_t mStripIndexCount;
#endif
};
