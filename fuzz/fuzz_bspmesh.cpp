// Builds a mesh from any collision tree: the bytes are the nodes in depth-first order, each a
// byte of which children follow (bit 0 front, bit 1 back) and how its plane is written (bit 2:
// four raw floats, else four signed bytes, a small plane among whole-number ones), so trees of
// any shape and depth, degenerate and non-finite planes among them. The mesh then must hold
// faces naming only its own vertices, never more than 16-bit faces can.
#include "FuzzRnd.h"
#include "math/BSP.h"
#include "math/Trig.h"
#include "render/Mesh.h"
#include "render/NullRnd.h"
#include "render/Utl.h"
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Init() {
    fuzz::StartRndObjects("(Mesh (types))", kPlatformNone);
    TrigTableInitSize(32);
    TheRnd->Init();
}

class Reader {
public:
    Reader(const uint8_t *data, size_t size) : mData(data), mSize(size), mAt(0) {}
    bool Byte(uint8_t &b) {
        if (mAt >= mSize) return false;
        b = mData[mAt++];
        return true;
    }
    bool Float(float &f) {
        if (mAt + 4 > mSize) return false;
        memcpy(&f, mData + mAt, 4);
        mAt += 4;
        return true;
    }

private:
    const uint8_t *mData;
    size_t mSize;
    size_t mAt;
};

bool ReadPlane(Reader &r, uint8_t flags, Plane &p) {
    float v[4];
    for (float &f : v) {
        if (flags & 4) {
            if (!r.Float(f)) return false;
        } else {
            uint8_t b;
            if (!r.Byte(b)) return false;
            f = (float)(int8_t)b / 16;
        }
    }
    p.Set(v[0], v[1], v[2], v[3]);
    return true;
}

// Depth first without recursion; a node whose bytes run out is left without children.
BSPNode *ReadTree(Reader &r) {
    uint8_t flags;
    Plane plane;
    if (!r.Byte(flags) || !ReadPlane(r, flags, plane)) return nullptr;
    BSPNode *root = new BSPNode;
    root->plane = plane;
    struct Pending {
        BSPNode *node;
        uint8_t flags;
        int next;
    };
    std::vector<Pending> stack(1, Pending{root, flags, 0});
    while (!stack.empty()) {
        Pending &p = stack.back();
        if (p.next == 2) {
            stack.pop_back();
            continue;
        }
        int side = p.next++;
        if (!(p.flags & (1 << side))) continue;
        uint8_t f;
        Plane pl;
        if (!r.Byte(f) || !ReadPlane(r, f, pl)) break;
        BSPNode *child = new BSPNode;
        child->plane = pl;
        (side == 0 ? p.node->front : p.node->back) = child;
        stack.push_back(Pending{child, f, 0});
    }
    return root;
}

void Check(RndMesh *m) {
    int nv = m->Verts().size();
    if (nv > 65535) abort();
    for (const RndMesh::Face &f : m->Faces()) {
        if (f.idx[0] >= nv || f.idx[1] >= nv || f.idx[2] >= nv) abort();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    Reader r(data, size);
    RndMesh *m = new RndMesh;
    m->SetName("fuzz", ObjectDir::sMainDir);
    m->SetBSPTree(ReadTree(r));
    fuzz::Run([&] { BuildFromBSP(m); });
    Check(m);
    delete m;
    return 0;
}
