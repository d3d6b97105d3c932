/*
 * Builds a biped skeleton and skins tubes between two bones, as functions that scripts call. One
 * fixed table of bones, for a figure of height 1, feeds the skeleton command and the lookup
 * functions at the end, so names, parents and offsets agree between them. The tube command works
 * from the bones' world transforms at the time of the call, so the bones must exist and stand in
 * bind pose first. Both commands check their arguments before they change anything, and neither
 * can be called until CharBuildCommandsInit has registered it.
 */
#include "CharBuildCommands.h"
#include "char/CharUtl.h"
#include "math/Mtx.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "render/Mesh.h"
#include "render/Trans.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// A bone of the biped: its parent (null for the root) and its bind position, in heights.
struct BipedBone {
    const char *name;
    const char *parent;
    // Measured from the figure's origin, not from the parent. The left forearm's x of -0.22 less
    // the upper arm's -0.11 gives a local offset of -0.11, so moving one bone here also changes
    // the local offsets of its children.
    float x, y, z;
};

// Left is -x: the figure faces +y with z up.
const BipedBone kBiped[] = {
    {"bone_facing", nullptr, 0, 0, 0},
    {"bone_pelvis", "bone_facing", 0, 0, 0.53f},
    {"bone_spine", "bone_pelvis", 0, 0, 0.62f},
    {"bone_spine2", "bone_spine", 0, 0, 0.72f},
    {"bone_neck", "bone_spine2", 0, 0, 0.83f},
    {"bone_head", "bone_neck", 0, 0, 0.91f},
    {"bone_jaw", "bone_head", 0, 0.03f, 0.88f},
    {"bone_L-eye", "bone_head", -0.02f, 0.05f, 0.93f},
    {"bone_R-eye", "bone_head", 0.02f, 0.05f, 0.93f},
    {"bone_guitar", "bone_spine", 0, 0.12f, 0.58f},
    {"bone_L-clavicle", "bone_spine2", -0.03f, 0, 0.80f},
    {"bone_L-upperArm", "bone_L-clavicle", -0.11f, 0, 0.80f},
    {"bone_L-upperTwist", "bone_L-upperArm", -0.16f, 0, 0.80f},
    {"bone_L-forearm", "bone_L-upperArm", -0.22f, 0, 0.80f},
    {"bone_L-foreTwist", "bone_L-forearm", -0.28f, 0, 0.80f},
    {"bone_L-hand", "bone_L-forearm", -0.35f, 0, 0.80f},
    {"bone_L-finger", "bone_L-hand", -0.40f, 0, 0.80f},
    {"bone_L-thigh", "bone_pelvis", -0.06f, 0, 0.50f},
    {"bone_L-knee", "bone_L-thigh", -0.06f, 0, 0.28f},
    {"bone_L-ankle", "bone_L-knee", -0.06f, 0, 0.04f},
    {"bone_L-toe", "bone_L-ankle", -0.06f, 0.07f, 0.01f},
    {"bone_R-clavicle", "bone_spine2", 0.03f, 0, 0.80f},
    {"bone_R-upperArm", "bone_R-clavicle", 0.11f, 0, 0.80f},
    {"bone_R-upperTwist", "bone_R-upperArm", 0.16f, 0, 0.80f},
    {"bone_R-forearm", "bone_R-upperArm", 0.22f, 0, 0.80f},
    {"bone_R-foreTwist", "bone_R-forearm", 0.28f, 0, 0.80f},
    {"bone_R-hand", "bone_R-forearm", 0.35f, 0, 0.80f},
    {"bone_R-finger", "bone_R-hand", 0.40f, 0, 0.80f},
    {"bone_R-thigh", "bone_pelvis", 0.06f, 0, 0.50f},
    {"bone_R-knee", "bone_R-thigh", 0.06f, 0, 0.28f},
    {"bone_R-ankle", "bone_R-knee", 0.06f, 0, 0.04f},
    {"bone_R-toe", "bone_R-ankle", 0.06f, 0.07f, 0.01f},
};
// The rows must also keep each parent above its children, because the skeleton command looks the
// parent up in the directory as it makes the child.
static_assert(sizeof(kBiped) / sizeof(kBiped[0]) == 32, "the biped has 32 bones");

// A null name, which is what the root has for a parent, gives null just as an unknown name does.
// Callers then take the parent's position as the origin.
const BipedBone *FindBiped(const char *name) {
    for (const BipedBone &b : kBiped) {
        if (name && !strcmp(b.name, name)) return &b;
    }
    return nullptr;
}

// Goes over the table twice: the first pass only looks for names already taken, the second
// creates. A clash on a late row therefore can't leave half a skeleton behind.
DataNode OnCharSkeleton(DataArray *a) {
    ObjectDir *dir = dynamic_cast<ObjectDir *>(a->GetObj(1));
    Symbol kind = a->Sym(2);
    float height = a->Float(3);
    if (!dir) {
        TheDebug.Notify("char_skeleton: no directory");
        return DataNode(0);
    }
    if (kind != Symbol("biped")) {
        TheDebug.Notify(MakeString("char_skeleton: no skeleton \"%s\" (biped)", kind.Str()));
        return DataNode(0);
    }
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // heights; infinity needs the second test.
    if (!(height > 0) || !std::isfinite(height)) {
        TheDebug.Notify(MakeString("char_skeleton: a height of %g", height));
        return DataNode(0);
    }
    for (const BipedBone &b : kBiped) {
        if (dir->FindObject(MakeString("%s.trans", b.name), false)) {
            TheDebug.Notify(MakeString("char_skeleton: %s has a %s already", dir->Name(), b.name));
            return DataNode(0);
        }
    }
    static Symbol trans("Trans");
    for (const BipedBone &b : kBiped) {
        RndTransformable *t = dynamic_cast<RndTransformable *>(Orv::Object::NewObject(trans));
        t->SetName(MakeString("%s.trans", b.name), dir);
        const BipedBone *p = FindBiped(b.parent);
        Transform x;
        x.Reset();
        // Local to the parent, whose rotation is the identity in bind pose.
        x.v.Set(b.x - (p ? p->x : 0), b.y - (p ? p->y : 0), b.z - (p ? p->z : 0));
        // Scaling each local offset scales the whole figure: at a height of 72 the knee hangs
        // (0.28 - 0.50) * 72 = -15.84 below the thigh.
        x.v *= height;
        t->SetLocalXfm(x);
        if (p) t->SetTransParent(CharUtlFindBone(p->name, dir), false);
    }
    return DataNode(1);
}

// Rings along the tube, so that the weights blend along it.
const int kTubeRings = 6;
// Bounds the vertex count at 6 * 64 + 2 = 386, well within the 16-bit indices of the faces.
const int kMaxSides = 64;

// Builds the vertices in world space, then stores the inverse of each bone's world transform as
// its bind matrix. The two belong to the same moment, so the bones must not move in between.
DataNode OnMeshTube(DataArray *a) {
    RndMesh *mesh = dynamic_cast<RndMesh *>(a->GetObj(1));
    if (!mesh || !mesh->Dir()) {
        TheDebug.Notify("mesh_tube: no mesh in a directory");
        return DataNode(0);
    }
    const char *nameA = a->Str(2), *nameB = a->Str(3);
    RndTransformable *boneA = CharUtlFindBone(nameA, mesh->Dir()), *boneB = CharUtlFindBone(nameB, mesh->Dir());
    float radius = a->Float(4);
    int sides = a->Int(5);
    if (!boneA || !boneB || boneA == boneB) {
        TheDebug.Notify(MakeString("mesh_tube %s: no two bones %s and %s", mesh->Name(), nameA, nameB));
        return DataNode(0);
    }
    if (!(radius > 0) || !std::isfinite(radius) || sides < 3 || sides > kMaxSides) {
        TheDebug.Notify(MakeString("mesh_tube %s: a radius of %g and %d sides (3 to %d)", mesh->Name(), radius, sides,
                                   kMaxSides));
        return DataNode(0);
    }
    const Transform &xa = boneA->WorldXfm(), &xb = boneB->WorldXfm();
    Vector3 d = xb.v - xa.v;
    float length = std::sqrt(LengthSquared(d));
    // Guards the division by length below, and the one in the weights; NaN fails the test too.
    if (!(length > 0)) {
        TheDebug.Notify(MakeString("mesh_tube %s: %s and %s are at one place", mesh->Name(), nameA, nameB));
        return DataNode(0);
    }
    d *= 1 / length;
    // Two axes across the tube, u x v = d.
    Vector3 u, v;
    // The cross product needs an axis that isn't nearly parallel to the tube. World z serves until
    // the tube is within about 26 degrees of vertical; a shin with d = (0, 0, -1) takes x instead.
    Vector3 side = std::fabs(d.z) < 0.9f ? Vector3(0, 0, 1) : Vector3(1, 0, 0);
    Cross(side, d, u);
    Normalize(u, u);
    // No normalizing here: d and u are unit vectors at right angles, so v has unit length already.
    Cross(d, u, v);

    // The vertices and faces go to the mesh that owns the geometry, while the bones further down
    // are set on the mesh that was named.
    RndMesh *owner = mesh->GeometryOwner() ? mesh->GeometryOwner() : mesh;
    RndMesh::VertVector verts;
    int count = kTubeRings * sides + 2;
    verts.resize(count);
    // For bones 10 apart and a radius of 1, the tube starts 1 before A and reach is 12, so the
    // rings stand 0, 2.4, 4.8, 7.2, 9.6 and 12 along it.
    Vector3 start = xa.v - d * radius;
    float reach = length + 2 * radius;
    for (int i = 0; i < kTubeRings; i++) {
        float along = reach * (float)i / (float)(kTubeRings - 1);
        // The weight of B: 0 up to A, 1 from B on.
        float t = std::min(std::max((along - radius) / length, 0.0f), 1.0f);
        for (int j = 0; j < sides; j++) {
            float angle = 6.2831853f * (float)j / (float)sides;
            Vector3 n = u * std::cos(angle) + v * std::sin(angle);
            RndMesh::Vert &vert = verts[i * sides + j];
            vert.pos = start + d * along + n * radius;
            vert.norm = n;
            // The color carries the skin weights, red for bone 0 and green for bone 1, and they
            // add up to 1. At 2.4 along the tube above, t = (2.4 - 1) / 10 = 0.14, which gives
            // 0.86 and 0.14.
            vert.color = Orv::Color(1 - t, t, 0, 0);
            vert.tex.Set((float)j / (float)sides, (float)i / (float)(kTubeRings - 1));
        }
    }
    // The centers of the two end caps follow the rings: with 8 sides the rings fill 0 to 47 and
    // the caps are 48 and 49. Each is weighted wholly to its own bone.
    int capA = kTubeRings * sides, capB = capA + 1;
    verts[capA].pos = start;
    verts[capA].norm = -d;
    verts[capA].color = Orv::Color(1, 0, 0, 0);
    verts[capB].pos = start + d * reach;
    verts[capB].norm = d;
    verts[capB].color = Orv::Color(0, 1, 0, 0);
    RndMesh::FaceVector faces;
    for (int i = 0; i + 1 < kTubeRings; i++) {
        for (int j = 0; j < sides; j++) {
            // The last side wraps round to the first vertex of the ring, which closes the tube.
            int k = (j + 1) % sides;
            uint16_t p00 = (uint16_t)(i * sides + j), p01 = (uint16_t)(i * sides + k);
            uint16_t p10 = (uint16_t)((i + 1) * sides + j), p11 = (uint16_t)((i + 1) * sides + k);
            // The winding gives a right-hand normal pointing outward: at j = 0 the edge to p01
            // runs along v and the edge to the next ring along d, and v x d = u.
            faces.push_back(RndMesh::Face(p00, p01, p11));
            faces.push_back(RndMesh::Face(p00, p11, p10));
        }
    }
    int last = (kTubeRings - 1) * sides;
    for (int j = 0; j < sides; j++) {
        int k = (j + 1) % sides;
        // The caps wind in opposite directions, k before j at A and j before k at B, so that each
        // faces away from the tube.
        faces.push_back(RndMesh::Face((uint16_t)capA, (uint16_t)k, (uint16_t)j));
        faces.push_back(RndMesh::Face((uint16_t)capB, (uint16_t)(last + j), (uint16_t)(last + k)));
    }
    owner->Verts().swap(verts);
    owner->Faces().swap(faces);
    RndMesh::Bones *bones = mesh->MakeBones();
    // The slot numbers must match the color channels above: red weighs slot 0, green slot 1.
    bones->SetBone(0, boneA);
    bones->SetBone(1, boneB);
    // Bind pose: the vertices are where the bones are now.
    FastInvert(xa, bones->xfms[0]);
    FastInvert(xb, bones->xfms[1]);
    owner->Sync(RndMesh::kSyncAll);
    return DataNode(1);
}

}

int BipedBoneCount() { return (int)(sizeof(kBiped) / sizeof(kBiped[0])); }

// There is no range check: i must be from 0 to BipedBoneCount() - 1.
const char *BipedBoneName(int i) { return kBiped[i].name; }

// Does the same subtraction as the skeleton command, so the result matches the local position of
// that bone in a skeleton of the same height. For the left hand at 72 the x is (-0.35 + 0.22) * 72
// = -9.36.
Vector3 BipedBindLocal(const char *name, float height) {
    const BipedBone *b = FindBiped(name);
    if (!b) return Vector3();
    const BipedBone *p = FindBiped(b->parent);
    return Vector3(b->x - (p ? p->x : 0), b->y - (p ? p->y : 0), b->z - (p ? p->z : 0)) * height;
}

void CharBuildCommandsInit() {
    DataRegisterFunc(Symbol("char_skeleton"), OnCharSkeleton);
    DataRegisterFunc(Symbol("mesh_tube"), OnMeshTube);
    ClipBuildCommandsInit();
}
