#pragma once
#include "math/Geo.h"
#include "math/Mtx.h"
#include "math/Polygon.h"
#include <cstddef>
#include <list>
#include <vector>

class BinStream;

// One node of a solid BSP tree. A null front is empty space, a null back is solid space.
// A node owns its subtrees.
class BSPNode {
public:
    BSPNode() : front(nullptr), back(nullptr) {}
    ~BSPNode();
    BSPNode(const BSPNode &) = delete;
    BSPNode &operator=(const BSPNode &) = delete;

    static void *operator new(size_t bytes);
    static void operator delete(void *mem);

    Plane plane;
    BSPNode *front;
    BSPNode *back;
};

// A convex planar polygon while a tree is built.
class BSPFace {
public:
    BSPFace() : area(0) {}
    // The face of triangle a, b, c, counterclockwise in its own frame.
    void Set(const Vector3 &a, const Vector3 &b, const Vector3 &c);
    // Recomputes area and planes from p and frame.
    void Update();
    // front: some point lies beyond the position tolerance in front; back: likewise behind.
    void OnSide(const Plane &plane, bool &front, bool &back) const;

    Orv::Polygon p;
    // Carries (x, y) as (x, y, 0) into space; row z is the unit face normal.
    Transform frame;
    float area;
    // The face's own plane, then one plane per edge, pointing away from the face.
    std::vector<Plane> planes;
};

// Larger faces sort first.
inline bool operator<(const BSPFace &a, const BSPFace &b) { return a.area > b.area; }

extern float gBSPPosTol;
extern float gBSPDirTol;
extern int gBSPMaxDepth;
extern int gBSPMaxCandidates;
extern float gBSPCheckScale;
// Hard ceiling on tree levels, for building and for reading streams, whatever is configured.
const int kBSPMaxLevels = 1000;

void SetBSPParams(float posTol, float dirTol, int maxDepth, int maxCandidates, float checkScale);

// Builds a tree, consuming the faces; callers pass depth 0. On false, out may hold a partial
// tree that the caller deletes.
bool MakeBSPTree(BSPNode *&out, std::list<BSPFace> &faces, int depth);
// True when the tree's solid stays inside the box scaled by gBSPCheckScale.
bool CheckBSPTree(const BSPNode *tree, const Box &box);
// A null tree leaves both untouched.
void NumNodes(const BSPNode *tree, int &count, int &depth);
// Moves every plane by t, keeping unit normals.
void MultiplyEq(BSPNode *tree, const Transform &t);

// The queries need a tree that is not null.
bool Intersect(const Vector3 &p, const BSPNode *tree);
bool Intersect(const Segment &s, const BSPNode *tree, float &t, Plane &hit);
// The polygon lies in t's local xy plane.
bool Intersect(const Transform &t, const Orv::Polygon &poly, const BSPNode *tree);

BinStream &operator<<(BinStream &bs, const BSPNode *tree);
// Replaces tree (which should be null) with the tree read; a corrupt record is a failure
// that leaves tree null.
BinStream &operator>>(BinStream &bs, BSPNode *&tree);
