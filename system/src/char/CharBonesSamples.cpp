/*
 * Holds a run of pose samples, laid end to end in memory supplied from outside, and evaluates,
 * blends, loads and saves them. Set or LoadHeader fixes the channels, layout and sample count,
 * Allocate then attaches the memory, and after that LoadData can fill it. Blending turns a
 * position from 0 to 1 into a sample index and a fraction with FracToSample, points mStart at the
 * sample and calls the CharBones blend methods. Two file-wide variables are shared by all sets:
 * the version LoadHeader reads by and the set being previewed.
 */
#include "char/CharBonesSamples.h"
#include "math/Mtx.h"
#include "math/Rot.h"
#include "obj/Data.h"
#include "obj/PropSyncMath.h"
#include "obj/PropSync_p.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/MakeString.h"
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// SetVer has to run before LoadHeader when the record to be read has a different version from the
// last one set.
int gVer = 10;
CharBonesSamples *gSet = nullptr;

const float kPi = 3.1415927f;
const float kTwoPi = 6.2831855f;
const float kDegrees = 57.2957763671875f;

// Brings an angle into the range from -pi to pi. std::fmod keeps the sign of its input, hence the
// two cases: 4.0 gives 0.858 - pi = -2.283, and -4.0 gives -0.858 + pi = 2.283.
float Wrap(float d) {
    float t = std::fmod(d + kPi, kTwoPi);
    return t < 0 ? t + kPi : t - kPi;
}

float Angle(const char *p, bool packed) {
    if (!packed) return *(const float *)p;
    short s;
    memcpy(&s, p, 2);
    return (float)s * CharBones::kAngleUnit;
}

Orv::Quat Quat(const char *p, bool packed) {
    Orv::Quat q;
    if (!packed) {
        memcpy(&q, p, sizeof(q));
        return q;
    }
    short s[4];
    memcpy(s, p, sizeof(s));
    q.Set(s[0] * CharBones::kQuatUnit, s[1] * CharBones::kQuatUnit, s[2] * CharBones::kQuatUnit,
          s[3] * CharBones::kQuatUnit);
    return q;
}

void PutQuat(char *p, const Orv::Quat &q, bool packed) {
    if (!packed) {
        memcpy(p, &q, sizeof(q));
        return;
    }
    short s[4] = {CharBones::EncodeQuat(q.x), CharBones::EncodeQuat(q.y), CharBones::EncodeQuat(q.z),
                  CharBones::EncodeQuat(q.w)};
    memcpy(p, s, sizeof(s));
}

void PutAngle(char *p, float a, bool packed) {
    if (!packed) {
        memcpy(p, &a, sizeof(a));
        return;
    }
    short s = CharBones::EncodeAngle(a);
    memcpy(p, &s, 2);
}

// Bytes of one sample in the record.
int StoredSampleSize(const CharBones &b) {
    int size = 0;
    for (int t = 0; t < CharBones::TYPE_END; t++) {
        // Positions and scales are stored as three floats but take four in memory, and the record
        // has no padding. One position, one packed quaternion and one packed angle make 12 + 8 + 2
        // = 22 bytes stored, against 32 in memory.
        int per = t <= CharBones::TYPE_SCALE ? 12 : b.TypeSize(t);
        size += (b.Count(t + 1) - b.Count(t)) * per;
    }
    return size;
}

}

// The order matters: ClearBones resets the compression and AddBones sizes the offsets by it, so
// SetCompression has to sit between them. The old memory is let go without being freed, since it
// belongs to whoever attached it.
void CharBonesSamples::Set(const std::vector<Symbol> &bones, int samples, bool compressed) {
    mRawData = nullptr;
    mCapacity = 0;
    ClearBones();
    SetCompression(compressed ? 1 : 0);
    mNumSamples = samples < 0 ? 0 : samples;
    AddBones(bones);
}

// Takes over the layout and the sample count but no values; memory still has to be attached with
// Allocate.
void CharBonesSamples::Set(const CharBonesSamples &other) { Set(other.mBones, other.mNumSamples, other.mCompression != 0); }

// Returns the first byte past the block, so several sets can be placed one after another in one
// buffer. mCapacity keeps the number of samples attached, which later limits num_samples. Null
// detaches the set.
char *CharBonesSamples::Allocate(char *mem) {
    mRawData = mem;
    mCapacity = mem ? mNumSamples : 0;
    SetPointers(mem);
    return mem ? mem + AllocateSize() : nullptr;
}

// On return frac holds the share of the next sample. With five samples, 0.65 lands at 2.6:
// interpolating gives sample 2 and 0.6, otherwise it rounds to sample 3 and 0. The last sample
// comes with 0, so ScaleAddFrac does not ask for one past the end. An empty set also gives index
// 0, so callers must check for that themselves.
int CharBonesSamples::FracToSample(float *frac) const {
    if (mNumSamples < 2) {
        *frac = 0;
        return 0;
    }
    float f = *frac;
    // Not a number counts as the start.
    if (!(f >= 0)) f = 0;
    if (f > 1) f = 1;
    f *= (float)(mNumSamples - 1);
    // Compared as floats first: near two billion samples the product rounds past the
    // largest int, and converting that is undefined.
    const float last = (float)(mNumSamples - 1);
    if (mInterp) {
        if (f >= last) {
            *frac = 0;
            return mNumSamples - 1;
        }
        int i = (int)f;
        if (i >= mNumSamples - 1) {
            *frac = 0;
            return mNumSamples - 1;
        }
        *frac = f - (float)i;
        ORV_ASSERT_MSG(*frac >= 0, "*frac >= 0");
        if (!(*frac >= 0)) *frac = 0;
        return i;
    }
    if (f + 0.5f >= last) {
        *frac = 0;
        return mNumSamples - 1;
    }
    int i = (int)(f + 0.5f);
    if (i > mNumSamples - 1) i = mNumSamples - 1;
    *frac = 0;
    return i;
}

// Writes 16 bytes to out for a position, scale or quaternion and 4 for an angle, decoded when
// packed. The offset counts from the start of a sample, as FindOffset returns it. On a refused
// offset or an empty set out is left untouched, so the caller should preset it.
void CharBonesSamples::EvaluateChannel(void *out, int offset, float frac) const {
    if (!mRawData || mNumSamples <= 0 || offset < 0 || offset >= mOffsets[TYPE_END]) return;
    if (offset >= mOffsets[TYPE_DROTX]) {
        ORV_ASSERT_MSG(false, "false");
        return;
    }
    // A type without channels starts and ends at the same offset, so the walk passes over it.
    int t = TYPE_POS;
    while (t < TYPE_DROTX && offset >= mOffsets[t + 1]) t++;
    float f = frac;
    int i = FracToSample(&f);
    const char *a = Sample(i) + offset;
    bool packed = mCompression != 0;
    // Returning here also keeps the last sample from being blended with memory beyond it.
    if (f == 0.0f) {
        if (t <= TYPE_SCALE) {
            memcpy(out, a, 16);
        } else if (t == TYPE_QUAT) {
            Orv::Quat q = Quat(a, packed);
            memcpy(out, &q, sizeof(q));
        } else {
            float v = Angle(a, packed);
            memcpy(out, &v, sizeof(v));
        }
        return;
    }
    const char *b = a + mTotalSize;
    if (t <= TYPE_SCALE) {
        if (f == 1.0f) {
            memcpy(out, b, 16);
            return;
        }
        const float *va = (const float *)a, *vb = (const float *)b;
        float r[4] = {va[0] * (1 - f) + vb[0] * f, va[1] * (1 - f) + vb[1] * f, va[2] * (1 - f) + vb[2] * f, vb[3]};
        memcpy(out, r, sizeof(r));
    } else if (t == TYPE_QUAT) {
        Orv::Quat qa = Quat(a, packed), qb = Quat(b, packed);
        Orv::Quat q(qa.x + (qb.x - qa.x) * f, qa.y + (qb.y - qa.y) * f, qa.z + (qb.z - qa.z) * f,
                    qa.w + (qb.w - qa.w) * f);
        memcpy(out, &q, sizeof(q));
    } else if (packed) {
        // Blended in steps and scaled once: 100 and 200 at a fraction of 0.25 give 125 steps,
        // about 0.0763 radian.
        short sa, sb;
        memcpy(&sa, a, 2);
        memcpy(&sb, b, 2);
        float v = ((float)sa + ((float)sb - (float)sa) * f) * kAngleUnit;
        memcpy(out, &v, sizeof(v));
    } else {
        float va = *(const float *)a, vb = *(const float *)b;
        float v = va + (vb - va) * f;
        memcpy(out, &v, sizeof(v));
    }
}

// mStart stays on this sample afterwards, so Start and FindPtr then refer to the last sample used,
// not to the first.
void CharBonesSamples::ScaleAddSample(CharBones &target, float weight, int sample) {
    if (mBones.empty() || !mRawData || sample < 0 || sample >= mNumSamples) return;
    SetPointers(Sample(sample));
    ScaleAdd(target, weight);
}

void CharBonesSamples::ScaleAddFrac(CharBones &target, float weight, float frac) {
    int i = FracToSample(&frac);
    // The two shares add up to weight: a fraction of 0.25 after sample 2 with weight 1 adds 0.75
    // of sample 2 and 0.25 of sample 3.
    ScaleAddSample(target, (1 - frac) * weight, i);
    if (frac > 0) ScaleAddSample(target, frac * weight, i + 1);
}

// Rotate takes no weight, so one sample is applied and the fraction is dropped; when
// interpolating, that is the sample at or before the position.
void CharBonesSamples::RotateFrac(CharBones &target, float frac) {
    int i = FracToSample(&frac);
    if (mBones.empty() || !mRawData || i >= mNumSamples) return;
    SetPointers(Sample(i));
    Rotate(target);
}

void CharBonesSamples::EvaluateDelta(CharBones &target, float weight, float from, float to) {
    if (mBones.empty() || !mInterp) return;
    if (to > 1) {
        from -= to - 1;
    } else if (from < 0) {
        to -= from;
    }
    ScaleAddFrac(target, weight, to);
    ScaleAddFrac(target, -weight, from);
}

void CharBonesSamples::Relativize() {
    if (!mRawData || mNumSamples <= 0) return;
    bool packed = mCompression != 0;
    const char *ref = Sample(0);
    // Runs backward because sample 0 is the reference: changed first, it would become zero and the
    // others would be measured against that. Scales are left as they are.
    for (int s = mNumSamples - 1; s >= 0; s--) {
        char *sample = Sample(s);
        for (int i = mCounts[TYPE_POS]; i < mCounts[TYPE_SCALE]; i++) {
            int off = mOffsets[TYPE_POS] + (i - mCounts[TYPE_POS]) * 16;
            float *v = (float *)(sample + off);
            const float *r = (const float *)(ref + off);
            for (int k = 0; k < 3; k++) v[k] -= r[k];
        }
        int qs = TypeSize(TYPE_QUAT);
        for (int i = mCounts[TYPE_QUAT]; i < mCounts[TYPE_ROTX]; i++) {
            int off = mOffsets[TYPE_QUAT] + (i - mCounts[TYPE_QUAT]) * qs;
            Orv::Matrix3 m, m0, inv, out;
            MakeRotMatrix(Quat(sample + off, packed), m);
            MakeRotMatrix(Quat(ref + off, packed), m0);
            FastInvert(m0, inv);
            // Multiplying by the inverse of the reference leaves the turn from it, which for
            // sample 0 is the identity.
            Multiply(m, inv, out);
            Orv::Quat q;
            q.Set(out);
            PutQuat(sample + off, q, packed);
        }
        int as = TypeSize(TYPE_ROTX);
        for (int i = mCounts[TYPE_ROTX]; i < mCounts[TYPE_END]; i++) {
            int off = mOffsets[TYPE_ROTX] + (i - mCounts[TYPE_ROTX]) * as;
            // Wrapping takes the short way round and keeps the difference well inside the range a
            // packed angle can hold.
            PutAngle(sample + off, Wrap(Angle(sample + off, packed) - Angle(ref + off, packed)), packed);
        }
    }
    SetPointers(mRawData);
}

void CharBonesSamples::SetVer(int ver) { gVer = ver; }

void CharBonesSamples::LoadHeader(BinStream &s, const char *owner) {
    if (!owner) owner = s.Name();
    int n = ReadCount(s);
    mBones.resize(n);
    for (int i = 0; i < n && !s.Fail(); i++) s >> mBones[i];
    int stored[TYPE_END + 1] = {};
    bool haveStarts = gVer >= 10;
    int samples = 0;
    if (gVer >= 6) {
        // Older layouts carry integers that are read past: nine in versions 8 and 9, six in
        // version 7, ten in version 6. Version 10 has the type starts here instead, and versions 4
        // and 5 store the sample count before the compression.
        int skip = gVer >= 10 ? 0 : gVer >= 8 ? 9 : gVer == 7 ? 6 : 10;
        for (int i = 0; i < skip; i++) {
            int ignored;
            s >> ignored;
        }
        if (haveStarts) {
            for (int t = 0; t <= TYPE_END; t++) s >> stored[t];
        }
        s >> mCompression >> samples;
    } else if (gVer >= 4) {
        s >> samples >> mCompression;
    } else {
        s >> samples;
    }
    // Every name must be a channel, grouped by type in type order.
    Type last = TYPE_POS;
    for (Symbol name : mBones) {
        Type t = FindType(name.Str());
        if (t == TYPE_END) {
            ORV_FAIL("%s: Unknown bone suffix in %s", owner, name.Str());
            Refuse();
            return;
        }
        // Counts and offsets assume that the channels of a type lie together, so a name that steps
        // back to an earlier type would be given another channel's bytes.
        if (t < last) {
            ORV_FAIL("%s: channel %s out of type order", owner, name.Str());
            Refuse();
            return;
        }
        last = t;
    }
    RebuildCounts();
    if (haveStarts) {
        for (int t = 0; t <= TYPE_END; t++) {
            if (stored[t] != mCounts[t]) {
                ORV_FAIL("%s: stored channel type starts do not fit the channels", owner);
                Refuse();
                return;
            }
        }
    }
    RecomputeSizes();
    if (samples < 0) {
        ORV_FAIL("%s: bad sample count %d", owner, samples);
        samples = 0;
    }
    // Worked out in 64 bits because the product can pass the int range: 100 million samples of 32
    // bytes make 3.2 billion. When a limit is broken the channels stay and the set is left with no
    // samples.
    int64_t memory = (int64_t)samples * mTotalSize;
    int64_t stored64 = (int64_t)samples * StoredSampleSize(*this);
    if (memory > INT_MAX || stored64 > StreamReadLimit(s)) {
        ORV_FAIL("%s: %d samples of %d bytes do not fit the record", owner, samples, mTotalSize);
        samples = 0;
    }
    mNumSamples = samples;
    mRawData = nullptr;
    mCapacity = 0;
    SetPointers(nullptr);
}

void CharBonesSamples::Refuse() {
    ClearBones();
    mNumSamples = 0;
    mRawData = nullptr;
    mCapacity = 0;
    SetPointers(nullptr);
}

// Writes the fields in the order LoadHeader reads for version 10, so the two must change together.
void CharBonesSamples::SaveHeader(BinStream &s) const {
    s << (int)mBones.size();
    for (Symbol b : mBones) s << b;
    for (int t = 0; t <= TYPE_END; t++) s << mCounts[t];
    s << mCompression << mNumSamples;
}

void CharBonesSamples::LoadData(BinStream &s) {
    // Samples of no channels hold nothing, however many the header says.
    if (!mRawData || mBones.empty()) return;
    bool packed = mCompression != 0, straight = s.LittleEndian();
    for (int i = 0; i < mNumSamples && !s.Fail(); i++) {
        char *p = Sample(i);
        for (int t = 0; t < TYPE_END; t++) {
            int size = TypeSize(t);
            // The record holds three of the four floats of a position or scale; the fourth keeps
            // whatever the attached memory held.
            int words = t <= TYPE_SCALE ? 3 : t == TYPE_QUAT ? 4 : 1;
            int word = t <= TYPE_SCALE || !packed ? 4 : 2;
            char *at = p + mOffsets[t];
            for (int c = mCounts[t]; c < mCounts[t + 1]; c++, at += size) {
                // A value in the stream's order is the sample's own: one read.
                if (straight) {
                    s.Read(at, words * word);
                    continue;
                }
                // In the other byte order each float or short has to be converted on its own, not
                // the value as a whole.
                for (int k = 0; k < words; k++) s.ReadEndian(at + k * word, word);
            }
        }
    }
}

void CharBonesSamples::SaveData(BinStream &s) const {
    if (!mRawData || mBones.empty()) return;
    bool packed = mCompression != 0;
    for (int i = 0; i < mNumSamples; i++) {
        const char *p = Sample(i);
        for (int t = 0; t < TYPE_END; t++) {
            int size = TypeSize(t);
            const char *at = p + mOffsets[t];
            for (int c = mCounts[t]; c < mCounts[t + 1]; c++, at += size) {
                const float *f = (const float *)at;
                int words = t <= TYPE_SCALE ? 3 : t == TYPE_QUAT ? 4 : 1;
                if (t <= TYPE_SCALE || !packed) {
                    for (int k = 0; k < words; k++) s << f[k];
                } else {
                    const short *h = (const short *)at;
                    for (int k = 0; k < words; k++) s << h[k];
                }
            }
        }
    }
}

namespace {

// The preview's value of a channel of gSet at its preview sample.
void Eval(void *out, Symbol channel) {
    if (!gSet || channel.Null()) return;
    int off = gSet->FindOffset(channel);
    if (off < 0) return;
    int n = gSet->NumSamples();
    // Undoes the scaling in FracToSample: sample 3 of five gives 0.75, which maps back to 3. A
    // lone sample uses 0 to avoid dividing by zero.
    float frac = n > 1 ? (float)gSet->GetPreview().sample / (float)(n - 1) : 0;
    gSet->EvaluateChannel(out, off, frac);
}

}

bool CharBonesSamples::PropSync(DataNode &val, DataArray *path, int i, PropOp op) {
    static Symbol bones("bones"), num_samples("num_samples"), preview("preview"), sample("sample"),
        pos_bone("pos_bone"), scale_bone("scale_bone"), quat_bone("quat_bone"), rot_bone("rot_bone"), pos("pos"),
        scale("scale"), quat("quat"), euler("euler"), angle("angle"), list_pos("list_pos"), list_scales("list_scales"),
        list_quats("list_quats"), list_rots("list_rots");
    if (i >= path->Size()) return false;
    Symbol key = path->Sym(i++);
    if (key == bones) {
        // Read only: the list and its type starts must stay in step.
        if (op == kPropSize && i == path->Size()) {
            val = DataNode((int)mBones.size());
            return true;
        }
        if (op == kPropGet && i == path->Size()) {
            DataArray *a = new DataArray((int)mBones.size());
            for (size_t b = 0; b < mBones.size(); b++) a->Node((int)b) = DataNode(mBones[b]);
            val = DataNode::Adopt(a, kDataArray);
            return true;
        }
        if (op == kPropGet && i < path->Size()) {
            int b = path->Int(i);
            if (b < 0 || b >= (int)mBones.size()) return false;
            val = DataNode(mBones[b]);
            return true;
        }
        // Setting is reported as handled but changes nothing; other operations that reach this
        // point are refused.
        return op == kPropSet;
    }
    if (key == num_samples) {
        if (op == kPropGet) {
            val = DataNode(mNumSamples);
        } else if (op == kPropSet) {
            // No more than the attached memory holds.
            int n = val.Int();
            mNumSamples = n < 0 ? 0 : n > mCapacity ? mCapacity : n;
        }
        return true;
    }
    if (key != preview) return false;
    // Has to come before the branches below, since Eval works through gSet.
    gSet = this;
    if (i == path->Size()) return true;
    Symbol sub = path->Sym(i++);
    Preview &p = gSet->mPreview;
    if (sub == sample) {
        if (op == kPropGet) {
            val = DataNode(p.sample);
        } else if (op == kPropSet) {
            int n = val.Int(), last = gSet->mNumSamples - 1;
            // With no samples last is -1, and the next line lifts the result to 0.
            p.sample = n > last ? last : n;
            if (p.sample < 0) p.sample = 0;
        }
        return true;
    }
    if (sub == pos_bone) return ::PropSync(p.pos, val, path, i, op);
    if (sub == scale_bone) return ::PropSync(p.scale, val, path, i, op);
    if (sub == quat_bone) return ::PropSync(p.quat, val, path, i, op);
    if (sub == rot_bone) return ::PropSync(p.rot, val, path, i, op);
    if (sub == pos || sub == scale) {
        static Vector3 v;
        // Cleared first because Eval leaves its output alone when the channel is unset or not
        // found, and the static would then still show the previous value.
        v.Set(0, 0, 0);
        Eval(&v, sub == pos ? p.pos : p.scale);
        if (op == kPropGet) return ::PropSync(v, val, path, i, op);
        return true;
    }
    if (sub == quat || sub == euler) {
        static Orv::Quat q;
        q.Reset();
        Eval(&q, p.quat);
        if (sub == quat) {
            if (op == kPropGet) return ::PropSync(q, val, path, i, op);
            return true;
        }
        static Vector3 e;
        MakeEuler(q, e);
        e *= kDegrees;
        if (op == kPropGet) return ::PropSync(e, val, path, i, op);
        return true;
    }
    if (sub == angle) {
        static float a;
        a = 0;
        Eval(&a, p.rot);
        a *= kDegrees;
        if (op == kPropGet) val = DataNode(a);
        return true;
    }
    Type from = TYPE_END, to = TYPE_END;
    if (sub == list_pos) from = to = TYPE_POS;
    if (sub == list_scales) from = to = TYPE_SCALE;
    if (sub == list_quats) from = to = TYPE_QUAT;
    // Plain and delta rotations are listed together, which works because their types are
    // consecutive.
    if (sub == list_rots) from = TYPE_ROTX, to = TYPE_DROTZ;
    if (from == TYPE_END) return false;
    ORV_ASSERT_MSG(op == kPropHandle, "_op==kPropHandle");
    if (op != kPropHandle) return false;
    val = DataNode::Adopt(gSet->ListChannels(from, to), kDataArray);
    return true;
}
