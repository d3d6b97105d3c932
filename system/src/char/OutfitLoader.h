#pragma once
#include "obj/DirLoader.h"
#include "obj/ObjPtrList.h"
#include "obj/ObjRef_p.h"
#include "obj/ObjUtl.h"
#include "obj/Object.h"
#include "utl/FilePath.h"
#include "utl/Symbol.h"
#include <list>
#include <set>
#include <string>
#include <vector>

class DataArray;
class DataNode;

// Dresses the character it lives in. Its type lists outfit categories and their outfits with
// rules between them (hide, unhide, exclusions, desire); per category it keeps the outfit
// selected and the one shown after the rules, and loads the shown outfits' scene files from
// its folder ("CATEGORY/NAME.pexa"), merging their objects into the character in queue order.
class OutfitLoader : public Orv::Object, public MergeFilter, public DirLoader::Callback {
    ORV_DECLARE_OBJECT(OutfitLoader)
public:
    static const int OUTFIT_REV = 1;

    class Outfit {
    public:
        explicit Outfit(DataArray *def = nullptr) : mDef(def), mVariant(0), mNumVariants(0), mHidden(0), mExcluded(0) {}
        Symbol Name() const;
        DataArray *mDef;
        int mVariant;
        int mNumVariants;
        int mHidden;
        int mExcluded;
    };

    class Category {
    public:
        explicit Category(Orv::Object *owner);
        Category(const Category &c);
        Category &operator=(const Category &c);

        Symbol Name() const;
        // An integer is the index (which must be one of the category's); a name the outfit's;
        // -1 when absent, or with fail a failure "Could not find outfit %s".
        int GetOutfitIndex(const DataNode &which, bool fail) const;
        int GetShown(int *variant) const;
        int GetSelected(int *variant) const;
        int Shown() const { return mShown; }
        int Desired() const { return mDesired; }
        // Marks the category changed and deletes what its files added.
        void Clear();
        // "NONE" for a negative index.
        Symbol OutfitName(int index) const;
        DataArray *OutfitList() const;
        int NumOutfits() const { return (int)mOutfits.size(); }
        std::vector<Outfit> &Outfits() { return mOutfits; }
        ObjPtrList<Orv::Object> &Loaded() { return mLoaded; }

        int mSelected;
        DataArray *mDef;
        int mDesired;
        int mShown;
        int mBusy;
        int mChanged;
        std::vector<Outfit> mOutfits;
        ObjPtrList<Orv::Object> mLoaded;
    };

    struct LoaderDesc {
        DirLoader *file;
        int cat;
    };

    typedef bool CanShowFunc(OutfitLoader *, Category *, int, bool);

    OutfitLoader();
    ~OutfitLoader() override;

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void SetTypeDef(DataArray *def) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;

    int Filter(Orv::Object *from, Orv::Object *to) override;
    void FinishLoading(DirLoader *l) override;
    void FailedLoading(DirLoader *l) override;

    // Builds the categories from a definition holding a `category` array.
    void ReadDefinition(DataArray *def);
    // A category of plain outfits, for loaders set up without a type.
    Category *AddCategory(Symbol name, const std::vector<Symbol> &outfits);
    void Reset();
    Category *FindCategory(Symbol name, bool fail);
    void Select(Category *category, int index, int direction);
    void Select(Symbol category, Symbol outfit, int direction);
    const char *GetVariantFile(Outfit *outfit, int variant);
    int GetShownVariant(Category *category);
    bool IsMatch(DataArray *side, Category *category);
    bool CanShow(Category *category, int index, bool force);
    bool TryShow(Category *category, int index, int direction, bool force);
    // Queues the files of every changed category; without async, loads them all before returning.
    void StartLoad(bool async);
    // Loads every queued file before returning.
    void WaitPending();
    // The category whose loaded objects hold the object. A character dressed without loading
    // (its outfit objects saved with it) has nothing loaded: then the category whose shown
    // outfit names the object (the name, or the name and an extension).
    Category *InCategory(Orv::Object *obj);
    void Clear();
    bool Pending() const { return !mFilesPending.empty(); }
    // The queued files, front first.
    std::vector<std::string> PendingFiles() const;

    std::vector<Category> &Categories() { return mCategories; }
    const FilePath &Directory() const { return mDirectory; }
    void SetDirectory(const FilePath &p) { mDirectory = p; }
    const std::set<std::string> &Deleted() const { return mDeleted; }
    void SetCanShowFunc(CanShowFunc *f) { mCanShowFunc = f; }

    // The character it dresses: the one set, else its directory.
    Orv::Object *GetCharacter() const;
    void SetCharacter(Orv::Object *c) { mCharacter = c; }

    static int sDisableAll;

private:
    int IndexOf(const Category *c) const { return (int)(c - &mCategories[0]); }
    void ReshowChanged(std::vector<Category *> &list);
    void ChangeRestrictions(Category *category, int delta, std::vector<Category *> &list);
    void UpdateExclude(Category *category, int delta, std::vector<Category *> &list);
    void Exclude(DataArray *side, int delta, std::vector<Category *> &list);
    void UpdateDesire(DataArray *desire, int delta, std::vector<Category *> &list);
    void UpdateHide(DataArray *hide, int delta, std::vector<Category *> &list);
    void MergeRndFile(const char *name, Category *category);
    void CheckDone();
    void DeleteFailed();

    FilePath mDirectory;
    std::vector<Category> mCategories;
    DataArray *mExclusions;
    CanShowFunc *mCanShowFunc;
    std::list<LoaderDesc> mFilesPending;
    std::set<std::string> mDeleted;
    // Definitions made by AddCategory or the `categories` list, held for the categories.
    DataArray *mOwnDef;
    ObjPtr<Orv::Object> mCharacter;
    // Loaders whose load failed: they go once no poll is inside them.
    std::vector<DirLoader *> mFailed;
    // The loaded directory being merged, while it is.
    ObjectDir *mMerging;
};
