/*
 * Turns a list of triangles into links from each triangle edge to the triangle across it. Init
 * sizes the arrays and stores every triangle with its three edges; CreateDatabase, which must
 * follow, sorts the edges so that shared ones lie together, links them in pairs and frees the edge
 * list. An edge without a partner keeps kNoLink.
 */
#include "math/Adjacencies.h"
#include "math/RadixSorter.h"
#include <cstddef>
#include <new>

// Edge 0 joins corners 0 and 1, edge 1 corners 0 and 2, edge 2 corners 1 and 2, in either
// direction. The links array uses the same numbers, so this order cannot change alone.
unsigned char AdjTriangle::FindEdge(unsigned int a, unsigned int b) const {
    if ((refs[0] == a && refs[1] == b) || (refs[0] == b && refs[1] == a)) return 0;
    if ((refs[0] == a && refs[2] == b) || (refs[0] == b && refs[2] == a)) return 1;
    if ((refs[1] == a && refs[2] == b) || (refs[1] == b && refs[2] == a)) return 2;
    return 0xFF;
}

unsigned int AdjTriangle::OppositeVertex(unsigned int a, unsigned int b) const {
    // In triangle 4, 7, 9 the edge 4-9 is edge 1, so the corner left over is 7.
    switch (FindEdge(a, b)) {
    case 0: return refs[2];
    case 1: return refs[1];
    case 2: return refs[0];
    default: return kNoLink;
    }
}

Adjacencies::Adjacencies()
    : mNbEdges(0), mCurrentNbFaces(0), mEdges(nullptr), mNbFaces(0), mFaces(nullptr) {}

Adjacencies::~Adjacencies() {
    delete[] mEdges;
    delete[] mFaces;
}

bool Adjacencies::Init(const ADJACENCIESCREATE &create) {
    delete[] mEdges;
    delete[] mFaces;
    mEdges = nullptr;
    mFaces = nullptr;
    mNbEdges = mCurrentNbFaces = mNbFaces = 0;
    // Links keep a triangle number in 30 bits.
    if (create.faceCount > kMaxAdjFaces) return false;
    mNbFaces = create.faceCount;
    // At least one element is asked for even with no triangles, so a null pointer means a failed
    // allocation.
    mFaces = new (std::nothrow) AdjTriangle[mNbFaces ? mNbFaces : 1];
    mEdges = new (std::nothrow) AdjEdge[mNbFaces ? (size_t)mNbFaces * 3 : 1];
    if (!mFaces || !mEdges) return false;
    for (unsigned int i = 0; i < mNbFaces; i++) {
        unsigned int a = 0, b = 1, c = 2;
        if (create.indices32) {
            a = create.indices32[i * 3];
            b = create.indices32[i * 3 + 1];
            c = create.indices32[i * 3 + 2];
        } else if (create.indices16) {
            a = create.indices16[i * 3];
            b = create.indices16[i * 3 + 1];
            c = create.indices16[i * 3 + 2];
        }
        AddTriangle(a, b, c);
    }
    return true;
}

bool Adjacencies::AddTriangle(unsigned int a, unsigned int b, unsigned int c) {
    if (mCurrentNbFaces >= mNbFaces) return false;
    AdjTriangle &t = mFaces[mCurrentNbFaces];
    t.refs[0] = a;
    t.refs[1] = b;
    t.refs[2] = c;
    t.links[0] = t.links[1] = t.links[2] = kNoLink;
    // The count is raised only after these calls, because it is still this triangle's own number.
    AddEdge(a, b, mCurrentNbFaces);
    AddEdge(a, c, mCurrentNbFaces);
    AddEdge(b, c, mCurrentNbFaces);
    mCurrentNbFaces++;
    return true;
}

bool Adjacencies::AddEdge(unsigned int ref0, unsigned int ref1, unsigned int face) {
    if (mNbEdges >= mNbFaces * 3) return false;
    AdjEdge &e = mEdges[mNbEdges++];
    // Smaller index first, so 7-4 in one triangle and 4-7 in its neighbour become equal and sort
    // together.
    e.ref0 = ref0 < ref1 ? ref0 : ref1;
    e.ref1 = ref0 < ref1 ? ref1 : ref0;
    e.face = face;
    return true;
}

bool Adjacencies::UpdateLink(unsigned int first, unsigned int second, unsigned int ref0,
                             unsigned int ref1) {
    AdjTriangle &t0 = mFaces[first];
    AdjTriangle &t1 = mFaces[second];
    unsigned char e0 = t0.FindEdge(ref0, ref1);
    unsigned char e1 = t1.FindEdge(ref0, ref1);
    // Both edges are checked before either link is written, so a failure leaves no one-sided link.
    if (e0 == 0xFF || e1 == 0xFF) return false;
    // The low 30 bits hold the neighbour and the top two its edge number: neighbour 5 across its
    // edge 2 gives 0x80000005.
    t0.links[e0] = second | ((unsigned int)e1 << 30);
    t1.links[e1] = first | ((unsigned int)e0 << 30);
    return true;
}

bool Adjacencies::CreateDatabase() {
    // The edge list is gone after one full run, so a second call fails unless there are no
    // triangles.
    if (!mEdges) return mNbFaces == 0;
    bool ok = true;
    if (mNbEdges) {
        unsigned int *keys = new (std::nothrow) unsigned int[mNbEdges];
        if (!keys) return false;
        RadixSorter sorter;
        // By triangle, then smaller index, then larger index: each sort refines the last.
        for (int pass = 0; pass < 3 && ok; pass++) {
            // Keys are filled in the original edge order on every pass; the sorter's ranks carry
            // the order between passes.
            for (unsigned int i = 0; i < mNbEdges; i++)
                keys[i] = pass == 0 ? mEdges[i].face : pass == 1 ? mEdges[i].ref0 : mEdges[i].ref1;
            sorter.Sort(keys, mNbEdges);
            ok = sorter.GetRanks() != nullptr;
        }
        delete[] keys;
        if (ok) {
            const unsigned int *sorted = sorter.GetRanks();
            unsigned int faces[2] = {0, 0};
            unsigned int held = 0;
            unsigned int last0 = kNoLink, last1 = kNoLink;
            for (unsigned int i = 0; i < mNbEdges && ok; i++) {
                const AdjEdge &e = mEdges[sorted[i]];
                // Holds at most two triangles. A third on the same edge fails this test, closes
                // the pair and starts a new one, so three triangles leave the highest numbered
                // unlinked and four make two pairs.
                if (held > 0 && held < 2 && e.ref0 == last0 && e.ref1 == last1) {
                    faces[held++] = e.face;
                    continue;
                }
                if (held == 2) ok = UpdateLink(faces[0], faces[1], last0, last1);
                held = 0;
                faces[held++] = e.face;
                last0 = e.ref0;
                last1 = e.ref1;
            }
            // The loop links a pair only on meeting the next edge, so the last pair is still open
            // here.
            if (ok && held == 2) ok = UpdateLink(faces[0], faces[1], last0, last1);
        }
    }
    delete[] mEdges;
    mEdges = nullptr;
    return ok;
}
