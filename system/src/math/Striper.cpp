/*
 * Builds triangle strips greedily from a mesh's adjacency data. Init must succeed first, because
 * Compute walks the links it prepares. Compute takes each triangle not yet in a strip, and
 * ComputeBestStrip tries three starting edges with TrackStrip and stores the longest result. mTags
 * records triangles already committed and mTryFlags those of the current try, which keeps a
 * triangle from being used twice. With joining on, ConnectAllStrips rewrites the strips as one.
 * The result points into memory this object owns, so a later Compute or Init invalidates it.
 */
#include "math/Striper.h"
#include "math/RadixSorter.h"
#include <algorithm>
#include <cstring>
#include <new>

Striper::Striper()
    : mAdj(nullptr), mTags(nullptr), mNbStrips(0), mStripLengths(nullptr), mStripRuns(nullptr),
      mTotalLength(0), mSingleStrip(nullptr), mShortOutput(false), mOneSided(false),
      mLeastConnectedFirst(false), mJoinStrips(false), mStrip{nullptr, nullptr},
      mFaces{nullptr, nullptr}, mTryFlags(nullptr) {}

Striper::~Striper() { FreeUsedRam(); }

void Striper::FreeWork() {
    for (int i = 0; i < 2; i++) {
        delete[] mStrip[i];
        delete[] mFaces[i];
        mStrip[i] = nullptr;
        mFaces[i] = nullptr;
    }
    delete[] mTryFlags;
    mTryFlags = nullptr;
}

// Pointers are cleared after deletion, so Init and the destructor can both call this whatever
// state the object is in.
void Striper::FreeUsedRam() {
    FreeWork();
    delete mSingleStrip;
    delete mStripRuns;
    delete mStripLengths;
    delete[] mTags;
    delete mAdj;
    mSingleStrip = mStripRuns = mStripLengths = nullptr;
    mTags = nullptr;
    mAdj = nullptr;
}

bool Striper::Init(const STRIPERCREATE &create) {
    FreeUsedRam();
    mAdj = new (std::nothrow) Adjacencies;
    if (!mAdj) return false;
    ADJACENCIESCREATE ac;
    ac.faceCount = create.faceCount;
    ac.indices32 = create.indices32;
    ac.indices16 = create.indices16;
    if (!mAdj->Init(ac) || !mAdj->CreateDatabase()) {
        // A null mAdj is what makes Compute return false after a failed Init.
        delete mAdj;
        mAdj = nullptr;
        return false;
    }
    mShortOutput = create.shortOutput;
    mOneSided = create.oneSided;
    mLeastConnectedFirst = create.leastConnectedFirst;
    mJoinStrips = create.joinStrips;
    return true;
}

// Walks from face to face, each time leaving by the edge between the two latest indices. Returns
// the index count, two more than the faces written: from edge 0, 1 of triangle (0, 1, 2) with
// neighbour (2, 1, 3) it writes 0 1 2 3 and returns 4.
unsigned int Striper::TrackStrip(unsigned int face, unsigned int oldest, unsigned int middle,
                                 unsigned int *strip, unsigned int *faces, bool *flags) {
    const AdjTriangle *tris = mAdj->Faces();
    unsigned int length = 2;
    strip[0] = oldest;
    strip[1] = middle;
    while (true) {
        const AdjTriangle &t = tris[face];
        unsigned int newest = t.OppositeVertex(oldest, middle);
        if (newest == kNoLink) break; // only a triangle with a repeated index
        strip[length++] = newest;
        *faces++ = face;
        flags[face] = true;
        unsigned char edge = t.FindEdge(middle, newest);
        if (edge == 0xFF) break;
        unsigned int link = t.links[edge];
        if (link == kNoLink) break;
        unsigned int next = link & kLinkFaceMask;
        // The flags test ends a walk that loops round, and keeps the second walk of a try off the
        // triangles of the first; mTags keeps it off finished strips.
        if (flags[next] || mTags[next]) break;
        oldest = middle;
        middle = newest;
        face = next;
    }
    return length;
}

unsigned int Striper::ComputeBestStrip(unsigned int face) {
    const AdjTriangle &t = mAdj->Faces()[face];
    const unsigned int starts[3][2] = {
        {t.refs[0], t.refs[1]}, {t.refs[2], t.refs[0]}, {t.refs[1], t.refs[2]}};
    unsigned int bestLength = 0, bestFirst = 0;
    int best = -1, work = 0;
    for (int j = 0; j < 3; j++) {
        unsigned int *strip = mStrip[work], *faces = mFaces[work];
        unsigned int first = TrackStrip(face, starts[j][0], starts[j][1], strip, faces, mTryFlags);
        // Reversing puts the start triangle last so that the second walk can append to it. A first
        // walk of 0 1 2 3 becomes 3 2 1 0, and the second starts from 2, 1 and finds 0 again.
        std::reverse(strip, strip + first);
        std::reverse(faces, faces + (first - 2));
        // Extend from the start triangle the other way, over the reversed strip's last three.
        unsigned int second = TrackStrip(face, strip[first - 3], strip[first - 2], strip + first - 3,
                                         faces + first - 3, mTryFlags);
        // Both walks counted the start triangle's three indices.
        unsigned int length = first + second - 3;
        for (unsigned int i = 0; i < length - 2; i++) mTryFlags[faces[i]] = false;
        if (best < 0 || length > bestLength) {
            best = work;
            bestLength = length;
            bestFirst = first;
            // The best try keeps its buffer while later tries overwrite the other one. On a tie
            // the earlier try stays.
            work = 1 - work;
        }
    }
    unsigned int *strip = mStrip[best];
    const unsigned int *faces = mFaces[best];
    unsigned int triangles = bestLength - 2;
    for (unsigned int i = 0; i < triangles; i++) mTags[faces[i]] = true;
    unsigned int length = bestLength;
    // The start triangle now sits at position bestFirst - 3 with its corners in backward order. A
    // strip flips every triangle at an odd position, which cancels that; an odd bestFirst means an
    // even position, so the whole strip is wound the wrong way.
    if (mOneSided && (bestFirst & 1)) {
        if (length == 3 || length == 4) {
            // With one or two triangles, swapping the middle indices flips them at no extra cost:
            // 0 1 2 3 becomes 0 2 1 3.
            std::swap(strip[1], strip[2]);
        } else {
            std::reverse(strip, strip + length);
            // Reversal alone flips the winding of an odd-length strip. With an even length each
            // triangle's position also changes parity and undoes the flip, so the first index is
            // repeated to shift everything by one: 6 indices become 7.
            if ((length - bestFirst) & 1) {
                memmove(strip + 1, strip, length * sizeof(unsigned int));
                length++;
            }
        }
    }
    for (unsigned int i = 0; i < length; i++) {
        if (mShortOutput)
            mStripRuns->Store((unsigned short)strip[i]);
        else
            mStripRuns->Store(strip[i]);
    }
    mStripLengths->Store(length);
    return triangles;
}

bool Striper::Compute(STRIPERRESULT &result) {
    if (!mAdj) return false;
    unsigned int n = mAdj->NumFaces();
    delete mSingleStrip;
    delete mStripRuns;
    delete mStripLengths;
    delete[] mTags;
    mSingleStrip = nullptr;
    FreeWork();
    mNbStrips = 0;
    mStripLengths = new (std::nothrow) CustomArray(4096, nullptr);
    mStripRuns = new (std::nothrow) CustomArray(4096, nullptr);
    // The trailing parentheses clear the array; both flag arrays must start all false.
    mTags = new (std::nothrow) bool[n ? n : 1]();
    mTryFlags = new (std::nothrow) bool[n ? n : 1]();
    bool ok = mStripLengths && mStripRuns && mTags && mTryFlags;
    // A strip holds at most every triangle plus two indices, and one more when its winding is fixed.
    for (int i = 0; i < 2 && ok; i++) {
        mStrip[i] = new (std::nothrow) unsigned int[(size_t)n + 5];
        mFaces[i] = new (std::nothrow) unsigned int[(size_t)n + 2];
        ok = mStrip[i] && mFaces[i];
    }
    unsigned int *order = nullptr;
    // Declared outside the block below because order is taken from it and read until the strip
    // loop ends.
    RadixSorter sorter;
    if (ok && mLeastConnectedFirst && n) {
        unsigned int *counts = new (std::nothrow) unsigned int[n];
        ok = counts != nullptr;
        if (ok) {
            const AdjTriangle *tris = mAdj->Faces();
            for (unsigned int i = 0; i < n; i++) {
                counts[i] = 0;
                for (int e = 0; e < 3; e++) counts[i] += tris[i].links[e] != kNoLink;
            }
            sorter.Sort(counts, n, true);
            order = (unsigned int *)sorter.GetRanks();
            ok = order != nullptr;
            delete[] counts;
        }
    }
    unsigned int done = 0;
    for (unsigned int i = 0; ok && i < n && done < n; i++) {
        unsigned int face = order ? order[i] : i;
        if (mTags[face]) continue;
        done += ComputeBestStrip(face);
        mNbStrips++;
    }
    FreeWork();
    if (!ok || mStripLengths->Failed() || mStripRuns->Failed()) return false;
    result.stripCount = mNbStrips;
    result.lengths = (unsigned int *)mStripLengths->Collapse();
    result.runs = mStripRuns->Collapse();
    // The result is already filled in by now, so callers may use it only when true is returned.
    if (mStripLengths->Failed() || mStripRuns->Failed()) return false;
    if (mJoinStrips) return ConnectAllStrips(result);
    return true;
}

bool Striper::ConnectAllStrips(STRIPERRESULT &result) {
    delete mSingleStrip;
    mSingleStrip = new (std::nothrow) CustomArray(4096, nullptr);
    if (!mSingleStrip) return false;
    mTotalLength = 0;
    const unsigned short *runs16 = (const unsigned short *)result.runs;
    const unsigned int *runs32 = (const unsigned int *)result.runs;
    unsigned int at = 0; // index into runs
    auto Index = [&](unsigned int i) -> unsigned int { return mShortOutput ? runs16[i] : runs32[i]; };
    auto Put = [&](unsigned int v) {
        if (mShortOutput)
            mSingleStrip->Store((unsigned short)v);
        else
            mSingleStrip->Store(v);
    };
    unsigned int prevLast = 0;
    for (unsigned int k = 0; k < result.stripCount; k++) {
        unsigned int start = at;
        unsigned int length = result.lengths[k];
        at += length;
        if (length == 0) continue;
        if (k > 0) {
            unsigned int before = mTotalLength;
            // Repeating the last index of one strip and the first of the next adds only triangles
            // with a repeated corner, which cover no area: a b and c d e become a b b c c d e.
            Put(prevLast);
            Put(Index(start));
            mTotalLength += 2;
            // An odd count before the join would start this strip at an odd position and flip its
            // winding. After 5 indices the two joining ones put the start at 7; a third moves it
            // to 8.
            if (mOneSided && (before & 1)) {
                if (length < 2 || Index(start) != Index(start + 1)) {
                    Put(Index(start));
                    mTotalLength++;
                } else {
                    // The strip already opens with a repeat: dropping it restores the parity.
                    start++;
                    length--;
                    result.lengths[k] = length;
                }
            }
        }
        for (unsigned int i = 0; i < length; i++) Put(Index(start + i));
        mTotalLength += length;
        prevLast = Index(start + length - 1);
    }
    result.stripCount = 1;
    // The single length lives in the Striper itself, so this pointer must not outlive the object.
    result.lengths = &mTotalLength;
    result.runs = mSingleStrip->Collapse();
    return !mSingleStrip->Failed();
}
