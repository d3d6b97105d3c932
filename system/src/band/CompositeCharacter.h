#pragma once
#include "band/BandTypes.h"
#include "char/Character.h"
#include "char/OutfitLoader.h"
#include "math/Color.h"
#include "obj/ObjList.h"
#include "utl/FilePath.h"
#include "utl/Str.h"
#include <vector>

#include "band/CompositeTexture.h"

// A character dressed through outfits and texture layers: for each outfit category of its
// loader it gathers the layers of the composite textures that category brought, merges the
// same-named ones into one editable layer, and writes an edit back into every composite
// texture under it. Nothing of this is saved: it is rebuilt each time the objects sync.
class CompositeCharacter : public Character {
    BAND_DECLARE_OBJECT(CompositeCharacter, "CompositeCharacter")
public:
    static const int COMPCHAR_REV = 0;

    class CompCharTexLayer {
    public:
        explicit CompCharTexLayer(Orv::Object * = nullptr);
        bool operator<(const CompCharTexLayer &l) const;

        String mName;
        bool mActive;
        Orv::Color mColor;
        float mAlpha;
        String mBitmap;
        bool mLayerOptional;
        bool mAllowColor;
        bool mAllowAlpha;
        float mAlphaMin;
        float mAlphaMax;
        // Bitmap stems: paths without the extension and the normal or specular ending.
        std::vector<FilePath> mBitmapList;
    };

    class CompCharOutfit {
    public:
        explicit CompCharOutfit(Orv::Object *owner) : mLayers(owner) {}
        CompCharOutfit(const CompCharOutfit &o) : mCategory(o.mCategory), mLayers(o.mLayers) {}
        CompCharOutfit &operator=(const CompCharOutfit &o) {
            mCategory = o.mCategory;
            mLayers = o.mLayers;
            return *this;
        }
        bool operator<(const CompCharOutfit &o) const;

        // The category's name: the loader's categories may move, so it is found by name.
        Symbol mCategory;
        ObjList<CompCharTexLayer> mLayers;
    };

    CompositeCharacter();
    virtual ~CompositeCharacter();

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override { Character::PostLoad(s); }
    void SyncObjects() override;

    // Merges a texture layer into the list; true when it was appended as a new layer.
    static bool AddLayer(ObjList<CompCharTexLayer> &layers, const CompositeTexture::Layer &layer);
    // Writes the edited layer into every same-named layer of the composite textures here.
    void RefreshLayer(CompCharTexLayer &layer);
    // The layer the property editor is on, or null.
    CompCharTexLayer *EditedLayer();
    Symbol GetPropName();

    OutfitLoader *Loader() const { return mLoader.Ptr(); }
    ObjList<CompCharOutfit> &Outfits() { return mOutfits; }
    OutfitLoader::Category *CategoryOf(const CompCharOutfit &o) const;

private:
    DataNode GetBitmapList();
    // The directory holding the character, whose composite textures it dresses.
    ObjectDir *TexDir();

    ObjPtr<OutfitLoader> mLoader;
    ObjList<CompCharOutfit> mOutfits;
};
