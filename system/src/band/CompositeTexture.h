#pragma once
#include "band/BandTypes.h"
#include "math/Color.h"
#include "obj/ObjList.h"
#include "render/Dir.h"
#include "utl/FilePath.h"
#include "utl/Str.h"
#include <vector>

class RndMat;

// A scene whose picture is put together from layers: each layer drives one material of the
// directory (shown or not, tint, opacity, the bitmap picked from its candidates), and a change
// re-renders every rendered texture drawing the directory. Drawing order and blending stay the
// directory's and the materials' own.
class CompositeTexture : public RndDir {
    BAND_DECLARE_OBJECT(CompositeTexture, "CompositeTexture")
public:
    static const int COMPOSITE_REV = 0;

    class Layer {
    public:
        explicit Layer(Orv::Object *owner);
        Layer(const Layer &l);
        Layer &operator=(const Layer &l);

        String mName;
        ObjPtr<RndMat> mMat;
        bool mActive;
        Orv::Color mColor;
        float mAlpha;
        String mBitmap;
        bool mLayerOptional;
        bool mAllowColor;
        bool mAllowAlpha;
        float mAlphaMin;
        float mAlphaMax;
        std::vector<FilePath> mBitmapList;
    };

    CompositeTexture();
    virtual ~CompositeTexture();

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override { RndDir::Copy(from, type); }
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;

    // Writes the layer into its material and re-renders the texture's users.
    void RefreshLayer(Layer &layer);
    // The bitmap names of the layer the property editor is on; empty when it names none.
    DataNode GetBitmapList(DataArray *msg);
    ObjList<Layer> &Layers() { return mLayers; }

    // The candidate of `list` that shows `stem`: the first entry whose file name is the stem
    // with one of the texture endings; null when none is.
    static const FilePath *PickBitmap(const std::vector<FilePath> &list, const char *stem);

private:
    ObjList<Layer> mLayers;
    // Material names the pre-load found nothing under (a texture read as its own file has
    // made none of its objects yet), tried again once the directory is read.
    std::vector<std::string> mPendingMats;
};

// A layer's packed colour, 0x00BBGGRR, each channel truncated to 8 bits.
int CompositePackColor(const Orv::Color &c);
// The layer colour property: that packing on get; r, g and b from the bytes on set.
bool CompositeSyncColor(Orv::Color &c, DataNode &val, DataArray *prop, int i, PropOp op);
