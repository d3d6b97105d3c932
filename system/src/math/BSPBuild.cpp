// Building solid BSP trees from faces.
#include "math/BSP.h"
#include "utl/Fail.h"
#include "utl/Mem.h"
#include <cmath>

// Compared with plane.Dot results, so it is a length only for planes with unit normals.
float gBSPPosTol = 0.01f;
// A cosine between unit normals: 0.985 lets a face lying on a candidate plane tilt by about 10
// degrees.
float gBSPDirTol = 0.985f;
int gBSPMaxDepth = 20;
int gBSPMaxCandidates = 40;
float gBSPCheckScale = 1.1f;

void SetBSPParams(float posTol, float dirTol, int maxDepth, int maxCandidates, float checkScale) {
    gBSPPosTol = posTol;
    gBSPDirTol = dirTol;
    gBSPMaxDepth = maxDepth;
    gBSPMaxCandidates = maxCandidates;
    gBSPCheckScale = checkScale;
}

namespace {
// Rounds up to a multiple of 16: 24 bytes become 39 & ~15 = 32. Allocation and release must both
// pass this same size.
const int kNodeBytes = (sizeof(BSPNode) + 15) & ~15;

// The node plane with the lowest score, from the candidate planes of the largest faces.
bool FindPlane(const std::list<BSPFace> &faces, Plane &plane) {
    int n = (int)faces.size();
    float best = -1;
    int budget = 0;
    // MakeBSPTree has sorted the faces, so the largest are tried first. A visited face costs one
    // unit, however many planes it offers.
    for (auto fi = faces.begin(); fi != faces.end() && budget < gBSPMaxCandidates; ++fi) {
        for (const Plane &cand : fi->planes) {
            // A lone face needs no scoring: its first plane is its own, and two null children then
            // make everything behind it solid.
            if (n == 1) {
                best = 0;
                plane = cand;
                break;
            }
            Vector3 cn = cand.Normal();
            int nFront = 0, nBack = 0, nSplit = 0;
            float frontArea = 0, backArea = 0;
            bool abandoned = false;
            for (const BSPFace &f : faces) {
                bool front, back;
                f.OnSide(cand, front, back);
                if (front && back) {
                    nFront++;
                    nBack++;
                    nSplit++;
                    frontArea += f.area;
                    backArea += f.area;
                } else if (front) {
                    nFront++;
                    frontArea += f.area;
                } else if (back) {
                    nBack++;
                    backArea += f.area;
                } else if (std::fabs(Dot(f.frame.m.z, cn)) < gBSPDirTol) {
                    // A face on the plane but turned away from it cannot be represented by it.
                    abandoned = true;
                    break;
                }
            }
            // A refused plane gives a unit back, so a face with three refusals moves the budget by
            // -3 + 1 = -2 and the search reaches further faces.
            if (abandoned) {
                budget--;
                continue;
            }
            // Favours few faces, little area and few cuts. A split face weighs twice in the count:
            // three faces in front, one of them split, give (3 + 1)^0.6.
            float score = std::pow((float)(nFront + nSplit), 0.6f) * frontArea +
                          std::pow((float)(nBack + nSplit), 0.6f) * backArea;
            // With every face on one side, that child would receive as many faces again and the
            // recursion would not shrink. Ties keep the earlier plane.
            if (nFront < n && nBack < n && (best < 0 || score < best)) {
                best = score;
                plane = cand;
            }
        }
        budget++;
    }
    return best >= 0;
}

// Splits a face that spans the plane into its front part (appended to front) and its back part.
void Split(std::list<BSPFace> &faces, std::list<BSPFace>::iterator it, const Plane &plane,
           std::list<BSPFace> &front, std::list<BSPFace> &back) {
    // The line lies in the face's local xy plane with its normal towards the plane's front, so the
    // first clip keeps the front part. Both parts share one frame.
    Orv::Ray line;
    Intersect(it->frame, plane, line);
    BSPFace part;
    part.frame = it->frame;
    Clip(it->p, line, part.p);
    if (part.p.points.size() >= 3) {
        part.Update();
        front.push_back(std::move(part));
    }
    line.dir = -line.dir;
    // Clips in place, so the front part must be taken before this. Either branch below removes the
    // face from faces, which the caller's loop needs in order to end.
    Clip(it->p, line, it->p);
    if (it->p.points.size() >= 3) {
        it->Update();
        back.splice(back.end(), faces, it);
    } else {
        // Only rounding leaves so little behind the plane: nothing with area remains.
        faces.erase(it);
    }
}
}

BSPNode::~BSPNode() {
    delete front;
    delete back;
}

void *BSPNode::operator new(size_t bytes) { return PoolAlloc(kNodeBytes, (int)bytes, "BSPNode"); }

void BSPNode::operator delete(void *mem) {
    if (mem) PoolFree(kNodeBytes, mem);
}

bool MakeBSPTree(BSPNode *&out, std::list<BSPFace> &faces, int depth) {
    if (faces.empty()) {
        out = nullptr;
        return true;
    }
    // The root is level 1, so a limit of 20 allows 20 levels of nodes; an empty list below them
    // still succeeds.
    depth++;
    if (depth > gBSPMaxDepth || depth > kBSPMaxLevels) {
        DebugNotify("Bsp too deep");
        out = nullptr;
        faces.clear();
        return false;
    }
    BSPNode *node = new BSPNode;
    // Handed over before the plane search can fail, so the caller can delete the partial tree.
    out = node;
    faces.sort();
    if (!FindPlane(faces, node->plane)) {
        DebugNotify("Couldn't find candidate plane");
        faces.clear();
        return false;
    }
    std::list<BSPFace> front, back;
    while (!faces.empty()) {
        auto it = faces.begin();
        bool f, b;
        it->OnSide(node->plane, f, b);
        if (f && b)
            Split(faces, it, node->plane, front, back);
        else if (f)
            front.splice(front.end(), faces, it);
        else if (b)
            back.splice(back.end(), faces, it);
        else
            faces.erase(it); // the node's plane stands for it
    }
    bool ok = MakeBSPTree(node->front, front, depth);
    // The call stands before && so that the back is built, and its list consumed, even when the
    // front failed.
    ok = MakeBSPTree(node->back, back, depth) && ok;
    front.clear();
    back.clear();
    return ok;
}

bool CheckBSPTree(const BSPNode *tree, const Box &box) {
    if (gBSPCheckScale == 0) return true;
    if (!tree) return true;
    Box b;
    Multiply(box, gBSPCheckScale, b);
    const Vector3 &lo = b.min, &hi = b.max;
    // Each face of the box as a rectangle in the local xy plane of a transform on that face.
    struct Side {
        int u, v, w; // local x, local y and normal axes
        float at;    // position along the normal axis
    };
    const Side sides[6] = {{0, 1, 2, lo.z}, {0, 1, 2, hi.z}, {1, 2, 0, lo.x},
                           {1, 2, 0, hi.x}, {0, 2, 1, lo.y}, {0, 2, 1, hi.y}};
    for (const Side &s : sides) {
        // The rows send local x and y to axes u and v, and the offset moves the rectangle onto its
        // side: -10 to 10 scaled by 1.1 puts sides at -11 and 11.
        Transform t;
        t.m.Zero();
        t.m.x[s.u] = 1;
        t.m.y[s.v] = 1;
        t.m.z[s.w] = 1;
        t.v.Zero();
        t.v[s.w] = s.at;
        Orv::Polygon poly;
        poly.points.push_back(Vector2(lo[s.u], lo[s.v]));
        poly.points.push_back(Vector2(hi[s.u], lo[s.v]));
        poly.points.push_back(Vector2(hi[s.u], hi[s.v]));
        poly.points.push_back(Vector2(lo[s.u], hi[s.v]));
        if (Intersect(t, poly, tree)) return false;
    }
    return true;
}

namespace {
void CountNodes(const BSPNode *node, int level, int &count, int &depth) {
    if (!node) return;
    if (level > depth) depth = level;
    count++;
    CountNodes(node->front, level + 1, count, depth);
    CountNodes(node->back, level + 1, count, depth);
}
}

void NumNodes(const BSPNode *tree, int &count, int &depth) {
    if (!tree) return;
    count = 0;
    depth = 1;
    CountNodes(tree, 1, count, depth);
}

void MultiplyEq(BSPNode *tree, const Transform &t) {
    if (!tree) return;
    Plane &p = tree->plane;
    Multiply(p, t, p);
    // Scaling all four terms together leaves the plane where it is. Doubling space turns z = 3
    // into (0, 0, 0.5, -3), which becomes (0, 0, 1, -6) here.
    float f = 1.0f / Length(p.Normal());
    p.Set(p.a * f, p.b * f, p.c * f, p.d * f);
    MultiplyEq(tree->front, t);
    MultiplyEq(tree->back, t);
}
