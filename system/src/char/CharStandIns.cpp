/*
 * Keeps named categories of outfits with one selected and one shown index each, and answers
 * lookups by name, index or object. Categories are built by AddCategory, directly or from the
 * categories property; Select then moves both indices together. InCategory goes the other way,
 * from an object's name to the category whose shown outfit it belongs to.
 */
#include "char/OutfitLoader.h"
#include "obj/Data.h"
#include "obj/PropSync_p.h"
#include <cstring>

int OutfitLoader::Category::GetOutfitIndex(const DataNode &which, bool required) const {
    // An integer is returned without a range check; OutfitName turns an index outside the list
    // into NONE. For names, the first match wins and -1 means not found.
    if (which.Type() == kDataInt) return which.Int();
    Symbol name = which.Type() == kDataSymbol ? which.Sym() : Symbol(which.Str());
    for (size_t i = 0; i < mOutfits.size(); i++) {
        if (mOutfits[i].Name() == name) return (int)i;
    }
    if (required) ORV_FAIL("Could not find outfit %s", name);
    return -1;
}

int OutfitLoader::Category::GetSelected(int *variant) const {
    // Outfits here have no variants, so the caller's variant is set to 0.
    if (variant) *variant = 0;
    return mSelected;
}

Symbol OutfitLoader::Category::OutfitName(int index) const {
    if (index < 0 || index >= (int)mOutfits.size()) return Symbol("NONE");
    return mOutfits[index].Name();
}

DataArray *OutfitLoader::Category::OutfitList() const {
    DataArray *list = new DataArray((int)mOutfits.size());
    for (size_t i = 0; i < mOutfits.size(); i++) list->Node((int)i) = DataNode(mOutfits[i].Name());
    return list;
}

OutfitLoader::OutfitLoader() : mCharacter(this) {}

OutfitLoader::Category *OutfitLoader::AddCategory(Symbol name, const std::vector<Symbol> &outfits) {
    mCategories.push_back(Category(name));
    for (Symbol o : outfits) mCategories.back().mOutfits.push_back(Outfit(o));
    return &mCategories.back();
}

OutfitLoader::Category *OutfitLoader::FindCategory(Symbol name, bool required) {
    for (Category &c : mCategories) {
        if (c.Name() == name) return &c;
    }
    if (required) ORV_FAIL("Could not find outfit category %s", name);
    return nullptr;
}

OutfitLoader::Category *OutfitLoader::InCategory(Orv::Object *obj) {
    const char *name = obj ? obj->Name() : nullptr;
    if (!name || !*name) return nullptr;
    for (Category &c : mCategories) {
        if (c.mShown < 0) continue;
        const char *outfit = c.OutfitName(c.mShown).Str();
        size_t n = strlen(outfit);
        // With outfit coat shown, the names coat and coat.1 match but coats does not. The n equal
        // characters guarantee that name[n] is still within the string, at worst its terminator.
        if (!strncmp(name, outfit, n) && (name[n] == 0 || name[n] == '.')) return &c;
    }
    return nullptr;
}

void OutfitLoader::Select(Category *category, int index, int direction) {
    if (!category || category->mOutfits.empty()) return;
    int n = (int)category->mOutfits.size();
    // Wraps in both directions: with 3 outfits, 4 becomes 1, while -1 stays -1 after the remainder
    // and becomes 2 by the addition.
    index %= n;
    if (index < 0) index += n;
    // Every outfit of this form can be shown.
    category->mSelected = index;
    category->mShown = index;
}

DataNode OutfitLoader::Handle(DataArray *msg, bool warn) {
    static Symbol selected("selected");
    if (msg->Sym(1) == selected) {
        Category *c = FindCategory(msg->Sym(2), true);
        // A negative selection also comes out as NONE, through OutfitName.
        return DataNode(c ? c->OutfitName(c->GetSelected(nullptr)) : Symbol("NONE"));
    }
    return Orv::Object::Handle(msg, warn);
}

bool OutfitLoader::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol categories("categories"), character("character");
    Symbol name = path->Sym(0);
    if (name == categories && path->Size() == 1 && op == kPropSet) {
        // Setting the list destroys the old categories along with their selections, so Category
        // pointers obtained earlier must not be used afterwards.
        mCategories.clear();
        DataArray *list = val.Array();
        for (int i = 0; list && i < list->Size(); i++) {
            DataArray *c = list->Array(i);
            std::vector<Symbol> outfits;
            // Each entry is a category name followed by its outfit names, hence the start at 1.
            for (int j = 1; j < c->Size(); j++) outfits.push_back(c->Sym(j));
            AddCategory(c->Sym(0), outfits);
        }
        return true;
    }
    if (name == character && path->Size() == 1) {
        if (op == kPropGet) {
            val = DataNode(mCharacter.Ptr());
            return true;
        }
        if (op == kPropSet) {
            mCharacter = val.GetObj();
            return true;
        }
    }
    return Orv::Object::SyncProperty(path, val, op);
}
