#pragma once
#include "utl/BinStream.h"
#include <list>
#include <map>
#include <utility>
#include <vector>

// Sequences in every record format: an int32 count in the stream's byte order, then each
// element in its own encoding. A pair is its two members, with no count.

// The most elements a count read from the stream can stand for (each takes a byte at least).
int StreamReadLimit(BinStream &s);
// Reads a count; one that is negative or larger than the stream can hold is a failure, and 0
// is given instead.
int ReadCount(BinStream &s);

template <class T, class A> BinStream &operator<<(BinStream &s, const std::vector<T, A> &v) {
    s << (int)v.size();
    for (const T &e : v) s << e;
    return s;
}

template <class T, class A> BinStream &operator>>(BinStream &s, std::vector<T, A> &v) {
    int n = ReadCount(s);
    // Elements that stay are read over, not rebuilt.
    v.resize(n);
    for (T &e : v) s >> e;
    return s;
}

template <class T, class A> BinStream &operator<<(BinStream &s, const std::list<T, A> &l) {
    int n = 0;
    for (auto it = l.begin(); it != l.end(); ++it) n++;
    s << n;
    for (const T &e : l) s << e;
    return s;
}

template <class T, class A> BinStream &operator>>(BinStream &s, std::list<T, A> &l) {
    int n = ReadCount(s);
    l.resize(n);
    for (T &e : l) s >> e;
    return s;
}

// Not cleared first: entries whose keys are not read stay as they were.
template <class V, class C, class A> BinStream &operator>>(BinStream &s, std::map<char, V, C, A> &m) {
    int n = ReadCount(s);
    for (int i = 0; i < n; i++) {
        char key;
        s >> key;
        s >> m[key];
    }
    return s;
}

template <class F, class S> BinStream &operator<<(BinStream &s, const std::pair<F, S> &p) {
    s << p.first << p.second;
    return s;
}

template <class F, class S> BinStream &operator>>(BinStream &s, std::pair<F, S> &p) {
    s >> p.first >> p.second;
    return s;
}

template <class T, class A, class K> bool VectorFind(const std::vector<T, A> &v, const K &key) {
    for (const T &e : v) {
        if (e == key) return true;
    }
    return false;
}

template <class T, class A, class K> bool ListFind(const std::list<T, A> &l, const K &key) {
    for (const T &e : l) {
        if (e == key) return true;
    }
    return false;
}
