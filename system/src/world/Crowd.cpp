/*
 * Scatters crowd members over the triangles of a placement mesh and draws them as flat billboards,
 * with chosen members drawn as full characters instead. A member is a transform that sits in one
 * of three places: the multimesh's instances (shown), the hidden list, or the 3D lists.
 * Rebuilding, loading or copying fills the instances, SetFullness moves members between shown and
 * hidden, and Set3DCharList takes them out for 3D drawing and puts the previous ones back. When
 * drawing, the kind's character is first pictured in a texture by a private camera, the billboards
 * are drawn with that picture, and the same character is then posed again for its 3D members. Code
 * that changes an instance list locks it first and unlocks it afterwards.
 */
#include "world/Crowd.h"
#include "char/Character.h"
#include "math/Vec.h"
#include "obj/AutoTimer.h"
#include "obj/Data.h"
#include "obj/LoadMgr.h"
#include "obj/Msg.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "os/System.h"
#include "render/Cam.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Tex.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/MakeString.h"
#include "utl/Rand.h"
#include "world/CamShot.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>

namespace {

// The revision of the record being read, for the entries' reader.
int gCrowdRev = 0;

// A fraction the crowd can use: within [0, 1]; what is no number counts as full.
float Fraction(float f) {
    if (std::isnan(f)) return 1.0f;
    return std::max(0.0f, std::min(1.0f, f));
}

template <class T> T *NewByName() { return dynamic_cast<T *>(Orv::Object::NewObject(T::StaticClassName())); }

void SetMatProp(RndMat *mat, const char *name, const DataNode &v) {
    mat->SetProperty(Symbol(name), v);
    mat->SetDirty(RndMat::kDirtyOther);
}

// Appends to the list, so a caller that wants just the stored members empties it first. A failing
// stream ends the loop early, whatever count was read.
void ReadMembers(BinStream &s, WorldCrowd::Members &out) {
    int n = ReadCount(s);
    for (int i = 0; i < n && !s.Fail(); i++) {
        Transform t;
        s >> t;
        out.push_back(t);
    }
}

// The member at a position of a list (the list must be longer).
WorldCrowd::Members::iterator At(WorldCrowd::Members &l, int i) {
    auto it = l.begin();
    std::advance(it, i);
    return it;
}

}

// A path that ends at the entry itself is accepted without touching the value; an unknown name
// returns false.
bool PropSync(WorldCrowd::CharData &d, DataNode &val, DataArray *prop, int i, PropOp op) {
    static Symbol character("character"), height("height"), density("density"), radius("radius");
    if (i == prop->Size()) return true;
    Symbol name = prop->Sym(i);
    if (name == character) return ::PropSync(d.mChar, val, prop, i + 1, op);
    if (name == height) return ::PropSync(d.mHeight, val, prop, i + 1, op);
    if (name == density) return ::PropSync(d.mDensity, val, prop, i + 1, op);
    if (name == radius) return ::PropSync(d.mRadius, val, prop, i + 1, op);
    return false;
}

// One camera and one material serve all the kinds, so DrawBillboards sets both up again for each
// kind right before drawing it.
WorldCrowd::WorldCrowd()
    : mFullness(1.0f), m3DFullness(1.0f), mModifyStamp(0), mNum3DDrawn(0), mPlacementMesh(this),
      mCharacters(this), mNum(0), mRotate(false), mShow3DOnly(false), mCam(NewByName<RndCam>()), mTexs(this),
      mMat(NewByName<RndMat>()), mRequester(this) {
    SetMatProp(mMat, "use_environ", DataNode(0));
    SetMatProp(mMat, "prelit", DataNode(0));
    SetMatProp(mMat, "blend", DataNode(1));
    SetMatProp(mMat, "alpha_cut", DataNode(1));
    SetMatProp(mMat, "tex_wrap", DataNode(0));
}

// The billboards refer to the material and follow the camera, so they are deleted before either.
WorldCrowd::~WorldCrowd() {
    for (CharData &d : mCharacters) DeleteMeshes(d);
    DeleteTexs();
    delete mCam;
    delete mMat;
}

// The pointers are copied out and the list emptied first, so that no deletion happens while the
// list that refers to the textures is being walked.
void WorldCrowd::DeleteTexs() {
    std::vector<RndTex *> texs;
    for (RndTex *t : mTexs) texs.push_back(t);
    mTexs.clear();
    for (RndTex *t : texs) delete t;
}

// The billboard is reached through the multimesh, so its pointer is fetched before the multimesh
// is deleted. Clearing the member afterwards makes a second call harmless.
void WorldCrowd::DeleteMeshes(CharData &d) {
    if (!d.mMMesh) return;
    RndMesh *mesh = d.mMMesh->Mesh();
    delete d.mMMesh;
    delete mesh;
    d.mMMesh = nullptr;
}

// The quad is h tall, h/2 wide and centred on its origin: h = 72 gives x from -18 to 18 and z from
// -36 to 36. That is the 1:2 shape of the textures. Vertices run left top, left bottom, right top,
// right bottom, an order DrawBillboards relies on when it rewrites them.
RndMesh *WorldCrowd::BuildBillboard(float h) {
    RndMesh *mesh = NewByName<RndMesh>();
    mesh->SetMutable(17);
    mesh->Verts().resize(4);
    const float pos[4][3] = {{-h / 4, 0, h / 2}, {-h / 4, 0, -h / 2}, {h / 4, 0, h / 2}, {h / 4, 0, -h / 2}};
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int i = 0; i < 4; i++) {
        mesh->Verts()[i].pos.Set(pos[i][0], pos[i][1], pos[i][2]);
        mesh->Verts()[i].tex.Set(uv[i][0], uv[i][1]);
    }
    mesh->Faces().clear();
    mesh->Faces().push_back(RndMesh::Face(0, 1, 2));
    mesh->Faces().push_back(RndMesh::Face(1, 3, 2));
    mesh->Sync(63);
    mesh->SetMat(mMat);
    // The impostor camera is given the drawing camera's rotation, so following it turns the
    // billboards to the viewer.
    mesh->SetTransConstraint(RndTransformable::kCopyCameraRotation, mCam, false);
    return mesh;
}

// Drops the hidden members along with the old meshes, which is why both fullnesses go back to 1.
// It places nobody: the callers fill the new instance lists afterwards.
void WorldCrowd::CreateMeshes() {
    DeleteTexs();
    mFullness = 1.0f;
    m3DFullness = 1.0f;
    GfxMode mode = GetGfxMode();
    for (CharData &d : mCharacters) {
        DeleteMeshes(d);
        d.mHiddenXfms.clear();
        // A kind without a character gets neither mesh nor texture. DrawShowing skips such kinds
        // too, which keeps the textures in step with the kinds in the alternate mode.
        if (!d.mChar) continue;
        RndMesh *mesh = BuildBillboard(d.mHeight);
        d.mMMesh = NewByName<RndMultiMesh>();
        d.mMMesh->SetMesh(mesh);
        if (mode == kGfxModeAlt) {
            RndTex *tex = NewByName<RndTex>();
            tex->SetBitmap(256, 512, 32, RndTex::kRendered, false);
            mTexs.push_back(tex);
        }
    }
    // A single texture is enough here because each kind is pictured and drawn before the next one
    // draws over it.
    if (mode == kGfxModeNormal) {
        RndTex *tex = NewByName<RndTex>();
        tex->SetBitmap(128, 256, 16, RndTex::kRendered, false);
        mTexs.push_back(tex);
    }
}

void WorldCrowd::OnSetPlacementMesh(RndMesh *mesh) {
    mPlacementMesh = mesh;
    if (mesh) mesh->SetMutable(63);
}

// Discards the layout and scatters a new one: each kind gets a part of the wanted number by its
// density, and random points on the mesh are kept if they are clear of the members already placed.
// The early returns come after the old members have gone, so they leave the crowd empty.
DataNode WorldCrowd::OnRebuild() {
    if (TheLoadMgr.EditMode()) ORV_NOTIFY("NOTE! This will erase all 3D crowd information.");
    mModifyStamp++;
    CreateMeshes();
    // Their indices name members of the old layout.
    for (CharData &d : mCharacters) {
        d.m3DChars.clear();
        d.m3DCharsShown.clear();
    }
    RndMesh *place = mPlacementMesh;
    if (!place || place->Faces().empty()) return DataNode(0);
    // A negative density counts as none; with no weight at all nothing is placed.
    float total = 0;
    for (CharData &d : mCharacters) total += std::max(0.0f, d.mDensity);
    // Written as a negated comparison so that a total that is not a number is refused as well as
    // zero.
    if (!(total > 0) || !std::isfinite(total)) return DataNode(0);
    // Each try is checked against every member placed: a count beyond any venue's would take
    // hours (an old record's num is read as it stands).
    int num = mNum;
    if (num > kMaxMembers) {
        ORV_NOTIFY("%s: %d members is more than a crowd places, placing %d", PathName(this), num, kMaxMembers);
        num = kMaxMembers;
    }
    const Transform &M = place->WorldXfm();
    RndMesh::FaceVector &faces = place->Faces();
    RndMesh::VertVector &verts = place->Verts();
    for (CharData &d : mCharacters) {
        if (!d.mChar || !d.mMMesh) continue;
        // With num 100 and densities 1 and 3 the targets are 25 and 75. Fractions are cut off, so
        // three equal densities give 33 each and 99 in all.
        float share = std::max(0.0f, d.mDensity) / total * (float)num;
        int target = share > 0 && share < 2.0e9f ? (int)share : 0;
        Members &list = d.mMMesh->LockTransforms();
        int attempts = 0;
        // A mesh too small for its crowd would never reach the target, so a kind gives up after
        // five tries per wanted member: a target of 20 ends after 100 tries with however many
        // fitted.
        while ((int)list.size() < target && attempts < 5 * target) {
            attempts++;
            // The face is drawn by index and not by area, so small triangles fill more densely
            // than large ones.
            const RndMesh::Face &f = faces[RandomInt(0, (int)faces.size())];
            int n = verts.size();
            if (f.idx[0] >= n || f.idx[1] >= n || f.idx[2] >= n) continue;
            const Vector3 &p1 = verts[f.idx[0]].pos, &p2 = verts[f.idx[1]].pos, &p3 = verts[f.idx[2]].pos;
            float r1 = RandomFloat(), r2 = RandomFloat();
            // Two fractions that add up to more than 1 point into the other half of the
            // parallelogram. Mirroring brings them back inside the triangle: 0.8 and 0.6 become
            // 0.2 and 0.4.
            if (r1 + r2 > 1) {
                r1 = 1 - r1;
                r2 = 1 - r2;
            }
            Vector3 p = p1 + (p2 - p1) * r1 + (p3 - p1) * r2;
            Transform t;
            t.m = M.m;
            Multiply(p, M, t.v);
            // Billboards are centred on their origin, so the member is raised by half its height
            // to stand on the surface. DrawShowing takes the same half off again for the 3D
            // characters.
            t.v.z += d.mHeight * 0.5f;
            bool clear = true;
            for (CharData &o : mCharacters) {
                if (!o.mChar || !o.mMMesh) continue;
                // Members of all kinds count, this one's included. Radii of 10 and 15 demand a
                // distance of at least 25, measured between the raised centres.
                float limit = o.mRadius + d.mRadius;
                for (const Transform &m : o.mMMesh->Instances()) {
                    if (Distance(m.v, t.v) < limit) {
                        clear = false;
                        break;
                    }
                }
                if (!clear) break;
            }
            if (clear) list.push_back(t);
        }
        d.mMMesh->UnlockTransforms();
    }
    if (Dir()) {
        for (ObjDirItr<CamShot> it(Dir(), true); it; ++it) it->ClearCrowdChars();
    }
    return DataNode(0);
}

// Example with 100 members: at 0.5 the first 50 move to the hidden list; going on to 0.75 brings
// hidden members 25 to 49 back to the front, so 25 to 99 show in their old order. Members taken
// out for 3D are in neither list and do not count towards the target.
void WorldCrowd::SetFullness(float fullness, float fullness3D) {
    static Timer *timer = AutoTimer::GetTimer(Symbol("crowd_set"));
    AutoTimer t(timer);
    mFullness = Fraction(fullness);
    m3DFullness = Fraction(fullness3D);
    for (CharData &d : mCharacters) {
        if (!d.mMMesh) continue;
        Members &list = d.mMMesh->LockTransforms();
        int visible = (int)list.size(), hidden = (int)d.mHiddenXfms.size();
        int target = (int)((float)(visible + hidden) * mFullness);
        // The hidden members stay in list order ahead of the shown ones, so hidden then shown is
        // the complete list whatever steps the fullness took: raising shows the last hidden.
        if (visible < target) {
            list.splice(list.begin(), d.mHiddenXfms, At(d.mHiddenXfms, hidden - (target - visible)),
                        d.mHiddenXfms.end());
        } else if (visible > target) {
            d.mHiddenXfms.splice(d.mHiddenXfms.end(), list, list.begin(), At(list, visible - target));
        }
        d.mMMesh->UnlockTransforms();
        // The shown 3D members are the leading part of the complete 3D list, so growing appends
        // the next ones and shrinking cuts the tail.
        size_t want = std::min((size_t)((float)d.m3DChars.size() * m3DFullness), d.m3DChars.size());
        while (d.m3DCharsShown.size() < want) d.m3DCharsShown.push_back(d.m3DChars[d.m3DCharsShown.size()]);
        if (d.m3DCharsShown.size() > want) d.m3DCharsShown.resize(want);
    }
}

// The pairs hold a kind's index and a member's index in that kind's complete list. The previous
// choice is put back first, then the new members are taken out, so the indices mean the same from
// one call to the next.
void WorldCrowd::Set3DCharList(const std::vector<std::pair<int, int>> &list, Orv::Object *requester) {
    static Timer *timer = AutoTimer::GetTimer(Symbol("crowd_set3d"));
    AutoTimer t(timer);
    mRequester = requester;
    float fullness = mFullness;
    // The indices count hidden members too, so all of them must be in the instance list while it
    // is edited. The old fullness is applied again at the end.
    SetFullness(1.0f, m3DFullness);
    for (CharData &d : mCharacters) {
        if (!d.mMMesh) continue;
        Members &l = d.mMMesh->LockTransforms();
        auto it = l.begin();
        int pos = 0;
        // Works because the entries are sorted by index. If B (1) and D (3) were taken from ABCDE,
        // ACE is left: B goes in at 1, the walk moves on to 3, and D lands before E.
        for (const auto &w : d.m3DChars) {
            while (pos < w.second && it != l.end()) {
                ++it;
                pos++;
            }
            it = l.insert(it, w.first);
        }
        d.mMMesh->UnlockTransforms();
        d.m3DChars.clear();
        d.m3DCharsShown.clear();
    }
    // Erasing waits until the whole request is read, since an earlier removal would shift the
    // indices still to come. Iterators of a linked list stay valid while other members are erased.
    std::vector<std::pair<RndMultiMesh *, Members::iterator>> taken;
    std::set<std::pair<int, int>> seen;
    int entries = (int)mCharacters.size();
    for (const auto &p : list) {
        // The cast turns a negative index into a huge one, so a single comparison refuses both
        // ends.
        if ((unsigned)p.first >= (unsigned)entries) {
            ORV_NOTIFY("%s setting bad mesh %d, only has %d", PathName(requester), p.first, entries);
            continue;
        }
        auto e = mCharacters.begin();
        std::advance(e, p.first);
        CharData &d = *e;
        if (!d.mMMesh) continue;
        Members &l = d.mMMesh->LockTransforms();
        int size = (int)l.size();
        // A member named twice would be taken out of the list twice.
        if ((unsigned)p.second >= (unsigned)size || !seen.insert(p).second) {
            ORV_NOTIFY("%s setting bad 3d char %d on mmesh %s, only has %d chars", PathName(requester), p.second,
                       d.mMMesh->Name(), size);
            d.mMMesh->UnlockTransforms();
            continue;
        }
        auto it = At(l, p.second);
        d.m3DCharsShown.emplace_back(*it, p.second);
        taken.emplace_back(d.mMMesh, it);
        d.mMMesh->UnlockTransforms();
    }
    for (auto &tk : taken) {
        tk.first->LockTransforms().erase(tk.second);
        tk.first->UnlockTransforms();
    }
    for (CharData &d : mCharacters) {
        // The sorted order is what lets the next call put the members back in one forward walk.
        std::sort(d.m3DCharsShown.begin(), d.m3DCharsShown.end(),
                  [](const std::pair<Transform, int> &a, const std::pair<Transform, int> &b) {
                      return a.second < b.second;
                  });
        d.m3DChars = d.m3DCharsShown;
    }
    SetFullness(fullness, m3DFullness);
}

// Without rotation the characters stand as the placement mesh does. With it they keep the mesh's
// up axis and turn about it until their y axis points back against the camera's view.
void WorldCrowd::CharRotation(const Transform &K, const Transform &M, Orv::Matrix3 &r) const {
    if (!mRotate) {
        r = M.m;
        return;
    }
    Vector3 up = M.m.z, x, y;
    Cross(up, K.m.y, x);
    Normalize(x, x);
    Cross(up, x, y);
    r.x = x;
    r.y = y;
    r.z = up;
}

// Pictures the character once, standing at the origin, and uses that picture for all the kind's
// shown members. The quad is cut down to the part of the picture the body needs.
void WorldCrowd::DrawBillboards(CharData &d, DrawType type, RndCam *cam, ObjPtrList<RndTex>::iterator &tex) {
    Character *ch = d.mChar;
    float h = d.mHeight;
    const Transform &K = cam->WorldXfm();
    const Transform &M = mPlacementMesh->WorldXfm();
    Vector3 base = M.v;
    base.z += h / 2;
    // The picture is taken from the viewer's distance to the placement mesh, but never so close
    // that the near plane would cut into the character's half height.
    float D = std::max(Distance(K.v, base), cam->NearPlane() + h / 2);
    Transform &local = mCam->LocalXfm();
    local.m = K.m;
    Multiply(Vector3(0, -D, 0), K.m, local.v);
    local.v.z += h / 2;
    mCam->SetDirty();
    // The angle makes the height h fill the picture at distance D: h = 72 and D = 360 give 2 *
    // atan(0.1), about 11.4 degrees.
    mCam->SetFrustum(cam->NearPlane(), cam->FarPlane(), 2 * std::atan((h / 2) / D));

    Transform at;
    CharRotation(K, M, at.m);
    at.v.Zero();
    ch->SetWorldXfm(at);

    std::vector<Vector3> keys{Vector3(0, 0, 0)};
    for (const char *name : {"spot_head.trans", "spot_L-hand.trans", "spot_R-hand.trans", "spot_L-forearm.trans",
                             "spot_R-forearm.trans"}) {
        RndTransformable *p = dynamic_cast<RndTransformable *>(ch->FindObject(name, false));
        if (!p) {
            // Forearms are optional, while a missing head or hand abandons this kind's billboards.
            if (strstr(name, "forearm")) continue;
            ORV_FAIL("Could not find %s", name);
            return;
        }
        keys.push_back(p->WorldXfm().v);
    }
    // The texture's aspect is the projection's, so the key points are placed as they will be
    // drawn; its projection follows its transform, so they need no selection.
    RndTex *t = tex != mTexs.end() ? *tex : nullptr;
    if (t) mCam->SetTargetTex(t);
    mCam->SetDirty();
    mCam->WorldXfm();
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (const Vector3 &k : keys) {
        Vector2 s;
        mCam->WorldToScreen(k, s);
        minX = std::min(minX, s.x);
        maxX = std::max(maxX, s.x);
        minY = std::min(minY, s.y);
        maxY = std::max(maxY, s.y);
    }
    // The box covers at least 0.25 to 0.75 across and 0.4 to 0.6 down, plus a margin of 0.05,
    // within the picture. Key points from 0.3 to 0.8 across give 0.2 to 0.85.
    minX = std::max(0.0f, std::min(minX, 0.25f) - 0.05f);
    maxX = std::min(1.0f, std::max(maxX, 0.75f) + 0.05f);
    minY = std::max(0.0f, std::min(minY, 0.4f) - 0.05f);
    maxY = std::min(1.0f, std::max(maxY, 0.6f) + 0.05f);

    // Other draw types use whatever the texture already holds.
    if (type == kDrawNormal && t) {
        mCam->Select();
        ch->SetShowing(true);
        ch->DrawShowing(kDrawNormal);
    }
    mMat->SetDiffuseTex(t);
    if (GetGfxMode() == kGfxModeAlt && tex != mTexs.end()) ++tex;

    RndMesh *mesh = d.mMMesh->Mesh();
    // The corners and texture coordinates use the same fractions, so cropping does not stretch the
    // picture: with h = 72, a minX of 0.2 puts the left edge at 0.2 * 36 - 18 = -10.8.
    const float xs[2] = {minX * h / 2 - h / 4, maxX * h / 2 - h / 4};
    const float zs[2] = {h / 2 - minY * h, h / 2 - maxY * h};
    const float us[2] = {minX, maxX}, vs[2] = {minY, maxY};
    for (int i = 0; i < 4; i++) {
        int xi = i / 2, yi = i % 2;
        mesh->Verts()[i].pos.Set(xs[xi], 0, zs[yi]);
        mesh->Verts()[i].tex.Set(us[xi], vs[yi]);
    }
    mesh->Sync(17);
    // The impostor camera keeps its target: selecting the real one after it is what ends the
    // drawing into the texture.
    cam->Select();
    d.mMMesh->DrawShowing(type);
}

void WorldCrowd::DrawShowing(DrawType type) {
    RndCam *cam = RndCam::sCurrent;
    if (!mPlacementMesh || !cam) return;
    mNum3DDrawn = 0;
    auto tex = mTexs.begin();
    for (CharData &d : mCharacters) {
        Character *ch = d.mChar;
        if (!ch || !d.mMMesh) continue;
        if (!mShow3DOnly) DrawBillboards(d, type, cam, tex);
        Orv::Matrix3 r;
        CharRotation(cam->WorldXfm(), mPlacementMesh->WorldXfm(), r);
        for (const auto &w : d.m3DCharsShown) {
            Transform at;
            at.m = r;
            at.v = w.first.v;
            at.v.z -= d.mHeight / 2;
            ch->SetWorldXfm(at);
            // Counted as the draw culls: by its world sphere against the camera's frustum.
            Sphere sphere;
            bool culled = ch->MakeWorldSphere(sphere, false) && sphere > cam->WorldFrustum();
            // The qualified call runs the base class's Draw, even if the character overrides it.
            ch->RndDrawable::Draw(type);
            if (ch->Showing() && !culled) mNum3DDrawn++;
        }
    }
}

void WorldCrowd::ListDrawChildren(std::list<RndDrawable *> &children) {
    for (CharData &d : mCharacters) {
        if (d.mChar) children.push_back(d.mChar.Ptr());
    }
}

void WorldCrowd::CollideList(const Segment &seg, std::list<Collision> &hits) {
    if (!TheLoadMgr.EditMode() || !CollideSphere(seg)) return;
    for (CharData &d : mCharacters) {
        if (d.mMMesh) d.mMMesh->CollideList(seg, hits);
    }
}

void WorldCrowd::Poll() {
    if (!Showing()) return;
    for (CharData &d : mCharacters) {
        if (d.mChar) d.mChar->RndPollable::Poll();
    }
}

void WorldCrowd::Enter() {
    RndPollable::Enter();
    for (CharData &d : mCharacters) {
        if (d.mChar) d.mChar->Enter();
    }
}

void WorldCrowd::Exit() {
    RndPollable::Exit();
    for (CharData &d : mCharacters) {
        if (d.mChar) d.mChar->Exit();
    }
}

void WorldCrowd::ListPollChildren(std::list<RndPollable *> &children) {
    for (CharData &d : mCharacters) {
        if (d.mChar) children.push_back(d.mChar.Ptr());
    }
}

// Shuffles the kinds' characters and divides them among the arguments by share, running an
// argument's commands on its characters. With 4 characters and shares 1 and 3, the first gets one
// and the second three.
DataNode WorldCrowd::OnIterateFrac(DataArray *msg) {
    static Timer *timer = AutoTimer::GetTimer(Symbol("crowd_iter"));
    AutoTimer t(timer);
    if (mCharacters.empty()) return DataNode(0);
    // As many places as the crowd has kinds.
    std::vector<Character *> chars;
    for (CharData &d : mCharacters) {
        if (d.mChar) chars.push_back(d.mChar);
    }
    int n = (int)chars.size();
    for (int k = n - 1; k >= 1; k--) std::swap(chars[k], chars[(unsigned)RandomInt() % (unsigned)(k + 1)]);
    // What is not an array of a share and commands has no share.
    auto share = [msg](int i) -> DataArray * {
        const DataNode &n = msg->Evaluate(i);
        DataArray *a = n.Type() == kDataArray ? n.Array() : nullptr;
        return a && a->Size() > 0 ? a : nullptr;
    };
    float total = 0;
    for (int i = 2; i < msg->Size(); i++) {
        DataArray *a = share(i);
        float f = a ? a->Float(0) : 0;
        if (f > 0) total += f;
    }
    if (!(total > 0)) return DataNode(0);
    float scale = (float)n / total;
    // Starting half a place back rounds to the nearest: 3 characters with two equal shares reach
    // 1.0 and then 2.5, which gives one and two.
    float acc = -0.5f;
    int next = 0;
    for (int i = 2; i < msg->Size(); i++) {
        DataArray *a = share(i);
        if (!a) continue;
        // As in the total, a share below 0 is none.
        acc += std::max(0.0f, a->Float(0)) * scale;
        for (; next < acc && next < n; next++) a->ExecuteScript(1, chars[next], nullptr, 0);
    }
    return DataNode(0);
}

// The base classes are asked in turn without warning, so a message none of them knows is reported
// once, here.
DataNode WorldCrowd::Handle(DataArray *msg, bool warn) {
    static Symbol rebuild("rebuild"), iterate_frac("iterate_frac"), set_fullness("set_fullness");
    Symbol m = msg->Sym(1);
    if (m == rebuild) return OnRebuild();
    if (m == iterate_frac) return OnIterateFrac(msg);
    if (m == set_fullness) {
        SetFullness(msg->Float(2), msg->Float(3));
        return DataNode(0);
    }
    DataNode r = RndDrawable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = RndPollable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m);
    return r;
}

bool WorldCrowd::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol num("num"), rotate("rotate"), show_3d_only("show_3d_only"), placement_mesh("placement_mesh"),
        characters("characters");
    Symbol name = path->Sym(0);
    if (name == num) return PropSync(mNum, val, path, 1, op);
    if (name == rotate) return PropSync(mRotate, val, path, 1, op);
    if (name == show_3d_only) return PropSync(mShow3DOnly, val, path, 1, op);
    // Setting goes through OnSetPlacementMesh because the mesh must also be made mutable. An
    // object of another type clears the placement mesh.
    if (name == placement_mesh) {
        ORV_ASSERT(path->Size() == 1 && op <= kPropInsert);
        if (op == kPropGet) {
            val = DataNode(static_cast<Orv::Object *>(mPlacementMesh.Ptr()));
        } else {
            OnSetPlacementMesh(dynamic_cast<RndMesh *>(val.GetObj()));
        }
        return true;
    }
    if (name == characters) return PropSync(mCharacters, val, path, 1, op);
    return RndDrawable::SyncProperty(path, val, op);
}

// Just the instance lists are written, so hidden and 3D members are first returned to them. This
// changes the live crowd: it is left at full with no 3D choice.
void WorldCrowd::Save(BinStream &s) {
    SetFullness(1.0f, 1.0f);
    Set3DCharList(std::vector<std::pair<int, int>>(), this);
    s << REV;
    RndDrawable::Save(s);
    s << mPlacementMesh << mNum << mRotate;
    s << (int)mCharacters.size();
    for (const CharData &d : mCharacters) s << d.mChar << d.mHeight << d.mDensity << d.mRadius;
    for (const CharData &d : mCharacters) {
        if (d.mMMesh) {
            s << d.mMMesh->Instances();
        } else {
            // The zero stands for an empty member list, so the record holds a count for this kind
            // too.
            s << 0;
        }
    }
    s << mModifyStamp << mShow3DOnly;
    Orv::Object::Save(s);
}

// Reads all the kinds' settings before any members, as Save writes them, because CreateMeshes
// needs the characters and heights to build the meshes the members go into.
void WorldCrowd::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > REV) rev = REV;
    gCrowdRev = rev;
    RndDrawable::Load(s);
    RndMesh *place = nullptr;
    {
        ObjPtr<RndMesh> p(this);
        s >> p;
        place = p;
    }
    OnSetPlacementMesh(place);
    if (rev < 3) {
        int skip;
        s >> skip;
    }
    s >> mNum >> mRotate;
    int n = ReadCount(s);
    for (CharData &d : mCharacters) DeleteMeshes(d);
    // Shrinking to nothing first makes all the entries new, so a field an old record lacks, such
    // as the radius, keeps its default and not a previous value.
    mCharacters.Resize(0);
    mCharacters.Resize(n);
    for (CharData &d : mCharacters) {
        if (s.Fail()) break;
        s >> d.mChar >> d.mHeight >> d.mDensity;
        if (rev >= 2) s >> d.mRadius;
    }
    if (rev >= 2) {
        CreateMeshes();
        for (CharData &d : mCharacters) {
            if (s.Fail()) break;
            if (d.mMMesh) {
                Members &l = d.mMMesh->LockTransforms();
                l.clear();
                ReadMembers(s, l);
                d.mMMesh->UnlockTransforms();
            } else if (rev >= 4) {
                // A kind whose character was not found has no mesh, but its members are still in
                // the stream and must be read past to reach what follows.
                Members dropped;
                ReadMembers(s, dropped);
            }
        }
    } else {
        // Records this old hold no members, so the crowd is scattered anew from the settings.
        OnRebuild();
    }
    if (rev >= 5) s >> mModifyStamp;
    if (rev >= 6) s >> mShow3DOnly;
    if (rev >= 1) Orv::Object::Load(s);
}

// The copy builds meshes of its own and takes over just the member transforms, since each crowd
// deletes its own meshes.
void WorldCrowd::Copy(const Orv::Object *from, Orv::CopyType type) {
    RndDrawable::Copy(from, type);
    Orv::Object::Copy(from, type);
    const WorldCrowd *f = dynamic_cast<const WorldCrowd *>(from);
    // Copying onto itself would empty the very entries it reads from.
    if (!f || f == this) return;
    mPlacementMesh = f->mPlacementMesh.Ptr();
    mNum = f->mNum;
    mRotate = f->mRotate;
    mShow3DOnly = f->mShow3DOnly;
    for (CharData &d : mCharacters) DeleteMeshes(d);
    mCharacters.Resize(0);
    for (const CharData &src : f->mCharacters) {
        CharData d(this);
        d.mChar = src.mChar.Ptr();
        d.mHeight = src.mHeight;
        d.mDensity = src.mDensity;
        d.mRadius = src.mRadius;
        d.mHiddenXfms = src.mHiddenXfms;
        d.m3DCharsShown = src.m3DCharsShown;
        d.m3DChars = src.m3DChars;
        mCharacters.push_back(d);
    }
    // CreateMeshes empties the hidden lists; they are the source's to keep.
    std::vector<Members> hidden;
    for (CharData &d : mCharacters) hidden.push_back(d.mHiddenXfms);
    CreateMeshes();
    auto j = f->mCharacters.begin();
    size_t k = 0;
    for (CharData &d : mCharacters) {
        d.mHiddenXfms = hidden[k++];
        if (d.mMMesh) {
            if (!ORV_CHECK_MSG(j->mMMesh, "j->mMMesh")) {
                // The source iterator must advance on this path too, or later kinds would receive
                // their neighbour's members.
                ++j;
                continue;
            }
            d.mMMesh->LockTransforms() = j->mMMesh->Instances();
            d.mMMesh->UnlockTransforms();
        }
        ++j;
    }
}
