// Editing a transform animation's key lists: splicing one path into another, dropping keys the
// others reproduce, and carrying every key into another space.
#include "math/Rot.h"
#include "math/Spline.h"
#include "os/Debug.h"
#include "render/Trans.h"
#include "render/TransAnim.h"
#include "render/Utl.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Edits the translation, rotation and scale keys of a transform animation in place. The public
// operations on animations first find the one that owns the keys, so an edit reaches every
// animation sharing that owner. Splicing pads and shifts the source's lists, then puts them in
// place of a stretch of the target's. Linearizing drops keys one at a time and puts back those
// whose loss shows, while transforming rewrites the values and leaves the frames alone.
RndTransAnim *OwnerOf(RndTransAnim *a) { return a->KeysOwner() ? a->KeysOwner() : a; }

// k followed by q, in the order the key lists compose rotations.
Orv::Quat Compose(const Orv::Quat &k, const Orv::Quat &q) {
    return Orv::Quat(k.w * q.x + k.x * q.w + k.y * q.z - k.z * q.y, k.w * q.y + k.y * q.w + k.z * q.x - k.x * q.z,
                     k.w * q.z + k.z * q.w + k.x * q.y - k.y * q.x, k.w * q.w - k.x * q.x - k.y * q.y - k.z * q.z);
}

// The list spans exactly [0, duration]: its ends are repeated there, or an empty one gets the
// fill value at both.
template <class T> void Pad(Keys<T, T> &keys, const T &fill, float duration) {
    if (keys.empty()) {
        keys.Add(fill, 0, false);
        keys.Add(fill, duration, false);
        return;
    }
    if (keys.front().frame != 0) keys.Add(keys.front().value, 0, false);
    if (keys.back().frame != duration) keys.Add(keys.back().value, duration, false);
}

template <class T> void Shift(Keys<T, T> &keys, float by) {
    for (Key<T> &k : keys) k.frame += by;
}

template <class T> void Replace(Keys<T, T> &dst, const Keys<T, T> &src, float start, float duration) {
    // The index is taken while the old keys are still there. Removing them leaves the keys before
    // start where they are, and the clamp keeps the index inside the shortened list.
    int at = dst.Place(start).index;
    dst.Remove(start, start + duration);
    at = std::min(at, (int)dst.size());
    dst.insert(dst.begin() + at, src.begin(), src.end());
}

float VectorError(const Keys<Vector3, Vector3> &keys, bool spline, const Key<Vector3> &r) {
    Vector3 v;
    InterpVector(keys, spline, r.frame, v, nullptr);
    return Length(v - r.value);
}

float RotError(const Keys<Orv::Quat, Orv::Quat> &keys, bool, const Key<Orv::Quat> &r) {
    KeyPlace p = keys.Place(r.frame);
    Orv::Quat q;
    Interp(keys[p.prev].value, keys[p.next].value, p.r, q);
    // Composing with the inverse leaves only the difference, whose w is the cosine of half its
    // angle: 0.9962 is about 5 degrees, so the error is about 0.1745 radians.
    Orv::Quat d = Compose(r.value, Orv::Quat(-q.x, -q.y, -q.z, q.w));
    if (d.w > 1) return 0;
    // Rounding can take w past -1, where the arc cosine has no angle.
    return 2 * std::acos(std::max(-1.0f, d.w));
}

template <class T, class Err>
void Linearize(Keys<T, T> &keys, bool spline, float tol, float &start, float &end, Err error) {
    if (tol == 0 || keys.size() < 3) return;
    int first, last;
    FindBounds(keys, start, end, first, last);
    std::vector<Key<T> > removed;
    int i = first + 1;
    // last was found before anything was removed, so the limit drops by one for each key now gone.
    // The keys at both bounds stay.
    while (i < last - (int)removed.size()) {
        removed.push_back(keys[i]);
        keys.erase(keys.begin() + i);
        // Each removal changes the curve under the keys dropped earlier, so all are measured
        // again, and one over the tolerance brings back the newest. With linear keys 0, 5, 10 at
        // frames 0, 10, 20, the middle one reads back as 5 and stays out.
        for (const Key<T> &r : removed) {
            if (error(keys, spline, r) > tol) {
                keys.insert(keys.begin() + i, removed.back());
                removed.pop_back();
                i++;
                break;
            }
        }
    }
}

}

template <class T> void FindBounds(const Keys<T, T> &keys, float &start, float &end, int &first, int &last) {
    int n = (int)keys.size();
    // Both zero asks for the whole list, whose range is written back to the caller. The list must
    // not be empty here.
    if (start == 0 && end == 0) {
        first = 0;
        last = n - 1;
        start = keys.front().frame;
        end = keys.back().frame;
        return;
    }
    KeyPlace p = keys.Place(start);
    // A start between two keys steps back to the earlier one, so the bounds enclose the range.
    first = p.prev != p.next ? p.index - 1 : p.index;
    int e = keys.Place(end).index;
    last = e == n ? n - 1 : e;
}

// The template's body is in a source file, so other files can link only to the types instantiated
// here.
template void FindBounds(const Keys<Vector3, Vector3> &, float &, float &, int &, int &);
template void FindBounds(const Keys<Orv::Quat, Orv::Quat> &, float &, float &, int &, int &);

void SpliceKeys(RndTransAnim *src, RndTransAnim *dst, float start, float duration) {
    if (!src || !dst) {
        TheDebug.Notify(MakeString("%s: splice needs a transform animation", dst ? PathName(dst) : "splice"));
        return;
    }
    RndTransAnim *s = OwnerOf(src), *d = OwnerOf(dst);
    if (s == d) {
        // The copy would read the lists it writes.
        TheDebug.Notify(MakeString("%s: can't splice %s, they share their keys", PathName(dst), PathName(src)));
        return;
    }
    if (src->StartFrame() < 0 || src->EndFrame() > duration) {
#ifdef ORV_DEBUG
        TheDebug.Notify(MakeString("%s has keyframes outside (0, %f)", src->Name(), duration));
#endif
        return;
    }
    RndTransformable *t = src->Trans();
    Vector3 pos(0, 0, 0), scale(1, 1, 1);
    Orv::Quat rot(0, 0, 0, 1);
    if (t) {
        pos = t->LocalXfm().v;
        rot.Set(t->LocalXfm().m);
        MakeScale(t->LocalXfm().m, scale);
    }
    // With duration 30 and start 100, keys at 5 and 20 become 0, 5, 20, 30 and then 100, 105, 120,
    // 130. The source's lists are edited in place and keep that form afterwards.
    Pad(s->TransKeys(), pos, duration);
    Pad(s->RotKeys(), rot, duration);
    Pad(s->ScaleKeys(), scale, duration);
    Shift(s->TransKeys(), start);
    Shift(s->RotKeys(), start);
    Shift(s->ScaleKeys(), start);
    Replace(d->TransKeys(), s->TransKeys(), start, duration);
    Replace(d->RotKeys(), s->RotKeys(), start, duration);
    Replace(d->ScaleKeys(), s->ScaleKeys(), start, duration);
}

void LinearizeKeys(RndTransAnim *anim, float transTol, float rotTol, float scaleTol, float start, float end) {
    if (!anim) return;
    RndTransAnim *o = OwnerOf(anim);
    // start and end go by reference: if both are 0, the first list that isn't skipped sets them to
    // its own range, which the later lists then use.
    Linearize(o->TransKeys(), o->TransSpline(), transTol, start, end, VectorError);
    Linearize(o->RotKeys(), false, rotTol, start, end, RotError);
    Linearize(o->ScaleKeys(), o->ScaleSpline(), scaleTol, start, end, VectorError);
}

void TransformKeys(RndTransAnim *anim, const Transform &xfm) {
    if (!anim) return;
    RndTransAnim *o = OwnerOf(anim);
    Vector3 s;
    MakeScale(xfm.m, s);
    Orv::Matrix3 r = xfm.m;
    for (int i = 0; i < 3; i++) {
        // Dividing out the scale leaves a pure rotation for the quaternion; a row of zero scale
        // has nothing to divide by.
        if (s[i] != 0) r[i] *= 1 / s[i];
    }
    Orv::Quat q(r);
    for (Key<Vector3> &k : o->TransKeys()) Multiply(Vector3(k.value), xfm, k.value);
    for (Key<Vector3> &k : o->ScaleKeys()) k.value.Set(k.value.x * s.x, k.value.y * s.y, k.value.z * s.z);
    for (Key<Orv::Quat> &k : o->RotKeys()) k.value = Compose(k.value, q);
}
