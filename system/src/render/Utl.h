#pragma once
// The renderer's utility module: conversions, the draw-order comparison, local scale, debug
// drawing, and the helpers the renderer classes share for their records and properties.
#include "math/Color.h"
#include "math/Geo.h"
#include "math/Key.h"
#include "math/Mtx.h"
#include "obj/Object.h"
#include "render/Draw.h"
#include "render/Members.h"
#include "render/Mesh.h"
#include <functional>
#include <list>

#include "utl/PlatformName.h"

class BinStream;
class FilePath;
class Loader;
class ObjectDir;
class RndAnimatable;
class RndDrawable;
class RndEnviron;
class RndMat;
class RndTex;
namespace Orv {
class Rect;
}
class RndMesh;
class RndMultiMesh;
class RndTransformable;
class RndTransAnim;

// 2·atan(ratio · tan(fov / 2)), in radians: old records' horizontal angles become vertical.
float ConvertFov(float fov, float ratio);
// Less-than for draw lists: ascending draw order, then materials by address.
bool SortDraws(const RndDrawable *a, const RndDrawable *b);
// The local matrix gets exactly that scale per axis, its y row keeping its direction.
void SetLocalScale(RndTransformable *t, const Vector3 &scale);

class RndGroup;

// A source object and its clone.
struct ObjPair {
    Orv::Object *from;
    Orv::Object *to;
};
// A new group, in no directory, holding clones of the group's members (subgroups cloned the same
// way, the rest by CloneObject with `instance`); every pair is appended. References among the
// sources are redirected among the clones, those leaving the cloned set are kept. A source in no
// directory is left unmapped with a notice.
RndGroup *CloneGroup(RndGroup *group, bool instance, std::list<ObjPair> &pairs);
// The first group, in the object's reference order, listing the object among its members.
RndGroup *GroupOwner(Orv::Object *obj);
// The first animatable, in the object's reference order, whose animation target is the object.
RndAnimatable *AnimController(Orv::Object *obj);
// Appends every group of the directory and its subdirectories, in order, that draws it.
void ListDrawGroups(RndDrawable *draw, ObjectDir *dir, std::list<RndGroup *> &groups);

// Whether b is a or among a's animation children, at any depth.
bool AnimContains(const RndAnimatable *a, const RndAnimatable *b);
// Whether `obj` is `container` or draws, drives, polls or passes messages on to it, at any depth:
// then it may not be put inside the container, and the notice "%s: %s leads back to it" says so.
bool LeadsBack(Orv::Object *container, Orv::Object *obj);
// The frame wrapped into lo up to hi, as a looping animation plays it; lo when they are equal.
float LoopFrame(float frame, float lo, float hi);
// Widens the sphere by the paths that the transform animations of the object and of its parents
// move them along.
void AddMotionSphere(RndTransformable *t, Sphere &s);

// Reads the `rnd` section's limit_uv_range and registers the image and movie loaders.
void RndUtlInit();
extern float gLimitUVRange;
// The platform's movie extension for a movie file's extension ("ipu", "xbv"), else null.
const char *MovieExtension(const char *ext, Platform platform);
// The file to read for a resource: "%s/gen/%s.%s_%s" for an image (under the "out" folder
// beside a "data" one for sources in data), built in process from a BMP or PNG source when
// older than it (or than a BMP's "_a" companion); null when there is nothing to load. The text
// lives until the next call.
const char *CacheResource(const char *name);
// The loaders' factory: a file loader of the resource's cached file.
Loader *ResourceFactory(const FilePath &file, bool front);

// Key editing on the keys owner's lists of transform animations (so on every animation that
// shares them).
// The source's keys replace the destination's over [start, start + duration): the source's lists
// are first padded to span exactly [0, duration] (from its transformable's pose or the identity
// when a list is empty) and shifted by start, and keep that form. Refused with a notice when the
// source has keys outside [0, duration] or the two share their keys.
void SpliceKeys(RndTransAnim *src, RndTransAnim *dst, float start, float duration);
// Drops the keys within [start, end] that the remaining ones reproduce within each list's
// tolerance (rotations in radians); a tolerance of 0 keeps that list. With start and end both 0
// the first list with at least 3 keys sets the bounds for those after it.
void LinearizeKeys(RndTransAnim *anim, float transTol, float rotTol, float scaleTol, float start, float end);
// Carries every position, rotation and scale key through the transform.
void TransformKeys(RndTransAnim *anim, const Transform &xfm);
// first: the last key at or before start; last: the first key at or after end (clamped to the
// list). Both 0 means the whole list, and start and end become its first and last frames.
template <class T> void FindBounds(const Keys<T, T> &keys, float &start, float &end, int &first, int &last);

// Resizes the object by scale and stretches its animation by frameScale, by the rules of its
// class; shared key lists and shared geometry change only through their owner. A frameScale of
// 0 is refused with a notice.
void RndScaleObject(Orv::Object *obj, float scale, float frameScale);

// Scene checks over a directory and its subdirectories: each finding is one notice (none in
// the final configuration), nothing is changed.
// Drawables drawn by two or more groups.
void TestDrawGroups(ObjectDir *dir);
// Image textures larger than width x height x bpp, or deeper than maxBpp.
void TestTextureSize(ObjectDir *dir, int width, int height, int bpp, int maxBpp);
// Texture files outside the project, and old-graphics textures in new-graphics directories
// ("/og/", "/ng/") and the other way round.
void TestTexturePaths(ObjectDir *dir);
// Normal maps whose file name lacks "_norm".
void TestMaterialTextures(ObjectDir *dir);

// The material shows the other frame buffer (the texture made that kind) over the rectangle,
// unlit and without depth, for a blur pass.
void PrepareForBlur(RndMat *mat, RndTex *tex, const Orv::Rect &rect);

// Debug shapes drawn at once through the renderer's lines and text, so only within a frame.
// Round shapes take at most 36 segments.
void UtilDrawSphere(const Vector3 &centre, float radius, const Orv::Color &color, int segments);
void UtilDrawBox(const Transform &xfm, const Box &box, const Orv::Color &color, bool depthTest);
// At the point the current camera projects it to, when in front of it.
void UtilDrawString(const char *text, const Vector3 &pos, const Orv::Color &color);
// The x, y and z axes in the red, green and blue of the colour.
void UtilDrawAxes(const Transform &xfm, float length, const Orv::Color &color);
#ifdef ORV_DEBUG
// Along the transform's x axis from its origin: the bottom and top rings and the sides.
void UtilDrawCylinder(const Transform &xfm, float radius, float height, const Orv::Color &color, int segments);
// A depth-tested ring in the x-y plane.
void UtilDrawCircle(const Vector3 &centre, float radius, const Orv::Color &color, int segments);
void UtilDrawPolygon(const Vector3 *points, int count, const Transform &xfm, const Orv::Color &color);
void UtilDrawFoot(const Transform &xfm, const Orv::Color &color);
#endif

// The answer to a message nobody handled: "Unhandled msg: %s" first when warnings are asked for.
DataNode UnhandledMsg(DataArray *msg, bool warn);
// Turns the matrix into an orthonormal frame: y keeps its direction, x becomes y × z and z x × y.
void OrthonormalizeFromY(Orv::Matrix3 &m);

// Reads a count and that many names of at most 128 bytes, handing each to `each` if given.
void ReadOldNames(BinStream &s, const std::function<void(const char *)> &each = nullptr);
// A flag as a property: 0 or 1 to get; any value above 0 sets it.
bool PropSyncFlag(bool &flag, DataNode &val, DataArray *path, int i, PropOp op);

// Mesh geometry tools, on meshes that own their geometry; each syncs what it changed.
// Every vertex gets the angle-weighted mean of the normals of the faces at its position (within
// 0.001 on each axis, whatever the UVs), pointing the other way on a mirrored mesh.
void MakeNormals(RndMesh *mesh);
// The face's tangent and bitangent from its UVs, unnormalised; false when it yields no tangent.
bool CalcFaceTangents(RndMesh *mesh, int face, Vector3 &tangent, Vector3 &bitangent);
// The face tangent made perpendicular to the vertex normal; the handedness, -1 when the face and
// vertex normals disagree.
float CalcVertTangent(const Vector3 &faceNormal, const Vector3 &faceTangent, const Vector3 &vertNormal,
                      Vector3 &out);
// Welds vertices alike in position and colour, and in UV and normal when the material (or force)
// asks, drops unused vertices and degenerate or repeated faces, and keeps the mesh animations
// that own their keys in step. A textured (or forced) mesh is first unshared, one vertex per
// face corner, and its UVs shifted into the configured range (or, in the other graphics mode,
// its tangent frames kept apart); not when that would pass 65,535 vertices (a notice) or when
// animations could not follow.
void CleanupMesh(RndMesh *mesh, bool force);
// Appends the second mesh's faces and vertices to the first, carried into its space. Refused
// with a notice when the sum would pass 65,535 vertices or the two share their geometry.
bool AttachMesh(RndMesh *main, RndMesh *attach);
// The first vertex with that UV (within 1e-05), -1 without.
int FindVertFromUV(const RndMesh::VertVector &verts, Vector2 uv);
void SwapVertex(unsigned short a, unsigned short b, RndMesh::VertVector &verts);
// Every corner naming one of the two names the other.
void SwapVertex(unsigned short a, unsigned short b, RndMesh::FaceVector &faces);
// Reorders the mesh's vertices (and faces) so vertex i has the UV of the reference's vertex i;
// returns the vertices with no match (or past the mesh's end), which stay where they are.
int FixVertOrder(const RndMesh *from, RndMesh *to);
// Replaces the geometry with the boundary polygons of the owner's collision tree, welded and
// with normals.
void BuildFromBSP(RndMesh *mesh);

// The box of the geometry owner's positions, each through the mesh's world transform; left as
// it was without vertices.
void CalcBox(RndMesh *mesh, Box &box);
// A point on a face drawn by index, at a spot drawn inside the triangle, and the unit normal
// there from the corners', in the mesh's space; the mesh must have a face.
void RandomPointOnMesh(const RndMesh *mesh, Vector3 &point, Vector3 &normal);

// Edits of all of a multi-mesh's instances at once, each between LockTransforms and
// UnlockTransforms.
extern Vector3 gXfmSortRay;
// True when a's position is strictly nearer gXfmSortRay than b's.
bool XfmSort(const Transform &a, const Transform &b);
// Nearest first; instances at equal distance keep their order.
void SortXfms(RndMultiMesh *mm, const Vector3 &point);
void RandomXfms(RndMultiMesh *mm);
// A random rotation for each, keeping its position; any scale is lost.
void ScrambleXfms(RndMultiMesh *mm);
// Instance k moves by ((k mod columns) x spacing, (k div columns) x spacing, 0); no columns,
// no change.
void DistributeXfms(RndMultiMesh *mm, int columns, float spacing);
void MoveXfms(RndMultiMesh *mm, const Vector3 &offset);
// Multiplies the first row of each instance's matrix by scale.x, the second by y, the third by z.
void ScaleXfms(RndMultiMesh *mm, const Vector3 &scale);

// Fills the mesh's geometry (positions, normals, texture coordinates and faces, wound outwards)
// with a shape centred on its origin, SIZE across: "box" (SEGMENTS quads along each edge,
// default 1), "sphere" (SEGMENTS rings of twice as many quads, default 8), "grid" (SEGMENTS by
// SEGMENTS quads in the x-y plane facing +z, default 8) or "quad" (the same in the x-z plane,
// facing -y, default 1); then syncs it with every part. A shape of more than 65,535 vertices, a
// size that is not above 0 or an unknown shape is refused with a notice, and the mesh keeps
// what it had. SEGMENTS 0 takes the shape's default.
bool MeshShape(RndMesh *mesh, const char *shape, float size, int segments);

// What a segment hits first among members: each hit shortens the segment, so a later member
// counts only when nearer; dist is the fraction of the whole segment. Null when nothing is hit.
template <class Members> RndDrawable *CollideNearest(const Members &draws, const Segment &seg, float &dist, Plane &plane) {
    Segment s = seg;
    dist = 1;
    RndDrawable *hit = nullptr;
    for (const auto &m : draws) {
        float t;
        Plane p;
        if (!m.ptr->Collide(s, t, p)) continue;
        hit = m.ptr;
        plane = p;
        if (t == 0) {
            s.end = s.start;
        } else if (t != 1) {
            s.end = s.start + (s.end - s.start) * t;
        }
        dist *= t;
    }
    return hit;
}

// The side of the plane all members lie on, 0 when they lie on both, -1 for none.
template <class Members> int CollidePlaneAll(const Members &draws, const Plane &plane) {
    int side = -1;
    bool first = true;
    for (const auto &m : draws) {
        int s = m.ptr->CollidePlane(plane);
        if (first) {
            side = s;
            first = false;
        } else if (s != side) {
            return 0;
        }
    }
    return side;
}

// What directories and groups draw: the members, under the environment when one is given that is
// not current, the one that was current selected again after.
void DrawMembers(const RndMembers<RndDrawable> &draws, RndEnviron *env, RndDrawable::DrawType type);

// A container's world sphere: with total, the one around its members' (each widened by the
// paths that move it); else its own sphere through its world transform, false without one.
template <class Container> bool ContainerWorldSphere(Container *c, Sphere &out, bool total) {
    if (total) {
        out.Zero();
        for (const auto &d : c->Draws()) {
            Sphere s;
            d.ptr->MakeWorldSphere(s, true);
            if (RndTransformable *t = dynamic_cast<RndTransformable *>(d.ptr)) AddMotionSphere(t, s);
            out.GrowToContain(s);
        }
        return true;
    }
    const Sphere &own = c->GetSphere();
    if (own.radius == 0) return false;
    Multiply(own.center, c->WorldXfm(), out.center);
    out.radius = own.radius;
    return true;
}

// The container's own sphere, in its space, from its whole world sphere.
template <class Container> void UpdateContainerSphere(Container *c) {
    Sphere world, local;
    c->MakeWorldSphere(world, true);
    Transform inv;
    FastInvert(c->WorldXfm(), inv);
    Multiply(world.center, inv, local.center);
    local.radius = world.radius;
    c->SetSphere(local);
}
