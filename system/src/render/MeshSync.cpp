// Cutting a mesh's faces into patches, each small enough for one batch of the back end.
#include "os/Debug.h"
#include "render/Mesh.h"
#include "utl/MakeString.h"
#include <cstdint>
#include <vector>

// The vertices of the patch being grown.
std::vector<uint16_t> gPatchVerts;

int FindPatchVert(int v) {
    for (int i = (int)gPatchVerts.size() - 1; i >= 0; i--) {
        if (gPatchVerts[i] == v) return i;
    }
    return -1;
}

void RndMesh::Sync(int flags) {
    if (mGeomOwner.Ptr() != this || !(flags & kSyncFaces) || (flags & kSyncKeepPatches)) return;
    mPatches.clear();
    int faces = (int)mFaces.size();
    if (faces == 0) return;
    if (faces <= kMaxPatchFaces && PatchOkay(mVerts.size(), faces)) {
        mPatches.push_back((unsigned char)faces);
    } else if ((flags & kSyncLinearPatches) || !FacesInRange()) {
        // Faces naming vertices that are not there have no centres to grow patches by.
        CutPatchesLinear();
    } else {
        CutPatchesGreedy();
    }
}

bool RndMesh::FacesInRange() const {
    int nv = mVerts.size();
    for (const Face &f : mFaces) {
        if (f.idx[0] >= nv || f.idx[1] >= nv || f.idx[2] >= nv) return false;
    }
    return true;
}

void RndMesh::CutPatchesLinear() {
    int lo = 0, hi = 0, count = 0;
    for (const Face &f : mFaces) {
        int flo = f.idx[0], fhi = f.idx[0];
        for (int v : f.idx) {
            if (v < flo) flo = v;
            if (v > fhi) fhi = v;
        }
        if (count > 0) {
            int nlo = flo < lo ? flo : lo, nhi = fhi > hi ? fhi : hi;
            if (count < kMaxPatchFaces && PatchOkay(nhi - nlo + 1, count + 1)) {
                lo = nlo;
                hi = nhi;
                count++;
                continue;
            }
            mPatches.push_back((unsigned char)count);
        }
        lo = flo;
        hi = fhi;
        count = 1;
    }
    mPatches.push_back((unsigned char)count);
}

// Grows each patch by the remaining face that brings the fewest new vertices, ties to the face
// nearest the patch's centroid, then to the earliest face. Faces touching the patch are kept in
// a frontier with the number of their corners already in it, so only a patch's start (or a run
// out of neighbours) looks at every remaining face.
void RndMesh::CutPatchesGreedy() {
    TheDebug << MakeString("Patching %s\n", Name() ? Name() : "null mesh");
    int nf = (int)mFaces.size(), nv = mVerts.size();
    std::vector<Vector3> centers(nf);
    for (int i = 0; i < nf; i++) FaceCenter(this, &mFaces[i], centers[i]);
    // Faces by vertex.
    std::vector<int> start(nv + 1, 0), byVert(nf * 3);
    for (const Face &f : mFaces)
        for (int v : f.idx) start[v + 1]++;
    for (int v = 0; v < nv; v++) start[v + 1] += start[v];
    {
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (int i = 0; i < nf; i++)
            for (int v : mFaces[i].idx) byVert[fill[v]++] = i;
    }
    std::vector<char> taken(nf, 0), inPatch(nv, 0);
    std::vector<int> corners(nf, 0), frontierAt(nf, -1), frontier;
    FaceVector order;
    order.reserve(nf);
    Vector3 centroid, sum;
    int patchFaces = 0, firstLeft = 0;

    auto resetPatch = [&]() {
        for (uint16_t v : gPatchVerts) inPatch[v] = 0;
        for (int f : frontier) {
            corners[f] = 0;
            frontierAt[f] = -1;
        }
        frontier.clear();
        gPatchVerts.clear();
        sum.Zero();
        patchFaces = 0;
    };
    auto better = [&](int a, int b) {
        // Either may be -1 (none yet).
        if (b < 0) return true;
        if (corners[a] != corners[b]) return corners[a] > corners[b];
        Vector3 da = centers[a] - centroid, db = centers[b] - centroid;
        float la = Dot(da, da), lb = Dot(db, db);
        if (la != lb) return la < lb;
        return a < b;
    };

    gPatchVerts.clear();
    for (int left = nf; left > 0; left--) {
        int best = -1;
        for (int f : frontier) {
            if (better(f, best)) best = f;
        }
        if (best < 0) {
            while (taken[firstLeft]) firstLeft++;
            for (int f = firstLeft; f < nf; f++) {
                if (!taken[f] && better(f, best)) best = f;
            }
        }
        const Face &face = mFaces[best];
        if (patchFaces >= kMaxPatchFaces || !PatchOkay((int)gPatchVerts.size() + 3 - corners[best], patchFaces + 1)) {
            mPatches.push_back((unsigned char)patchFaces);
            resetPatch();
        }
        for (uint16_t v : face.idx) {
            if (inPatch[v]) continue;
            inPatch[v] = 1;
            gPatchVerts.push_back(v);
            sum += mVerts[v].pos;
            centroid = sum * (1.0f / (float)gPatchVerts.size());
            for (int k = start[v]; k < start[v + 1]; k++) {
                int f = byVert[k];
                if (taken[f]) continue;
                // A face naming the vertex twice has both corners in.
                for (uint16_t w : mFaces[f].idx) corners[f] += w == v;
                if (frontierAt[f] < 0) {
                    frontierAt[f] = (int)frontier.size();
                    frontier.push_back(f);
                }
            }
        }
        taken[best] = 1;
        if (frontierAt[best] >= 0) {
            int at = frontierAt[best], last = frontier.back();
            frontier[at] = last;
            frontierAt[last] = at;
            frontier.pop_back();
            frontierAt[best] = -1;
        }
        corners[best] = 0;
        order.push_back(face);
        patchFaces++;
    }
    mPatches.push_back((unsigned char)patchFaces);
    for (uint16_t v : gPatchVerts) inPatch[v] = 0;
    mFaces.swap(order);
}
