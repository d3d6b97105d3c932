#pragma once
#include "obj/Object.h"
#include "obj/ObjRef_p.h"
#include "utl/Symbol.h"
#include <vector>

class DataArray;
class DataNode;

// Loads the scene files of a character's selected outfit in each outfit category. This form
// keeps the categories and their outfits by name only (from its `categories` property:
// (name outfit outfit ...) each) and the selection; it loads nothing. Its character is the
// character it dresses.
class OutfitLoader : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(OutfitLoader)
public:
    class Outfit {
    public:
        explicit Outfit(Symbol name) : mName(name) {}
        Symbol Name() const { return mName; }

    private:
        Symbol mName;
    };

    class Category {
    public:
        explicit Category(Symbol name) : mName(name), mSelected(-1), mShown(-1) {}
        Symbol Name() const { return mName; }
        // An integer is the index; a symbol an outfit by name; -1 when absent, or with required
        // a failure "Could not find outfit %s".
        int GetOutfitIndex(const DataNode &which, bool required) const;
        int GetSelected(int *variant) const;
        int Shown() const { return mShown; }
        // "NONE" for a negative index.
        Symbol OutfitName(int index) const;
        DataArray *OutfitList() const;
        int NumOutfits() const { return (int)mOutfits.size(); }
        std::vector<Outfit> &Outfits() { return mOutfits; }

    private:
        friend class OutfitLoader;
        Symbol mName;
        std::vector<Outfit> mOutfits;
        int mSelected;
        int mShown;
    };

    OutfitLoader();
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;

    Category *AddCategory(Symbol name, const std::vector<Symbol> &outfits);
    // Null when there is none, or a failure with required.
    Category *FindCategory(Symbol name, bool required);
    // The category whose loaded objects hold the object. This form loads nothing: a category's
    // objects are those already beside the loader named after its shown outfit (the name, or
    // the name and an extension).
    Category *InCategory(Orv::Object *obj);
    // The outfit at index, wrapped into the category's range, selected and shown.
    void Select(Category *category, int index, int direction);
    void StartLoad(bool) {}
    // Drops the loaded outfit pieces, so that a save holds only the character.
    void Clear() {}
    std::vector<Category> &Categories() { return mCategories; }

    Orv::Object *GetCharacter() const { return mCharacter; }
    void SetCharacter(Orv::Object *c) { mCharacter = c; }

private:
    std::vector<Category> mCategories;
    ObjPtr<Orv::Object> mCharacter;
};
