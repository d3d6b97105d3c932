// Simple shapes as mesh geometry, for content builders.
#include "os/Debug.h"
#include "render/Mesh.h"
#include "render/Utl.h"
#include "utl/MakeString.h"
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Builds a box, sphere, grid or quad centred on the origin and puts it in place of a mesh's
// geometry. MeshShape refuses bad arguments first, then sizes one Shape for the exact vertex count
// and has AddSheet or AddSphere fill it. Both write through the running index `used`, so the count
// worked out beforehand must match what they write. The finished vectors are swapped in and synced
// last, so a refused call leaves the mesh untouched. The limit keeps vertex indices within the
// faces' uint16_t.
const int64_t kMaxVerts = 65535;

struct Shape {
    RndMesh::VertVector verts;
    RndMesh::FaceVector faces;
    // Index of the next vertex to write: verts already has its full size, while faces grows by
    // push_back.
    int used = 0;
};

// (s + 1) x (s + 1) vertices from `origin` along u and v (whole lengths), facing u x v.
void AddSheet(Shape &out, const Vector3 &origin, const Vector3 &u, const Vector3 &v, int s) {
    Vector3 n;
    Cross(u, v, n);
    Normalize(n, n);
    int base = out.used;
    for (int b = 0; b <= s; b++) {
        for (int a = 0; a <= s; a++) {
            RndMesh::Vert &vert = out.verts[out.used++];
            float fa = (float)a / (float)s, fb = (float)b / (float)s;
            vert.pos = origin + u * fa + v * fb;
            vert.norm = n;
            vert.tex.Set(fa, 1 - fb);
        }
    }
    for (int b = 0; b < s; b++) {
        for (int a = 0; a < s; a++) {
            // Both triangles of a cell wind the same way as n. With s = 1 and base = 4, as for a
            // box's second side, the faces are (4, 5, 7) and (4, 7, 6).
            uint16_t p00 = (uint16_t)(base + b * (s + 1) + a), p10 = (uint16_t)(p00 + 1);
            uint16_t p01 = (uint16_t)(p00 + s + 1), p11 = (uint16_t)(p01 + 1);
            out.faces.push_back(RndMesh::Face(p00, p10, p11));
            out.faces.push_back(RndMesh::Face(p00, p11, p01));
        }
    }
}

// Rows run from the pole at +z to the one at -z, and the last vertex of a row repeats the first's
// position with a texture u of 1 instead of 0. Face indices count from 0 with no base, so `used`
// must be 0 on entry. Two rings give 4 sectors, 15 vertices and 8 triangles.
void AddSphere(Shape &out, float r, int rings) {
    int sectors = 2 * rings;
    const float pi = 3.14159265f;
    for (int i = 0; i <= rings; i++) {
        float theta = pi * (float)i / (float)rings;
        for (int j = 0; j <= sectors; j++) {
            float phi = 2 * pi * (float)j / (float)sectors;
            RndMesh::Vert &vert = out.verts[out.used++];
            // The poles and the seam are exact, so the shape closes.
            float st = i == 0 || i == rings ? 0.0f : std::sin(theta);
            float ct = i == 0 ? 1.0f : i == rings ? -1.0f : std::cos(theta);
            float sp = j == 0 || j == sectors ? 0.0f : std::sin(phi);
            float cp = j == 0 || j == sectors ? 1.0f : std::cos(phi);
            vert.norm.Set(st * cp, st * sp, ct);
            vert.pos = vert.norm * r;
            vert.tex.Set((float)j / (float)sectors, (float)i / (float)rings);
        }
    }
    for (int i = 0; i < rings; i++) {
        for (int j = 0; j < sectors; j++) {
            uint16_t a = (uint16_t)(i * (sectors + 1) + j), d = (uint16_t)(a + 1);
            uint16_t b = (uint16_t)(a + sectors + 1), c = (uint16_t)(b + 1);
            // Down then round: outwards. The triangles that would shrink to a pole are left out.
            if (i != rings - 1) out.faces.push_back(RndMesh::Face(a, b, c));
            if (i != 0) out.faces.push_back(RndMesh::Face(a, c, d));
        }
    }
}

}

bool MeshShape(RndMesh *mesh, const char *shape, float size, int segments) {
    bool box = !strcmp(shape, "box"), sphere = !strcmp(shape, "sphere"), grid = !strcmp(shape, "grid"),
         quad = !strcmp(shape, "quad");
    if (!box && !sphere && !grid && !quad) {
        TheDebug.Notify(MakeString("mesh_shape: no shape \"%s\" (box, sphere, grid or quad)", shape));
        return false;
    }
    // The negated test also refuses NaN, which fails every comparison.
    if (!(size > 0) || !std::isfinite(size)) {
        TheDebug.Notify(MakeString("mesh_shape: %s of size %g", shape, size));
        return false;
    }
    if (segments == 0) segments = box || quad ? 1 : 8;
    // A sphere of one ring would have no faces: its single band touches both poles, so AddSphere
    // would leave out both triangles.
    if (segments < 0 || (sphere && segments < 2)) {
        TheDebug.Notify(MakeString("mesh_shape: %s of %d segments", shape, segments));
        return false;
    }
    int64_t s = segments;
    // Box sides share no vertices, so each keeps its own normal and texture coordinates. The most
    // segments that fit are 103 for a box, 180 for a sphere (181 * 361 = 65341) and 254 for a grid
    // or quad.
    int64_t verts = box ? 6 * (s + 1) * (s + 1) : sphere ? (s + 1) * (2 * s + 1) : (s + 1) * (s + 1);
    if (verts > kMaxVerts) {
        TheDebug.Notify(MakeString("mesh_shape: a %s of %d segments would have %lld vertices, more than %lld",
                                   shape, segments, (long long)verts, (long long)kMaxVerts));
        return false;
    }
    Shape out;
    out.verts.resize((int)verts);
    float h = size / 2;
    Vector3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    if (box) {
        // Each side's two axes in the order that faces it outwards.
        const Vector3 sides[6][2] = {{y, z}, {z, y}, {z, x}, {x, z}, {x, y}, {y, x}};
        for (const auto &side : sides) {
            Vector3 n;
            Cross(side[0], side[1], n);
            // For size 2 the first side starts at (1, -1, -1) and ends at (1, 1, 1).
            AddSheet(out, (n - side[0] - side[1]) * h, side[0] * size, side[1] * size, segments);
        }
    } else if (sphere) {
        AddSphere(out, h, segments);
    } else if (grid) {
        AddSheet(out, (x + y) * -h, x * size, y * size, segments);
    } else {
        // x cross z is -y, so the quad faces -y, while the grid faces +z.
        AddSheet(out, (x + z) * -h, x * size, z * size, segments);
    }
    // A mesh that borrows its geometry has it replaced in the owner.
    RndMesh *owner = mesh->GeometryOwner() ? mesh->GeometryOwner() : mesh;
    owner->Verts().swap(out.verts);
    owner->Faces().swap(out.faces);
    owner->Sync(RndMesh::kSyncAll);
    return true;
}
