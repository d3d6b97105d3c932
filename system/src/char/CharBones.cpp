/*
 * Keeps a sorted list of named channels with the byte layout of one sample, and blends one such
 * sample into another by channel name. A name's suffix picks its type; mCounts holds where each
 * type starts in mBones and mOffsets where it starts in the sample, with an extra entry for the
 * end. Adding names updates both, then ReallocateInternal lets a subclass supply memory, which
 * SetPointers turns into mStart. The blend methods walk source and target together through Pair
 * and write plain floats, so they return at once on a compressed or unattached target.
 */
#include "char/CharBones.h"
#include "math/Quat.h"
#include "math/Vec.h"
#include "obj/Data.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include <cmath>
#include <cstring>

namespace {

const char *const kSuffixes[CharBones::TYPE_END] = {"pos", "scale", "quat", "rotx", "roty", "rotz", "drotx", "droty", "drotz"};
const int kNameSize = 256;

// Steps on from the X type by letter, which relies on the X, Y and Z types being consecutive in
// the enum: 'y' with TYPE_DROTX gives TYPE_DROTY.
CharBones::Type Axis(char c, CharBones::Type x) {
    if (c == 'x') return x;
    if (c == 'y') return (CharBones::Type)(x + 1);
    if (c == 'z') return (CharBones::Type)(x + 2);
    return CharBones::TYPE_END;
}

float DecodeQuat(short q) { return (float)q * CharBones::kQuatUnit; }
float DecodeAngle(short a) { return (float)a * CharBones::kAngleUnit; }

// The source's quaternion at p, decoded when its block is compressed.
Orv::Quat ReadQuat(const char *p, bool compressed) {
    if (!compressed) {
        Orv::Quat q;
        memcpy(&q, p, sizeof(q));
        return q;
    }
    short s[4];
    memcpy(s, p, sizeof(s));
    return Orv::Quat(DecodeQuat(s[0]), DecodeQuat(s[1]), DecodeQuat(s[2]), DecodeQuat(s[3]));
}

float ReadAngle(const char *p, bool compressed) {
    if (!compressed) return *(const float *)p;
    short s;
    memcpy(&s, p, sizeof(s));
    return DecodeAngle(s);
}

// Pairs each source channel of type t with the target's of the same name: both lists are sorted
// alike, so the target position only moves forward; a name the target lacks is skipped and the
// position stays where it was.
template <class F> void Pair(const CharBones &src, CharBones &dst, int t, F f) {
    int i = src.Count(t), iEnd = src.Count(t + 1);
    if (i == iEnd) return;
    int j = dst.Count(t), jEnd = dst.Count(t + 1);
    // The strides may differ: a compressed quaternion takes 8 bytes in the source and 16 in the
    // target.
    int ss = src.TypeSize(t), ds = dst.TypeSize(t);
    // ScaleDown reads no source values: its source may have no sample attached.
    const char *sp = src.Start(t);
    char *dp = dst.Start(t);
    const std::vector<Symbol> &sb = src.Bones(), &db = dst.Bones();
    for (int first = i; i < iEnd; i++) {
        Symbol name = sb[i];
        int k = j;
        while (k < jEnd && db[k] != name) k++;
        if (k == jEnd) continue;
        f(sp ? sp + (i - first) * ss : nullptr, dp + (k - dst.Count(t)) * ds);
        // With source a, c, d and target a, b, d: a matches at 0 and moves j to 1, c runs to the
        // end and leaves j at 1, then d is found at 2.
        j = k + 1;
    }
}

}

CharBones::CharBones() : mCompression(0), mTotalSize(0) {
    for (int t = 0; t <= TYPE_END; t++) {
        mCounts[t] = 0;
        mOffsets[t] = 0;
        mStart[t] = nullptr;
    }
}

CharBones::Type CharBones::FindType(const char *name) {
    if (!name) return TYPE_END;
    // A dot with no known suffix after it is passed over, so "a.b.rotz" still gives TYPE_ROTZ from
    // its second dot. Position, scale and quaternion are told by one letter; the p[2] and p[3]
    // tests keep p[4] from being read past the terminator.
    for (const char *p = strchr(name, '.'); p; p = strchr(p + 1, '.')) {
        switch (p[1]) {
        case 'p':
            return TYPE_POS;
        case 's':
            return TYPE_SCALE;
        case 'q':
            return TYPE_QUAT;
        case 'r':
            if (p[2] && p[3]) {
                Type t = Axis(p[4], TYPE_ROTX);
                if (t != TYPE_END) return t;
            }
            break;
        case 'd':
            if (p[2] && p[3] && p[4]) {
                Type t = Axis(p[5], TYPE_DROTX);
                if (t != TYPE_END) return t;
            }
            break;
        default:
            break;
        }
    }
    return TYPE_END;
}

CharBones::Type CharBones::TypeOf(Symbol name) {
    Type t = FindType(name.Str());
    if (t == TYPE_END) ORV_FAIL("Unknown bone suffix in %s", name.Str());
    return t;
}

const char *CharBones::SuffixOf(Type t) {
    ORV_ASSERT_MSG(t < TYPE_END, "t < TYPE_END");
    if (t < 0 || t >= TYPE_END) return "";
    return kSuffixes[t];
}

Symbol CharBones::ChannelName(const char *name, Type t) {
    ORV_ASSERT_MSG(t < TYPE_END, "t < TYPE_END");
    if (!name || t < 0 || t >= TYPE_END) return Symbol();
    // Cuts at the first dot: "bone_head.pos" with TYPE_QUAT becomes "bone_head.quat". A name with
    // no dot is used whole.
    const char *dot = strchr(name, '.');
    size_t base = dot ? (size_t)(dot - name) : strlen(name);
    const char *suffix = kSuffixes[t];
    // The bone, the dot, the suffix and the terminator.
    if (base + 1 + strlen(suffix) + 1 > (size_t)kNameSize) return Symbol();
    char buf[kNameSize];
    memcpy(buf, name, base);
    buf[base] = '.';
    strcpy(buf + base + 1, suffix);
    return Symbol(buf);
}

// Rounds to the nearest step by adding a half and taking the floor. 1.0 gives 32767.5, which is
// clamped to 32767; -1.0 gives -32766.5, whose floor is -32767. The negated test also catches not
// a number, which is stored as 0.
short CharBones::EncodeQuat(float v) {
    float f = v / kQuatUnit + 0.5f;
    if (!(f >= -32767.0f)) f = std::isnan(f) ? 0 : -32767.0f;
    if (f > 32767.0f) f = 32767.0f;
    return (short)std::floor(f);
}

short CharBones::EncodeAngle(float v) {
    float f = v / kAngleUnit + 0.5f;
    ORV_ASSERT_MSG(f < 32768 && f > -32767, "f < 32768 && f > -32767");
    // Out of range only through a fault upstream: the nearest value that converts.
    if (std::isnan(f)) f = 0;
    if (f > 32767.0f) f = 32767.0f;
    if (f < -32766.0f) f = -32766.0f;
    return (short)std::floor(f);
}

// Keeps each type's names in strcmp order without duplicates, which Pair needs to match two lists
// in one forward pass. mStart is not updated here, so the caller must follow with
// ReallocateInternal, as AddBones does.
void CharBones::AddBoneInternal(Symbol name) {
    Type t = TypeOf(name);
    if (t == TYPE_END) return;
    int i = mCounts[t];
    for (; i < mCounts[t + 1]; i++) {
        if (mBones[i] == name) return;
        if (strcmp(mBones[i].Str(), name.Str()) >= 0) break;
    }
    mBones.insert(mBones.begin() + i, name);
    int size = TypeSize(t);
    for (int u = t + 1; u <= TYPE_END; u++) {
        mCounts[u]++;
        mOffsets[u] += size;
    }
    // One position, one uncompressed quaternion and one angle take 16 + 16 + 4 = 36 bytes, rounded
    // up to 48, so samples laid end to end keep a 16-byte alignment.
    mTotalSize = (mOffsets[TYPE_END] + 15) & ~15;
}

void CharBones::AddBones(const std::vector<Symbol> &names) {
    for (Symbol s : names) AddBoneInternal(s);
    ReallocateInternal();
}

void CharBones::AddBones(const std::list<Symbol> &names) {
    for (Symbol s : names) AddBoneInternal(s);
    ReallocateInternal();
}

void CharBones::ClearBones() {
    mBones.clear();
    for (int t = 0; t <= TYPE_END; t++) {
        mCounts[t] = 0;
        mOffsets[t] = 0;
    }
    mTotalSize = 0;
    mCompression = 0;
    ReallocateInternal();
}

void CharBones::ListBones(std::list<Symbol> &out) const {
    for (Symbol s : mBones) out.push_back(s);
}

DataArray *CharBones::ListChannels(Type start, Type end) const {
    ORV_ASSERT_MSG(end >= start, "end >= start");
    if (start < 0) start = TYPE_POS;
    if (end >= TYPE_END) end = TYPE_DROTZ;
    int first = mCounts[start], last = end >= start ? mCounts[end + 1] : first;
    // Entry 0 is an empty symbol and the channels follow from entry 1, so an empty range still
    // gives an array of one. The caller takes over the new array.
    DataArray *a = new DataArray(last - first + 1);
    a->Node(0) = DataNode(Symbol());
    for (int i = first; i < last; i++) a->Node(i - first + 1) = DataNode(mBones[i]);
    return a;
}

void CharBones::Zero() {
    if (mStart[0]) memset(mStart[0], 0, mTotalSize);
}

void CharBones::SetPointers(char *mem) {
    for (int t = 0; t <= TYPE_END; t++) mStart[t] = mem ? mem + mOffsets[t] : nullptr;
}

int CharBones::FindIndex(Symbol name) const {
    Type t = TypeOf(name);
    if (t == TYPE_END) return -1;
    for (int i = mCounts[t]; i < mCounts[t + 1]; i++) {
        if (mBones[i] == name) return i;
    }
    return -1;
}

int CharBones::FindOffset(Symbol name) const {
    int i = FindIndex(name);
    if (i < 0) return -1;
    Type t = FindType(name.Str());
    return mOffsets[t] + (i - mCounts[t]) * TypeSize(t);
}

void *CharBones::FindPtr(Symbol name) const {
    int off = FindOffset(name);
    if (off < 0 || !mStart[0]) return nullptr;
    return mStart[0] + off;
}

// Works from mCounts and mCompression, so both must be current. mStart keeps the old offsets until
// SetPointers runs again.
void CharBones::RecomputeSizes() {
    mOffsets[0] = 0;
    for (int t = 0; t < TYPE_END; t++) mOffsets[t + 1] = mOffsets[t] + (mCounts[t + 1] - mCounts[t]) * TypeSize(t);
    mTotalSize = (mOffsets[TYPE_END] + 15) & ~15;
}

void CharBones::RebuildCounts() {
    for (int t = 0; t <= TYPE_END; t++) mCounts[t] = 0;
    for (Symbol s : mBones) {
        Type t = FindType(s.Str());
        if (t != TYPE_END) mCounts[t + 1]++;
    }
    // Turns the counts per type into running starts: two positions and one quaternion give 0, 2,
    // 2, 3, and then 3 up to the end.
    for (int t = 1; t <= TYPE_END; t++) mCounts[t] += mCounts[t - 1];
}

void CharBones::SetCompression(int c) {
    if (c == mCompression) return;
    mCompression = c;
    RecomputeSizes();
}

void CharBones::ScaleDown(CharBones &target, float weight) const {
    if (target.mCompression || !target.mStart[0]) return;
    // Zero is assigned, not multiplied in, because infinity or not a number times zero would stay
    // not a number.
    bool zero = weight == 0.0f;
    auto vec = [&](const char *, char *d) {
        Vector3 &v = *(Vector3 *)d;
        if (zero) {
            v.Set(0, 0, 0);
            v.pad = 1.0f;
        } else {
            v *= weight;
        }
    };
    Pair(*this, target, TYPE_POS, vec);
    Pair(*this, target, TYPE_SCALE, vec);
    Pair(*this, target, TYPE_QUAT, [&](const char *, char *d) {
        float *q = (float *)d;
        for (int k = 0; k < 4; k++) q[k] = zero ? 0.0f : q[k] * weight;
    });
    for (int t = TYPE_ROTX; t < TYPE_END; t++) {
        Pair(*this, target, t, [&](const char *, char *d) { *(float *)d = zero ? 0.0f : *(float *)d * weight; });
    }
}

void CharBones::ScaleAdd(CharBones &target, float weight) const {
    if (target.mCompression || !target.mStart[0] || !mStart[0]) return;
    bool packed = mCompression != 0;
    auto vec = [&](const char *s, char *d) {
        const Vector3 &a = *(const Vector3 *)s;
        Vector3 &v = *(Vector3 *)d;
        v.x += a.x * weight;
        v.y += a.y * weight;
        v.z += a.z * weight;
    };
    Pair(*this, target, TYPE_POS, vec);
    Pair(*this, target, TYPE_SCALE, vec);
    // With a negative weight x, y and z keep their sign and w flips, which is the inverse
    // rotation: weight -1 turns (x, y, z, w) into (x, y, z, -w).
    float mag = std::fabs(weight);
    Pair(*this, target, TYPE_QUAT, [&](const char *s, char *d) {
        Orv::Quat q = ReadQuat(s, packed);
        Orv::Quat w(q.x * mag, q.y * mag, q.z * mag, q.w * weight);
        Orv::Quat &t = *(Orv::Quat *)d;
        // A quaternion and its negative are the same rotation, so a term on the opposite side is
        // subtracted to keep the two from cancelling. The sum is not unit length;
        // CharBonesMeshes::PoseMeshes normalizes it.
        if (Dot(w, t) < 0) {
            t.Set(t.x - w.x, t.y - w.y, t.z - w.z, t.w - w.w);
        } else {
            t.Set(t.x + w.x, t.y + w.y, t.z + w.z, t.w + w.w);
        }
    });
    for (int t = TYPE_ROTX; t < TYPE_END; t++) {
        Pair(*this, target, t, [&](const char *s, char *d) { *(float *)d += ReadAngle(s, packed) * weight; });
    }
}

// Applies the source at full weight: positions and angles add, quaternions multiply with the
// source on the left, and scales are left alone.
void CharBones::Rotate(CharBones &target) const {
    if (target.mCompression || !target.mStart[0] || !mStart[0]) return;
    bool packed = mCompression != 0;
    Pair(*this, target, TYPE_POS, [&](const char *s, char *d) {
        const Vector3 &a = *(const Vector3 *)s;
        Vector3 &v = *(Vector3 *)d;
        v.x += a.x;
        v.y += a.y;
        v.z += a.z;
    });
    Pair(*this, target, TYPE_QUAT, [&](const char *s, char *d) {
        Orv::Quat a = ReadQuat(s, packed);
        Orv::Quat &t = *(Orv::Quat *)d;
        Orv::Quat r(a.w * t.x + a.x * t.w + a.y * t.z - a.z * t.y, a.w * t.y + a.y * t.w + a.z * t.x - a.x * t.z,
                    a.w * t.z + a.z * t.w + a.x * t.y - a.y * t.x, a.w * t.w - a.x * t.x - a.y * t.y - a.z * t.z);
        t = r;
    });
    for (int t = TYPE_ROTX; t < TYPE_END; t++) {
        Pair(*this, target, t, [&](const char *s, char *d) { *(float *)d += ReadAngle(s, packed); });
    }
}

CharBonesAlloc::~CharBonesAlloc() { MemFree(mMem); }

// Values are not carried over to the new block, and with no channels the pointers become null,
// which FindPtr and the blend methods test for.
void CharBonesAlloc::ReallocateInternal() {
    MemFree(mMem);
    mMem = mTotalSize > 0 ? (char *)MemAlloc(mTotalSize, "CharBones", 16) : nullptr;
    SetPointers(mMem);
}
