#pragma once
#include "utl/BinStream.h"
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

// A key track in ascending order of frame; T2 is the type the track's value evaluates to.
template <class T1, class T2> class Keys : public std::vector<Key<T1> > {};

template <class T1, class T2> BinStream &operator<<(BinStream &bs, const Keys<T1, T2> &keys) {
    bs << (int)keys.size();
    for (const Key<T1> &k : keys) bs << k.value << k.frame;
    return bs;
}

// Replaces the track's keys. A negative count from a bad stream reads as none.
template <class T1, class T2> BinStream &operator>>(BinStream &bs, Keys<T1, T2> &keys) {
    int count = 0;
    bs >> count;
    keys.clear();
    for (int i = 0; i < count && !bs.Fail(); i++) {
        Key<T1> k;
        bs >> k.value >> k.frame;
        keys.push_back(k);
    }
    return bs;
}
