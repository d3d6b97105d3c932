/*
 * Plays vertex animation by blending whole vectors of positions, UVs and colours into a mesh's
 * vertex array. SetFrame takes the pair of keys around the frame from each list that has any,
 * hands their vectors to the matching InterpVerts, then syncs the parts it wrote. The lists are
 * reached through Owner(), so several animations can play one set of keys, while the mesh written
 * is each animation's own. Load bounds each vertex count by the bytes left in the stream before
 * sizing a vector, and Copy either shares the source's keys or duplicates them.
 */
#include "render/MeshAnim.h"
#include "obj/ObjStream.h"
#include "os/Debug.h"
#include "render/Utl.h"
#include "utl/BinStreamOps.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cstring>

namespace {

// The text of the last notice, shared by every animated mesh: a mesh set every frame tells once.
char gLastNotice[256];

// Counts n checked against the bytes left at elemBytes each, a failure when they cannot fit.
int ReadVertCount(BinStream &s, int elemBytes) {
    int n = 0;
    s >> n;
    if (s.Fail() || n == 0) return 0;
    int limit = StreamReadLimit(s);
    // Dividing the limit keeps a huge count from overflowing, as n * elemBytes could. With 100
    // bytes left and 12 a position, 8 is accepted and 9 refused.
    if (n < 0 || n > limit / elemBytes) {
        DebugFail(MakeString("Bad vertex count %d in %s (%d bytes left)", n, s.Name(), limit));
        return 0;
    }
    return n;
}

template <class T> void ReadVertKeys(BinStream &s, Keys<std::vector<T>, std::vector<RndMesh::Vert> > &keys,
                                     int elemBytes) {
    // Each key takes its vector's count and its frame at least.
    int n = ReadKeyCount(s, 8);
    keys.resize(n);
    for (int i = 0; i < n; i++) {
        std::vector<T> &v = keys[i].value;
        v.resize(ReadVertCount(s, elemBytes));
        for (T &e : v) s >> e;
        s >> keys[i].frame;
        if (s.Fail()) {
            // The key being read is dropped along with the unread ones, so the list ends at the
            // last key whose values and frame were both read.
            keys.resize(i);
            return;
        }
    }
}

template <class V> int InterpCount(const V &a, const V &b, const RndMesh::VertVector &verts) {
    ORV_ASSERT(a.size() == b.size());
    // The smallest size wins even after a failed assertion, which keeps the callers' indexing in
    // bounds: vectors of 10 and 8 with 9 vertices give 8.
    return (int)std::min(std::min(a.size(), b.size()), (size_t)verts.size());
}

template <class V> bool CopyElem(V &v, int from, int to) {
    if (from < 0 || to < 0 || from >= (int)v.size() || to >= (int)v.size()) return false;
    v[to] = v[from];
    return true;
}

// A list without keys passes, so an animation that has only position keys can still copy a vertex.
// A key with an empty vector fails for every index.
template <class K> bool InRange(const K &keys, int from, int to) {
    for (const auto &k : keys) {
        int n = (int)k.value.size();
        if (from < 0 || to < 0 || from >= n || to >= n) return false;
    }
    return true;
}

// CopyElem's result is dropped here; CopyVert has already put every list through InRange, so no
// key is skipped while others change.
template <class K> void CopyInKeys(K &keys, int from, int to) {
    for (auto &k : keys) CopyElem(k.value, from, to);
}

} // namespace

void AnimatedMeshNotice(const char *text) {
    char now[sizeof(gLastNotice)];
    // The text is cut to the buffer's size before the comparison. Compared uncut, a text of 256
    // characters or more would never equal its stored form and would be told again on each call.
    strncpy(now, text, sizeof(now) - 1);
    now[sizeof(now) - 1] = 0;
    if (!strcmp(now, gLastNotice)) return;
    strcpy(gLastNotice, now);
    TheDebug.Notify(now);
}

bool AnimatedMeshMutable(RndMesh *mesh) {
    RndMesh *geom = mesh->GeometryOwner();
    ORV_ASSERT(geom);
    // The geometry owner's flags decide, since its arrays are the ones written. Any one bit of
    // kSyncVerts is enough.
    if (geom && (geom->Mutable() & RndMesh::kSyncVerts)) return true;
    AnimatedMeshNotice(MakeString("Mesh %s is animated but not mutable.\n", mesh->Name() ? mesh->Name() : ""));
    return false;
}

void InterpVerts(const std::vector<Vector3> &a, const std::vector<Vector3> &b, float r, RndMesh::VertVector &verts,
                 float blend) {
    // Nothing is rewritten at all when the animation has no weight.
    if (blend == 0) return;
    int n = InterpCount(a, b, verts);
    float s = 1 - r, keep = 1 - blend;
    for (int i = 0; i < n; i++) {
        // At r 0 or 1 the key's value is taken as it is, without rounding. Otherwise 2 and 6 at r
        // 0.25 give 3, and a blend of 0.5 over a held 10 then leaves 6.5.
        Vector3 v = r == 0 ? a[i] : r == 1 ? b[i] : b[i] * r + a[i] * s;
        Vector3 &pos = verts[i].pos;
        pos = blend == 1 ? v : v * blend + pos * keep;
    }
}

void InterpVerts(const std::vector<Vector2> &a, const std::vector<Vector2> &b, float r, RndMesh::VertVector &verts,
                 float blend) {
    int n = InterpCount(a, b, verts);
    for (int i = 0; i < n; i++) {
        Vector2 v = r == 0 ? a[i] : r == 1 ? b[i] : a[i] + (b[i] - a[i]) * r;
        Vector2 &tex = verts[i].tex;
        // There is no early exit for a blend of 0 here: the loop runs and adds the difference
        // times zero.
        tex = blend == 1 ? v : tex + (v - tex) * blend;
    }
}

void InterpVerts(const std::vector<Orv::Color> &a, const std::vector<Orv::Color> &b, float r,
                 RndMesh::VertVector &verts, float blend) {
    int n = InterpCount(a, b, verts);
    float s = 1 - r, keep = 1 - blend;
    for (int i = 0; i < n; i++) {
        Orv::Color v;
        if (r == 0) {
            v = a[i];
        } else if (r == 1) {
            v = b[i];
        } else {
            // Alpha is interpolated and blended like the other three channels.
            v.Set(b[i].r * r + a[i].r * s, b[i].g * r + a[i].g * s, b[i].b * r + a[i].b * s, b[i].a * r + a[i].a * s);
        }
        Orv::Color &c = verts[i].color;
        if (blend == 1) {
            c = v;
        } else {
            c.Set(v.r * blend + c.r * keep, v.g * blend + c.g * keep, v.b * blend + c.b * keep, v.a * blend + c.a * keep);
        }
    }
}

BinStream &operator>>(BinStream &s, RndMeshAnim::VertPointsKeys &keys) {
    // The bytes one element takes in the stream: three floats here, two for a UV and four for a
    // colour. They serve only to bound the vertex count.
    ReadVertKeys(s, keys, 12);
    return s;
}

BinStream &operator>>(BinStream &s, RndMeshAnim::VertTexKeys &keys) {
    ReadVertKeys(s, keys, 8);
    return s;
}

BinStream &operator>>(BinStream &s, RndMeshAnim::VertColorsKeys &keys) {
    ReadVertKeys(s, keys, 16);
    return s;
}

RndMeshAnim::RndMeshAnim() : mMesh(this), mKeysOwner(this, this) {}

Orv::Object *RndMeshAnim::AnimTarget() {
    RndMesh *mesh = mMesh;
    return mesh;
}

void RndMeshAnim::SetFrame(float frame, float blend) {
    // The frame is stored even when there is no mesh or it cannot be written.
    mFrame = frame;
    RndMesh *mesh = mMesh;
    if (!mesh || !AnimatedMeshMutable(mesh)) return;
    RndMeshAnim *o = Owner();
    RndMesh::VertVector &verts = mesh->Verts();
    // Gathers the parts really written, so that an animation without keys costs no sync and one
    // with only UV keys does not sync positions.
    int flags = 0;
    if (!o->mVertPointsKeys.empty()) {
        KeyPlace p = o->mVertPointsKeys.Place(frame);
        InterpVerts(o->mVertPointsKeys[p.prev].value, o->mVertPointsKeys[p.next].value, p.r, verts, blend);
        flags |= RndMesh::kSyncPos;
    }
    if (!o->mVertTexKeys.empty()) {
        KeyPlace p = o->mVertTexKeys.Place(frame);
        InterpVerts(o->mVertTexKeys[p.prev].value, o->mVertTexKeys[p.next].value, p.r, verts, blend);
        flags |= RndMesh::kSyncTex;
    }
    if (!o->mVertColorsKeys.empty()) {
        KeyPlace p = o->mVertColorsKeys.Place(frame);
        InterpVerts(o->mVertColorsKeys[p.prev].value, o->mVertColorsKeys[p.next].value, p.r, verts, blend);
        flags |= RndMesh::kSyncColor;
    }
    if (flags) mesh->Sync(flags);
}

float RndMeshAnim::EndFrame() {
    RndMeshAnim *o = Owner();
    // The longest list decides: lists ending at 30, 45 and 20 give 45.
    return std::max({o->mVertPointsKeys.LastFrame(), o->mVertTexKeys.LastFrame(), o->mVertColorsKeys.LastFrame()});
}

bool RndMeshAnim::CopyVert(int from, int to) {
    RndMeshAnim *o = Owner();
    // All three lists are checked before the first write, so a refusal cannot leave them half
    // changed. The edit reaches every animation that plays this owner's keys.
    if (!InRange(o->mVertPointsKeys, from, to) || !InRange(o->mVertTexKeys, from, to) ||
        !InRange(o->mVertColorsKeys, from, to)) {
        TheDebug.Notify(MakeString("%s: CopyVert %d to %d is outside the keys' vertices", PathName(this), from, to));
        return false;
    }
    CopyInKeys(o->mVertPointsKeys, from, to);
    CopyInKeys(o->mVertTexKeys, from, to);
    CopyInKeys(o->mVertColorsKeys, from, to);
    return true;
}

void RndMeshAnim::Replace(Orv::Object *from, Orv::Object *to) {
    if (from != mKeysOwner.Target()) return;
    RndMeshAnim *other = dynamic_cast<RndMeshAnim *>(to);
    // Takes the other animation's keys owner, not the animation itself, because Owner() follows a
    // single link. A replacement that is null or of another type makes this its own owner.
    SetKeysOwner(other ? other->KeysOwner() : nullptr);
}

DataNode RndMeshAnim::Handle(DataArray *msg, bool warn) {
    // The bases are asked without warning, so a message none of them knows is reported once, at
    // the end, as the caller's warn asks.
    DataNode r = RndAnimatable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndMeshAnim::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    return RndAnimatable::SyncProperty(path, val, op);
}

void RndMeshAnim::Save(BinStream &s) {
    s << MESHANIM_REV;
    Orv::Object::Save(s);
    RndAnimatable::Save(s);
    // Load reads these in the same order. The lists written are this object's own, even when it
    // plays another's.
    s << mMesh << mVertPointsKeys << mVertTexKeys << mVertColorsKeys << mKeysOwner;
}

void RndMeshAnim::Load(BinStream &s) {
    int rev;
    s >> rev;
    // Leaves before any member is read, so the animation keeps what it had.
    if (rev > MESHANIM_REV) {
        TheDebug.Notify(MakeString("Can't load new MeshAnim"));
        return;
    }
    if (rev >= 1) Orv::Object::Load(s);
    RndAnimatable::Load(s);
    s >> mMesh >> mVertPointsKeys >> mVertTexKeys >> mVertColorsKeys >> mKeysOwner;
    if (!mKeysOwner) mKeysOwner = this;
}

void RndMeshAnim::Copy(const Orv::Object *from, Orv::CopyType type) {
    const RndMeshAnim *a = dynamic_cast<const RndMeshAnim *>(from);
    ORV_ASSERT(a);
    if (!a) return;
    Orv::Object::Copy(from, type);
    RndAnimatable::Copy(from, type);
    mMesh = a->mMesh;
    const RndMeshAnim *owner = a->mKeysOwner ? a->mKeysOwner.Ptr() : a;
    // An instance always shares the source's keys. A merge shares them only if the source was
    // itself sharing; otherwise it goes on to take its own copy.
    if (type == Orv::kCopyInstance || (type == Orv::kCopyMerge && owner != a)) {
        SetKeysOwner(const_cast<RndMeshAnim *>(owner));
        return;
    }
    if (owner == this) return;
    mKeysOwner = this;
    // Copied from the owner, since the source's own lists are not the ones it plays when it
    // shares.
    mVertPointsKeys = owner->mVertPointsKeys;
    mVertTexKeys = owner->mVertTexKeys;
    mVertColorsKeys = owner->mVertColorsKeys;
}
