#pragma once
#include "char/Character.h"
#include "math/Mtx.h"
#include "obj/ObjList.h"
#include "obj/ObjPtrList.h"
#include "obj/ObjRef_p.h"
#include "render/Draw.h"
#include "render/MultiMesh.h"
#include "render/Poll.h"
#include <utility>
#include <vector>

class RndCam;
class RndMat;
class RndMesh;
class RndTex;

// The venue's audience at little cost: a few kinds of member (each one real character with its
// height, density and spacing), scattered over a placement mesh's triangles by a rebuild. Every
// frame each kind's character is rendered once into a texture from the camera's direction and
// all its members are drawn as camera-facing quads of that picture; the members a camera shot
// names are drawn as the whole character instead. Two fullness fractions hide part of the
// billboards and part of the whole members. Each rebuild changes the modify stamp, so a shot's
// stored member list from another layout is dropped.
class WorldCrowd : public RndDrawable, public RndPollable {
    ORV_DECLARE_OBJECT(WorldCrowd)
public:
    static const int REV = 6;
    // The most members a rebuild places over all kinds.
    static constexpr int kMaxMembers = 4096;

    typedef RndMultiMesh::InstanceList Members;
    // A member drawn whole: its transform and its index in the kind's complete billboard list.
    typedef std::vector<std::pair<Transform, int>> Whole;

    struct CharDef {
        explicit CharDef(Orv::Object *owner) : mChar(owner), mHeight(75.0f), mDensity(1.0f), mRadius(10.0f) {}
        ObjPtr<Character> mChar;
        float mHeight;
        float mDensity;
        float mRadius;
    };
    struct CharData : CharDef {
        explicit CharData(Orv::Object *owner) : CharDef(owner), mMMesh(nullptr) {}
        // Owned by the crowd, which makes and deletes it with its billboard mesh.
        RndMultiMesh *mMMesh;
        // Hidden by the fullness, the front first.
        Members mHiddenXfms;
        // The whole members drawn now: the first ones of m3DChars.
        Whole m3DCharsShown;
        // Every member chosen to be drawn whole, ascending by index.
        Whole m3DChars;
    };

    WorldCrowd();
    virtual ~WorldCrowd();

    void Highlight() override {}
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void DrawShowing(DrawType type) override;
    void ListDrawChildren(std::list<RndDrawable *> &children) override;
    void CollideList(const Segment &seg, std::list<Collision> &hits) override;
    void Poll() override;
    void Enter() override;
    void Exit() override;
    void ListPollChildren(std::list<RndPollable *> &children) override;

    // Makes exactly the listed (entry, member) pairs whole; the requester names the caller in
    // notices. Member indices count in the kind's complete list.
    void Set3DCharList(const std::vector<std::pair<int, int>> &list, Orv::Object *requester);
    // Fractions, each kept within [0, 1].
    void SetFullness(float fullness, float fullness3D);
    void OnSetPlacementMesh(RndMesh *mesh);
    DataNode OnRebuild();
    DataNode OnIterateFrac(DataArray *msg);

    ObjList<CharData> &Characters() { return mCharacters; }
    const ObjList<CharData> &Characters() const { return mCharacters; }
    RndMesh *PlacementMesh() const { return mPlacementMesh; }
    const ObjPtrList<RndTex> &Texs() const { return mTexs; }
    RndMat *Mat() const override { return mMat; }
    RndCam *ImpostorCam() const { return mCam; }
    int Num() const { return mNum; }
    // The caller of the last Set3DCharList.
    Orv::Object *ThreeDShot() const { return mRequester; }

    float mFullness;
    float m3DFullness;
    int mModifyStamp;
    int mNum3DDrawn;

private:
    void CreateMeshes();
    void DeleteMeshes(CharData &d);
    void DeleteTexs();
    RndMesh *BuildBillboard(float height);
    // The rotation a kind's character stands in, for the camera's transform.
    void CharRotation(const Transform &cam, const Transform &placement, Orv::Matrix3 &r) const;
    void DrawBillboards(CharData &d, DrawType type, RndCam *cam, ObjPtrList<RndTex>::iterator &tex);

    ObjPtr<RndMesh> mPlacementMesh;
    ObjList<CharData> mCharacters;
    int mNum;
    bool mRotate;
    bool mShow3DOnly;
    RndCam *mCam;
    ObjPtrList<RndTex> mTexs;
    RndMat *mMat;
    ObjPtr<Orv::Object> mRequester;
};
