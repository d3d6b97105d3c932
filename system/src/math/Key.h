#pragma once
#include "math/Color.h"
#include "math/Quat.h"
#include "math/Vec.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include <vector>

// One key of a key track: a value at a frame.
template <class T> class Key {
public:
    Key() : value(), frame(0) {}
    Key(const T &v, float f) : value(v), frame(f) {}

    T value;
    float frame;
};

// The order that re-sorts a track.
struct KeyCmp {
    template <class T> bool operator()(const Key<T> &a, const Key<T> &b) const {
        return a.frame < b.frame;
    }
};

// The blends of key values by a fraction r from a to b.
inline void Interp(float a, float b, float r, float &out) { out = a + (b - a) * r; }
inline void Interp(const Orv::Color &a, const Orv::Color &b, float r, Orv::Color &out) {
    float s = 1 - r;
    out.Set(b.r * r + a.r * s, b.g * r + a.g * s, b.b * r + a.b * s, b.a * r + a.a * s);
}

// Where a frame falls in a track, as every animation looks it up: the keys before and after it
// (the same key on a key, before the first and after the last), the fraction between them and
// the index a key at that frame goes in at. An empty track has no keys: prev and next are -1.
struct KeyPlace {
    int prev;
    int next;
    float r;
    int index;
    bool OnKey() const { return prev == next; }
};

// A key track in ascending order of frame; T2 is the type the track's value evaluates to.
template <class T1, class T2> class Keys : public std::vector<Key<T1> > {
public:
    typedef std::vector<Key<T1> > Base;

    KeyPlace Place(float frame) const {
        const Base &k = *this;
        int n = (int)k.size();
        KeyPlace p = {-1, -1, 0, 0};
        if (n == 0) return p;
        if (frame <= k[0].frame) {
            p.prev = p.next = 0;
            return p;
        }
        if (frame >= k[n - 1].frame) {
            p.prev = p.next = n - 1;
            p.index = frame == k[n - 1].frame ? n - 1 : n;
            return p;
        }
        int lo = 0, hi = n - 1;
        while (lo + 1 < hi) {
            int mid = (lo + hi) / 2;
            if (k[mid].frame == frame) {
                p.prev = p.next = p.index = mid;
                return p;
            }
            if (k[mid].frame < frame) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        p.prev = lo;
        p.next = p.index = hi;
        p.r = (frame - k[lo].frame) / (k[hi].frame - k[lo].frame);
        return p;
    }

    // The track's value at the frame; false, leaving out alone, for an empty track.
    bool At(float frame, T2 &out) const {
        KeyPlace p = Place(frame);
        if (p.prev < 0) return false;
        const Base &k = *this;
        Interp(k[p.prev].value, k[p.next].value, p.r, out);
        return true;
    }

    // A key at exactly that frame is given the value (with replace), else a key is inserted
    // where the frame belongs, before any of the same frame. Returns its index.
    int Add(const T1 &value, float frame, bool replace) {
        KeyPlace p = Place(frame);
        Base &k = *this;
        if (replace && p.prev >= 0 && p.OnKey() && p.index < (int)k.size() && k[p.index].frame == frame) {
            k[p.index].value = value;
        } else {
            k.insert(k.begin() + p.index, Key<T1>(value, frame));
        }
        return p.index;
    }

    // Removes the keys from start up to, not including, end.
    void Remove(float start, float end) {
        int a = Place(start).index, b = Place(end).index;
        if (a < b) this->erase(this->begin() + a, this->begin() + b);
    }

    // 0 for an empty track.
    float FirstFrame() const { return this->empty() ? 0 : this->front().frame; }
    float LastFrame() const { return this->empty() ? 0 : this->back().frame; }
};

template <class T1, class T2> BinStream &operator<<(BinStream &bs, const Keys<T1, T2> &keys) {
    bs << (int)keys.size();
    for (const Key<T1> &k : keys) bs << k.value << k.frame;
    return bs;
}

// Reads a key count; one the bytes left cannot hold at minBytes a key is a failure, read as 0.
int ReadKeyCount(BinStream &bs, int minBytes);

// Replaces the track's keys, reading them over the ones it has. A count larger than the record
// can hold is a load error, never a huge allocation.
template <class T1, class T2> BinStream &operator>>(BinStream &bs, Keys<T1, T2> &keys) {
    // Each key takes at least the four bytes of its frame.
    int count = ReadKeyCount(bs, 4);
    keys.resize(count);
    for (size_t i = 0; i < keys.size(); i++) {
        bs >> keys[i].value >> keys[i].frame;
        if (bs.Fail()) {
            keys.resize(i);
            break;
        }
    }
    return bs;
}

// Every key's frame times factor; the values stay.
template <class T1, class T2> void ScaleFrame(Keys<T1, T2> &keys, float factor) {
    for (Key<T1> &k : keys) k.frame *= factor;
}
