#pragma once
// Shared by the mesh tests: small meshes, a mesh record of any revision written field by field,
// and the bytes of a record.
#include "RndTestSupport.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include <string>
#include <vector>

// The box from lo to hi: eight shared corners (corner i has x from bit 0, y from bit 1, z from
// bit 2) and twelve faces wound outwards.
inline void MakeBox(RndMesh *m, const Vector3 &lo, const Vector3 &hi) {
    RndMesh::VertVector &v = m->Verts();
    v.resize(8);
    for (int i = 0; i < 8; i++) {
        v[i].pos.Set(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    }
    static const uint16_t kFaces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                           {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    m->Faces().clear();
    for (const auto &f : kFaces) m->Faces().push_back(RndMesh::Face(f[0], f[1], f[2]));
    m->Sync(RndMesh::kSyncAll);
}

inline void MakeTriangle(RndMesh *m, const Vector3 &a, const Vector3 &b, const Vector3 &c) {
    RndMesh::VertVector &v = m->Verts();
    v.resize(3);
    v[0].pos = a;
    v[1].pos = b;
    v[2].pos = c;
    m->Faces().assign(1, RndMesh::Face(0, 1, 2));
    m->Sync(RndMesh::kSyncAll);
}

inline std::string RecordBytes(Orv::Object *obj, bool littleEndian = true) {
    MemStream s(littleEndian);
    obj->Save(s);
    return std::string(s.Buffer(), s.BufferSize());
}

// A mesh record of a given revision, written in that revision's layout; the transformable and
// drawable parts are their current records.
struct MeshRecord {
    struct Vert {
        Vector3 pos;
        Vector3 norm;
        Orv::Color color;
        Vector2 tex;
        float weights[2];
    };
    int rev = RndMesh::MESH_REV;
    std::string mat;
    // Revision 27's second material name.
    std::string matName;
    std::string owner;
    // Before revision 13: the vertex owner; before 15: the transform parent.
    std::string vertOwner;
    std::string parent;
    // The transformable part's constraint and parent.
    int constraint = 0;
    std::string transParent;
    int zA = 1, zB = 1;
    int mutableFlags = 0;
    int volume = 1;
    std::vector<Vert> verts;
    std::vector<RndMesh::Face> faces;
    std::vector<int> patches;
    // Four names (revision 23 on) or the first two (14 to 22); empty for none.
    std::vector<std::string> bones;
    std::vector<Transform> boneXfms;

    void AddVert(const Vector3 &pos, const Orv::Color &color = Orv::Color(1, 1, 1, 1), float w1 = 0, float w2 = 0) {
        Vert v;
        v.pos = pos;
        v.norm.Set(0, 0, 1);
        v.color = color;
        v.tex.Set(0.5f, 0.25f);
        v.weights[0] = w1;
        v.weights[1] = w2;
        verts.push_back(v);
    }

    void Write(Image &img) const {
        img.Int(rev);
        if (rev >= 26) img.ObjectPart();
        Transform id;
        id.Reset();
        img.Int(9).Xfm(id).Xfm(id).Int(constraint).Str("").Byte(0).Str(transParent.c_str());
        img.Int(3).Byte(1).Floats({0, 0, 0, 0}).Float(0);
        if (rev < 15) img.Int(0).Int(0);
        if (rev < 20) img.Int(zA).Int(zB);
        if (rev < 3) img.Int(0);
        img.Str(mat.c_str());
        if (rev == 27) img.Str(matName.c_str());
        img.Str(owner.c_str());
        if (rev < 13) img.Str(vertOwner.c_str());
        if (rev < 15) img.Str(parent.c_str());
        if (rev < 14) img.Str("").Str("");
        if (rev < 3) img.Int(0).Int(0).Int(0);
        if (rev < 15) img.Floats({0, 0, 0, 0});
        if (rev >= 5 && rev <= 7) img.Byte(0);
        if (rev >= 6 && rev <= 20) img.Str("old").Int(0);
        if (rev >= 16) {
            img.Int(mutableFlags);
        } else if (rev >= 12) {
            img.Byte(mutableFlags ? 1 : 0);
        }
        if (rev >= 18) img.Int(volume);
        if (rev >= 19) img.Byte(0);
        if (rev == 7) img.Byte(0);
        if (rev == 9 || rev == 10) img.Int(0);
        img.Int((int)verts.size());
        for (const Vert &v : verts) {
            img.Floats({v.pos.x, v.pos.y, v.pos.z});
            if (rev != 10 && rev < 23) img.Floats({v.weights[0], v.weights[1]});
            img.Floats({v.norm.x, v.norm.y, v.norm.z, v.color.r, v.color.g, v.color.b, v.color.a, v.tex.x, v.tex.y});
            if (rev < 11) img.Floats({9, 9});
        }
        img.Int((int)faces.size());
        for (const RndMesh::Face &f : faces) {
            img.Short(f.idx[0]).Short(f.idx[1]).Short(f.idx[2]);
            if (rev == 0) img.Int(0).Int(0).Int(0);
        }
        if (rev >= 5 && rev <= 23) img.Int(1).Short(7).Short(8);
        if (rev >= 24 || (rev >= 17 && rev <= 21)) {
            img.Int((int)patches.size());
            for (int p : patches) img.Byte((unsigned char)p);
        } else if (rev == 22 || rev == 23) {
            img.Int((int)patches.size());
            for (int p : patches) img.Int(p | 0x300).Int(1).Short(3).Int(1).Int(4);
        }
        if (rev >= 14) {
            if (bones.empty()) {
                img.Str("");
            } else {
                for (const std::string &b : bones) img.Str(b.c_str());
                for (const Transform &t : boneXfms) img.Xfm(t);
            }
        }
        if (rev >= 1 && rev <= 3) img.Int(1).Int(2).Short(0).Short(1);
        if (rev == 0) img.Byte(0).Int(0).Int(0).Int(0).Int(0);
    }
};

class MeshTestBase : public RndTest {
protected:
    RndMesh *Mesh(const char *name = "mesh") { return Make<RndMesh>(name); }
    // The record read into a new mesh of that name; the whole record must be read.
    RndMesh *Read(const MeshRecord &rec, const char *name = "read") {
        Image img;
        rec.Write(img);
        RndMesh *m = Mesh(name);
        m->Load(img.Stream());
        EXPECT_TRUE(img.AllRead()) << "revision " << rec.rev;
        return m;
    }
};
