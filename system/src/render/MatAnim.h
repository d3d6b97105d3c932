#pragma once
#include "math/Key.h"
#include "obj/ObjRef_p.h"
#include "render/Anim.h"
#include "render/Tex.h"

class RndMat;

// Animates one material from key tracks: its colour, alpha, the translation, scale and rotation
// of its texture transform, and its diffuse texture as a flip-book. The tracks played are those
// of its keys owner, itself unless it shares another's.
class RndMatAnim : public RndAnimatable {
    ORV_CLASSNAME(MatAnim)
    ORV_SETTYPE(MatAnim)
    ORV_NEWOBJECT(RndMatAnim)
public:
    static const int MATANIM_REV = 7;

    // A counted reference to a texture, held on behalf of the track's owner.
    class TexPtr : public ObjPtr<RndTex> {
    public:
        TexPtr() : ObjPtr<RndTex>(nullptr) {}
        TexPtr(Orv::Object *owner, RndTex *tex) : ObjPtr<RndTex>(owner, tex) {}
        TexPtr(const TexPtr &p) : ObjPtr<RndTex>(p) {}
        TexPtr &operator=(const TexPtr &p) {
            ObjPtr<RndTex>::operator=(p);
            return *this;
        }
    };

    // Texture keys, every reference held on behalf of the one owner the track was made for.
    class TexKeys : public Keys<TexPtr, RndTex *> {
    public:
        explicit TexKeys(Orv::Object *owner) : mOwner(owner) {}
        TexKeys(const TexKeys &) = delete;
        // The keys of another track, their references re-registered to this track's owner.
        TexKeys &operator=(const TexKeys &from);
        // With replace a key at exactly that frame gets the texture; else a key is inserted.
        int Add(RndTex *tex, float frame, bool replace);
        Orv::Object *Owner() const { return mOwner; }

    private:
        Orv::Object *mOwner;
    };

    RndMatAnim();
    virtual ~RndMatAnim();

    void SetFrame(float frame, float blend) override;
    float EndFrame() override;
    Orv::Object *AnimTarget() override;
    void SetKey(float frame) override;

    void Replace(Orv::Object *from, Orv::Object *to) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    RndMat *Mat() const { return mMat; }
    void SetMat(RndMat *mat) { mMat = mat; }
    RndMatAnim *KeysOwner() const { return mKeysOwner; }
    // None makes the animation its own keys owner.
    void SetKeysOwner(RndMatAnim *owner) { mKeysOwner = owner ? owner : this; }

    Keys<Orv::Color, Orv::Color> &ColorKeys() { return mColorKeys; }
    Keys<float, float> &AlphaKeys() { return mAlphaKeys; }
    Keys<Vector3, Vector3> &TransKeys() { return mTransKeys; }
    Keys<Vector3, Vector3> &ScaleKeys() { return mScaleKeys; }
    Keys<Vector3, Vector3> &RotKeys() { return mRotKeys; }
    TexKeys &TexKeyList() { return mTexKeys; }

private:
    RndMatAnim *Owner() { return mKeysOwner ? mKeysOwner.Ptr() : this; }
    void LoadStages(BinStream &s, int rev);
    void LoadStage(BinStream &s, int rev);
    void CopyTracks(const RndMatAnim *from);

    ObjPtr<RndMat> mMat;
    ObjOwnerPtr<RndMatAnim> mKeysOwner;
    Keys<Orv::Color, Orv::Color> mColorKeys;
    Keys<float, float> mAlphaKeys;
    Keys<Vector3, Vector3> mTransKeys;
    Keys<Vector3, Vector3> mScaleKeys;
    Keys<Vector3, Vector3> mRotKeys;
    TexKeys mTexKeys;
};

// Texture keys do not blend: the earlier key's texture holds until the next key.
inline void Interp(const RndMatAnim::TexPtr &a, const RndMatAnim::TexPtr &b, float r, RndTex *&out) { out = a.Ptr(); }

BinStream &operator>>(BinStream &s, RndMatAnim::TexKeys &keys);
