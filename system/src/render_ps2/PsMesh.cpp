// The PS2 mesh's face packet: built from the arrays and patches, copied with its mesh.
#include "render_ps2/PsMesh.h"
#include "os/Debug.h"
#include "platform/ee/Kernel.h"
#include "platform/gs/DmaMemory.h"
#include "platform/vu1/Vu1Code.h"
#include "render_ps2/PsRnd.h"
#include "render_ps2/PsVif.h"
#include "utl/Mem.h"
#include "utl/MakeString.h"
#include "utl/MemHandle.h"
#include "utl/MemPoison.h"
#include "utl/MemTrack.h"
#include "utl/PoolFixedSizeAlloc.h"
#include <cstring>
#include <new>
#include <vector>

namespace {

// The patch's vertex cache: mesh vertex indices by slot.
uint16_t gCachedVerts[256];

// The FLG bit of an UNPACK: the address counts from VU1's current double buffer base, so each
// patch lands in the buffer being filled.
const int kFlg = 0x8000;
enum { kStcycl = 0x01, kMscal = 0x14, kMscnt = 0x17, kV4_16 = 0x6d, kV4_32 = 0x6c, kV3_32 = 0x68, kV2_32 = 0x64 };
// DMA chain tags: `cnt` sends the quadwords that follow it, `ref` sends quadwords from the address
// in its second word. The low 16 bits hold the count.
const uint32_t kTagCnt = 1u << 28, kTagRef = 3u << 28;
// Vertices a `ref` run covers at most.
const int kRefRun = 64;

uint32_t FloatWord(float f) {
    uint32_t w;
    memcpy(&w, &f, 4);
    return w;
}

// Words into the packet block; nothing is written past it.
class Writer {
public:
    Writer(uint32_t *words, int capacity) : mWords(words), mCap(capacity) {}
    // The position advances even when the word is dropped, so Qwords still tells how large the
    // packet would have been.
    void Word(uint32_t w) {
        if (mPos < mCap) mWords[mPos] = w;
        else mOver = true;
        mPos++;
    }
    void Float(float f) { Word(FloatWord(f)); }
    void Align() {
        while (mPos % 4) Word(0);
    }
    // A whole quadword of zeros, filled in later; its index.
    int Reserve() {
        Align();
        int q = mPos / 4;
        for (int i = 0; i < 4; i++) Word(0);
        return q;
    }
    // Null for a quadword that does not fit whole, so callers filling in a reserved one have to
    // test the result.
    uint32_t *At(int qw) { return qw * 4 + 4 <= mCap ? mWords + qw * 4 : nullptr; }
    int Qwords() const { return (mPos + 3) / 4; }
    bool Over() const { return mOver; }

private:
    uint32_t *mWords;
    int mCap;
    int mPos = 0;
    bool mOver = false;
};

// The skin program for the mesh's bones: their count is one more than the last set of bones 1
// to 3.
int SkinProgram(const RndMesh::Bones *b) {
    // Without bone 0 the mesh is not skinned, whatever the others hold. With bones 0 and 2 set and
    // 1 empty the count is 3, giving kVu1Skin3.
    if (!b || !b->Bone(0)) return kVu1EmptySub;
    int count = 1;
    for (int i = 1; i < 4; i++)
        if (b->Bone(i)) count = i + 1;
    static const int kSkins[] = {kVu1Skin1, kVu1Skin2, kVu1Skin3, kVu1Skin4};
    return kSkins[count - 1];
}

bool Reachable(const void *p) { return DmaPhysical(p) != 0xFFFFFFFFu; }

// A block of the renderer's handle heap, or null without one.
MemHandle *AllocPacket(int bytes) {
    // The heap's number is kept once found; until then each call looks again, so a heap made later
    // is still picked up.
    static int sHeap = -1;
    if (sHeap < 0) sHeap = MemFindHeap("rnd");
    if (sHeap < 0) return nullptr;
    MemPushHeap(sHeap);
    MemHandle *h = MemAllocH(bytes, "mFacePacket");
    MemPopHeap();
    return h;
}

}

namespace {
// Scenes make meshes by the thousand: they come from a pool of their own size, in chunks from the
// pool hunks (a mesh is larger than the largest size class).
const int kMeshNodeBytes = (int)((sizeof(PsMesh) + 15) & ~(size_t)15);
static_assert(alignof(PsMesh) <= 16, "pool nodes are 16-byte aligned");

// Held through a pointer that is not deleted at exit, so meshes destroyed late, by static
// destructors, still have a pool to return to.
FixedSizeAlloc &MeshPool() {
    static FixedSizeAlloc *sPool = new FixedSizeAlloc(kMeshNodeBytes / 4, 20);
    return *sPool;
}
}

void *PsMesh::operator new(size_t bytes) {
    // A class derived from this one is another size: the objects' own allocation.
    if (bytes != sizeof(PsMesh)) return Orv::Object::operator new(bytes);
    void *mem = MeshPool().Alloc();
    if (!mem) throw std::bad_alloc();
    MemUnpoison(mem, bytes);
    MemTrackAlloc(kMeshNodeBytes, kMeshNodeBytes, "PsMesh", mem, true, 0);
    return mem;
}

void PsMesh::operator delete(void *mem, size_t bytes) {
    if (!mem) return;
    // This has to mirror the size test in operator new, so that a block goes back to the allocator
    // it came from. The destructor is virtual, so `bytes` is the size of the object's real class.
    if (bytes != sizeof(PsMesh)) return Orv::Object::operator delete(mem, bytes);
    MemTrackFree(mem);
    MeshPool().Free(mem);
}

int PsMesh::PoolMeshes() { return MeshPool().NumAllocs(); }

PsMesh::PsMesh() : mFacePacket(nullptr), mPacketSize(0), mLastPatchSize(0), mPatchCount(0), mRefsVerts(false) {
#ifdef ORV_DEBUG
    mFaceCount = mStripIndexCount = 0;
#endif
}

// The packet is handed to the renderer's SyncFree, not freed directly as an unfinished packet is
// in UpdateFacePacket.
PsMesh::~PsMesh() {
    ThePsRnd.SyncFree(mFacePacket);
    mFacePacket = nullptr;
}

void PsMesh::Init() { RegisterFactory(RndMesh::StaticClassName(), NewObject); }

// Only the mesh that owns the geometry builds a packet. Faces come before vertices because
// building reads both, and a mesh that is not mutable drops its arrays afterwards.
void PsMesh::Sync(int flags) {
    if (GeometryOwner() != this) return;
    RndMesh::Sync(flags);
    bool mutableVerts = (Mutable() & kSyncVerts) != 0;
    if (flags & kSyncFaces) {
        UpdateFacePacket();
#ifdef ORV_DEBUG
        mFaceCount = (uint16_t)mFaces.size();
#endif
        // A mutable mesh whose packet had to copy its vertices rebuilds it from its faces.
        bool keepFaces = (Mutable() & kSyncFaces) || (mutableVerts && !mRefsVerts);
        if (!keepFaces) {
            // Swapping with an empty temporary releases the storage, which clearing the vector
            // would not.
            FaceVector().swap(mFaces);
            PatchVector().swap(mPatches);
        }
    }
    if (flags & kSyncVerts) {
        // A packet that refers to the vertices needs only their new values written back from the
        // cache. One that holds copies is rebuilt, unless the faces step above has just done so.
        if (mutableVerts && mRefsVerts) {
            if (!mVerts.empty()) SyncDCache(mVerts.begin(), mVerts.end());
        } else if (mutableVerts) {
            if (!(flags & kSyncFaces)) UpdateFacePacket();
        } else {
            mVerts.resize(0);
        }
    }
}

// Builds the packet patch by patch: strip indices, a header, the vertices and the command that
// starts the VU1 program. The old packet goes first and mPacketSize is set only on success, so
// each failure leaves a null packet of size zero. Vertices are either copied in or, for a mutable
// mesh that DMA can reach, fetched through `ref` tags. Strips queued in sStriperResults are used
// up in patch order, and whatever remains is freed on every path so that it cannot reach another
// mesh.
void PsMesh::UpdateFacePacket() {
    ThePsRnd.SyncFree(mFacePacket);
    mFacePacket = nullptr;
    mPacketSize = 0;
    mPatchCount = 0;
    if (mFaces.empty() || mVerts.empty() || mPatches.empty()) {
        // Strips no packet takes would be drawn for the next mesh.
        FreeStriperResults();
        return;
    }
    int skin = SkinProgram(GetBones());
    mRefsVerts = (Mutable() & kSyncVerts) && Reachable(mVerts.begin()) && Reachable(mVerts.end() - 1);
    MemHandle *h = AllocPacket(kPacketBytes);
    if (!h) {
        TheDebug.Notify(MakeString("%s: no memory for the face packet", Name()));
        FreeStriperResults();
        return;
    }
    uint32_t *words = (uint32_t *)h->Lock();
    Writer w(words, kPacketBytes / 4);
    // In the `ref` form the packet is a DMA chain, and `tag` is the quadword of the `cnt` tag
    // still waiting for its length.
    int tag = mRefsVerts ? w.Reserve() : -1;
    Striper striper;
#ifdef ORV_DEBUG
    mStripIndexCount = 0;
#endif
    bool ok = true;
    int first = 0, nverts = mVerts.size();
    for (size_t p = 0; p < mPatches.size() && ok; p++) {
        int count = mPatches[p];
        if (first + count > (int)mFaces.size()) break;
        // The index UNPACK needs a count known only after stripping, so its quadword is reserved.
        // Its first three words stay zero, which the VIF reads as NOPs.
        int unpack = w.Reserve();
        STRIPERRESULT made, *r = &made;
        bool cached = !sStriperResults.empty();
        if (cached) r = &sStriperResults.front();
        else CreateStrip(first, count, striper, made, false);
        // The vertex cache, and each strip's indices as slot addresses; a strip's first two
        // after the patch's first strip are negated.
        int slots = 0;
        std::vector<int> indices;
        const uint16_t *runs = (const uint16_t *)r->runs;
        // The lengths are running ends, not sizes: 5 and 9 mean strips of five and four indices,
        // nine in all. The `while` in the loop also steps over empty strips.
        int total = r->stripCount ? (int)r->lengths[r->stripCount - 1] : 0;
        int strip = 0, negate = 0;
        for (int k = 0; k < total && ok; k++) {
            while (strip < (int)r->stripCount && k == (int)r->lengths[strip]) {
                strip++;
                negate = 2;
            }
            int v = runs[k];
            int slot = -1;
            for (int c = slots - 1; c >= 0; c--)
                if (gCachedVerts[c] == v) {
                    slot = c;
                    break;
                }
            if (slot < 0) {
                // A full cache or an index beyond the vertex array abandons the whole packet, not
                // just this patch.
                if (slots == 256 || v >= nverts) {
                    ok = false;
                    break;
                }
                gCachedVerts[slot = slots++] = (uint16_t)v;
            }
            // Quadword 0 is the header and each vertex takes four, so slot 0 is at 1 and slot 3 at
            // 13. As no address is 0, each one can carry a sign.
            int index = 4 * slot + 1;
            indices.push_back(negate ? -index : index);
            if (negate) negate--;
        }
        if (cached) {
            FreeStripBlock(sStriperResults.front());
            sStriperResults.pop_front();
        }
        while (indices.size() % 4) indices.push_back(0);
        int iq = (int)indices.size() / 4;
        // `end` is the patch's size in VU1 quadwords. 70 vertices and 100 indices make 281 + 25 =
        // 306 and fit; 75 and 120 make 301 + 30 = 331 and are refused.
        int end = 4 * slots + 1 + iq;
        if (!ok || end >= 331) {
            TheDebug.Notify(MakeString("Patch too large (faces:%d, strips:%d, verts:%d)", count, (int)indices.size(), slots));
            ok = false;
            break;
        }
        // The casts keep a negated address in two's complement: -5, slot 1 at the start of a later
        // strip, is stored as 0xFFFB.
        for (size_t k = 0; k < indices.size(); k += 2)
            w.Word((uint32_t)(uint16_t)indices[k] | (uint32_t)(uint16_t)indices[k + 1] << 16);
        w.Align();
        if (uint32_t *q = w.At(unpack)) q[3] = VifCode(kV4_16, iq, kFlg | (4 * slots + 1));
        w.Word(0), w.Word(0), w.Word(0), w.Word(VifCode(kV4_32, 1, kFlg));
        // The header: vertex count, address of the indices, end of the patch and skin program.
        w.Word((uint32_t)slots), w.Word((uint32_t)(4 * slots + 1)), w.Word((uint32_t)end), w.Word((uint32_t)skin);
        mLastPatchSize = (uint16_t)end;
#ifdef ORV_DEBUG
        mStripIndexCount += (uint16_t)indices.size();
#endif
        if (mRefsVerts) {
            for (int s0 = 0; s0 < slots; s0 += kRefRun) {
                int run = slots - s0 < kRefRun ? slots - s0 : kRefRun;
                // One UNPACK carries at most 256 quadwords, which is 64 vertices of four. A patch
                // of 80 needs two, for 64 and 16 vertices.
                w.Word(0), w.Word(0), w.Word(0), w.Word(VifCode(kV4_32, 4 * run, kFlg | (1 + 4 * s0)));
                // The open `cnt` ends here, since the vertices come from elsewhere by `ref`.
                // Another tag is reserved after the run for whatever is written next.
                if (uint32_t *t = w.At(tag)) t[0] = kTagCnt | (uint32_t)(w.Qwords() - tag - 1);
                for (int k = s0; k < s0 + run; k++) {
                    w.Word(kTagRef | 4);
                    w.Word(DmaPhysical(&mVerts[gCachedVerts[k]]));
                    w.Word(0), w.Word(0);
                }
                tag = w.Reserve();
            }
        } else {
            // A cycle of 4 with 2 written fills position and normal and skips two quadwords. The
            // later cycles of 4 with 1 put colour and texture coordinates in those gaps.
            w.Word(VifCode(kStcycl, 0, 4 | 2 << 8));
            w.Word(VifCode(kV3_32, 2 * slots, kFlg | 1));
            for (int k = 0; k < slots; k++) {
                const Vert &v = mVerts[gCachedVerts[k]];
                w.Float(v.pos.x), w.Float(v.pos.y), w.Float(v.pos.z);
                w.Float(v.norm.x), w.Float(v.norm.y), w.Float(v.norm.z);
            }
            w.Word(VifCode(kStcycl, 0, 4 | 1 << 8));
            w.Word(VifCode(kV4_32, slots, kFlg | 3));
            for (int k = 0; k < slots; k++) {
                const Vert &v = mVerts[gCachedVerts[k]];
                w.Float(v.color.r), w.Float(v.color.g), w.Float(v.color.b), w.Float(v.color.a);
            }
            w.Word(VifCode(kV2_32, slots, kFlg | 4));
            for (int k = 0; k < slots; k++) {
                const Vert &v = mVerts[gCachedVerts[k]];
                w.Float(v.tex.x), w.Float(v.tex.y);
            }
            // Back to contiguous writes; the next patch's indices and header would otherwise be
            // spread out.
            w.Word(VifCode(kStcycl, 0, 1 | 1 << 8));
            w.Align();
        }
        // The first patch starts the program at its entry; later ones resume it where it stopped.
        w.Word(p == 0 ? VifCode(kMscal, 0, kVu1Strip) : VifCode(kMscnt, 0, 0));
        w.Word(0), w.Word(0), w.Word(0);
        first += count;
        mPatchCount++;
    }
    // What is left belongs to no patch of this mesh.
    FreeStriperResults();
    if (ok && w.Over()) {
        TheDebug.Notify(MakeString("%s too large, face packet size %d", Name(), w.Qwords() * 16));
        ok = false;
    }
    if (ok && mRefsVerts) {
        // The last `cnt` covers the rest, up to and with the final start.
        int qw = w.Qwords() - 1;
        if (uint32_t *t = w.At(tag)) t[0] = kTagCnt | (uint32_t)(qw - tag);
    }
    if (!ok) {
        h->Unlock();
        MemFreeH(h);
        return;
    }
    mPacketSize = (uint16_t)w.Qwords();
    h->Unlock();
    MemTruncateH(h, mPacketSize * 16);
    // The address is asked for again after the truncation. The cache is then written back, because
    // DMA reads memory and not the processor's cache.
    void *data = h->Lock();
    SyncDCache(data, (char *)data + mPacketSize * 16);
    h->Unlock();
    mFacePacket = h;
}

// Redirects a copied packet's `ref` tags to this mesh's vertices, keeping each offset: with the
// source at 0x100000 and the copy at 0x180000, 0x100040 becomes 0x180040. Both arrays need the
// same vertices in the same order.
void PsMesh::FixVerts(const PsMesh *from, QWord *packet, int qwords) {
    if (!mRefsVerts || mVerts.empty() || !from || from->mVerts.empty()) return;
    uintptr_t lo = DmaPhysical(from->mVerts.begin()), hi = DmaPhysical(from->mVerts.end() - 1);
    uintptr_t to = DmaPhysical(mVerts.begin());
    for (int i = 0; i < qwords; i++) {
        uintptr_t a = packet[i].w[1];
        // Indices and headers are scanned too, so the address range is checked as well as the
        // tag's id.
        if ((packet[i].w[0] >> 28 & 7) == 3 && a >= lo && a <= hi) packet[i].w[1] = (uint32_t)(a - lo + to);
    }
}

void PsMesh::Copy(const Orv::Object *from, Orv::CopyType type) {
    RndMesh::Copy(from, type);
    const PsMesh *m = dynamic_cast<const PsMesh *>(from);
    if (!m || GeometryOwner() != this || !m->mFacePacket) return;
    ThePsRnd.SyncFree(mFacePacket);
    mFacePacket = nullptr;
    // A copy that could not point at its own vertices copies them.
    bool refs = m->mRefsVerts && !mVerts.empty() && Reachable(mVerts.begin()) && Reachable(mVerts.end() - 1);
    if (m->mRefsVerts && !refs) {
        UpdateFacePacket();
        return;
    }
    // The packet is copied, not rebuilt, since the source may have dropped its faces and vertices
    // after building it.
    MemHandle *h = AllocPacket(m->mPacketSize * 16);
    if (!h) return;
    QWord *dst = (QWord *)h->Lock();
    memcpy(dst, m->mFacePacket->Lock(), m->mPacketSize * 16);
    m->mFacePacket->Unlock();
    mPacketSize = m->mPacketSize;
    mLastPatchSize = m->mLastPatchSize;
    mPatchCount = m->mPatchCount;
    // This has to be set before FixVerts, which returns at once when it is false; the cache is
    // written back only after the addresses are final.
    mRefsVerts = m->mRefsVerts;
    FixVerts(m, dst, mPacketSize);
    SyncDCache(dst, dst + mPacketSize);
    h->Unlock();
    mFacePacket = h;
}

// The count leaves out the final start command and, in the `ref` form, the `cnt` tag that carries
// it. The handle still belongs to the geometry's owner, and without a packet the count is 0.
void PsMesh::GetMultiMeshPacket(MemHandle *&packet, int &qwords, int &patchSize) {
    PsMesh *owner = dynamic_cast<PsMesh *>(GeometryOwner());
    if (!owner) owner = this;
    packet = owner->mFacePacket;
    qwords = owner->mPacketSize ? owner->mPacketSize - (owner->mRefsVerts ? 2 : 1) : 0;
    patchSize = owner->mLastPatchSize;
}
